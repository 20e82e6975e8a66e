#pragma once
// WaveVolume: the player's volume as one 32-bit value, left channel in the low 16 bits and right
// channel in the high 16 bits, and the rule that turns a press on the volume bar into a level.
// Kept free of widgets and devices: the panel hands the resulting level to its audio output.
#include <cstdint>
#include <functional>

namespace quillary::viewer {

class WaveVolume {
public:
    // Receives the output level (0.0 .. 1.0) every time the value changes.
    using Sink = std::function<void(float)>;

    static constexpr std::uint32_t kFull = 0xFFFFFFFFu;

    explicit WaveVolume(std::uint32_t value = kFull) : m_value(value) {}

    std::uint32_t value() const { return m_value; }
    // Stores the value and hands the new level to the sink.
    void setValue(std::uint32_t value);
    // The same level on both channels.
    void setBoth(std::uint16_t level) { setValue(both(level)); }
    void setSink(Sink sink);

    std::uint16_t left() const { return leftOf(m_value); }
    std::uint16_t right() const { return rightOf(m_value); }
    // Mute keeps the whole value, both channels, and sets 0; unmute puts the kept value back.
    void mute();
    void unmute();
    // The value unmute restores. A volume bar change stores its level here as well.
    std::uint32_t saved() const { return m_saved; }
    void setSaved(std::uint32_t value) { m_saved = value; }

    // What one output with a single volume plays: the louder channel, as a fraction of full.
    float outputLevel() const;

    static std::uint16_t leftOf(std::uint32_t value) { return static_cast<std::uint16_t>(value & 0xFFFFu); }
    static std::uint16_t rightOf(std::uint32_t value) { return static_cast<std::uint16_t>(value >> 16); }
    static std::uint32_t both(std::uint16_t level) { return (std::uint32_t{level} << 16) | level; }

    // The level for a press at `x` pixels into a volume bar `barWidth` pixels wide:
    // (65535 div width) × x, kept to 16 bits. A drag first clamps x into 0..width (below 1 counts as 0);
    // a click takes x as it comes. A bar without width gives 0.
    static std::uint16_t levelAt(int barWidth, int x, bool drag);

private:
    std::uint32_t m_value;
    std::uint32_t m_saved = 0;
    Sink m_sink;
};

} // namespace quillary::viewer
