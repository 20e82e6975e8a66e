#pragma once
// What the command line's tests share: a little web site, file helpers and the result of one run.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <random>

namespace quillary::testing {

inline QByteArray noise(qsizetype size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (auto& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

// One run of the command line: its exit code and what it wrote to each stream.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// A little web site: enough files that chosen pictures move forward in the book.
class Site {
public:
    Site() {
        QVERIFY(m_dir.isValid());
        for (const char* folder : {"site/pics", "site/.drafts", "out"})
            QVERIFY(QDir(m_dir.path()).mkpath(QLatin1String(folder)));
        add("site/index.html", "<html><body>Welcome</body></html>");
        add("site/about.htm", "<html>About</html>");
        add("site/Chapter.HTML", "<html>Chapter</html>");
        add("site/style.css", "body { color: black }");
        add("site/pics/logo.jpg", noise(3000, 1));
        add("site/pics/splash.jpeg", noise(70000, 2));
        add("site/pics/book.ico", noise(1200, 3));
        add("site/pics/diagram.png", noise(500, 4));
        add("site/sound.wav", noise(400000, 5));
        add("site/.drafts/secret.htm", "not for the book");
    }
    QString path(const QString& name = QString()) const { return name.isEmpty() ? m_dir.path() : m_dir.filePath(name); }
    // The book path of `name` ("site/..."): the site folder is the book's root.
    static QString bookPath(const QString& name) { return u'/' + name.mid(name.indexOf(u'/') + 1).toLower(); }
    QByteArray content(const QString& name) const { return readAll(path(name)); }

private:
    void add(const char* name, const QByteArray& bytes) {
        QFile f(m_dir.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir m_dir;
};

// Puts an earlier eBook at out/book.exe in `site`, which a compile that fails must leave as it was.
inline void writeEarlierBook(const Site& site) {
    QFile earlier(site.path("out/book.exe"));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier eBook");
}

// What a compile that fails shows and leaves: the status lines after the first three (the head, the
// heading and the start page) are `lines` (the last one in part), the error stream says no eBook was
// written, and the earlier eBook stands alone.
inline void checkCompileFailed(const Site& site, const Run& run, const QStringList& lines) {
    QCOMPARE(run.exitCode, 1);
    const QStringList got = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(3);
    QCOMPARE(got.size(), lines.size());
    QCOMPARE(got.mid(0, lines.size() - 1), lines.mid(0, lines.size() - 1));
    QVERIFY2(got.last().contains(lines.last()), qPrintable(got.last()));
    QVERIFY2(run.err.contains(QStringLiteral("no eBook was written")), qPrintable(run.err));
    QCOMPARE(readAll(site.path("out/book.exe")), QByteArray("an earlier eBook"));
    QCOMPARE(QDir(site.path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"book.exe"});
}

// The deep site's style sheet and its page below guide/, as the book must serve them.
inline const QByteArray kDeepStyle = "body { background: url(/_images/Paper.png) }\n";
inline const QByteArray kDeepPage = "<a href=\"/index.html\">home</a><img src=\"../_images/Paper.png\">\n";

// A site so deep in `dir` that its full path alone would not fit the start page's 99 bytes, whose
// pages link each other from the site's root ("/..."). Returns the site's folder.
inline QString writeDeepSite(const QTemporaryDir& dir) {
    const QString deep = dir.filePath(QString(60, u'a') + u'/' + QString(60, u'b') + QStringLiteral("/Docs"));
    writeFile(deep + "/index.html", "<link rel=\"stylesheet\" href=\"/_static/style.css\">\n"
                                    "<link rel=\"canonical\" href=\"file:///home/author/Docs/index.html\">\n"
                                    "<a href=\"/guide/page.html\">guide</a> <a href=\"/License.html\">licence</a>\n");
    writeFile(deep + "/License.html", "<p>licence</p>");
    writeFile(deep + "/_static/style.css", kDeepStyle);
    writeFile(deep + "/_images/Paper.png", noise(3000, 11));
    writeFile(deep + "/guide/page.html", kDeepPage);
    return deep;
}

} // namespace quillary::testing
