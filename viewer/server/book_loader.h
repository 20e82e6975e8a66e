#pragma once
// Loading the book that travels behind the viewer program in its own file.
#include "container/book_index.h"

#include <QString>

namespace bookview {

// The running program's own file: it keeps naming the file the eBook was started from even when that
// path has since been replaced.
inline constexpr const char* kOwnFile = "/proc/self/exe";

// Loads the book index from `path`, or from the running program's own file when `path` is empty.
// Fails only when the file cannot be read at all; a bare viewer or a damaged container gives an
// index with what could be recovered, and problems() says what was wrong.
quillary::container::Result<quillary::container::BookIndex> loadBook(const QString& path = {});

} // namespace bookview
