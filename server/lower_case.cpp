#include "lower_case.h"

#include <algorithm>
#include <cstdint>

namespace quillary::server {

namespace {

struct LowerRange {
    std::uint32_t first;
    std::uint32_t last;
    std::int32_t delta;
    std::uint32_t step;
};

struct LowerSpecial {
    std::uint32_t point;
    const char* lower;
};

#include "lower_case_table.inc"

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendLower(std::string& out, char32_t c) {
    for (const LowerSpecial& special : kLowerSpecials) {
        if (special.point == c) {
            out += special.lower;
            return;
        }
    }
    const auto* end = std::end(kLowerRanges);
    const auto* range =
        std::upper_bound(std::begin(kLowerRanges), end, c, [](char32_t v, const LowerRange& r) { return v < r.first; });
    if (range != std::begin(kLowerRanges)) {
        --range;
        if (c <= range->last && (c - range->first) % range->step == 0)
            c = static_cast<char32_t>(static_cast<std::int32_t>(c) + range->delta);
    }
    appendUtf8(out, c);
}

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Decodes the sequence led by text[i] (not ASCII) the way Qt's decoder does. On success returns the code
// point and sets `length`; on failure returns U+FFFD with `length` 1: Qt then restarts on the next byte, so
// each byte of a broken sequence that is not a valid lead gives its own replacement.
char32_t decode(std::string_view text, std::size_t i, std::size_t& length) {
    length = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t needed;
    char32_t c;
    char32_t minimum;
    if (lead < 0xC2 || lead > 0xF4)
        return kReplacement; // continuation byte, overlong-only lead, or beyond U+10FFFF
    if (lead < 0xE0) {
        needed = 1, c = lead & 0x1F, minimum = 0x80;
    } else if (lead < 0xF0) {
        needed = 2, c = lead & 0x0F, minimum = 0x800;
    } else {
        needed = 3, c = lead & 0x07, minimum = 0x10000;
    }
    // A cut-off sequence at the end costs one replacement for the lead; its continuation bytes follow as
    // strays. That is what looking only at the first `needed` bytes (or fewer) gives in every case.
    if (text.size() - i - 1 < needed)
        return kReplacement;
    for (std::size_t k = 1; k <= needed; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if (!isContinuation(b))
            return kReplacement;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < minimum || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return kReplacement;
    length = needed + 1;
    return c;
}

} // namespace

std::string lowerUtf8(std::string_view utf8) {
    // Qt's decoder drops a byte order mark at the very start (and only there).
    if (utf8.starts_with("\xEF\xBB\xBF"))
        utf8.remove_prefix(3);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
            ++i;
            continue;
        }
        std::size_t length;
        appendLower(out, decode(utf8, i, length));
        i += length;
    }
    return out;
}

} // namespace quillary::server
