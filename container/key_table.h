#pragma once
// The generator both programs share, the key table built from the book's seed, and the scrambler.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quillary::container {

// A 32-bit linear congruential generator with a fixed formula, so that one seed gives one sequence
// in the creator and in the viewer on every platform. Never replace it with the C library's rand().
class Generator {
public:
    explicit Generator(std::uint32_t seed = 1) : m_state(seed) {}
    void seed(std::uint32_t seed) { m_state = seed; }
    // Next value in 0..32767.
    int next() {
        m_state = m_state * 22695477u + 1u;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }

private:
    std::uint32_t m_state;
};

// Draws a key seed in 10..29 from a generator seeded with the time in whole seconds.
int chooseKeySeed(std::uint32_t timeSeconds);

// Key bytes 0..19 regenerated from a seed; the key index wraps at 2000 whatever the table's length.
class KeyTable {
public:
    KeyTable(int seed, std::size_t count);

    int seed() const { return m_seed; }
    std::size_t size() const { return m_count; }
    std::uint8_t operator[](std::size_t index) const { return m_keys[index]; }

    // Options mode: works in place over one field of the options record, key index from 0,
    // and stops at the field's first zero byte (for unscrambling, the first stored zero byte).
    void scrambleField(std::span<std::uint8_t> field) const;
    void unscrambleField(std::span<std::uint8_t> field) const;

    // Data mode: every byte, zeros included. `payloadOffset` is the position of data[0] within its
    // payload, so a payload handled in several pieces gets the same bytes as one handled whole.
    void scramble(std::span<std::uint8_t> data, std::uint64_t payloadOffset = 0) const;
    void unscramble(std::span<std::uint8_t> data, std::uint64_t payloadOffset = 0) const;

private:
    int m_seed;
    std::size_t m_count;
    std::vector<std::uint8_t> m_keys;
    // The first 2000 entries twice over, so that a run of up to 2000 bytes starting anywhere in the
    // cycle reads its keys without wrapping.
    std::vector<std::uint8_t> m_cycle;
};

} // namespace quillary::container
