/*
 * Writes a book container piece by piece to a sink, scrambling the options and the payloads on the
 * way. The calls must follow the file's layout: writeSections() first, then the payloads in the
 * order of the listed paths, then writeTrailer(). A false result means that a write failed and the
 * output is incomplete.
 */
#include "container_writer.h"

#include "markers.h"

#include <algorithm>

namespace quillary::container {

bool StreamSink::write(std::span<const std::uint8_t> bytes) {
    m_out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(m_out);
}

std::string encodeFileList(const std::vector<std::string>& bookPaths) {
    std::string text;
    for (const std::string& path : bookPaths) {
        text += path;
        text += "\r\n";
    }
    return text;
}

// The largest size has 10 digits, so at least two zero bytes remain to end the text for
// parseSizeTable(). 305 becomes "305" and nine zero bytes.
std::array<std::uint8_t, kSizeEntryLength> encodeSize(std::int64_t size) {
    std::array<std::uint8_t, kSizeEntryLength> entry{};
    const std::string digits = std::to_string(std::clamp<std::int64_t>(size, 0, kMaxFileSize));
    std::copy(digits.begin(), digits.end(), entry.begin());
    return entry;
}

std::string makeTrailer(std::uint32_t timeSeconds, int keySeed) {
    Generator generator(timeSeconds);
    std::string trailer;
    for (int i = 0; i < 3; ++i) {
        int value = generator.next() % 99;
        // Keeps the number at two digits, 7 becoming 17. Three such numbers and the seed's two
        // digits make up the 8-byte trailer.
        if (value < 10)
            value += 10;
        trailer += std::to_string(value);
    }
    const int seed = std::clamp(keySeed, 0, 99);
    trailer += static_cast<char>('0' + seed / 10);
    trailer += static_cast<char>('0' + seed % 10);
    return trailer;
}

bool ContainerWriter::writeSections(const OptionsRecord& options, const std::vector<std::string>& bookPaths,
                                    const std::vector<std::int64_t>& sizes) {
    const std::string& optionsMarker = marker(Section::Options);
    const std::string& fileListMarker = marker(Section::FileList);
    const std::string& sizeMarker = marker(Section::SizeTable);

    const auto record = options.toScrambled(m_keys);
    if (!put(optionsMarker) || !put(record) || !put(optionsMarker))
        return false;
    if (!put(fileListMarker) || !put(encodeFileList(bookPaths)) || !put(fileListMarker))
        return false;
    if (!put(sizeMarker))
        return false;
    for (std::int64_t size : sizes) {
        if (!put(encodeSize(size)))
            return false;
    }
    return put(sizeMarker);
}

bool ContainerWriter::writePayloadPiece(std::span<const std::uint8_t> piece) {
    // Scrambling works in place, so it is done on a copy and the caller's bytes stay as they were.
    // The offset then moves on, so the next piece continues the key sequence.
    m_scratch.assign(piece.begin(), piece.end());
    m_keys.scramble(m_scratch, m_payloadOffset);
    m_payloadOffset += piece.size();
    return put(m_scratch);
}

bool ContainerWriter::writeTrailer(std::uint32_t timeSeconds) {
    return put(makeTrailer(timeSeconds, m_keys.seed()));
}

} // namespace quillary::container
