/*
 * Finds a book behind a program stub, lists its files and reads them back unscrambled. load()
 * reads the scan window, has locateSections() cut out the three sections, takes the key seed from
 * the file's last two bytes and turns the path and size lists into entries with running offsets. A
 * file that cannot be read is an Error, while damage is noted in m_problems and leaves an index
 * that may be empty. Later reads go through readPiece(), which opens the file again by its path,
 * so the file must stay in place and unchanged after load().
 */
#include "book_index.h"

#include "markers.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace quillary::container {

namespace {

// Plain C streams: C++ file streams would pull the whole locale machinery into the launcher, which
// links the C++ library statically.
struct FileCloser {
    // unique_ptr calls its deleter only for a non-null pointer, so a failed open never reaches
    // fclose.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openForReading(const std::string& path) {
#ifdef _WIN32
    // Paths are UTF-8 everywhere in the book's code; Windows opens them by their wide form.
    std::wstring wide(path.size(), L'\0');
    // UTF-8 never needs more UTF-16 units than it has bytes, so one unit per byte is room enough.
    // The returned count then trims the string: a two-byte "é" leaves one unit.
    wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()),
                                                             wide.data(), static_cast<int>(wide.size()))));
    return File(_wfopen(wide.c_str(), L"rb"));
#else
    return File(std::fopen(path.c_str(), "rbe")); // close-on-exec: never inherited by a started program
#endif
}

// Reads `size` bytes at `offset`; false when the file is shorter or cannot be read.
bool readAt(std::FILE* file, std::int64_t offset, void* out, std::size_t size) {
#ifdef _WIN32
    // The plain fseek takes a long, which has 32 bits on Windows and could not reach past 2 GB.
    if (_fseeki64(file, offset, SEEK_SET) != 0)
#else
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
#endif
        return false;
    return std::fread(out, 1, size, file) == size;
}

// Leaves the file position at the end, which does no harm because readAt() seeks before each read.
// A pipe cannot seek and gives -1.
std::int64_t sizeOf(std::FILE* file) {
#ifdef _WIN32
    return _fseeki64(file, 0, SEEK_END) == 0 ? _ftelli64(file) : -1;
#else
    return fseeko(file, 0, SEEK_END) == 0 ? static_cast<std::int64_t>(ftello(file)) : -1;
#endif
}

// The length check comes first, so a position near or past the window's end is simply no match and
// nothing is read beyond it.
bool markerAt(std::span<const std::uint8_t> window, std::size_t pos, const std::string& marker) {
    return pos + marker.size() <= window.size() && std::memcmp(window.data() + pos, marker.data(), marker.size()) == 0;
}

// Folds only A to Z, whatever the locale; the bytes of non-ASCII UTF-8 letters must match exactly.
bool asciiEqualNoCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string describe(std::size_t i, const std::string& path) {
    return "file " + std::to_string(i + 1) + " (" + path + ")";
}

} // namespace

// Walks the window once, each section's search starting where the one before ended. A missing
// marker ends the walk, and the sections found up to then are returned.
LocatedSections locateSections(std::span<const std::uint8_t> window) {
    window = window.first(std::min<std::size_t>(window.size(), static_cast<std::size_t>(kScanWindow)));
    LocatedSections found;
    std::size_t p = 0;
    const Section order[] = {Section::Options, Section::FileList, Section::SizeTable};
    for (Section section : order) {
        const std::string& m = marker(section);
        while (p < window.size() && !markerAt(window, p, m))
            p += 2;
        if (!markerAt(window, p, m))
            return found;
        // Starting behind the opening marker keeps it from being taken for its own closing one.
        std::size_t close = p + kMarkerLength;
        while (close < window.size() && !markerAt(window, close, m))
            ++close;
        if (!markerAt(window, close, m))
            return found; // no closing marker inside the window: this section and the later ones are absent
        std::string content(reinterpret_cast<const char*>(window.data()) + p + kMarkerLength,
                            close - p - kMarkerLength);
        switch (section) {
        case Section::Options:
            found.hasOptions = true;
            found.options = std::move(content);
            found.optionsOrigin = static_cast<std::int64_t>(p);
            // The next opening marker is sought in steps of two from here, so its distance from
            // this point must be even. A marker written right behind the closing one is 6 bytes
            // on: with the options at 0 and a record of 2775 bytes, the closing marker is at 2782,
            // the search starts at 2783 and meets the file list's marker at 2789 in three steps.
            p = close + 1;
            break;
        case Section::FileList:
            found.hasFileList = true;
            found.fileList = std::move(content);
            p = close + 1;
            break;
        case Section::SizeTable:
            found.hasSizeTable = true;
            found.sizeTable = std::move(content);
            // The payload follows the closing marker directly, with no padding.
            found.payloadOrigin = static_cast<std::int64_t>(close + kMarkerLength);
            break;
        }
    }
    return found;
}

std::vector<std::string> parseFileList(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // The last line may lack a line end; the search then gives npos, which min() turns into
        // the text's end. In "a\r\nb" the CR ends "a", the LF makes an empty line that is dropped,
        // and "b" is kept.
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        if (end > start)
            lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> parseSizeTable(std::string_view content) {
    std::vector<std::string> sizes;
    for (std::size_t at = 0; at + kSizeEntryLength <= content.size(); at += kSizeEntryLength) {
        const std::string_view piece = content.substr(at, kSizeEntryLength);
        // Without a zero byte find() gives npos and the whole 12 bytes are kept, for parseSize()
        // to judge.
        sizes.emplace_back(piece.substr(0, piece.find('\0')));
    }
    return sizes;
}

// Ten digits at most keep the value far inside 64 bits, so the conversion cannot overflow and the
// limit is checked afterwards: "2147483647" passes, "2147483648" does not. Leading zeros are
// accepted.
std::optional<std::int64_t> parseSize(std::string_view text) {
    if (text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value > kMaxFileSize)
        return std::nullopt;
    return value;
}

// Accepts 00 to 99, which is wider than kMinKeySeed to kMaxKeySeed.
std::optional<int> parseKeySeed(std::string_view lastTwoBytes) {
    if (lastTwoBytes.size() != 2 || !std::isdigit(static_cast<unsigned char>(lastTwoBytes[0])) ||
        !std::isdigit(static_cast<unsigned char>(lastTwoBytes[1])))
        return std::nullopt;
    return (lastTwoBytes[0] - '0') * 10 + (lastTwoBytes[1] - '0');
}

// Seed 0 only fills the key table; m_keySeed stays empty, which tells callers that no seed was
// read.
BookIndex::BookIndex() : m_keys(0, kKeyCycle) {}

Result<BookIndex> BookIndex::load(const std::string& filePath, std::size_t keyCount) {
    const File file = openForReading(filePath);
    if (!file)
        return Error{"cannot open " + filePath + " for reading: " + std::strerror(errno)};
    const std::int64_t fileSize = sizeOf(file.get());
    if (fileSize < 0)
        return Error{"cannot read " + filePath + ": it is not a regular file"};

    BookIndex index;
    index.m_filePath = filePath;
    index.m_fileSize = fileSize;

    // The sections usually end near the start of the window. Their first part is read and searched
    // first; only when the three sections are not all there is the whole window read. Found in the
    // first part, they are found at the same places in the whole window: every marker search takes the
    // first match, and no marker holds a zero byte, so the end of the part cannot make one up. A book's
    // start then touches a few dozen pages of memory instead of 1.5 MB, which shows on a slow machine.
    const auto windowSize = static_cast<std::size_t>(std::clamp<std::int64_t>(fileSize - kScanStart, 0, kScanWindow));
    // Plain new leaves the bytes unset. make_unique would zero them and so touch the very pages
    // the short first read is meant to spare.
    std::unique_ptr<std::uint8_t[]> window(new std::uint8_t[windowSize == 0 ? 1 : windowSize]);
    constexpr std::size_t kFirstPart = 256 * 1024;
    std::size_t windowRead = std::min(windowSize, kFirstPart);
    if (windowRead > 0 && !readAt(file.get(), kScanStart, window.get(), windowRead))
        return Error{"cannot read " + filePath + ": " + std::strerror(errno)};
    LocatedSections sections = locateSections(std::span(window.get(), windowRead));
    // The size table is found last, so having it means that the other two sections were found as
    // well.
    if (!sections.hasSizeTable && windowRead < windowSize) {
        if (!readAt(file.get(), kScanStart + static_cast<std::int64_t>(windowRead), window.get() + windowRead,
                    windowSize - windowRead))
            return Error{"cannot read " + filePath + ": " + std::strerror(errno)};
        windowRead = windowSize;
        // The search starts over from the beginning, since a section or a marker may lie across
        // the end of the first part.
        sections = locateSections(std::span(window.get(), windowRead));
    }
    // The sections hold their own copies of the bytes, so the window can go before the lists are
    // built.
    window.reset();
    std::string lastTwo(2, '\0');
    // A shorter file leaves two zero bytes here, which parseKeySeed() rejects.
    if (fileSize >= 2) {
        if (!readAt(file.get(), fileSize - 2, lastTwo.data(), 2))
            return Error{"cannot read " + filePath + ": " + std::strerror(errno)};
    }

    if (!sections.hasOptions) {
        index.m_problems.push_back("no book was found in this file: it is not an eBook, or a viewer without a book");
        return index;
    }
    index.m_keySeed = parseKeySeed(lastTwo);
    if (!index.m_keySeed) {
        index.m_problems.push_back("the file does not end in a two-digit key seed: the eBook is truncated or damaged");
        return index;
    }
    index.m_hasContainer = true;
    index.m_keys = KeyTable(*index.m_keySeed, keyCount);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(sections.options.data());
    // A section that is too long is cut to the record's length; one that is too short is passed on
    // as it is. Both are reported below.
    index.m_options =
        OptionsRecord::fromScrambled(std::span(raw, std::min(sections.options.size(), kRecordLength)), index.m_keys);
    if (sections.options.size() != kRecordLength)
        index.m_problems.push_back("the options section holds " + std::to_string(sections.options.size()) +
                                   " bytes instead of " + std::to_string(kRecordLength));
    if (!sections.hasFileList)
        index.m_problems.push_back("the file list section is missing or not closed");
    else if (!sections.hasSizeTable)
        index.m_problems.push_back("the size table section is missing or not closed");
    if (sections.sizeTable.size() % kSizeEntryLength != 0)
        index.m_problems.push_back("the size table's length is not a multiple of 12 bytes");

    std::vector<std::string> paths = parseFileList(sections.fileList);
    std::vector<std::string> sizes = parseSizeTable(sections.sizeTable);
    // Entry i needs both a path and a size, so the shorter list sets the count.
    std::size_t n = std::min(paths.size(), sizes.size());
    if (paths.size() != sizes.size())
        index.m_problems.push_back("the file list names " + std::to_string(paths.size()) +
                                   " files but the size table has " + std::to_string(sizes.size()) +
                                   " sizes; only the first " + std::to_string(n) + " files are used");
    if (n > kMaxIndexedFiles) {
        index.m_problems.push_back("the book holds more than " + std::to_string(kMaxIndexedFiles) +
                                   " files; the rest are not indexed");
        n = kMaxIndexedFiles;
    }

    index.m_payloadOrigin = sections.payloadOrigin;
    index.m_containerStart = kScanStart + sections.optionsOrigin;
    // The last 8 bytes are the trailer and belong to no payload.
    const std::int64_t payloadEnd = fileSize - static_cast<std::int64_t>(kTrailerLength);
    std::int64_t offset = 0;
    index.m_entries.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        Entry e;
        e.path = std::move(paths[i]);
        std::replace(e.path.begin(),
                     e.path.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(e.path.size(), 100)), '\\',
                     '/');
        e.sizeText = std::move(sizes[i]);
        e.offset = offset;
        e.size = parseSize(e.sizeText);
        // An entry with a bad size stays in the list, so indexes still follow the file list. It
        // adds nothing to the offset, and later entries are placed as if it were empty.
        if (!e.size) {
            index.m_problems.push_back(describe(i, e.path) + " has the size \"" + e.sizeText +
                                       "\", which is not a number");
        } else {
            offset += *e.size;
            // With the payload's end at 1000 and an entry starting at 960, a size of 40 just fits
            // and 50 does not. Clearing the size is what makes readPiece() refuse the entry.
            if (kScanStart + index.m_payloadOrigin + e.offset + *e.size > payloadEnd) {
                index.m_problems.push_back(describe(i, e.path) + " runs past the end of the eBook file");
                e.size.reset();
            }
        }
        index.m_entries.push_back(std::move(e));
    }
    return index;
}

// Of several paths that differ only in case, the first in file list order wins.
int BookIndex::find(std::string_view path) const {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (asciiEqualNoCase(m_entries[i].path, path))
            return static_cast<int>(i);
    }
    return -1;
}

int BookIndex::findExact(std::string_view path) const {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].path == path)
            return static_cast<int>(i);
    }
    return -1;
}

// Does not check i; the caller must keep it below count().
std::int64_t BookIndex::position(std::size_t i) const {
    return kScanStart + m_payloadOrigin + m_entries[i].offset;
}

Result<std::size_t> BookIndex::readPiece(std::size_t i, std::int64_t from, std::span<std::uint8_t> out) const {
    if (i >= m_entries.size())
        return Error{"there is no book file number " + std::to_string(i + 1)};
    const Entry& e = m_entries[i];
    if (!e.size)
        return Error{describe(i, e.path) + " cannot be read: the eBook is damaged"};
    // Starting exactly at the end is allowed and reads 0 bytes, so a caller can read on until it
    // gets 0.
    if (from < 0 || from > *e.size)
        return Error{"read outside " + describe(i, e.path)};
    // For a 10-byte file, from 8 with room for 4 gives 2.
    const auto count =
        static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(out.size()), *e.size - from));
    if (count == 0)
        return std::size_t{0};
    const File file = openForReading(m_filePath);
    if (!file || !readAt(file.get(), position(i) + from, out.data(), count))
        return Error{"cannot read " + describe(i, e.path) + " from " + m_filePath};
    // The key position is counted from the start of the book file, not of the eBook, so it must be
    // `from` for pieces to join up.
    m_keys.unscramble(out.first(count), static_cast<std::uint64_t>(from));
    return count;
}

Result<std::vector<std::uint8_t>> BookIndex::read(std::size_t i) const {
    // The empty span is there only to fetch the error text: readPiece() checks the index and the
    // size before it looks at the span.
    if (i >= m_entries.size() || !m_entries[i].size)
        return Error{readPiece(i, 0, {}).error()};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*m_entries[i].size));
    auto got = readPiece(i, 0, bytes);
    if (!got)
        return Error{got.error()};
    return bytes;
}

} // namespace quillary::container
