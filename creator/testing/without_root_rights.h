#pragma once
// Root reads and writes everywhere, so a test that needs a real permission refusal gives root's rights up
// for a while: the effective user and group become nobody's (65534) and come back afterwards. For an
// ordinary user nothing changes. Whatever the test touches meanwhile must be open to others.
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace quillary::testing {

class WithoutRootRights {
public:
    WithoutRootRights() {
        if (::geteuid() != 0)
            return;
        m_active = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
        if (!m_active)
            restore();
    }
    ~WithoutRootRights() { restore(); }
    WithoutRootRights(const WithoutRootRights&) = delete;
    WithoutRootRights& operator=(const WithoutRootRights&) = delete;

    // False when the process runs as root and could not give the rights up: the test cannot go on.
    bool ok() const { return m_active || m_wasOrdinary; }

    // Opens `folder` to every user (rwx for all), so the test's own files stay within reach.
    static bool openToAll(const QString& folder) { return ::chmod(QFile::encodeName(folder).constData(), 0777) == 0; }

private:
    void restore() {
        if (m_wasOrdinary)
            return;
        if (::seteuid(0) != 0 || ::setegid(0) != 0)
            ::_exit(4); // a test that cannot get its rights back must not go on
        m_active = false;
    }

    bool m_wasOrdinary = ::geteuid() != 0;
    bool m_active = false;
};

} // namespace quillary::testing
