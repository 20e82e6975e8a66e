// Request handling without sockets: the input's first two bytes choose how the rest is cut into the
// pieces the kernel hands over; the pieces are collected as the server collects them and answered.
// The bytes that would go on the wire are checked against the book, and the same request in the
// kernel's usual 4096-byte reads must name the same file. A Range header is followed: the slice on the
// wire must be the file's bytes from the slice's offset, and an unsatisfiable range gets the 416.
#include "fuzz_book.h"

#include "container/book_index.h"
#include "server/content_server.h"
#include "server/http_request.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

using namespace quillary::container;
namespace server = quillary::server;

namespace {

std::unique_ptr<BookIndex> g_book;
std::vector<fuzzbook::File> g_files;

// Feeds `pieces` as one read each and answers once the request is complete or the input ends.
server::Reply collect(const std::vector<std::string_view>& pieces) {
    std::string received;
    for (std::string_view piece : pieces) {
        server::appendRequestBytes(received, piece);
        if (server::requestComplete(received))
            break;
    }
    return server::replyTo(*g_book, received, fuzzbook::kPort);
}

// Everything the connection would carry: the head, then the body in streaming pieces from the
// reply's offset on.
std::string wire(const server::Reply& reply) {
    std::string bytes = reply.head;
    std::vector<std::uint8_t> piece(256 * 1024);
    for (std::int64_t at = 0; at < reply.size;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(piece.size(), reply.size - at));
        auto got = g_book->readPiece(static_cast<std::size_t>(reply.fileIndex), reply.from + at,
                                     std::span(piece.data(), want));
        if (!got || *got != want)
            std::abort();
        bytes.append(reinterpret_cast<const char*>(piece.data()), want);
        at += static_cast<std::int64_t>(want);
    }
    return bytes;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A file in memory that lives as long as the process; the index opens it by name for every read.
    const int fd = ::memfd_create("fuzz-request-book", MFD_CLOEXEC);
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || !fuzzbook::writeBook(path, kScanStart))
        std::abort();
    auto loaded = BookIndex::load(path);
    if (!loaded || loaded->count() != fuzzbook::files().size())
        std::abort();
    g_book = std::make_unique<BookIndex>(std::move(*loaded));
    g_files = fuzzbook::files();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    std::uint32_t state = data[0] | (data[1] << 8);
    const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);

    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < input.size();) {
        state = state * 22695477u + 1u;
        const std::size_t length = std::min<std::size_t>(1 + (state >> 16) % 97, input.size() - at);
        pieces.push_back(input.substr(at, length));
        at += length;
    }
    std::vector<std::string_view> reads;
    for (std::size_t at = 0; at < input.size(); at += 4096)
        reads.push_back(input.substr(at, 4096));

    // Cut differently, a request may be answered at another point, but never with another file. Only
    // a text of at most 5 bytes that is already complete ("x\n\n") may be closed silently in one cut
    // and get the 404 in another, as more junk came with it.
    const server::Reply reply = collect(pieces);
    const server::Reply usual = collect(reads);
    if (reply.fileIndex != usual.fileIndex || (!reply.silent && !usual.silent && reply.head != usual.head))
        std::abort();
    if (reply.silent)
        return 0;

    const std::string bytes = wire(reply);
    if (reply.fileIndex < 0) {
        if (bytes != server::notFoundResponse() && !bytes.starts_with("HTTP/1.1 416 Range Not Satisfiable\n"))
            std::abort();
        return 0;
    }
    const fuzzbook::File& file = g_files[static_cast<std::size_t>(reply.fileIndex)];
    const auto fileSize = static_cast<std::int64_t>(file.bytes.size());
    if (reply.from < 0 || reply.size < 0 || reply.from + reply.size > fileSize || !reply.head.ends_with("\n\n"))
        std::abort();
    if (bytes.starts_with("HTTP/1.1 200 OK\n")) {
        if (reply.from != 0 || reply.size != fileSize ||
            !contains(reply.head, "\nContent-Length: " + std::to_string(fileSize) + "\n"))
            std::abort();
    } else if (bytes.starts_with("HTTP/1.1 206 Partial Content\n")) {
        const std::string range = "\nContent-Range: bytes " + std::to_string(reply.from) + "-" +
                                  std::to_string(reply.from + reply.size - 1) + "/" + std::to_string(fileSize) + "\n";
        if (reply.size == 0 || !contains(reply.head, range) ||
            !contains(reply.head, "\nContent-Length: " + std::to_string(reply.size) + "\n"))
            std::abort();
    } else {
        std::abort();
    }
    const std::string_view body = std::string_view(bytes).substr(reply.head.size());
    const std::string_view expected(reinterpret_cast<const char*>(file.bytes.data()) + reply.from,
                                    static_cast<std::size_t>(reply.size));
    if (body != expected)
        std::abort();
    return 0;
}
