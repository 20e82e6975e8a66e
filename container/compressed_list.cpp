#include "compressed_list.h"

namespace quillary::container {

std::string encodeCompressedList(const std::vector<CompressedEntry>& entries) {
    std::string text;
    for (const CompressedEntry& entry : entries)
        text.append(std::to_string(entry.originalSize)).append(1, ' ').append(entry.path).append(1, '\n');
    return text;
}

std::unordered_map<std::string, std::int64_t> parseCompressedList(std::string_view text) {
    std::unordered_map<std::string, std::int64_t> sizes;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const std::size_t space = line.find(' ');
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
            sizes.emplace(std::string(line.substr(space + 1)), size);
    }
    return sizes;
}

} // namespace quillary::container
