#pragma once
// Unicode lower-casing of UTF-8 text without Qt, byte for byte what the Qt viewer produced, so book paths
// match the same way whichever program serves the book.
#include <string>
#include <string_view>

namespace quillary::server {

// Returns `utf8` lower-cased exactly as QString::fromUtf8(utf8).toLower().toUtf8() does in Qt 6.4: a
// leading byte order mark is dropped, and each malformed sequence, stray continuation byte, surrogate,
// overlong form or code point above U+10FFFF becomes U+FFFD just where and as often as Qt's decoder puts
// it. Never fails.
std::string lowerUtf8(std::string_view utf8);

} // namespace quillary::server
