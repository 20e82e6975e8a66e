#include "viewer/browser/outside_opener.h"

#include <QDesktopServices>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <csignal>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quillary::viewer {

namespace {

// Closes every descriptor from 3 up in a freshly forked child: nothing but async-signal-safe calls.
void closeAllButStandard(int highest) {
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) == 0)
        return;
#endif
    for (int fd = 3; fd <= highest; ++fd)
        ::close(fd);
}

} // namespace

bool mayOpenOutside(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
}

bool openOutside(const QUrl& url) {
    if (!mayOpenOutside(url))
        return false;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(url);

    // Everything the child needs is made before the fork: after it, only system calls.
    const QByteArray program = QFile::encodeName(opener);
    const QByteArray address = url.toEncoded();
    char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(address.constData()), nullptr};
    struct rlimit limit {};
    const int highest =
        ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < 65536
            ? int(limit.rlim_cur)
            : 65536;

    // Forked twice, so the opener belongs to no one here and leaves no zombie behind.
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (const pid_t opener = ::fork(); opener != 0)
            ::_exit(opener > 0 ? 0 : 1);
        ::setsid();
        closeAllButStandard(highest);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(program.constData(), argv, environ);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace quillary::viewer
