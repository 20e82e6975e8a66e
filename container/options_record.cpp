/*
 * Turns build settings into option texts and those texts into the stored, scrambled record, and
 * reads such a record back. Settings pass through set(), which trims each text to what its field
 * can hold. toScrambled() then places the texts by kOptionFields and scrambles every field
 * separately, and fromScrambled() undoes this with a KeyTable of the same seed, filling the texts
 * directly instead of through set().
 */
#include "options_record.h"

#include <algorithm>
#include <cstring>

namespace quillary::container {

// The enum value serves as the index, so kOptionFields must list its rows in the order of
// OptionField.
const FieldLayout& layout(OptionField field) {
    return kOptionFields[static_cast<std::size_t>(field)];
}

std::string_view cutAtCharacter(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    // text[end] is the first byte dropped. For "aé", three bytes long, and a limit of 2, it is the
    // second byte of "é", so end goes back to 1 and "a" is kept.
    std::size_t end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the character that was split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

void OptionsRecord::set(OptionField field, std::string_view text) {
    // A zero byte would end the field early; what follows it could never be read back.
    text = text.substr(0, text.find('\0'));
    m_texts[static_cast<std::size_t>(field)] = std::string(cutAtCharacter(text, layout(field).width - 1));
}

OptionsRecord OptionsRecord::fromSettings(BookSettings& s) {
    static constexpr struct {
        const char* preset;
        const char* width;
        const char* height;
    } kPresets[] = {
        {"800x600", "800", "600"},
        {"1024x768", "1024", "768"},
        {"1152x864", "1152", "864"},
        {"1280x1024", "1280", "1024"},
    };
    // A matching preset writes into the caller's settings, so this has to run before the width and
    // height are read below.
    for (const auto& p : kPresets) {
        if (s.sizePreset == p.preset) {
            s.widthText = p.width;
            s.heightText = p.height;
        }
    }
    auto orSpace = [](const std::string& text) { return text.empty() ? std::string(" ") : text; };

    OptionsRecord r;
    r.set(OptionField::WindowWidth, s.widthText.empty() ? "1024" : s.widthText);
    r.set(OptionField::WindowHeight, s.heightText.empty() ? "768" : s.heightText);
    const bool noTop = s.topText.empty();
    const bool noLeft = s.leftText.empty();
    // "d" needs both positions empty: top "40" with an empty left gives "40" and "0".
    r.set(OptionField::WindowTop, noTop && noLeft ? "d" : noTop ? "0" : s.topText);
    r.set(OptionField::WindowLeft, noTop && noLeft ? "d" : noLeft ? "0" : s.leftText);
    r.set(OptionField::WindowColor, "0x00D9E8EC");
    r.set(OptionField::FixedNumber, "9000000");
    r.set(OptionField::PositionMode, s.positionIndex == 0 ? "5" : std::to_string(s.positionIndex));
    r.set(OptionField::ButtonSkin, s.buttonSkin);
    r.set(OptionField::StartPage, s.startPage);
    r.set(OptionField::IconFile, s.iconFile);
    r.set(OptionField::LogoFile, s.logoFile);
    r.set(OptionField::SplashFile, s.splashFile);
    r.set(OptionField::BookTitle, orSpace(s.title));
    r.set(OptionField::AuthorName, orSpace(s.author));
    r.set(OptionField::AuthorEmail, orSpace(s.email));
    r.set(OptionField::HomePage, orSpace(s.homePage));
    r.set(OptionField::AllowPrint, s.allowPrint ? "yes" : "no");
    r.set(OptionField::QuitWithEsc, s.quitWithEsc ? "yes" : "no");
    return r;
}

OptionsRecord::Bytes OptionsRecord::toScrambled(const KeyTable& keys) const {
    Bytes bytes{};
    for (const FieldLayout& f : kOptionFields) {
        const std::string& text = get(f.field);
        std::span<std::uint8_t> field(bytes.data() + f.offset, f.width);
        std::memcpy(field.data(), text.data(), std::min(text.size(), f.width - 1));
        keys.scrambleField(field);
    }
    return bytes;
}

std::size_t OptionsRecord::storedLength(OptionField field, const KeyTable& keys) const {
    const std::string& text = get(field);
    for (std::size_t j = 0; j < text.size(); ++j) {
        // The outer cast drops the carry: byte 240 with key 16 sums to 256 and becomes 0.
        if (static_cast<std::uint8_t>(static_cast<std::uint8_t>(text[j]) + keys[j % kKeyCycle]) == 0)
            return j;
    }
    return text.size();
}

OptionsRecord OptionsRecord::fromScrambled(std::span<const std::uint8_t> raw, const KeyTable& keys) {
    OptionsRecord r;
    std::array<std::uint8_t, 1400> field{};
    for (const FieldLayout& f : kOptionFields) {
        field.fill(0);
        // A record that ends inside a field supplies the bytes it has; a field wholly beyond its
        // end stays zero and reads as empty.
        if (f.offset < raw.size())
            std::memcpy(field.data(), raw.data() + f.offset, std::min(f.width, raw.size() - f.offset));
        keys.unscrambleField(std::span(field.data(), f.width));
        // The stored text ends at the first stored zero byte; a byte that unscrambles to zero ends it too.
        const auto* begin = reinterpret_cast<const char*>(field.data());
        // The length search is bounded by the width because a damaged field may hold no zero byte.
        r.m_texts[static_cast<std::size_t>(f.field)] = std::string(begin, strnlen(begin, f.width));
    }
    return r;
}

} // namespace quillary::container
