#include "key_table.h"

#include "constants.h"

#include <algorithm>

namespace quillary::container {

int chooseKeySeed(std::uint32_t timeSeconds) {
    Generator generator(timeSeconds);
    int seed = generator.next() % 30;
    return seed < 10 ? seed + 10 : seed;
}

KeyTable::KeyTable(int seed, std::size_t count) : m_seed(seed), m_count(count) {
    // Entries past 2000 are never used, but a table is never built shorter than one cycle.
    m_keys.resize(std::max(count, kKeyCycle));
    Generator generator(static_cast<std::uint32_t>(seed));
    for (auto& key : m_keys)
        key = static_cast<std::uint8_t>(generator.next() % 20);
    m_cycle.resize(2 * kKeyCycle);
    std::copy_n(m_keys.begin(), kKeyCycle, m_cycle.begin());
    std::copy_n(m_keys.begin(), kKeyCycle, m_cycle.begin() + kKeyCycle);
}

void KeyTable::scrambleField(std::span<std::uint8_t> field) const {
    for (std::size_t j = 0; j < field.size() && field[j] != 0; ++j)
        field[j] = static_cast<std::uint8_t>(field[j] + m_cycle[j % kKeyCycle]);
}

void KeyTable::unscrambleField(std::span<std::uint8_t> field) const {
    for (std::size_t j = 0; j < field.size() && field[j] != 0; ++j)
        field[j] = static_cast<std::uint8_t>(field[j] - m_cycle[j % kKeyCycle]);
}

namespace {

// Runs of at most one key cycle against a contiguous key slice: a plain loop the compiler vectorises.
template <typename Op>
void applyKeys(std::span<std::uint8_t> data, std::uint64_t payloadOffset, const std::uint8_t* keys, Op op) {
    std::size_t keyIndex = static_cast<std::size_t>(payloadOffset % kKeyCycle);
    std::uint8_t* out = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const std::size_t run = std::min(left, kKeyCycle);
        const std::uint8_t* key = keys + keyIndex;
        for (std::size_t j = 0; j < run; ++j)
            out[j] = op(out[j], key[j]);
        out += run;
        left -= run;
        // A full run of 2000 brings the index back where it started.
        keyIndex = (keyIndex + run) % kKeyCycle;
    }
}

} // namespace

void KeyTable::scramble(std::span<std::uint8_t> data, std::uint64_t payloadOffset) const {
    applyKeys(data, payloadOffset, m_cycle.data(),
              [](std::uint8_t b, std::uint8_t k) { return static_cast<std::uint8_t>(b + k); });
}

void KeyTable::unscramble(std::span<std::uint8_t> data, std::uint64_t payloadOffset) const {
    applyKeys(data, payloadOffset, m_cycle.data(),
              [](std::uint8_t b, std::uint8_t k) { return static_cast<std::uint8_t>(b - k); });
}

} // namespace quillary::container
