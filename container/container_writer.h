#pragma once
// Appends a book container behind a viewer stub, strictly in file order.
#include "key_table.h"
#include "options_record.h"

#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace quillary::container {

// Where the writer's bytes go. write() returns false when the bytes could not all be stored.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
};

class StreamSink final : public ByteSink {
public:
    explicit StreamSink(std::ostream& out) : m_out(out) {}
    bool write(std::span<const std::uint8_t> bytes) override;

private:
    std::ostream& m_out;
};

// The FileList text: every book path followed by CR LF.
std::string encodeFileList(const std::vector<std::string>& bookPaths);
// One SizeTable entry: the decimal size, then zero bytes up to 12 bytes.
std::array<std::uint8_t, kSizeEntryLength> encodeSize(std::int64_t size);
// Three numbers in 10..98 drawn from a generator seeded with the time, then the key seed: 8 digits.
std::string makeTrailer(std::uint32_t timeSeconds, int keySeed);

// Writes the sections, the payloads and the trailer through a sink. Every call returns false when the
// sink failed; the writer then stops, and the caller decides what becomes of what was written.
class ContainerWriter {
public:
    ContainerWriter(ByteSink& sink, const KeyTable& keys) : m_sink(sink), m_keys(keys) {}

    // Options, FileList and SizeTable sections. `sizes` must match `bookPaths` one for one.
    bool writeSections(const OptionsRecord& options, const std::vector<std::string>& bookPaths,
                       const std::vector<std::int64_t>& sizes);

    // Starts the next payload: the key index goes back to 0.
    void beginPayload() { m_payloadOffset = 0; }
    // Scrambles a copy of the next piece of the current payload and appends it.
    bool writePayloadPiece(std::span<const std::uint8_t> piece);
    // A whole payload in one call.
    bool writePayload(std::span<const std::uint8_t> payload) {
        beginPayload();
        return writePayloadPiece(payload);
    }

    bool writeTrailer(std::uint32_t timeSeconds);

private:
    bool put(std::span<const std::uint8_t> bytes) { return m_sink.write(bytes); }
    bool put(const std::string& text) {
        return put(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }

    ByteSink& m_sink;
    const KeyTable& m_keys;
    std::uint64_t m_payloadOffset = 0;
    std::vector<std::uint8_t> m_scratch;
};

} // namespace quillary::container
