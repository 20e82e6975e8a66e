#pragma once
// Opening a book's source file without ever waiting on it. A file that was regular when the folder was
// scanned may be something else by the time it is read: a named pipe swapped in blocks a plain open()
// until a writer comes, forever if none does. So every read of a source goes through here.
#include "container/result.h"

#include <QString>

namespace quillary {

struct OpenedSource {
    int fd = -1;     // open for reading, blocking reads restored
    qint64 size = 0; // from fstat of what was opened
};

// Why a source file was refused.
struct SourceRefusal {
    QString reason;          // the system's reason, or what it is when it is no regular file ("a named pipe")
    bool notRegular = false; // it is a folder, a pipe, a socket or a device
};

// Opens `path` with O_NONBLOCK (so that opening a pipe never waits), checks with fstat that what was
// opened is a regular file, then clears O_NONBLOCK. Anything but a regular file is closed again and
// refused. The caller owns `fd`.
Result<OpenedSource, SourceRefusal> openSourceFile(const QString& path);

} // namespace quillary
