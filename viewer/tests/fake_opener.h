#pragma once
// A fake desktop opener on PATH for the window's tests: `xdg-open` in a folder of its own, put first on
// PATH while the fixture lives, recording each address and the descriptors it was started with.
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace windowtest {

class FakeOpener {
public:
    FakeOpener() : m_oldPath(qgetenv("PATH")) {
        QFile::link(QStringLiteral(FAKE_OPENER), m_bin.filePath(QStringLiteral("xdg-open")));
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_oldPath);
        qputenv("FAKE_OPENER_LOG", QFile::encodeName(log()));
    }
    ~FakeOpener() {
        qputenv("PATH", m_oldPath);
        qunsetenv("FAKE_OPENER_LOG");
    }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    QString log() const { return m_bin.filePath(QStringLiteral("opened.log")); }
    // "ADDRESS<tab>DESCRIPTORS" per start, in the order the openers wrote them.
    QStringList lines() const {
        QFile f(log());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // The addresses alone.
    QStringList addresses() const {
        QStringList out;
        for (const QString& line : lines())
            out << line.section(u'\t', 0, 0);
        return out;
    }
    // Waits up to `ms` for `count` starts to be recorded (the opener runs detached).
    bool waitFor(int count, int ms = 10000) const {
        return QTest::qWaitFor([&] { return lines().size() >= count; }, ms);
    }
    void clear() const { QFile::remove(log()); }

private:
    QTemporaryDir m_bin;
    QByteArray m_oldPath;
};

} // namespace windowtest
