#pragma once
// The window program that rides inside the launcher's file: unpacking it and starting it from memory.
#include "container/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillary::launcher {

// Unpacks `packed`, the window program as the build packed it: its size as four little-endian bytes,
// then its bytes compressed with zlib. Fails when it is missing or damaged.
Result<std::vector<std::uint8_t>> unpackProgram(std::span<const std::uint8_t> packed);

// Replaces this process with `program`, run from memory (no file is written), with the arguments `argv`
// (ended by a null pointer) and the book named by server::kBookVariable. Returns only when that fails, with
// the reason; the process is then unchanged.
Result<void> startWindowProgram(const std::vector<std::uint8_t>& program, char** argv);

} // namespace quillary::launcher
