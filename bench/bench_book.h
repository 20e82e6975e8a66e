#pragma once
// A book for the media benchmarks: a start page and one large file behind a 380000-byte stub.
#include "container/container_writer.h"
#include "container/key_table.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace benchbook {

// Writes the book to `target`: "/book/index.html" and `filePath` of `size` bytes, whose bytes
// `fill(piece, at)` gives a megabyte at a time. False when a write fails or `fill` does.
inline bool writeOneFileBook(const std::string& target, const std::string& filePath, std::int64_t size,
                             const std::function<bool(std::span<std::uint8_t>, std::int64_t)>& fill) {
    using namespace quillary::container;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    const std::vector<char> stub(380000, 'S');
    out.write(stub.data(), static_cast<std::streamsize>(stub.size()));
    StreamSink sink(out);
    const KeyTable keys(17, kCreatorKeyCount);
    ContainerWriter writer(sink, keys);
    BookSettings settings;
    settings.startPage = "/book/index.html";
    if (!writer.writeSections(OptionsRecord::fromSettings(settings), {"/book/index.html", filePath}, {5, size}))
        return false;
    writer.beginPayload();
    const std::uint8_t page[] = {'<', 'p', '>', 'h', 'i'};
    writer.writePayloadPiece(page);
    writer.beginPayload();
    std::vector<std::uint8_t> piece(1 << 20);
    for (std::int64_t at = 0; at < size; at += static_cast<std::int64_t>(piece.size())) {
        const auto want =
            static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(piece.size()), size - at));
        const std::span<std::uint8_t> part(piece.data(), want);
        if (!fill(part, at) || !writer.writePayloadPiece(part))
            return false;
    }
    return writer.writeTrailer(1700000000) && out.flush().good();
}

} // namespace benchbook
