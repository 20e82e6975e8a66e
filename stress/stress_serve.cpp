// stress_serve BOOK [--read-delay MS]: serves an eBook file (or a damaged one, or a book with no program
// in front of it) the way the eBook's own serve mode does, for the load and fault runs of
// scripts/stress. With --read-delay every read of the book waits MS milliseconds first, as on a USB
// stick or a network share. Prints the start address as its first line; SIGTERM ends it.
#include "server/serve_mode.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--read-delay") == 0)) {
        std::fprintf(stderr, "usage: stress_serve BOOK [--read-delay MS]\n");
        return 2;
    }
    quillary::server::ServeOptions options;
    options.bookFile = argv[1];
    if (argc == 4) {
        const std::chrono::milliseconds delay(std::atoi(argv[3]));
        options.bookReader = [delay](int descriptor, void* out, std::size_t size, std::int64_t offset) -> long {
            std::this_thread::sleep_for(delay);
            return ::pread(descriptor, out, size, static_cast<off_t>(offset));
        };
    }
    return quillary::server::runServeMode(options);
}
