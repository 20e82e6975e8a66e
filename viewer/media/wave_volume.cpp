#include "viewer/media/wave_volume.h"

#include <algorithm>

namespace quillary::viewer {

void WaveVolume::setValue(std::uint32_t value) {
    m_value = value;
    if (m_sink)
        m_sink(outputLevel());
}

void WaveVolume::setSink(Sink sink) {
    m_sink = std::move(sink);
    if (m_sink)
        m_sink(outputLevel());
}

void WaveVolume::mute() {
    m_saved = m_value;
    setValue(0);
}

void WaveVolume::unmute() {
    setValue(m_saved);
}

float WaveVolume::outputLevel() const {
    return static_cast<float>(std::max(left(), right())) / 65535.0f;
}

std::uint16_t WaveVolume::levelAt(int barWidth, int x, bool drag) {
    if (barWidth <= 0)
        return 0;
    if (drag) {
        if (x > barWidth)
            x = barWidth;
        if (x < 1)
            x = 0;
    }
    // Integer division first: the top of the bar is (65535 div width) × width, not 65535.
    const std::int64_t level = std::int64_t{65535 / barWidth} * x;
    return static_cast<std::uint16_t>(level & 0xFFFF);
}

} // namespace quillary::viewer
