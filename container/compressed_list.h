#pragma once
// The book file that names a book's gzip-stored files. A book made with compression stores each text
// file's gzip form as its payload (the container is unchanged: the SizeTable gives the stored size) and
// lists those files here, with their sizes before compression, so that a reader knows which payloads to
// decode and how long they are decoded.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillary::container {

// The list's own book path. It is stored as it is, never compressed.
inline constexpr char kCompressedListPath[] = "/quillary-compressed.txt";

struct CompressedEntry {
    std::string path;          // the book path, as the FileList has it
    std::int64_t originalSize; // its size before compression
};

// One line per file: the original size in decimal digits, one space, the book path, a line feed.
std::string encodeCompressedList(const std::vector<CompressedEntry>& entries);

// The entries of a list, sorted by path. Lines that do not have that form are skipped, so a damaged list
// loses only its own lines; a carriage return before a line's end is not part of the path.
std::vector<CompressedEntry> parseCompressedList(std::string_view text);
// The original size of `path` in entries sorted as parseCompressedList sorts them; -1 when not listed.
std::int64_t originalSizeOf(const std::vector<CompressedEntry>& sorted, std::string_view path);

} // namespace quillary::container
