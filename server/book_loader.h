#pragma once
// Loading the book that travels behind the program at the head of an eBook file.
#include "container/book_index.h"

#include <string>

namespace quillary::server {

// The environment variable by which the launcher names the eBook file to the window program it starts:
// "/proc/self/fd/N", a descriptor of the book left open across the exec.
inline constexpr const char* kBookVariable = "BOOKVIEW_BOOK";

// Loads the book index from `path`, or from the running program's own file when `path` is empty (see
// platform::ownProgramFile()).
// Fails only when the file cannot be read at all; a bare program or a damaged container gives an
// index with what could be recovered, and problems() says what was wrong.
Result<container::BookIndex> loadBook(const std::string& path = {});

} // namespace quillary::server
