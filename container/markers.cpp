#include "markers.h"

#include <array>

namespace quillary::container {

namespace {

// Each marker is stored with its bytes XOR-ed by a mask that is read through a volatile, so the
// optimiser cannot fold the plain text back into the binary.
volatile unsigned char g_mask = 0x5A;
constexpr unsigned char kMasked = 0x5A;

constexpr std::array<unsigned char, 7> masked(const char (&text)[8]) {
    std::array<unsigned char, 7> out{};
    for (std::size_t i = 0; i < 7; ++i)
        out[i] = static_cast<unsigned char>(text[i]) ^ kMasked;
    return out;
}

constexpr auto kOptions = masked("<?#dbo>");
constexpr auto kFileList = masked("<?#dbf>");
constexpr auto kSizeTable = masked("<?#dbs>");

std::string unmask(const std::array<unsigned char, 7>& bytes) {
    std::string text(7, '\0');
    for (std::size_t i = 0; i < 7; ++i)
        text[i] = static_cast<char>(bytes[i] ^ g_mask);
    return text;
}

} // namespace

const std::string& marker(Section section) {
    static const std::string options = unmask(kOptions);
    static const std::string fileList = unmask(kFileList);
    static const std::string sizeTable = unmask(kSizeTable);
    switch (section) {
    case Section::Options:
        return options;
    case Section::FileList:
        return fileList;
    case Section::SizeTable:
        break;
    }
    return sizeTable;
}

} // namespace quillary::container
