#pragma once
// Serving a book without a window: the loop that runs the content server until a stop signal (or a
// quiet spell) ends it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace quillary::server {

struct ServeOptions {
    // The eBook file; empty means the running program's own file.
    std::string bookFile;
    // How the server reads the eBook file; empty for plain reads (see ContentServer::setBookReader).
    std::function<long(int descriptor, void* out, std::size_t size, std::int64_t offset)> bookReader;
    // The port to listen on; 0 chooses one at random. A chosen port that cannot be had ends serving at
    // once with exit code 2.
    std::uint16_t port = 0;
    // Ends serving when no connection has been open for this long; zero serves until stopped.
    std::chrono::milliseconds quietLimit{0};
    // Called once the book is served, with the address of its start page. When empty, the address is
    // printed as the first line of standard output.
    std::function<void(const std::string& startAddress)> announce;
    // Called about once a second while serving, e.g. to look after a browser that was started.
    std::function<void()> everySecond;
};

// Loads the book, serves it on 127.0.0.1 and announces the start address, until SIGINT, SIGTERM or
// SIGHUP, or the quiet limit. A book that cannot be read or served is reported on standard error.
// Returns the process exit code: 0 after a stop, 1 when the book could not be served, 2 when the chosen
// port could not be had (one line on standard error says why).
int runServeMode(const ServeOptions& options);

// "N minutes" / "1 hour" etc., for messages about the quiet limit.
std::string describeDuration(std::chrono::milliseconds duration);

} // namespace quillary::server
