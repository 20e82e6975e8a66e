#pragma once
// The options record: a book's presentation settings as 2775 bytes of fixed-width text fields.
#include "constants.h"
#include "key_table.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillary::container {

enum class OptionField {
    WindowHeight,
    WindowWidth,
    WindowColor,
    WindowTop,
    WindowLeft,
    PositionMode,
    ButtonSkin,
    IconFile,
    StartPage,
    LogoFile,
    SplashFile,
    FixedNumber,
    BookTitle,
    AuthorName,
    AuthorEmail,
    HomePage,
    AllowPrint,
    QuitWithEsc,
};

struct FieldLayout {
    OptionField field;
    const char* name;
    std::size_t offset;
    std::size_t width;
};

// Every field in record order; the gaps between them are reserved zero bytes.
inline constexpr std::array<FieldLayout, 18> kOptionFields{{
    {OptionField::WindowHeight, "WindowHeight", 0, 5},
    {OptionField::WindowWidth, "WindowWidth", 5, 5},
    {OptionField::WindowColor, "WindowColor", 10, 30},
    {OptionField::WindowTop, "WindowTop", 40, 5},
    {OptionField::WindowLeft, "WindowLeft", 45, 5},
    {OptionField::PositionMode, "PositionMode", 50, 30},
    {OptionField::ButtonSkin, "ButtonSkin", 400, 30},
    {OptionField::IconFile, "IconFile", 430, 100},
    {OptionField::StartPage, "StartPage", 530, 100},
    {OptionField::LogoFile, "LogoFile", 2030, 100},
    {OptionField::SplashFile, "SplashFile", 2130, 100},
    {OptionField::FixedNumber, "FixedNumber", 2230, 30},
    {OptionField::BookTitle, "BookTitle", 2260, 100},
    {OptionField::AuthorName, "AuthorName", 2460, 100},
    {OptionField::AuthorEmail, "AuthorEmail", 2560, 100},
    {OptionField::HomePage, "HomePage", 2660, 100},
    {OptionField::AllowPrint, "AllowPrint", 2760, 5},
    {OptionField::QuitWithEsc, "QuitWithEsc", 2765, 5},
}};

const FieldLayout& layout(OptionField field);

// The author's choices as the build settings page holds them, before they become option texts.
struct BookSettings {
    // "800x600", "1024x768", "1152x864", "1280x1024", "Custom" or empty. A fixed size overwrites
    // widthText and heightText when the record is filled, as the page's editors show afterwards.
    std::string sizePreset;
    std::string widthText;
    std::string heightText;
    std::string topText;
    std::string leftText;
    int positionIndex = 0; // 0 "Desktop Center", 1 "Top & Left", 2 "Custom"
    std::string buttonSkin = "Default";
    std::string startPage;
    std::string iconFile = "Default";
    std::string logoFile = "Default";
    std::string splashFile = "Default";
    std::string title;
    std::string author;
    std::string homePage;
    std::string email;
    bool allowPrint = true;
    bool quitWithEsc = true;
};

class OptionsRecord {
public:
    using Bytes = std::array<std::uint8_t, kRecordLength>;

    // Every field as the compiler writes it for these settings; fixes the size editors in `settings`.
    static OptionsRecord fromSettings(BookSettings& settings);

    // Reads a stored record: each field up to its first stored zero byte, unscrambled in options mode.
    // A shorter `raw` counts as zero-filled.
    static OptionsRecord fromScrambled(std::span<const std::uint8_t> raw, const KeyTable& keys);

    // A text longer than its field holds is cut to width - 1 bytes at a UTF-8 character boundary.
    void set(OptionField field, std::string_view text);
    const std::string& get(OptionField field) const { return m_texts[static_cast<std::size_t>(field)]; }

    // The 2775 bytes to store: each field zero-terminated and scrambled on its own, reserved ranges zero.
    Bytes toScrambled(const KeyTable& keys) const;

    // How many bytes of the field's text a reader gets back under `keys`: a byte whose value plus its
    // key makes 256 is stored as 0, which ends the text there. Equal to the text's length when whole.
    std::size_t storedLength(OptionField field, const KeyTable& keys) const;

private:
    std::array<std::string, kOptionFields.size()> m_texts;
};

// Cuts `text` to at most `maxBytes` bytes without splitting a UTF-8 character.
std::string_view cutAtCharacter(std::string_view text, std::size_t maxBytes);

} // namespace quillary::container
