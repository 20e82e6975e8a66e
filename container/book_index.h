#pragma once
// Reading an eBook: finding the container behind the stub and reaching every book file in it.
#include "constants.h"
#include "key_table.h"
#include "options_record.h"
#include "result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillary::container {

// The three sections as found in the scan window. A section whose markers are not both found is
// absent, and so is every section after it.
struct LocatedSections {
    bool hasOptions = false;
    bool hasFileList = false;
    bool hasSizeTable = false;
    std::string options;
    std::string fileList;
    std::string sizeTable;
    // Distance of the first payload byte from the scan start; only meaningful with a size table.
    std::int64_t payloadOrigin = 0;
    // Distance of the options' opening marker from the scan start; only meaningful with options.
    std::int64_t optionsOrigin = 0;
};

// Searches `window` (the bytes from the scan start; bytes past its end count as zero) as the viewer
// does: the first opening marker only at even positions, each closing marker byte by byte.
LocatedSections locateSections(std::span<const std::uint8_t> window);

// FileList lines; a CR LF, a lone CR or a lone LF ends a line, and empty lines are dropped.
std::vector<std::string> parseFileList(std::string_view text);
// SizeTable texts: each 12-byte piece up to its first zero byte. A short last piece is dropped.
std::vector<std::string> parseSizeTable(std::string_view content);
// A size text as the viewer reads it: decimal digits only, within 32 bits; anything else is nullopt.
std::optional<std::int64_t> parseSize(std::string_view text);
// The key seed from the file's last two bytes, when they are two decimal digits.
std::optional<int> parseKeySeed(std::string_view lastTwoBytes);

// The viewer's book index over one eBook file. The file is opened anew for every read.
class BookIndex {
public:
    struct Entry {
        std::string path;                 // book path, "\" turned into "/" among its first 100 bytes
        std::string sizeText;             // as stored in the SizeTable
        std::optional<std::int64_t> size; // nullopt when the entry cannot be read (see load())
        std::int64_t offset = 0;          // sum of the sizes before it; a size that is no number counts 0
    };

    // An empty book: no files, empty option texts.
    BookIndex();

    // Loads the index from `filePath`: reads the scan window once, the seed from the last two bytes,
    // builds a key table of `keyCount` entries, locates the sections, reads the options and the lists.
    // Fails only when the file cannot be read at all. A bare stub or a damaged container gives an index
    // with what could be recovered, and problems() says what was wrong. Nothing outside the file or
    // the window is ever read; an entry whose size is not a number or whose payload runs past the end
    // of the file is unreadable; a FileList and SizeTable of different lengths give the shorter list.
    static Result<BookIndex> load(const std::string& filePath, std::size_t keyCount = kViewerKeyCount);

    const std::string& filePath() const { return m_filePath; }
    bool hasContainer() const { return m_hasContainer; }
    std::optional<int> keySeed() const { return m_keySeed; }
    const KeyTable& keys() const { return m_keys; }
    const OptionsRecord& options() const { return m_options; }
    std::int64_t payloadOrigin() const { return m_payloadOrigin; }
    // Where the container starts (its options' opening marker), which is the length of the program at its
    // head; 0 without a container.
    std::int64_t containerStart() const { return m_containerStart; }
    // What was wrong with the container, in words a user can act on; empty for a sound book.
    const std::vector<std::string>& problems() const { return m_problems; }

    std::size_t count() const { return m_entries.size(); }
    const Entry& entry(std::size_t i) const { return m_entries[i]; }
    const std::vector<Entry>& entries() const { return m_entries; }

    // Index of the entry equal to `path` ignoring ASCII letter case, or -1.
    int find(std::string_view path) const;
    // Index of the entry equal to `path` byte for byte, or -1.
    int findExact(std::string_view path) const;

    // Position of book file i in the eBook file: scan start + payload origin + offset.
    std::int64_t position(std::size_t i) const;

    // Book file i whole, unscrambled. Fails for an unreadable entry or a failed read.
    Result<std::vector<std::uint8_t>> read(std::size_t i) const;
    // Bytes [from, from + out.size()) of book file i, unscrambled with the key index running on from
    // `from`, so pieces read one after another equal the whole file. Returns the count read, which is
    // short only at the end of the file.
    Result<std::size_t> readPiece(std::size_t i, std::int64_t from, std::span<std::uint8_t> out) const;

private:
    std::string m_filePath;
    std::int64_t m_fileSize = 0;
    bool m_hasContainer = false;
    std::optional<int> m_keySeed;
    KeyTable m_keys;
    OptionsRecord m_options;
    std::int64_t m_payloadOrigin = 0;
    std::int64_t m_containerStart = 0;
    std::vector<Entry> m_entries;
    std::vector<std::string> m_problems;
};

} // namespace quillary::container
