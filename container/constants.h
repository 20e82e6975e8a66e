#pragma once
// Byte layout of an eBook: the viewer stub, then the book container behind it.
#include <cstddef>
#include <cstdint>

namespace quillary::container {

// The creator's own file carries the viewer stub from this offset to its end.
inline constexpr std::int64_t kStubOffset = 650000;
// A reader looks for the container in a window of the eBook file starting here.
inline constexpr std::int64_t kScanStart = 380000;
inline constexpr std::int64_t kScanWindow = 1500000;

inline constexpr std::size_t kMarkerLength = 7;
inline constexpr std::size_t kRecordLength = 2775;
inline constexpr std::size_t kSizeEntryLength = 12;
inline constexpr std::size_t kTrailerLength = 8;

// Key tables: the creator builds 2000 entries, the viewer 5000; only the first 2000 are ever used.
inline constexpr std::size_t kKeyCycle = 2000;
inline constexpr std::size_t kCreatorKeyCount = 2000;
inline constexpr std::size_t kViewerKeyCount = 5000;
inline constexpr int kMinKeySeed = 10;
inline constexpr int kMaxKeySeed = 29;

// The viewer's offset table holds at most this many entries; further files are not indexed.
inline constexpr std::size_t kMaxIndexedFiles = 50000;
// Sizes and positions in the format are signed 32-bit quantities.
inline constexpr std::int64_t kMaxFileSize = 2147483647;

} // namespace quillary::container
