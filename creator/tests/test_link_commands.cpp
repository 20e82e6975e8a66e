// `quillary check`, the link report of `quillary build` and `build --all`, run on the shipped quillary
// file of this build as a user runs it.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Carries one finished process from quillary() to the assertions. The -1 default doubles as the
// mark for a run that timed out, failed to start or crashed. No test expects -1, so such a run
// fails at its exit code check.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The working folder matters: the tests pass relative names such as "site" and "plain.exe", which
// resolve against it. The two output channels stay separate, so a test can demand that a line
// comes on one and not on the other.
Run quillary(const QStringList& args, const QString& workingFolder) {
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.start(QStringLiteral(QUILLARY_SHIPPED_FILE), args);
    // False after 60 seconds and also when the program could not start. The QProcess destructor
    // kills a process still running, so a hung run does not outlive its test.
    if (!process.waitForFinished(60000))
        return {};
    // After a crash exitCode() has no meaning, so the exit status is asked first.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Creates missing parent folders and replaces an existing file. QFile closes on return, which
// flushes the content before a later quillary() process reads it. A failed QVERIFY returns from
// this helper only: the failure is recorded, but the calling function carries on.
void writeFile(const QString& path, const QByteArray& content) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(content);
}

} // namespace

// The fixture: site/ with a page that links a missing picture, an SVG the default filters leave out, a
// picture in a hidden folder, a web and an e-mail address, and a style sheet whose one link is sound.
class TestLinkCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void commands_data();
    void commands();
    void strictBuildWritesNothing();
    void buildAllTakesEveryFile();
    void allNamesWhatItPassesBy();
    void hostilePageIsNotCheckedAndTheBuildGoesOn();

private:
    QString path(const QString& relative) const { return m_root.filePath(relative); }
    // One folder shared by all test functions and deleted with the object. Whatever a run writes
    // stays for the later ones, so each build has its own output name. strictBuildWritesNothing()
    // depends on this, since it asserts that its file does not exist.
    QTemporaryDir m_root;
};

void TestLinkCommands::initTestCase() {
    QVERIFY(m_root.isValid());
    writeFile(path("site/index.html"),
              "<!DOCTYPE html>\n"
              "<link rel=\"stylesheet\" href=\"style.css\"><title>Site</title>\n"
              "<img src=\"gone.png\">\n"
              "<img src=\"art/pic.svg\">\n"
              "<img src=\".secret/x.png\">\n"
              "<a href=\"https://example.org/\">w</a> <a href=\"mailto:a@example.org\">m</a>\n");
    // The fifth local reference and the second checked file. It resolves, so it raises the
    // reference count but not the broken count.
    writeFile(path("site/style.css"), "body { background: url(paper.jpg) }\n");
    writeFile(path("site/paper.jpg"), "jpeg");
    writeFile(path("site/art/pic.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    writeFile(path("site/.secret/x.png"), "png");
}

// Each row is one run of commands(). Exit code 0 covers reports with broken links too, 1 comes
// from --strict finding some, and 2 is a usage error. A row with QString() in errHas demands
// nothing of the error output, because any text contains an empty one.
void TestLinkCommands::commands_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("outHas");
    QTest::addColumn<QStringList>("outLacks");
    QTest::addColumn<QString>("errHas");

    const QString missing = QStringLiteral("site/index.html:3:11: missing: gone.png (no file site/gone.png)");
    const QString filtered =
        QStringLiteral("site/index.html:4:11: left out of the book: art/pic.svg (the filters leave it out; --all "
                       "takes every file)");
    const QString hidden = QStringLiteral("site/index.html:5:11: left out of the book: .secret/x.png (site/.secret/"
                                          "x.png lies in a hidden folder, which no book takes)");
    const QString web = QStringLiteral("site/index.html:6:10: web address: https://example.org/");
    const QString mail = QStringLiteral("site/index.html:6:47: e-mail address: mailto:a@example.org");
    // The five references are style.css, gone.png, art/pic.svg, .secret/x.png and the style
    // sheet's paper.jpg; the two files are index.html and style.css. The closing line feed lets
    // commands() test that nothing follows the summary.
    const QString summary =
        QStringLiteral("Links: 5 local references in 2 pages and style sheets, 3 broken (1 missing, "
                       "2 left out of the book); 2 web and e-mail addresses not checked\n");

    QTest::newRow("check names each broken link, summary last")
        << QStringList{"check", "site"} << 0 << QStringList{missing, filtered, hidden, summary}
        << QStringList{web, mail} << QString();
    QTest::newRow("check --verbose lists the addresses")
        << QStringList{"check", "--verbose", "site"} << 0 << QStringList{missing, web, mail} << QStringList{}
        << QString();
    QTest::newRow("check --strict fails on a broken link")
        << QStringList{"check", "site", "--strict"} << 1 << QStringList{summary} << QStringList{}
        << QStringLiteral("--strict: 3 broken links");
    // The text stops after "left out" so that it matches whatever words follow. Compared with the
    // plain check, the broken count falls from 3 to 2 because the SVG is now in the book.
    QTest::newRow("check --all takes the SVG, not the hidden folder")
        << QStringList{"check", "site", "--all"} << 0 << QStringList{missing, hidden, "2 broken (1 missing, 1 left out"}
        << QStringList{filtered} << QStringLiteral("site/.secret/ left out: a hidden folder.");
    QTest::newRow("check with a document filter that takes the SVG")
        << QStringList{"check", "site", "--docs", "*.htm*,*.css,*.svg"} << 0 << QStringList{"2 broken"}
        << QStringList{filtered} << QString();
    // In a row that expects "Compilation done...", the first entry of outHas must be what the
    // whole output ends with, so the summary stands first here.
    QTest::newRow("build prints the summary only")
        << QStringList{"build", "site", "-o", "plain.exe"} << 0 << QStringList{summary, "Compilation done..."}
        << QStringList{missing, web} << QString();
    QTest::newRow("build --verbose names the links")
        << QStringList{"build", "site", "-o", "verbose.exe", "--verbose"} << 0
        << QStringList{missing, filtered, hidden, web, mail, summary} << QStringList{} << QString();
    QTest::newRow("build --no-search checks after the compile alike")
        << QStringList{"build", "site", "-o", "no-search.exe", "--verbose", "--no-search"} << 0
        << QStringList{summary, missing, filtered, hidden, web, mail, "Compilation done..."} << QStringList{}
        << QString();
    // With no links followed there is nothing for --strict to fail on, hence exit code 0 for the
    // same broken site. The output then ends with the book's name instead of the summary.
    QTest::newRow("build --no-link-check follows no link")
        << QStringList{"build", "site", "-o", "unchecked.exe", "--no-link-check", "--strict"} << 0
        << QStringList{"unchecked.exe\n", "Compilation done..."} << QStringList{"Links:", missing} << QString();
    QTest::newRow("check --no-link-check is a usage error")
        << QStringList{"check", "site", "--no-link-check"} << 2 << QStringList{} << QStringList{}
        << QStringLiteral("the check is all that check does");
    QTest::newRow("--all with a filter is a usage error")
        << QStringList{"build", "site", "--all", "--no-multimedia"} << 2 << QStringList{} << QStringList{}
        << QStringLiteral("--all takes every file");
    QTest::newRow("check needs a folder")
        << QStringList{"check"} << 2 << QStringList{} << QStringList{} << QStringLiteral("check needs the FOLDER");
}

void TestLinkCommands::commands() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, outHas);
    QFETCH(QStringList, outLacks);
    QFETCH(QString, errHas);
    const Run run = quillary(args, m_root.path());
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
    for (const QString& line : outHas)
        QVERIFY2(run.out.contains(line), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(line, run.out)));
    for (const QString& line : outLacks)
        QVERIFY2(!run.out.contains(line), qPrintable(run.out));
    QVERIFY2(run.err.contains(errHas), qPrintable(run.err));
    // Containment says nothing about order, so builds that finish are also held to their last
    // line: outHas.first() must close the output.
    if (outHas.contains(QStringLiteral("Compilation done...")))
        QVERIFY(run.out.endsWith(outHas.first()));
}

void TestLinkCommands::strictBuildWritesNothing() {
    const Run run = quillary({"build", "site", "-o", "strict.exe", "--strict"}, m_root.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.contains(QStringLiteral("site/index.html:3:11: missing: gone.png")));
    QVERIFY(run.err.contains(QStringLiteral("--strict: the build fails because of 3 broken links")));
    // Together with the missing file below, this shows that the links are judged before the
    // compile begins, not that a finished book is removed afterwards.
    QVERIFY(!run.out.contains(QStringLiteral("Compilation started")));
    QVERIFY(!QFile::exists(path("strict.exe")));
}

void TestLinkCommands::buildAllTakesEveryFile() {
    // Written into the folder itself, twice: the second build leaves the first eBook out and says so.
    for (int round = 0; round < 2; ++round) {
        const Run run = quillary({"build", "site", "--all", "-o", "site/book.exe"}, m_root.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(run.err.contains(QStringLiteral("site/.secret/ left out: a hidden folder.")));
        // Equality checks both rounds: in round 0 no book.exe exists yet and the message must be
        // absent, in round 1 it must appear. The file count below stays at 5 in both, so the old
        // book is not packed into the new one.
        QCOMPARE(run.err.contains(QStringLiteral("book.exe left out: it is the eBook being made.")), round == 1);
        QVERIFY(run.out.contains(QStringLiteral("5 files in"))); // four and the search page
        QVERIFY(run.out.contains(QStringLiteral("2 broken (1 missing, 1 left out of the book)")));
    }
    const Run info = quillary({"info", "site/book.exe"}, m_root.path());
    QCOMPARE(info.exitCode, 0);
    // The two leading spaces and the line feed pin the whole path: files sit at the root of the
    // book, with no /site before them.
    for (const char* file : {"  /art/pic.svg\n", "  /index.html\n", "  /style.css\n", "  /paper.jpg\n"})
        QVERIFY2(info.out.contains(QLatin1String(file)), qPrintable(info.out));
    QVERIFY(!info.out.contains(QStringLiteral("x.png")));
    QVERIFY(!info.out.contains(QStringLiteral("  /book.exe\n")));
    // No folder of the author's machine goes into the book.
    QVERIFY(!info.out.contains(m_root.path()));
}

void TestLinkCommands::allNamesWhatItPassesBy() {
    // Everything --all cannot take is named with the reason; none of it counts as a file left out.
    const QString odd = path("odd");
    writeFile(odd + "/index.html", "<p>page</p>");
    // Opening a pipe that has no writer blocks the reader, so a scan that tried to read this one
    // would hang until quillary() gives up and returns -1.
    QCOMPARE(::mkfifo(QFile::encodeName(odd + "/pipe.html").constData(), 0644), 0);
    // QFile::link() takes the target first and the name of the new link second. The target need
    // not exist, which is how this broken link and the pair below, each pointing at the other, can
    // be made.
    QVERIFY(QFile::link(odd + "/nowhere", odd + "/broken.html"));
    QVERIFY(QFile::link(odd + "/loop-b", odd + "/loop-a"));
    QVERIFY(QFile::link(odd + "/loop-a", odd + "/loop-b"));
    QVERIFY(QDir().mkpath(odd + "/real"));
    QVERIFY(QFile::link(odd + "/real", odd + "/folder-link")); // followed: no loop
    // Reachable by two routes, odd/real/back and odd/folder-link/back, because folder-link is
    // followed into real. Both routes are expected in the messages below.
    QVERIFY(QFile::link(odd, odd + "/real/back"));             // a loop
    QString deep = odd;
    // Builds d1/d2/.../d32, one level more than the scan enters. The message is therefore expected
    // for d32, the folder inside level31, and not for the page in it.
    for (int level = 1; level <= 32; ++level)
        deep += QStringLiteral("/d%1").arg(level);
    writeFile(deep + "/deep.html", "<p>too deep</p>");
    const Run run = quillary({"check", "odd", "--all"}, m_root.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QString level31 = odd;
    for (int level = 1; level <= 31; ++level)
        level31 += QStringLiteral("/d%1").arg(level);
    for (const QString& line :
         {odd + "/pipe.html left out: a named pipe.", odd + "/broken.html left out: a broken link.",
          odd + "/loop-a left out: a link that loops.",
          odd + "/real/back/ left out: a link that loops back to a folder above it.",
          odd + "/folder-link/back/ left out: a link that loops back to a folder above it.",
          level31 + "/d32/ left out: deeper than 31 folder levels, which the scan does not enter."})
        QVERIFY2(run.err.contains(line + u'\n'), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(line, run.err)));
    QVERIFY(!run.err.contains(QStringLiteral("folder-link left out")));
    QVERIFY(!run.err.contains(QStringLiteral("files left out")));
}

void TestLinkCommands::hostilePageIsNotCheckedAndTheBuildGoesOn() {
    // A page nested 70,000 deep took the build down before anything was said; it is now named, and
    // the book is made with it.
    writeFile(path("nested/index.html"), "<img src=\"gone.png\">");
    // Each repeat opens three elements and closes none, so the depth passes 1000 by the 334th
    // repeat at the latest.
    writeFile(path("nested/deep.html"), QByteArray("<table><tr><td>").repeated(70000));
    const Run run = quillary({"build", "nested", "-o", "nested.exe"}, m_root.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("nested/deep.html: not checked: elements nested more than 1000 deep")),
             qPrintable(run.err));
    // deep.html is missing from the page count and appears only as the file not checked. The one
    // reference is gone.png in index.html, which also exercises the singular wording.
    QVERIFY2(run.out.contains(QStringLiteral("Links: 1 local reference in 1 page or style sheet, 1 broken (1 missing); "
                                             "1 file not checked (past a limit of the check)")),
             qPrintable(run.out));
    QVERIFY(QFile::exists(path("nested.exe")));
}

// Starts a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestLinkCommands)
#include "test_link_commands.moc"
