// The options record reader: the first byte picks the key seed, the rest is the stored record.
#include "container/key_table.h"
#include "container/options_record.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace quillary::container;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const int seed = kMinKeySeed + data[0] % (kMaxKeySeed - kMinKeySeed + 1);
    static std::array<KeyTable*, kMaxKeySeed + 1> tables{};
    if (!tables[static_cast<std::size_t>(seed)])
        tables[static_cast<std::size_t>(seed)] = new KeyTable(seed, kViewerKeyCount);
    const KeyTable& keys = *tables[static_cast<std::size_t>(seed)];

    // Short input as a record that the file ended inside, long input as a record with more behind it.
    const std::span<const std::uint8_t> raw(data + 1, size - 1);
    const OptionsRecord record = OptionsRecord::fromScrambled(raw, keys);
    for (const FieldLayout& field : kOptionFields) {
        const std::string& text = record.get(field.field);
        if (text.size() > field.width || std::memchr(text.data(), 0, text.size()))
            std::abort();
    }
    // What was read is written back the same way and read again unchanged. A text that fills its
    // whole field can be read (another maker may write one) but is written one byte shorter, so that
    // a zero always ends it.
    const OptionsRecord::Bytes stored = record.toScrambled(keys);
    const OptionsRecord again = OptionsRecord::fromScrambled(stored, keys);
    for (const FieldLayout& field : kOptionFields)
        if (again.get(field.field) != std::string_view(record.get(field.field)).substr(0, field.width - 1))
            std::abort();
    return 0;
}
