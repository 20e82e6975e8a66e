// The shipped quillary file of this build, run as a user runs it: it compiles a folder from the command
// line with the viewer stub it carries, and reads books back with `info`.
#include "container/book_index.h"
#include "container/constants.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <random>

using namespace quillary::container;

namespace {

// The build passes the path in as a macro. It has to expand to a plain string literal, as
// QStringLiteral accepts nothing else.
const QString kQuillary = QStringLiteral(QUILLARY_SHIPPED_FILE);

// The same seed gives the same bytes on every run, so a failure can be repeated. The cast keeps
// the low eight bits of each random number.
QByteArray noise(qsizetype size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (auto& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// A file that cannot be opened gives an empty array, just like an empty file, so comparing two
// results of this function proves something only when the content is known not to be empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What one run left behind. An exit code of -1 stands for a run that did not start, did not finish
// in time or crashed, so it cannot be mistaken for the codes 0, 1 and 2 that the tests expect.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs quillary in `folder`; with a `limit` (bytes), under a file size limit that makes writes fail.
Run runQuillary(const QStringList& args, const QString& folder, qint64 limit = 0) {
    QProcess p;
    p.setWorkingDirectory(folder);
    if (limit > 0) {
        // With bash -c the first argument after the script becomes $0 and the rest become $@, so
        // the script can start quillary with its arguments untouched by quoting. The ignored XFSZ
        // signal stays ignored across exec; without the trap the first write past the limit would
        // kill the process instead of failing. ulimit -f counts in units of 1024 bytes, so the
        // limit is rounded down to a whole unit.
        QStringList shellArgs{QStringLiteral("-c"),
                              QStringLiteral("trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\"").arg(limit / 1024),
                              kQuillary};
        p.start(QStringLiteral("bash"), shellArgs + args);
    } else {
        p.start(kQuillary, args);
    }
    // After 60 seconds the default Run goes back with exit code -1, and the QProcess destructor
    // kills a process that is still running.
    if (!p.waitForFinished(60000))
        return {};
    // exitCode() means nothing after a crash, hence the check of the exit status first.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// A little web site: enough files that chosen pictures move forward in the book.
class Site {
public:
    // Builds ten files in a fresh temporary folder: nine that a scan of site finds and one in a
    // hidden folder. The out folder stands beside site, so books written there are not scanned as
    // sources.
    Site() {
        QVERIFY(m_dir.isValid());
        for (const char* folder : {"site/pics", "site/.drafts", "out"})
            QVERIFY(QDir(m_dir.path()).mkpath(QLatin1String(folder)));
        add("site/index.html", "<html><body>Welcome</body></html>");
        add("site/about.htm", "<html>About</html>");
        // The capitals show that the page patterns ignore case and that the book stores the name
        // in lower case.
        add("site/Chapter.HTML", "<html>Chapter</html>");
        add("site/style.css", "body { color: black }");
        add("site/pics/logo.jpg", noise(3000, 1));
        add("site/pics/splash.jpeg", noise(70000, 2));
        add("site/pics/book.ico", noise(1200, 3));
        add("site/pics/diagram.png", noise(500, 4));
        // Larger than the 200 KiB of headroom in the disk-full case, so that build is bound to hit
        // its limit. It is also the one file that --no-multimedia drops here.
        add("site/sound.wav", noise(400000, 5));
        add("site/.drafts/secret.htm", "not for the book");
    }
    QString path(const QString& name = QString()) const { return name.isEmpty() ? m_dir.path() : m_dir.filePath(name); }
    // Books hold full paths in lower case, so the temporary folder's own name is lowered too.
    // Reading the source back needs path() with its real case, as content() does.
    QString bookPath(const QString& name) const { return path(name).toLower(); }
    QByteArray content(const QString& name) const { return readAll(path(name)); }

private:
    void add(const char* name, const QByteArray& bytes) {
        QFile f(m_dir.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir m_dir;
};

} // namespace

// End-to-end checks through the process boundary: exit code, both output streams and the files
// left on disk. The exit codes seen here are 0 for success, 2 for a wrong command line and 1 for a
// compile or a book that failed.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void buildsABookAndReadsItBack();
    void defaultsOfAPlainBuild();
    void usageErrors_data();
    void usageErrors();
    void compileFailures_data();
    void compileFailures();
    void infoRejects_data();
    void infoRejects();
};

void TestCommandLine::buildsABookAndReadsItBack() {
    // Each test builds its own Site, so files written by one case cannot influence the next.
    Site site;
    // Relative paths throughout: to the current folder, and for --splash to the book's folder.
    const Run run = runQuillary({"build", "site", "-o", "out/book.exe", "--title", "Field guide", "--author", "A. Writer",
                              "--home", "https://example.org/", "--email", "a@example.org", "--start", "site/about.htm",
                              "--splash", "pics/splash.jpeg", "--logo", "site/pics/logo.jpg", "--icon=site/pics/book.ico",
                              "--size", "1152x864", "--position", "10,20", "--no-print", "--no-esc"},
                             site.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.err, QString());
    // Empty lines are skipped, so the comparison does not depend on blank lines between the
    // messages.
    QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.mid(0, 3), (QStringList{"Compilation status:", "Compilation started...", "Compilation done..."}));

    const QString book = site.path("out/book.exe");
    QVERIFY(QFileInfo(book).isExecutable());
    // The book starts with the viewer stub that the quillary file carries from byte 650000.
    const QByteArray shipped = readAll(kQuillary);
    // Only the start is compared, because the sections and the stored files follow the stub.
    QVERIFY(readAll(book).startsWith(shipped.mid(kStubOffset)));

    auto index = BookIndex::load(book.toStdString());
    QVERIFY(index.ok() && index->hasContainer());
    QVERIFY(index->problems().empty());
    // The start page and the three pictures moved to the front, in this order; the rest keep the
    // scan's sorted order, and the hidden folder stayed out.
    const QStringList expected{"site/about.htm",  "site/pics/splash.jpeg", "site/pics/logo.jpg", "site/pics/book.ico",
                               "site/Chapter.HTML", "site/index.html",    "site/pics/diagram.png", "site/sound.wav",
                               "site/style.css"};
    // Nine entries: the ten files of the Site without the hidden one.
    QCOMPARE(index->count(), static_cast<std::size_t>(expected.size()));
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(QString::fromStdString(index->entry(static_cast<std::size_t>(i)).path), site.bookPath(expected[i]));
        // Reads the stored file back through the index and compares it with the source on disk, so
        // a wrong position or a wrong key shows up in any of the nine files.
        auto bytes = index->read(static_cast<std::size_t>(i));
        QVERIFY(bytes.ok());
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size())),
                 site.content(expected[i]));
    }
    const OptionsRecord& o = index->options();
    // The options hold the same full lower-case paths as the file list, although the command line
    // named these files by relative paths.
    QCOMPARE(o.get(OptionField::StartPage), site.bookPath("site/about.htm").toStdString());
    QCOMPARE(o.get(OptionField::SplashFile), site.bookPath("site/pics/splash.jpeg").toStdString());
    QCOMPARE(o.get(OptionField::LogoFile), site.bookPath("site/pics/logo.jpg").toStdString());
    QCOMPARE(o.get(OptionField::IconFile), site.bookPath("site/pics/book.ico").toStdString());
    QCOMPARE(o.get(OptionField::BookTitle), std::string("Field guide"));
    QCOMPARE(o.get(OptionField::AuthorEmail), std::string("a@example.org"));
    QCOMPARE(o.get(OptionField::WindowWidth), std::string("1152"));
    QCOMPARE(o.get(OptionField::WindowHeight), std::string("864"));
    // The first number of --position is the top and the second is the left: 10,20 gives top 10 and
    // left 20.
    QCOMPARE(o.get(OptionField::WindowTop), std::string("10"));
    QCOMPARE(o.get(OptionField::WindowLeft), std::string("20"));
    QCOMPARE(o.get(OptionField::PositionMode), std::string("2"));
    QCOMPARE(o.get(OptionField::AllowPrint), std::string("no"));
    QCOMPARE(o.get(OptionField::QuitWithEsc), std::string("no"));

    // `info` reads it as the viewer does.
    const Run info = runQuillary({"info", "out/book.exe"}, site.path());
    QVERIFY2(info.exitCode == 0, qPrintable(info.err));
    // The program picks the seed itself, so the expected number comes from the book just loaded.
    QVERIFY(info.out.contains(QStringLiteral("Key seed: %1\n").arg(*index->keySeed())));
    QVERIFY(info.out.contains(QStringLiteral("BookTitle      Field guide\n")));
    QVERIFY(info.out.contains(QStringLiteral("Files: 9, ")));
    QVERIFY(info.out.contains(QStringLiteral("      400000  %1\n").arg(site.bookPath("site/sound.wav"))));
}

void TestCommandLine::defaultsOfAPlainBuild() {
    Site site;
    // No -o is given here, so the book lands as ebook.exe in the working folder, which is out and
    // not the source folder.
    const Run run = runQuillary({"build", site.path("site"), "--no-multimedia"}, site.path("out"));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Every empty product text draws the status window's warning, in its order.
    QCOMPARE(run.out.split(QLatin1Char('\n')).mid(0, 5),
             (QStringList{"Compilation status:", "Warning: eBook has no Title.", "Warning: eBook has no Author.",
                          "Warning: eBook has no Home Link.", "Warning: eBook has no Email Contact."}));
    auto index = BookIndex::load(site.path("out/ebook.exe").toStdString());
    QVERIFY(index.ok() && index->hasContainer());
    QCOMPARE(index->count(), std::size_t(8)); // the sound left out
    QCOMPARE(index->entry(0).path, site.bookPath("site/about.htm").toStdString());
    const OptionsRecord& o = index->options();
    QCOMPARE(o.get(OptionField::StartPage), site.bookPath("site/about.htm").toStdString()); // first page found
    QCOMPARE(o.get(OptionField::LogoFile), std::string("Default"));
    // An empty text is stored as one space, not as an empty string.
    QCOMPARE(o.get(OptionField::BookTitle), std::string(" "));
    QCOMPARE(o.get(OptionField::WindowWidth), std::string("1024"));
    // Without --position the field holds the letter d instead of a number, and the position mode
    // is 5 where an explicit position gave 2.
    QCOMPARE(o.get(OptionField::WindowTop), std::string("d"));
    QCOMPARE(o.get(OptionField::PositionMode), std::string("5"));
    QCOMPARE(o.get(OptionField::AllowPrint), std::string("yes"));
}

// Each row is a command line and a part of the message it must draw. The parts are kept short
// where the full message holds more than the test wants to fix.
void TestCommandLine::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown command") << QStringList{"make"} << "unknown command \"make\"";
    QTest::newRow("no folder") << QStringList{"build", "--title", "T"} << "build needs the FOLDER";
    QTest::newRow("missing folder") << QStringList{"build", "nowhere"} << "\"nowhere\" is not a folder";
    QTest::newRow("two folders") << QStringList{"build", "site", "out"} << "build takes one FOLDER";
    QTest::newRow("unknown option") << QStringList{"build", "site", "--colour", "red"} << "unknown option \"--colour\"";
    QTest::newRow("option without value") << QStringList{"build", "site", "-o"} << "-o needs a value";
    QTest::newRow("flag with value") << QStringList{"build", "site", "--no-print=yes"} << "--no-print takes no value";
    // Four digits are allowed, but not a leading zero; the next row has no leading zero and fails
    // for its fifth digit.
    QTest::newRow("size with zero") << QStringList{"build", "site", "--size", "0800x600"} << "--size takes";
    QTest::newRow("size of five digits") << QStringList{"build", "site", "--size", "12345x600"} << "--size takes";
    QTest::newRow("position with leading zero") << QStringList{"build", "site", "--position", "05,1"}
                                                << "--position takes";
    QTest::newRow("title too long") << QStringList{"build", "site", "--title", QString(96, QLatin1Char('t'))}
                                    << "--title is longer than 95 characters";
    QTest::newRow("start page not found") << QStringList{"build", "site", "--start", "site/missing.htm"}
                                          << "--start: \"site/missing.htm\" is not among the files found";
    // The picture is among the files found, so this row gets past the check of the row above and
    // meets the one for page types.
    QTest::newRow("start page not a page") << QStringList{"build", "site", "--start", "site/pics/logo.jpg"}
                                           << "is not a page of the book";
    QTest::newRow("logo not a JPEG") << QStringList{"build", "site", "--logo", "site/pics/diagram.png"}
                                     << "--logo: \"site/pics/diagram.png\" is not a JPEG picture";
    QTest::newRow("icon not an icon") << QStringList{"build", "site", "--icon", "site/pics/logo.jpg"}
                                      << "is not an icon";
    QTest::newRow("hidden file named") << QStringList{"build", "site", "--start", "site/.drafts/secret.htm"}
                                       << "is not among the files found";
    // The folder holds just two JPEGs, an icon and a PNG, so there is nothing a reader could start
    // with.
    QTest::newRow("only pictures") << QStringList{"build", "site/pics"} << "counts as a page";
    QTest::newRow("nothing matches") << QStringList{"build", "site", "--docs", "*.none", "--no-multimedia"}
                                     << "counts as a page";
    QTest::newRow("info without book") << QStringList{"info"} << "info takes one BOOK";
}

void TestCommandLine::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    Site site;
    const Run run = runQuillary(args, site.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1); // one line
    // The working folder is where a book without -o would go, so a refused command line must leave
    // nothing there.
    QVERIFY(!QFileInfo::exists(site.path("ebook.exe")));
}

void TestCommandLine::compileFailures_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<qint64>("headroom"); // bytes the book may grow past the stub; 0: no limit
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("folder does not exist") << "missing/book.exe" << qint64(0)
                                           << QStringList{"Warning:", "eBook file cannot be created..",
                                                          "Output file already running?", "Compilation stopped."};
    // 200 * 1024 is 204800 bytes past the stub, enough to get the compile started but too little
    // for the 400000 bytes of sound.wav.
    QTest::newRow("disk full while storing the files")
        << "out/book.exe" << qint64(200 * 1024)
        << QStringList{"Compilation started...", "Output eBook file write error", "Disk full?",
                       "Compilation interrupted..."};
}

void TestCommandLine::compileFailures() {
    QFETCH(QString, output);
    QFETCH(qint64, headroom);
    QFETCH(QStringList, lines);
    Site site;
    // This book is already in place before the compile, and a failed compile must leave it
    // unchanged.
    QFile earlier(site.path("out/book.exe"));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier eBook");
    earlier.close();

    // The shipped file is the program up to kStubOffset and then the stub, so the rest of its
    // length is the stub's size.
    const qint64 stubSize = QFileInfo(kQuillary).size() - kStubOffset;
    // All four product texts are given, because each empty one would add a warning between the
    // heading and the expected lines. A headroom of 0 passes limit 0, which runs quillary without
    // the shell.
    const Run run = runQuillary({"build", "site", "-o", output, "--title", "T", "--author", "A", "--home", "H", "--email", "E"},
                             site.path(), headroom ? stubSize + headroom : 0);
    QCOMPARE(run.exitCode, 1);
    // mid(1) drops the heading "Compilation status:".
    QCOMPARE(run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1), lines);
    QVERIFY2(run.err.contains(QStringLiteral("no eBook was written")), qPrintable(run.err));
    QCOMPARE(readAll(site.path("out/book.exe")), QByteArray("an earlier eBook"));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would also fail
    // the test.
    QCOMPARE(QDir(site.path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"book.exe"});
}

void TestCommandLine::infoRejects_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not an eBook") << "text" << "is not an eBook";
    QTest::newRow("a viewer without a book") << "stub" << "is not an eBook";
    QTest::newRow("truncated") << "truncated" << "damaged";
    QTest::newRow("missing") << "missing" << "cannot open";
}

void TestCommandLine::infoRejects() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    Site site;
    const QString file = site.path("out/file.exe");
    QByteArray bytes;
    if (kind == QLatin1String("text")) {
        bytes = "just some text, long enough to be a file";
    } else if (kind == QLatin1String("stub")) {
        // The shipped file's own stub is a complete viewer with no book sections behind it.
        bytes = readAll(kQuillary).mid(kStubOffset);
    } else if (kind == QLatin1String("truncated")) {
        // A real book is built first and then cut short, so that its beginning is still that of an
        // eBook and the damage lies at the end.
        QCOMPARE(runQuillary({"build", "site", "-o", file}, site.path()).exitCode, 0);
        bytes = readAll(file);
        bytes.chop(1000); // into the last file, with its trailer
    }
    // For "missing" no file is written at all, so the program meets a path that does not exist.
    if (kind != QLatin1String("missing")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const Run run = runQuillary({"info", file}, site.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
}

// The tests need an event-capable application object but no display. The .moc line below is
// required because a class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
