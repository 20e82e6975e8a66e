#pragma once
// The book the request target answers from, and the requests its seeds start with.
#include "container/container_writer.h"
#include "container/key_table.h"
#include "container/options_record.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace fuzzbook {

// The port the requests are addressed to.
inline constexpr std::uint16_t kPort = 20000;

struct File {
    std::string path;
    std::vector<std::uint8_t> bytes;
};

// A small page, a name with a space and one with a non-ASCII letter, an empty file, and a file one
// byte over the small-file limit, so every branch of the answer is reachable.
inline std::vector<File> files() {
    auto filled = [](std::size_t size, unsigned salt) {
        std::vector<std::uint8_t> bytes(size);
        std::uint32_t state = salt;
        for (auto& b : bytes) {
            state = state * 22695477u + 1u;
            b = static_cast<std::uint8_t>(state >> 16);
        }
        return bytes;
    };
    return {
        {"/book/index.html", filled(1234, 1)},    {"/book/my page.html", filled(300, 2)},
        {"/book/caf\xc3\xa9.txt", filled(17, 3)}, {"/book/empty.css", {}},
        {"/book/film.mpeg", filled(1500001, 4)},
    };
}

// The request seeds: plain, escaped, upper case, in pieces, with and without a Host line.
inline std::vector<std::string> requests() {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(kPort) + "\r\n";
    return {
        "GET /book/index.html HTTP/1.1\r\n" + host + "User-Agent: x\r\n\r\n",
        "GET /Book/INDEX.HTML HTTP/1.1\r\n" + host + "\r\n",
        "GET /book/my%20page.html HTTP/1.1\r\n\r\n",
        "GET /book/caf%C3%A9.txt?x=1#top HTTP/1.0\n\n",
        "GET /book/empty.css HTTP/1.1\r\nHost: localhost:20000\r\n\r\n",
        "GET /book/film.mpeg HTTP/1.1\r\n" + host + "\r\n",
        "GET /book/index.html HTTP/1.1\r\nHost: evil.example:20000\r\n\r\n",
        "HEAD /book/index.html HTTP/1.1\r\n\r\n",
        "GET /",
        "GET /book/index.html",
        "GET /book/film.mpeg HTTP/1.1\r\n" + host + "Range: bytes=100-1999\r\n\r\n",
        "GET /book/film.mpeg HTTP/1.1\r\n" + host + "Range: bytes=0-\r\n\r\n",
        "GET /book/index.html HTTP/1.1\r\n" + host + "Range: bytes=-10\r\n\r\n",
        "GET /book/index.html HTTP/1.1\r\n" + host + "Range: bytes=999999-\r\n\r\n",
        "GET /book/film.mpeg HTTP/1.1\r\n" + host + "Range: bytes=5-9,20-30\r\n\r\n",
        "GET /book/film.mpeg HTTP/1.1\r\n" + host + "Range: bytes=100-199",
    };
}

// Writes `stub` and then a container holding files() with key seed 23 to `target`.
inline bool writeBook(const std::string& target, std::size_t stubSize) {
    using namespace quillary::container;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    const std::string stub(stubSize, '\0');
    out.write(stub.data(), static_cast<std::streamsize>(stub.size()));
    StreamSink sink(out);
    const KeyTable keys(23, kCreatorKeyCount);
    ContainerWriter writer(sink, keys);
    std::vector<std::string> paths;
    std::vector<std::int64_t> sizes;
    for (const File& f : files()) {
        paths.push_back(f.path);
        sizes.push_back(static_cast<std::int64_t>(f.bytes.size()));
    }
    BookSettings settings;
    settings.title = "Fuzz book";
    settings.startPage = "/book/index.html";
    if (!writer.writeSections(OptionsRecord::fromSettings(settings), paths, sizes))
        return false;
    for (const File& f : files()) {
        writer.beginPayload();
        if (!writer.writePayloadPiece(f.bytes))
            return false;
    }
    return writer.writeTrailer(1700000000) && out.flush().good();
}

} // namespace fuzzbook
