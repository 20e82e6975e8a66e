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

OpenedSource openSourceFile(const QString& path) {
    OpenedSource opened;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        opened.problem = QString::fromLocal8Bit(std::strerror(errno));
        return opened;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        opened.notRegular = S_ISREG(st.st_mode) == false && st.st_mode != 0;
        opened.problem = opened.notRegular ? whatItIs(st.st_mode) : QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return opened;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        opened.problem = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return opened;
    }
    opened.fd = fd;
    opened.size = st.st_size;
    return opened;
}

} // namespace quillary
