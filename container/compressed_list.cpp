/*
 * Writes and reads the text list of compressed book files and looks up sizes in it.
 * parseCompressedList() sorts what it reads, and originalSizeOf() relies on that order for its
 * binary search, so a list in another order must be sorted by path first.
 */
#include "compressed_list.h"

#include <algorithm>

namespace quillary::container {

std::string encodeCompressedList(const std::vector<CompressedEntry>& entries) {
    std::string text;
    for (const CompressedEntry& entry : entries) {
        char digits[20];
        std::size_t n = 0;
        // Digits come out last first, so 305 is stored as 5, 0, 3 and copied backwards. The n == 0
        // test makes zero give "0"; negative sizes are written as 0 too.
        for (std::uint64_t v = static_cast<std::uint64_t>(std::max<std::int64_t>(0, entry.originalSize));
             n == 0 || v != 0; v /= 10)
            digits[n++] = static_cast<char>('0' + v % 10);
        while (n > 0)
            text.push_back(digits[--n]);
        text.append(1, ' ').append(entry.path).append(1, '\n');
    }
    return text;
}

std::vector<CompressedEntry> parseCompressedList(std::string_view text) {
    std::vector<CompressedEntry> sizes;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const std::size_t space = line.find(' ');
        // At most 12 characters before the first space keep the sum below within 64 bits. Later
        // spaces belong to the path, which must start with "/".
        if (space == 0 || space == std::string_view::npos || space > 12 || space + 1 == line.size() ||
            line[space + 1] != '/')
            continue;
        std::int64_t size = 0;
        bool digits = true;
        for (char c : line.substr(0, space)) {
            digits = digits && c >= '0' && c <= '9';
            size = size * 10 + (c - '0');
        }
        if (digits)
            sizes.push_back({std::string(line.substr(space + 1)), size});
    }
    std::sort(sizes.begin(), sizes.end(),
              [](const CompressedEntry& a, const CompressedEntry& b) { return a.path < b.path; });
    return sizes;
}

std::int64_t originalSizeOf(const std::vector<CompressedEntry>& sorted, std::string_view path) {
    const auto found = std::lower_bound(sorted.begin(), sorted.end(), path,
                                        [](const CompressedEntry& e, std::string_view p) { return e.path < p; });
    return found != sorted.end() && found->path == path ? found->originalSize : -1;
}

} // namespace quillary::container
