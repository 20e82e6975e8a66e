// Request handling without sockets: the input's first two bytes choose how the rest is cut into the
// pieces the kernel hands over; the pieces are collected as the server collects them and answered.
// The bytes that would go on the wire are checked against the book, and the same request in the
// kernel's usual 4096-byte reads must name the same file.
#include "fuzz_book.h"

#include "container/book_index.h"
#include "viewer/server/content_server.h"
#include "viewer/server/http_request.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace quillary::container;

namespace {

std::unique_ptr<BookIndex> g_book;
std::vector<fuzzbook::File> g_files;

// Feeds `pieces` as one read each and answers once the request is complete or the input ends.
bookview::Reply collect(const std::vector<QByteArrayView>& pieces) {
    QByteArray received;
    for (QByteArrayView piece : pieces) {
        bookview::appendRequestBytes(received, piece);
        if (bookview::requestComplete(received))
            break;
    }
    return bookview::replyTo(*g_book, received, fuzzbook::kPort);
}

// Everything the connection would carry: the head, then the body in streaming pieces.
QByteArray wire(const bookview::Reply& reply) {
    QByteArray bytes = reply.head;
    std::vector<std::uint8_t> piece(256 * 1024);
    for (qint64 at = 0; at < reply.size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<qint64>(piece.size(), reply.size - at));
        auto got = g_book->readPiece(static_cast<std::size_t>(reply.fileIndex), at, std::span(piece.data(), want));
        if (!got || *got != want)
            std::abort();
        bytes.append(reinterpret_cast<const char*>(piece.data()), static_cast<qsizetype>(want));
        at += static_cast<qint64>(want);
    }
    return bytes;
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
    const QByteArrayView input(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));

    std::vector<QByteArrayView> pieces;
    for (qsizetype at = 0; at < input.size();) {
        state = state * 22695477u + 1u;
        const qsizetype length = std::min<qsizetype>(1 + (state >> 16) % 97, input.size() - at);
        pieces.push_back(input.sliced(at, length));
        at += length;
    }
    std::vector<QByteArrayView> reads;
    for (qsizetype at = 0; at < input.size(); at += 4096)
        reads.push_back(input.sliced(at, std::min<qsizetype>(4096, input.size() - at)));

    // Cut differently, a request may be answered at another point, but never with another file. Only
    // a text of at most 5 bytes that is already complete ("x\n\n") may be closed silently in one cut
    // and get the 404 in another, as more junk came with it.
    const bookview::Reply reply = collect(pieces);
    const bookview::Reply usual = collect(reads);
    if (reply.fileIndex != usual.fileIndex || (!reply.silent && !usual.silent && reply.head != usual.head))
        std::abort();
    if (reply.silent)
        return 0;

    const QByteArray bytes = wire(reply);
    if (reply.fileIndex < 0) {
        if (bytes != bookview::notFoundResponse())
            std::abort();
        return 0;
    }
    const fuzzbook::File& file = g_files[static_cast<std::size_t>(reply.fileIndex)];
    const QByteArray length = "\nContent-Length: " + QByteArray::number(qint64(file.bytes.size())) + "\n";
    if (!bytes.startsWith("HTTP/1.1 200 OK\n") || !reply.head.contains(length) || !reply.head.endsWith("\n\n"))
        std::abort();
    const QByteArrayView body = QByteArrayView(bytes).sliced(reply.head.size());
    if (body != QByteArrayView(reinterpret_cast<const char*>(file.bytes.data()), qsizetype(file.bytes.size())))
        std::abort();
    return 0;
}
