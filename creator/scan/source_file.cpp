/*
 * Turns a path into an open descriptor for a regular file or into a refusal with its reason,
 * checking the type on the descriptor itself, so a path that changes meanwhile cannot slip another
 * kind of file in.
 */
#include "creator/scan/source_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillary {

namespace {

QString whatItIs(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("not a regular file");
}

} // namespace

Result<OpenedSource, SourceRefusal> openSourceFile(const QString& path) {
    const auto systemRefusal = [] { return Error{SourceRefusal{QString::fromLocal8Bit(std::strerror(errno))}}; };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return systemRefusal();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // `st` starts zeroed, so after a failed fstat() its mode is 0 and the reason comes from
        // errno, while a pipe has a mode and whatItIs() names it. The refusal is built before
        // close(), which may overwrite errno.
        const bool notRegular = S_ISREG(st.st_mode) == false && st.st_mode != 0;
        const auto refusal = notRegular ? Error{SourceRefusal{whatItIs(st.st_mode), true}} : systemRefusal();
        ::close(fd);
        return refusal;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const auto refusal = systemRefusal();
        ::close(fd);
        return refusal;
    }
    return OpenedSource{fd, st.st_size};
}

} // namespace quillary
