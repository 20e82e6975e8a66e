// The command line run in process, as the program runs it: it compiles a folder with a stand-in
// creator file, reads books back with `info` and says why it refuses, on the two streams it is given.
#include "creator/testing/command_line_fixture.h"
#include "creator/testing/fake_creator.h"

#include "container/book_index.h"
#include "container/constants.h"
#include "container/container_writer.h"
#include "container/markers.h"
#include "creator/cli/command_line.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <fstream>
#include <unordered_map>

#include <zlib.h>

#include <sys/stat.h>

using namespace quillary::container;
using namespace quillary::testing;

namespace {

// The stand-in creator file every build of this test takes its viewer stub from.
QString g_creator;

// Unpacks one whole gzip stream. Damaged or cut input does not throw or assert: it gives a marker
// text instead, which then fails the caller's comparison with the original file.
QByteArray gunzip(const QByteArray& stored) {
    z_stream z{};
    // 15 is zlib's largest window; adding 16 makes it expect a gzip header and trailer instead of
    // its own format.
    inflateInit2(&z, 16 + 15);
    QByteArray out;
    char piece[65536];
    // zlib's input pointer is not const by default, hence the const_cast; inflate only reads from
    // it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.constData()));
    z.avail_in = static_cast<uInt>(stored.size());
    int status = Z_OK;
    // All input is handed over at once, so the rounds serve the output alone. Input that stops
    // early ends the loop too: with nothing left to read or write inflate reports Z_BUF_ERROR, not
    // Z_OK.
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(piece);
        z.avail_out = sizeof piece;
        status = inflate(&z, Z_NO_FLUSH);
        // avail_out is what stayed free of the piece, so the difference is what was written. 70000
        // bytes of text come as 65536 in the first round and 4464 in the second.
        out.append(piece, static_cast<qsizetype>(sizeof piece - z.avail_out));
    }
    // Reached after success and failure alike, so zlib's own memory is released on either path.
    inflateEnd(&z);
    return status == Z_STREAM_END ? out : QByteArray("<not gzip>");
}

// Runs the command line with `folder` as the current folder, as the program runs it there. `terminal`:
// its output is a terminal, which gets the progress lines.
// `creator` is the creator file when not the test's own.
Run runQuillary(const QStringList& args, const QString& folder, bool terminal = false, const QString& creator = {}) {
    // The current folder belongs to the whole process. It is noted here and set back after the
    // run, so one test's folder does not become the next test's starting point.
    const QString before = QDir::currentPath();
    // No test here expects exit code -2, so a folder that cannot be entered fails the caller's own
    // check, with the reason in `err`.
    if (!QDir::setCurrent(folder))
        return {-2, {}, QStringLiteral("cannot enter ") + folder};
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    // An empty `creator` means the file that initTestCase() wrote, so g_creator must be set before
    // the first call.
    const int exitCode =
        quillary::runCommandLine(args, outStream, errStream, {terminal, creator.isEmpty() ? g_creator : creator});
    // Both streams are flushed before their strings are handed back, so the result does not hang
    // on what a stream may still hold.
    outStream.flush();
    errStream.flush();
    QDir::setCurrent(before);
    return {exitCode, out, err};
}

// A creator file in <folder>/bin whose stub starts as a Linux program does, and the two places a Windows
// head is looked for: beside it, and the data folder of an installed creator.
struct CreatorWithHeads {
    // Deleted with the object, so a row of a data-driven test never sees the heads that the row
    // before it wrote.
    QTemporaryDir dir;
    // Only the first four bytes change, to the magic number of Linux programs, and the length
    // stays the same. With it `info` can name the head "Linux"; the plain fake stub is reported as
    // "unknown".
    QByteArray linuxStub = QByteArray("\177ELF") + fakeStub().mid(4);

    // Filler up to kStubOffset stands where the creator's program code would be, and the stub
    // follows directly behind it.
    CreatorWithHeads() { writeFile(creator(), QByteArray(kStubOffset, 'P') + linuxStub); }
    QString creator() const { return dir.filePath(QStringLiteral("bin/quillary")); }
    // The resolved path, because the expected messages are compared as text and the temporary
    // folder may itself be reached through a link. It needs the bin folder to exist, which it does
    // once the constructor has run.
    QString beside() const {
        return QFileInfo(dir.filePath(QStringLiteral("bin"))).canonicalFilePath() + "/bookview.exe";
    }
    // The macro's folder is taken relative to bin. cleanPath folds any ".." steps in it, so the
    // text can be compared with the path in a message.
    QString installed() const {
        return QDir::cleanPath(QFileInfo(dir.filePath(QStringLiteral("bin"))).canonicalFilePath() +
                               QStringLiteral("/" QUILLARY_INSTALLED_HELP_DIR "/bookview.exe"));
    }
    // Any word but "installed" means the place beside the creator, so a row's "both" or "nowhere"
    // has to be dealt with before this is called.
    QString at(const QString& place) const { return place == QLatin1String("installed") ? installed() : beside(); }
};

} // namespace

// Qt Test runs these slots in the order they are declared, initTestCase() before the others, and a
// slot ending in _data fills the table for the slot it is named after. The tests make their own
// folders, go through runQuillary() and judge exit code, both streams and the files left on disk.
// What they share is the creator file, which they only read or copy.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void buildsABookAndReadsItBack();
    void defaultsOfAPlainBuild();
    void windowSizeAndPosition_data();
    void windowSizeAndPosition();
    void usageErrors_data();
    void usageErrors();
    void compileFailures_data();
    void compileFailures();
    void infoRejects_data();
    void infoRejects();
    void rebuildInsideTheSourceLeavesTheOldBookOut();
    void listWritesNothing();
    void leftOutFilesAndStrict_data();
    void leftOutFilesAndStrict();
    void infoFindsUnsoundBooks_data();
    void infoFindsUnsoundBooks();
    void helpAndCounts();
    void progressOnATerminal();
    void folderIsTheSiteRoot();
    void bookPastTheWindowStopsWithTheLimit();
    void leftOutAndExclude_data();
    void leftOutAndExclude();
    void compressedBookHoldsEveryFile();
    void linksOutOfTheFolder_data();
    void linksOutOfTheFolder();
    void buildsForEitherSystem_data();
    void buildsForEitherSystem();
    void containerIsTheSameWhateverTheHead();
    void missingOrDamagedWindowsHead_data();
    void missingOrDamagedWindowsHead();

private:
    // A member and not a local of initTestCase(), since the folder is deleted with this object and
    // g_creator has to exist until the last test is done.
    QTemporaryDir m_creatorFolder;
};

// Sets up the creator file that runQuillary() falls back on. If a check fails here, Qt Test runs
// none of the tests, so they do not all fail for the same cause.
void TestCommandLine::initTestCase() {
    QVERIFY(m_creatorFolder.isValid());
    g_creator = m_creatorFolder.filePath(QStringLiteral("quillary"));
    QVERIFY(!writeFakeCreator(g_creator).isEmpty());
}

// The long way round with nearly every build option: first the printed lines, then the book
// through the container's reader, last the same book through `info`.
void TestCommandLine::buildsABookAndReadsItBack() {
    Site site;
    // Relative paths throughout: to the current folder, and for --splash to the book's folder.
    const Run run = runQuillary({"build",
                                 "site",
                                 "-o",
                                 "out/book.exe",
                                 "--title",
                                 "Field guide",
                                 "--author",
                                 "A. Writer",
                                 "--home",
                                 "https://example.org/",
                                 "--email",
                                 "a@example.org",
                                 "--start",
                                 "site/about.htm",
                                 "--splash",
                                 "pics/splash.jpeg",
                                 "--logo",
                                 "site/pics/logo.jpg",
                                 "--icon=site/pics/book.ico",
                                 "--size",
                                 "1152x864",
                                 "--position",
                                 "10,20",
                                 "--no-print",
                                 "--no-esc"},
                                site.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.err, QString());
    // Compared as a whole list, so an added, missing or moved line fails too. The ten files are
    // the site's nine and the search page; the four checked for links are three pages and the
    // style sheet.
    QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines, (QStringList{"eBook for Linux: head bookview, 380002 bytes, from " + g_creator,
                                 "Compilation status:", "Start page: " + site.bookPath("site/about.htm"),
                                 "Compilation started...", "Search and contents: 3 pages.", "Compilation done...",
                                 "10 files in " + site.path("out/book.exe"),
                                 "Links: 0 local references in 4 pages and style sheets, none broken"}));

    const QString book = site.path("out/book.exe");
    // The book is itself a program, so it needs the permission to be run.
    QVERIFY(QFileInfo(book).isExecutable());
    // The book starts with the viewer stub that the creator file carries from byte 650000.
    QVERIFY(readAll(book).startsWith(fakeStub()));

    // Read with BookIndex and not from `info` output, so a mistake in how `info` prints cannot
    // hide one in the book.
    auto index = BookIndex::load(book.toStdString());
    QVERIFY(index.ok() && index->hasContainer());
    QVERIFY(index->problems().empty());
    // The start page and the three pictures moved to the front, in this order; the rest keep the
    // scan's sorted order, and the hidden folder stayed out.
    const QStringList expected{"site/about.htm",        "site/pics/splash.jpeg", "site/pics/logo.jpg",
                               "site/pics/book.ico",    "site/Chapter.HTML",     "site/index.html",
                               "site/pics/diagram.png", "site/sound.wav",        "site/style.css"};
    // The book's own search page comes last.
    QCOMPARE(index->count(), static_cast<std::size_t>(expected.size()) + 1);
    // The search page is made by the build and has no source file, so it is checked by name here
    // and the loop below stays within the site's files.
    QCOMPARE(index->entries().back().path, std::string("/quillary-search.html"));
    // Goes by position, so this proves the order of the files as well as their names and bytes.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(QString::fromStdString(index->entry(static_cast<std::size_t>(i)).path), site.bookPath(expected[i]));
        auto bytes = index->read(static_cast<std::size_t>(i));
        QVERIFY(bytes.ok());
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size())),
                 site.content(expected[i]));
    }
    // However a path was typed, the options hold it as a path within the book: "pics/splash.jpeg"
    // and "site/pics/logo.jpg" both end up in the form that bookPath() gives.
    const OptionsRecord& o = index->options();
    QCOMPARE(o.get(OptionField::StartPage), site.bookPath("site/about.htm").toStdString());
    QCOMPARE(o.get(OptionField::SplashFile), site.bookPath("site/pics/splash.jpeg").toStdString());
    QCOMPARE(o.get(OptionField::LogoFile), site.bookPath("site/pics/logo.jpg").toStdString());
    QCOMPARE(o.get(OptionField::IconFile), site.bookPath("site/pics/book.ico").toStdString());
    QCOMPARE(o.get(OptionField::BookTitle), std::string("Field guide"));
    QCOMPARE(o.get(OptionField::AuthorEmail), std::string("a@example.org"));
    QCOMPARE(o.get(OptionField::WindowWidth), std::string("1152"));
    QCOMPARE(o.get(OptionField::WindowHeight), std::string("864"));
    // --position takes TOP,LEFT, so the 10 of "10,20" is the top and the 20 the left. Swapping
    // them is the easy mistake, which is why the two numbers differ.
    QCOMPARE(o.get(OptionField::WindowTop), std::string("10"));
    QCOMPARE(o.get(OptionField::WindowLeft), std::string("20"));
    QCOMPARE(o.get(OptionField::PositionMode), std::string("2"));
    QCOMPARE(o.get(OptionField::AllowPrint), std::string("no"));
    QCOMPARE(o.get(OptionField::QuitWithEsc), std::string("no"));

    // `info` reads it as the viewer does.
    const Run info = runQuillary({"info", "out/book.exe"}, site.path());
    QVERIFY2(info.exitCode == 0, qPrintable(info.err));
    // The command line sets no seed, so the expected one is taken from the index that was loaded
    // above.
    QVERIFY(info.out.contains(QStringLiteral("Key seed: %1\n").arg(*index->keySeed())));
    QVERIFY(info.out.contains(QStringLiteral("BookTitle      Field guide\n")));
    QVERIFY(info.out.contains(QStringLiteral("Files: 10 files, "))); // with the search page
    // Sizes are set flush right in twelve places, here six blanks and six digits, with two blanks
    // before the path.
    QVERIFY(info.out.contains(QStringLiteral("      400000  %1\n").arg(site.bookPath("site/sound.wav"))));
}

// Builds with no product texts, no start page and no output name, to pin down what is stored for
// each. The source is given as a full path while the current folder is a different one.
void TestCommandLine::defaultsOfAPlainBuild() {
    Site site;
    const Run run = runQuillary({"build", site.path("site"), "--no-multimedia"}, site.path("out"));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Every empty product text draws the status window's warning, in its order.
    QCOMPARE(run.out.split(QLatin1Char('\n')).mid(1, 5),
             (QStringList{"Compilation status:", "Warning: eBook has no Title.", "Warning: eBook has no Author.",
                          "Warning: eBook has no Home Link.", "Warning: eBook has no Email Contact."}));
    // Without -o the book is ebook.exe in the current folder, here `out`, and not in the source
    // folder.
    auto index = BookIndex::load(site.path("out/ebook.exe").toStdString());
    QVERIFY(index.ok() && index->hasContainer());
    QCOMPARE(index->count(), std::size_t(9)); // the sound left out, the search page added
    // A start page found by default is not moved to the front as a named one is: the list still
    // begins with about.htm although index.html is the start page.
    QCOMPARE(index->entry(0).path, site.bookPath("site/about.htm").toStdString());
    const OptionsRecord& o = index->options();
    // The folder's own index page, not the first page in the list; and the start page is always said.
    QCOMPARE(o.get(OptionField::StartPage), site.bookPath("site/index.html").toStdString());
    QVERIFY(run.out.contains("\nStart page: " + site.bookPath("site/index.html") + "\n"));
    QCOMPARE(o.get(OptionField::LogoFile), std::string("Default"));
    // An empty title is stored as a single blank, not as an empty text.
    QCOMPARE(o.get(OptionField::BookTitle), std::string(" "));
    QCOMPARE(o.get(OptionField::WindowWidth), std::string("1024"));
    // "d" for top and left together with mode 5 is what `--position center` stores too, so a
    // window is centred unless told otherwise.
    QCOMPARE(o.get(OptionField::WindowTop), std::string("d"));
    QCOMPARE(o.get(OptionField::PositionMode), std::string("5"));
    QCOMPARE(o.get(OptionField::AllowPrint), std::string("yes"));
}

// --size and --position as the build settings page's editors and boxes take them; the book's options
// hold what that page would store.
void TestCommandLine::windowSizeAndPosition_data() {
    // The rows give options to add to a plain build and the five stored texts that must come out.
    // An option not named in a row keeps its default, 1024 by 768 or "d", "d", "5".
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("stored"); // width, height, top, left, position mode
    QTest::newRow("a fixed size") << QStringList{"--size", "800x600"} << QStringList{"800", "600", "d", "d", "5"};
    QTest::newRow("fixed width and height, not as a pair")
        << QStringList{"--size", "1152x600"} << QStringList{"1152", "600", "d", "d", "5"};
    // The upper limit of four digits and the smallest size in one row; it also gives the value
    // with "=" instead of as the next argument.
    QTest::newRow("a size of four digits") << QStringList{"--size=9999x1"} << QStringList{"9999", "1", "d", "d", "5"};
    // The corner has a mode of its own, 1, and stores real zeros instead of "d".
    QTest::newRow("the screen's corner") << QStringList{"--position", "topleft"}
                                         << QStringList{"1024", "768", "0", "0", "1"};
    QTest::newRow("0,0 is the corner too")
        << QStringList{"--position", "0,0"} << QStringList{"1024", "768", "0", "0", "1"};
    // Only both numbers being 0 make it the corner. With 0,20 one of them is set, so the mode is 2
    // and both numbers are kept.
    QTest::newRow("0 and a number") << QStringList{"--position", "0,20"} << QStringList{"1024", "768", "0", "20", "2"};
    // A later --position replaces the earlier one whole: neither the 10 and 20 nor mode 2 may be
    // left over once "center" is read.
    QTest::newRow("the last position counts")
        << QStringList{"--position", "10,20", "--position", "center"} << QStringList{"1024", "768", "d", "d", "5"};
    // The same the other way round: mode 1 from "0,0" must not stick when "7,0" follows.
    QTest::newRow("a number after the corner")
        << QStringList{"--position", "0,0", "--position", "7,0"} << QStringList{"1024", "768", "7", "0", "2"};
}

// Builds with the row's options at the end and reads the five fields back in the order of the
// `stored` column.
void TestCommandLine::windowSizeAndPosition() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, stored);
    Site site;
    const Run run = runQuillary(QStringList{"build", "site", "-o", "out/book.exe", "--no-search"} + args, site.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    auto index = BookIndex::load(site.path("out/book.exe").toStdString());
    QVERIFY(index.ok() && index->hasContainer());
    const OptionsRecord& o = index->options();
    // Compared as one list, so a failure in any field is reported against the row's whole
    // expectation.
    QCOMPARE((QStringList{QString::fromStdString(o.get(OptionField::WindowWidth)),
                          QString::fromStdString(o.get(OptionField::WindowHeight)),
                          QString::fromStdString(o.get(OptionField::WindowTop)),
                          QString::fromStdString(o.get(OptionField::WindowLeft)),
                          QString::fromStdString(o.get(OptionField::PositionMode))}),
             stored);
}

// `reason` is a piece of the error line, not all of it. usageErrors() also decides from the
// wording whether the line must point at --help, so a new row has to fit that rule as well.
void TestCommandLine::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    QTest::newRow("output to standard output")
        << QStringList{"build", "site", "-o", "-"} << "-o -: an eBook cannot be written to standard output";
    // Four bytes each in UTF-8 make 136, over the limit of 99, while the 68 UTF-16 units stay
    // below the 95 characters allowed: only the byte limit can refuse this one. The emoji needs
    // two units and does not fit a QChar, hence the detour over "x".
    QTest::newRow("title of 34 emoji, 136 bytes")
        << QStringList{"build", "site", "--title",
                       QString(34, QLatin1Char('x')).replace("x", QStringLiteral("\U0001F4DA"))}
        << "--title is longer than 99 bytes of UTF-8";
    // 50 letters of two bytes are 100 bytes, one more than allowed, though 50 characters would be
    // fine.
    QTest::newRow("author of 50 two-byte letters")
        << QStringList{"build", "site", "--author", QString(50, QChar(0xE9))} << "--author is longer than 99 bytes";
    // An argument is repeated in the message, so a raw escape character in it would reach the
    // terminal and switch its colour. It has to come out as the two characters "\e".
    QTest::newRow("control characters are shown escaped")
        << QStringList{"build", "site", "--co\x1b[31mlour"} << "unknown option \"--co\\e[31mlour\"";
    QTest::newRow("unknown command") << QStringList{"make"} << "unknown command \"make\"";
    QTest::newRow("no folder") << QStringList{"build", "--title", "T"} << "build needs the FOLDER";
    QTest::newRow("missing folder") << QStringList{"build", "nowhere"} << "\"nowhere\" is not a folder";
    QTest::newRow("two folders") << QStringList{"build", "site", "out"} << "build takes one FOLDER";
    QTest::newRow("unknown option") << QStringList{"build", "site", "--colour", "red"} << "unknown option \"--colour\"";
    QTest::newRow("option without value") << QStringList{"build", "site", "-o"} << "-o needs a value";
    QTest::newRow("flag with value") << QStringList{"build", "site", "--no-print=yes"} << "--no-print takes no value";
    // 0800 has four digits and would be a fine number; it is the leading zero that is refused.
    QTest::newRow("size with zero") << QStringList{"build", "site", "--size", "0800x600"} << "--size takes";
    QTest::newRow("size of five digits") << QStringList{"build", "site", "--size", "12345x600"} << "--size takes";
    QTest::newRow("position with leading zero")
        << QStringList{"build", "site", "--position", "05,1"} << "--position takes";
    QTest::newRow("size of letters, escaped")
        << QStringList{"build", "site", "--size", "1a\x1bx600"}
        << "--size takes 800x600, 1024x768, 1152x864, 1280x1024 or WxH with up to 4 digits each, not \"1a\\ex600\"";
    // A size of 0 is refused, unlike a position, where 0 is allowed.
    QTest::newRow("size 0 wide") << QStringList{"build", "site", "--size", "0x600"} << "--size takes";
    QTest::newRow("position of five digits") << QStringList{"build", "site", "--position", "12345,1"}
                                             << "--position takes center, topleft or TOP,LEFT with up to 4 digits";
    QTest::newRow("position without left") << QStringList{"build", "site", "--position", "10,"} << "--position takes";
    // The counterpart to the emoji row: 96 plain letters are 96 bytes, within 99, so here only the
    // limit of 95 characters can refuse the title.
    QTest::newRow("title too long") << QStringList{"build", "site", "--title", QString(96, QLatin1Char('t'))}
                                    << "--title is longer than 95 characters";
    QTest::newRow("start page not found") << QStringList{"build", "site", "--start", "site/missing.htm"}
                                          << "--start: \"site/missing.htm\" is not among the files found";
    QTest::newRow("start page not a page")
        << QStringList{"build", "site", "--start", "site/pics/logo.jpg"} << "is not a page of the book";
    QTest::newRow("logo not a JPEG") << QStringList{"build", "site", "--logo", "site/pics/diagram.png"}
                                     << "--logo: \"site/pics/diagram.png\" is not a JPEG picture";
    QTest::newRow("icon not an icon") << QStringList{"build", "site", "--icon", "site/pics/logo.jpg"}
                                      << "is not an icon";
    // The file exists on disk, but a hidden folder is not scanned, so to the build it is as
    // unknown as a missing one.
    QTest::newRow("hidden file named") << QStringList{"build", "site", "--start", "site/.drafts/secret.htm"}
                                       << "is not among the files found";
    QTest::newRow("only pictures") << QStringList{"build", "site/pics"} << "counts as a page";
    // The pattern matches no page and --no-multimedia drops the sound, and the refusal is the same
    // as for a folder of pictures: a book needs at least one page.
    QTest::newRow("nothing matches") << QStringList{"build", "site", "--docs", "*.none", "--no-multimedia"}
                                     << "counts as a page";
    QTest::newRow("info without book") << QStringList{"info"} << "info takes one BOOK";
    QTest::newRow("a system with no head")
        << QStringList{"build", "site", "--for", "macos"} << "--for takes linux or windows, not \"macos\"";
}

// What the rows have in common: exit code 2, exactly one line on standard error, no raw escape
// character in it and no book written.
void TestCommandLine::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    Site site;
    const Run run = runQuillary(args, site.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1); // one line
    QVERIFY(!run.err.contains(QLatin1Char('\x1b')));
    // Only a command line that is wrong in itself points at --help, not one that names what is not there.
    const bool wrongInItself =
        !run.err.contains("is not") && !run.err.contains("no file in") && !run.err.contains("wizard");
    // Compared both ways, so the hint must be there for "unknown option" and must be absent for
    // "is not a folder". The decision above is taken from the message text, so rewording a message
    // can turn it round.
    QCOMPARE(run.err.endsWith(" (see quillary --help)\n"), wrongInItself);
    // ebook.exe in the current folder is where a build without -o would have put its book.
    QVERIFY(!QFileInfo::exists(site.path("ebook.exe")));
}

// `output` is relative to the site's folder, and `lines` go to checkCompileFailed() as the text to
// expect: the same four lines in each row, then the reason.
void TestCommandLine::compileFailures_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("folder does not exist")
        << "missing/book.exe"
        << QStringList{"Warning:", "eBook file cannot be created..", "Output file already running?",
                       "Compilation stopped.", "does not exist."};
    QTest::newRow("a source page") << "site/about.htm"
                                   << QStringList{"Warning:", "eBook file cannot be created..",
                                                  "Output file already running?", "Compilation stopped.",
                                                  "is one of the book's own files"};
    // Names the copy that compileFailures() makes and passes as the creator, so the build is asked
    // to write over the file it takes its stub from.
    QTest::newRow("the creator file") << "quillary"
                                      << QStringList{"Warning:", "eBook file cannot be created..",
                                                     "Output file already running?", "Compilation stopped.",
                                                     "is the creator's own program file."};
}

// A build that cannot write its output must fail and leave whatever stood at that place as it was.
void TestCommandLine::compileFailures() {
    QFETCH(QString, output);
    QFETCH(QStringList, lines);
    Site site;
    writeEarlierBook(site);

    // A copy of the creator file, which the build is told to write over.
    const QString copy = site.path("quillary");
    // A copy, so a build that did write over its creator would spoil only this one and not
    // g_creator, which the later tests need.
    QVERIFY(QFile::copy(g_creator, copy));
    // Taken before the run and compared at the end: the page or the creator copy must be the same
    // to the byte.
    const QByteArray before = readAll(site.path(output));

    // All four product texts are given, so the warnings about missing ones do not mix with the
    // lines under test.
    const Run run =
        runQuillary({"build", "site", "-o", output, "--title", "T", "--author", "A", "--home", "H", "--email", "E"},
                    site.path(), false, copy);
    checkCompileFailed(site, run, lines);
    QCOMPARE(readAll(site.path(output)), before);
}

// `kind` tells infoRejects() what to put at the path. A word it does not know would give an empty
// file, so a new kind needs its branch there.
void TestCommandLine::infoRejects_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not an eBook") << "text"
                                  << "is not an eBook";
    QTest::newRow("a viewer without a book") << "stub"
                                             << "is not an eBook";
    QTest::newRow("truncated") << "truncated"
                               << "damaged";
    QTest::newRow("missing") << "missing"
                             << "cannot open";
    // Opening a pipe for reading waits until someone writes to it, and here nobody does. `info`
    // must refuse it by its type first, or this test would hang and not fail.
    QTest::newRow("a named pipe, refused at once") << "fifo"
                                                   << "is not a regular file";
    QTest::newRow("a folder") << "folder"
                              << "is not a regular file";
}

// Makes the thing the row names at one fixed path and runs `info` on it.
void TestCommandLine::infoRejects() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    Site site;
    const QString file = site.path("out/file.exe");
    QByteArray bytes;
    if (kind == QLatin1String("text")) {
        bytes = "just some text, long enough to be a file";
    } else if (kind == QLatin1String("stub")) {
        bytes = fakeStub();
    } else if (kind == QLatin1String("truncated")) {
        // A real book is built at the same path first, so that the cut one is sound up to the
        // place where it ends.
        QCOMPARE(runQuillary({"build", "site", "-o", file}, site.path()).exitCode, 0);
        bytes = readAll(file);
        bytes.chop(1000); // into the last file, with its trailer
    }
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(file));
    } else if (kind != QLatin1String("missing")) {
        // WriteOnly empties an existing file, so in the "truncated" row the shortened bytes
        // replace the whole book.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const Run run = runQuillary({"info", file}, site.path());
    // Exit code 1 and not 2: the command line itself is in order, it is the file that is not.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
}

// The output lies inside the source folder, and the pattern would match it.
void TestCommandLine::rebuildInsideTheSourceLeavesTheOldBookOut() {
    Site site;
    // Every file counts, so an earlier book in the folder would be taken in by the next build.
    const QStringList args{"build", "site", "--docs", "*.*", "-o", "site/book.exe"};
    // The first round finds no earlier book; the second finds the one just made. Both have to give
    // the same ten files, so the book does not grow by itself with each build.
    for (int round = 0; round < 2; ++round) {
        const Run run = runQuillary(args, site.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        auto index = BookIndex::load(site.path("site/book.exe").toStdString());
        QVERIFY(index.ok() && index->hasContainer());
        QCOMPARE(index->count(), std::size_t(10)); // nine files and the search page
        // -1 is the answer for a path the index does not hold.
        QCOMPARE(index->find(site.bookPath("site/book.exe").toStdString()), -1);
    }
    // The book exists by now, so this shows that --list leaves it out by the same rule as the
    // build.
    const Run list = runQuillary(args + QStringList{"--list"}, site.path());
    QVERIFY(!list.out.contains("book.exe"));
}

// --list with an output name given: it prints what would go in and touches nothing on disk.
void TestCommandLine::listWritesNothing() {
    Site site;
    // Hidden entries are included, so a temporary file left behind would show up. This covers the
    // top level only; `out` is looked at separately at the end.
    const QStringList before = QDir(site.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const Run run = runQuillary({"build", "--list", "site", "--no-multimedia", "-o", "out/book.exe"}, site.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.err, QString());
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line for the head, eight files, then start page, total and links. The sound is left out,
    // and the search page is not listed because it is made only by a build.
    QCOMPARE(lines.size(), 1 + 8 + 3);
    QCOMPARE(lines[0], "eBook for Linux: head bookview, 380002 bytes, from " + g_creator);
    QCOMPARE(lines[1], QStringLiteral("          18  ") + site.bookPath("site/about.htm"));
    QVERIFY(lines.contains(QStringLiteral("       70000  ") + site.bookPath("site/pics/splash.jpeg")));
    // Behind the head line at 0 and the eight files at 1 to 8.
    QCOMPARE(lines[9], "Start page: " + site.bookPath("site/index.html"));
    // Added up from the files on disk, so the expected total follows the fixture when its sizes
    // change.
    qint64 total = 0;
    for (const char* name :
         {"site/index.html", "site/about.htm", "site/Chapter.HTML", "site/style.css", "site/pics/logo.jpg",
          "site/pics/splash.jpeg", "site/pics/book.ico", "site/pics/diagram.png"})
        total += QFileInfo(site.path(name)).size();
    QCOMPARE(lines[10], QStringLiteral("8 files, %1 bytes").arg(total));
    QVERIFY(lines[11].startsWith(QStringLiteral("Links: ")));
    QCOMPARE(QDir(site.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    QVERIFY(QDir(site.path("out")).isEmpty());
}

// The same two unstorable files in each row; the rows differ in whether that is an error and
// whether a book may exist afterwards.
void TestCommandLine::leftOutFilesAndStrict_data() {
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("written");
    QTest::newRow("named, counted, built") << QStringList{} << 0 << true;
    QTest::newRow("--strict: nothing written") << QStringList{"--strict"} << 1 << false;
    // --list never writes a book, but with --strict its exit code still reports the files left
    // out.
    QTest::newRow("--list --strict") << QStringList{"--list", "--strict"} << 1 << false;
}

// Files whose names a book cannot store are reported and skipped; only --strict turns them into a
// failure.
void TestCommandLine::leftOutFilesAndStrict() {
    QFETCH(QStringList, extra);
    QFETCH(int, exitCode);
    QFETCH(bool, written);
    Site site;
    // Both names are legal on Linux. One holds a single backslash, the other a real line break.
    // Opening the files is enough to create them, and they can stay empty.
    for (const char* name : {"site/back\\slash.htm", "site/two\nlines.htm"}) {
        QFile f(site.path(QString::fromUtf8(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const Run run = runQuillary(QStringList{"build", "site", "-o", "out/book.exe"} + extra, site.path());
    QCOMPARE(run.exitCode, exitCode);
    // Named on standard error, escaped, with the count last; standard output holds none of it.
    const QStringList err = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Makes sure that err[2] below exists, and prints the whole output when it does not.
    QVERIFY2(err.size() >= 3, qPrintable(run.err));
    // The one backslash of the name is shown doubled and the line break as "\n", so each report
    // stays on a single line and the two cannot be confused.
    QVERIFY(err.contains("quillary: " + site.path("site/back\\\\slash.htm") +
                         " left out: its name cannot be stored in an eBook."));
    QVERIFY(err.contains("quillary: " + site.path("site/two\\nlines.htm") +
                         " left out: its name cannot be stored in an eBook."));
    // The count must be the third line, after both names. The files lie directly in the source
    // folder, which has no name of its own within the book, hence "(the folder itself)".
    QCOMPARE(err[2], QStringLiteral("quillary: 2 files left out (2 its name cannot be stored in an eBook; by folder: "
                                    "(the folder itself) 2)"));
    QVERIFY(!run.out.contains("left out"));
    QCOMPARE(QFileInfo::exists(site.path("out/book.exe")), written);
}

// Each bad row spoils one thing and keeps the rest as in the sound row, so the reason found can
// come only from that.
void TestCommandLine::infoFindsUnsoundBooks_data() {
    QTest::addColumn<int>("seed");
    QTest::addColumn<QString>("startPage");
    QTest::addColumn<QString>("logo");
    QTest::addColumn<QString>("reason"); // empty: a sound book
    // 17 lies within the seed range 10 to 29. "Default" as logo is a word and no path, so it is
    // not looked up among the files.
    QTest::newRow("sound") << 17 << "/a.htm"
                           << "Default"
                           << "";
    QTest::newRow("seed below 10") << 5 << "/a.htm"
                                   << "Default"
                                   << "the key seed 5 is outside 10..29";
    QTest::newRow("seed above 29") << 42 << "/a.htm"
                                   << "Default"
                                   << "the key seed 42 is outside 10..29";
    QTest::newRow("start page not in the book") << 17 << "/gone.htm"
                                                << "Default"
                                                << "StartPage \"/gone.htm\" is not among the book's files";
    QTest::newRow("no start page") << 17 << ""
                                   << "Default"
                                   << "StartPage \"\" is not among the book's files";
    QTest::newRow("logo not in the book") << 17 << "/a.htm"
                                          << "/logo.jpg"
                                          << "LogoFile \"/logo.jpg\" is not among the book's files";
}

// Puts a book together with the container writer, passing over the checks of the build command,
// and expects `info` to find what is wrong with it.
void TestCommandLine::infoFindsUnsoundBooks() {
    QFETCH(int, seed);
    QFETCH(QString, startPage);
    QFETCH(QString, logo);
    QFETCH(QString, reason);
    Site site;
    // Written as a creator that does not check would write it, with names that hold control characters.
    const std::string book = site.path("out/book.exe").toStdString();
    {
        // The braces around this close the file before `info` opens it; otherwise the end of the
        // book could still be in the stream's buffer.
        std::ofstream file(book, std::ios::binary);
        const QByteArray stub = fakeStub();
        file.write(stub.constData(), stub.size());
        // Writes to the same stream, so the container follows directly behind the stub.
        StreamSink sink(file);
        // The keys are made from the row's seed even when it is out of range, as 5 and 42 are.
        const KeyTable keys(seed, kCreatorKeyCount);
        ContainerWriter writer(sink, keys);
        BookSettings settings;
        // Two colour sequences and a line break: printed raw, they would turn the text red and
        // start what looks like another line of `info` output.
        settings.title = "Red \x1b[31malert\x1b[0m\nsecond line";
        settings.startPage = startPage.toStdString();
        settings.logoFile = logo.toStdString();
        const std::vector<std::uint8_t> bytes{'h', 'i'};
        QVERIFY(writer.writeSections(OptionsRecord::fromSettings(settings),
                                     {"/a.htm", "/b\x07\x1b]0;x\x07.htm", "/c\xff\xc0\xaf\xe2\x80\xae.htm"},
                                     {2, 2, 2}));
        // One payload for each of the three names, in their order. Each is the two bytes "hi",
        // which is what the sizes 2, 2, 2 above promised.
        QVERIFY(writer.writePayload(bytes) && writer.writePayload(bytes) && writer.writePayload(bytes));
        QVERIFY(writer.writeTrailer(1700000000));
    }
    const Run run = runQuillary({"info", "out/book.exe"}, site.path());
    // Only the sound row, the one with an empty reason, may end with 0.
    QCOMPARE(run.exitCode, reason.isEmpty() ? 0 : 1);
    if (!reason.isEmpty())
        QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    else
        QCOMPARE(run.err, QString());
    // No control character reaches the terminal; each is shown as an escape.
    for (const QString& text : {run.out, run.err})
        QVERIFY(std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 && c != u'\n'; }));
    // A head that is no program a reader's system knows: named so, with its length all the same.
    QVERIFY2(run.out.contains("\nHead: unknown, 380002 bytes\n"), qPrintable(run.out));
    // With a seed outside the range nothing is asked about which names `info` still shows, only
    // that it reports the seed and prints no control characters.
    if (seed >= 10 && seed <= 29) {
        QVERIFY(run.out.contains("BookTitle      Red \\e[31malert\\e[0m\\nsecond line\n"));
        // The bell character has no short form here and is shown as "\x07", while the escape
        // character becomes "\e".
        QVERIFY(run.out.contains("           2  /b\\x07\\e]0;x\\x07.htm\n"));
        // Bytes that are no UTF-8 (one too many, an overlong "/") and a right-to-left override.
        QVERIFY(run.out.contains("           2  /c\\xff\\xc0\\xaf\\u{202e}.htm\n"));
    }
}

// Help in four spellings, then the singular in messages that count files.
void TestCommandLine::helpAndCounts() {
    Site site;
    for (const QStringList& args : {QStringList{"--help"}, QStringList{"build", "--help"},
                                    QStringList{"build", "site", "-h"}, QStringList{"info", "--help"}}) {
        const Run run = runQuillary(args, site.path());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.startsWith("Usage:"));
        QCOMPARE(run.err, QString());
    }
    // One of the calls above named a folder along with -h; help must win there, so no book may
    // have appeared.
    QVERIFY(!QFileInfo::exists(site.path("ebook.exe")));
    // One page alone (without its search page): "1 file", never "1 files".
    QVERIFY(QDir().mkpath(site.path("solo")));
    QFile page(site.path("solo/page.htm"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<p>alone</p>");
    // Closed by hand because the QFile lives on to the end of the test, and the build has to find
    // the text on disk.
    page.close();
    const Run one = runQuillary({"build", "solo", "-o", "out/one.exe", "--no-search"}, site.path());
    QVERIFY2(one.exitCode == 0, qPrintable(one.err));
    QVERIFY2(one.out.contains("\n1 file in "), qPrintable(one.out));
    const Run info = runQuillary({"info", "out/one.exe"}, site.path());
    // The text written above is 12 bytes long: 3 for the opening tag, 5 for the word and 4 for the
    // closing tag.
    QVERIFY2(info.out.contains("Files: 1 file, 12 bytes\n"), qPrintable(info.out));
}

// The one test that runs with `terminal` set. The output string keeps every redraw that a real
// terminal would paint over, so the single steps can be looked at.
void TestCommandLine::progressOnATerminal() {
    Site site;
    {
        // Large enough that the bar is drawn several times while this one file is being stored.
        // The block closes the file before the build reads it.
        QFile large(site.path("site/large.wav"));
        QVERIFY(large.open(QIODevice::WriteOnly));
        large.write(noise(9000000, 6));
    }
    const Run run = runQuillary({"build", "site", "-o", "out/book.exe"}, site.path(), true);
    QCOMPARE(run.exitCode, 0);
    const QString shown = run.out;
    QVERIFY2(shown.contains(QRegularExpression(QStringLiteral("Scanning \\S+ \\.\\.\\. 100%"))), qPrintable(shown));
    // Bar draws while one file is stored: the file count stands still while the part done grows.
    QMap<QString, QSet<QString>> percentsAtCount;
    // Takes the percentage and the file count from each draw: "] 42%  3/10 files" gives "42" and
    // "3/10".
    const QRegularExpression bar(QStringLiteral("\\] +(\\d+)%  (\\d+/\\d+) files"));
    // Collects the different percentages seen under each count. As they are kept in a set, drawing
    // the same line twice adds nothing.
    for (auto m = bar.globalMatch(shown); m.hasNext();) {
        const auto match = m.next();
        percentsAtCount[match.captured(2)].insert(match.captured(1));
    }
    // Three different percentages under one count prove that the bar moves within a file. Drawn
    // only between files, the count would change along with it.
    QVERIFY2(std::any_of(percentsAtCount.cbegin(), percentsAtCount.cend(),
                         [](const QSet<QString>& p) { return p.size() >= 3; }),
             qPrintable(shown));
    // The ten are the site's nine files and large.wav; the search page is not part of the bar's
    // count.
    QVERIFY(shown.contains("] 100%  10/10 files"));
    // Every bar is wiped before the next line, so the lines read as they do without a terminal.
    QVERIFY(shown.contains("\r\x1b[KCompilation done..."));
}

// Paths in a book begin at the folder that is built, so neither the length of the path leading to
// it nor its names go into the book.
void TestCommandLine::folderIsTheSiteRoot() {
    QTemporaryDir dir;
    const QString deep = writeDeepSite(dir);
    // Guards the fixture: with a short folder path the checks below would pass without showing
    // anything about long ones.
    QVERIFY(deep.toUtf8().size() > 99);

    // `check` has to resolve the links from the same root as the build does, so it is asked first
    // and on its own.
    const Run check = runQuillary({"check", deep}, dir.path());
    QVERIFY2(check.exitCode == 0, qPrintable(check.err));
    QVERIFY2(check.out.contains("Links: 6 local references in 4 pages and style sheets, none broken"),
             qPrintable(check.out));

    const Run build = runQuillary({"build", deep, "-o", "deep.exe"}, dir.path());
    QVERIFY2(build.exitCode == 0, qPrintable(build.err));
    QVERIFY(build.out.contains("Start page: /index.html\n"));
    QVERIFY(build.out.contains("none broken"));
    const Run info = runQuillary({"info", "deep.exe"}, dir.path());
    QVERIFY2(info.exitCode == 0, qPrintable(info.err));
    QVERIFY(info.out.contains("StartPage      /index.html\n"));
    QVERIFY(info.out.contains("  /_static/style.css\n"));
    // No part of the place where the site was built may be found in what the book says about
    // itself.
    QVERIFY(!info.out.contains(dir.path()));
}

// The limit is on the size of the file list, not on the number of files: 8001 is far below 50000,
// but 8000 times 200 characters is 1600000, more than the 1500000 bytes a reader searches.
void TestCommandLine::bookPastTheWindowStopsWithTheLimit() {
    // 8000 names of 200 characters: the file list alone is larger than the reader's window.
    QTemporaryDir dir;
    writeFile(dir.filePath("site/index.html"), "<p>index</p>");
    QVERIFY(QDir().mkpath(dir.filePath("site/many")));
    // Five digits, 191 times "x" and ".htm" make the 200 characters. The files stay empty, since
    // only their names count here.
    for (int i = 0; i < 8000; ++i) {
        QFile f(
            dir.filePath(QStringLiteral("site/many/%1%2.htm").arg(i, 5, 10, QLatin1Char('0')).arg(QString(191, u'x'))));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const Run run = runQuillary({"build", "site", "-o", "full.exe", "--no-link-check", "--no-search"}, dir.path());
    // Not a usage error, which would be 2: the command was understood, and the book turned out to
    // be impossible.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.contains("The file list is too long for an eBook: choose fewer files.\n"
                              "A reader finds the options, the file list and the size table only within 1500000 "
                              "bytes behind byte 380000, and indexes at most 50000 files; the viewer's part there "
                              "and these 8001 files take "),
             qPrintable(run.out));
    QVERIFY(run.err.contains("no eBook was written"));
    QVERIFY(!QFile::exists(dir.filePath("full.exe")));
}

// The rows differ in the patterns given. Both have a hidden folder and a name that cannot be
// stored, so they show how those appear with and without --exclude.
void TestCommandLine::leftOutAndExclude_data() {
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("listed"); // the --left-out file's lines, below the site folder, sorted
    QTest::addColumn<QString>("closing");    // the last line on standard error
    QTest::addColumn<QString>("linkReason");
    const QString cannot = QStringLiteral("its name cannot be stored in an eBook");
    // The hidden folder is in the list, but the closing line says 1 file: what is hidden is named
    // there and not counted as left out.
    QTest::newRow("no pattern: the hidden folder is listed, not counted")
        << QStringList{} << QStringList{".git/\ta hidden folder", "back\\\\slash.htm\t" + cannot}
        << QStringLiteral("quillary: 1 file left out (1 %1; by folder: (the folder itself) 1)").arg(cannot)
        << QStringLiteral("missing: guide/notes.txt (no file site/guide/notes.txt)");
    // A folder matched as a whole is one entry, so _sources/ counts 1 without its files being
    // named. The two patterns also try both ways of giving the value.
    QTest::newRow("a folder and a type")
        << QStringList{"--exclude", "_sources", "--exclude=**/*.txt"}
        << QStringList{".git/\ta hidden folder", "_sources/\tmatches --exclude", "back\\\\slash.htm\t" + cannot,
                       "guide/notes.txt\tmatches --exclude"}
        << QStringLiteral("quillary: 2 entries not taken (2 matches --exclude; by folder: _sources/ 1, guide/ 1)")
        << QStringLiteral("left out by --exclude: guide/notes.txt (site/guide/notes.txt matches an --exclude pattern)");
}

// One set of files seen through three commands: the list written by `build`, the names that
// --verbose prints, and the reason `check` gives for the broken link.
void TestCommandLine::leftOutAndExclude() {
    QFETCH(QStringList, extra);
    QFETCH(QStringList, listed);
    QFETCH(QString, closing);
    QFETCH(QString, linkReason);
    QTemporaryDir dir;
    // Links to the note that no book in this test holds: it is missing in the first row and
    // excluded in the second.
    writeFile(dir.filePath("site/index.html"), "<a href=\"guide/notes.txt\">notes</a>");
    writeFile(dir.filePath("site/guide/page.html"), "<p>guide</p>");
    writeFile(dir.filePath("site/_sources/index.txt"), "source");
    writeFile(dir.filePath("site/.git/config.htm"), "tool data");
    writeFile(dir.filePath("site/back\\slash.htm"), "unstorable");
    // The note exists only where no pattern excludes it; the first row then finds it missing.
    if (!extra.isEmpty())
        writeFile(dir.filePath("site/guide/notes.txt"), "notes");

    const Run run =
        runQuillary(QStringList{"build", "site", "-o", "book.exe", "--left-out", "left.txt"} + extra, dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Only the end of standard error is compared, as the count has to come last whatever was
    // reported before it.
    QVERIFY2(run.err.trimmed().endsWith(closing), qPrintable(run.err));
    // A line of this file is the full path, a tab and the reason; a folder's path ends in "/".
    QStringList lines = QString::fromUtf8(readAll(dir.filePath("left.txt"))).split(u'\n', Qt::SkipEmptyParts);
    // Cut from the front of each line below, so that the rows need not know the temporary folder.
    const QString site = QDir(dir.filePath("site")).absolutePath() + u'/';
    for (QString& line : lines) {
        QVERIFY2(line.startsWith(site), qPrintable(line));
        line = line.mid(site.size());
    }
    // Sorted because the order of the lines is not what is being tested; the rows are written in
    // sorted order to match.
    lines.sort();
    QCOMPARE(lines, listed);

    // --verbose names each on the terminal; check gives each broken link its true reason.
    const Run verbose = runQuillary(QStringList{"build", "--list", "--verbose", "site"} + extra, dir.path());
    for (const QString& line : std::as_const(listed)) {
        // Builds the spoken form from the two halves of the list's line: before the tab the path,
        // after it the reason.
        const QString named = site + line.section(u'\t', 0, 0) + " left out: " + line.section(u'\t', 1) + u'.';
        QVERIFY2(verbose.err.contains(named), qPrintable(verbose.err));
    }
    const Run check = runQuillary(QStringList{"check", "site"} + extra, dir.path());
    // 1:10 is line and column: nine characters, up to and including the opening quote, come before
    // the link's address in index.html.
    QVERIFY2(check.out.contains("site/index.html:1:10: " + linkReason), qPrintable(check.out));
}

// A folder as a downloaded site template may hold it: links into a fake home (a private folder, the
// whole home) and to a file only its owner may read. By default none of them goes in, each is named
// with its reason, and --strict fails; --follow-outside-links takes them in on purpose, still naming
// each, but a hidden folder reached through a link stays out either way.
void TestCommandLine::linksOutOfTheFolder_data() {
    // `files` is sorted, as the list read back from `info` will be. also/page.html is in both
    // rows, because that link stays inside the folder.
    QTest::addColumn<bool>("follow");
    QTest::addColumn<QStringList>("files"); // what the book holds
    QTest::newRow("left out by default") << false << QStringList{"/also/page.html", "/guide/page.html", "/index.html"};
    QTest::newRow("followed on purpose") << true << QStringList{"/also/page.html",  "/fonts/icons.woff2",
                                                                "/guide/page.html", "/index.html",
                                                                "/shadow.txt",      "/vendor/passwords.txt"};
}

// Runs the same tree of links through build, build --strict, build --list and check, once without
// and once with --follow-outside-links.
void TestCommandLine::linksOutOfTheFolder() {
    QFETCH(bool, follow);
    QFETCH(QStringList, files);
    QTemporaryDir dir;
    writeFile(dir.filePath("site/index.html"), "<link rel=\"preload\" href=\"fonts/icons.woff2\"><p>home</p>");
    writeFile(dir.filePath("site/guide/page.html"), "<p>guide</p>");
    writeFile(dir.filePath("shared/fonts/icons.woff2"), noise(900, 12));
    writeFile(dir.filePath("home/.ssh/id_ed25519"), "PRIVATE KEY");
    writeFile(dir.filePath("home/passwords.txt"), "hunter2");
    writeFile(dir.filePath("root-only"), "shadow");
    // The test owns the file and can still read it, so by default it stays out because of the link
    // and not because reading failed.
    QVERIFY(QFile::setPermissions(dir.filePath("root-only"), QFileDevice::ReadOwner));
    QVERIFY(QFile::link(dir.filePath("shared/fonts"), dir.filePath("site/fonts")));
    // The target's name starts with a dot. This link is refused in both rows, and following
    // outside links does not change that.
    QVERIFY(QFile::link(dir.filePath("home/.ssh"), dir.filePath("site/theme")));
    // A whole home with both a plain file and a hidden folder in it: when followed, passwords.txt
    // goes in and .ssh below it does not.
    QVERIFY(QFile::link(dir.filePath("home"), dir.filePath("site/vendor")));
    QVERIFY(QFile::link(dir.filePath("root-only"), dir.filePath("site/shadow.txt")));
    QVERIFY(QFile::link(dir.filePath("site/guide"), dir.filePath("site/also"))); // stays inside
    QVERIFY(QFile::link(dir.filePath("site"), dir.filePath("site/guide/up")));   // loops
    const QString site = QDir(dir.filePath("site")).absolutePath() + u'/';
    // Link targets are printed fully resolved, while the book's folder is printed without
    // resolving links, so the two prefixes are worked out in different ways.
    const QString real = QFileInfo(dir.path()).canonicalFilePath() + u'/';
    // Left of the arrow is the entry within the site, with "/" at the end for a folder, and right
    // of it the target as printed.
    const QStringList links{"fonts/ -> " + real + "shared/fonts", "shadow.txt -> " + real + "root-only",
                            "vendor/ -> " + real + "home"};
    QStringList options{"--all", "--no-search", "--left-out", "left.txt"};
    if (follow)
        options << "--follow-outside-links";

    const Run run = runQuillary(QStringList{"build", "site", "-o", "linked.exe"} + options, dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QString left = QString::fromUtf8(readAll(dir.filePath("left.txt")));
    for (const QString& link : links) {
        const QString path = site + link.section(QStringLiteral(" -> "), 0, 0);
        const QString reason = path + QStringLiteral("\ta link leading out of the book's folder\n");
        // A followed link is announced on standard output, as the book does hold it; one left out
        // goes to standard error and into the --left-out file. It must not be in that file when it
        // was followed.
        if (follow) {
            QVERIFY2(run.out.contains("Link followed out of the book's folder: " + site + link + u'\n'),
                     qPrintable(run.out));
            QVERIFY(!left.contains(reason));
        } else {
            QVERIFY2(run.err.contains(path + " left out: a link leading out of the book's folder.\n"),
                     qPrintable(run.err));
            QVERIFY2(left.contains(reason), qPrintable(left));
        }
    }
    // Checked outside the loop over `links`, because the hidden folder and the loop below are left
    // out in both rows.
    QVERIFY2(left.contains(site + "theme/\ta link to a hidden folder\n"), qPrintable(left));
    QVERIFY2(run.err.contains("/site/guide/up/ left out: a link that loops back to a folder above it.\n"),
             qPrintable(run.err));
    const Run info = runQuillary({"info", "linked.exe"}, dir.path());
    QStringList held;
    // Picks the file lines out of `info` output: blanks, a size, two blanks and a path starting
    // with "/". The option lines do not begin with a number and fall through.
    static const QRegularExpression fileLine(QStringLiteral("^ +\\d+  (/.*)$"));
    for (const QString& line : info.out.split(u'\n'))
        if (const auto match = fileLine.match(line); match.hasMatch())
            held << match.captured(1);
    held.sort();
    QCOMPARE(held, files);

    // --strict fails on them, in build and build --list; check names them too.
    const Run strict = runQuillary(QStringList{"build", "site", "-o", "strict.exe", "--strict"} + options, dir.path());
    // The hidden folder and the looping link are left out in both rows, yet with following on
    // --strict passes: these two alone do not make it fail.
    QCOMPARE(strict.exitCode, follow ? 0 : 1);
    QCOMPARE(QFile::exists(dir.filePath("strict.exe")), follow);
    const Run list = runQuillary(QStringList{"build", "--list", "site", "--strict"} + options, dir.path());
    QCOMPARE(list.exitCode, follow ? 0 : 1);
    QCOMPARE(list.out.contains(QStringLiteral("/vendor/passwords.txt")), follow);
    const Run check = runQuillary(QStringList{"check", "site"} + options, dir.path());
    // `check` builds nothing but scans by the same rules, so it names the link exactly when the
    // build would leave it out.
    QCOMPARE(check.err.contains(site + "vendor/ left out: a link leading out of the book's folder."), !follow);
}

// --for picks the book's head: the creator's own stub for Linux, bookview.exe for Windows (beside the
// creator first, else where an installed creator keeps its data); a Windows book's name without an
// extension gets ".exe". The build, --list and info all name the head.
void TestCommandLine::buildsForEitherSystem_data() {
    // `output` is the name asked for and `written` the file that must appear, both below the
    // site's folder.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("place"); // of the Windows head, which every row has
    QTest::newRow("default: Linux, the name kept") << QStringList{} << "out/book"
                                                   << "out/book"
                                                   << "Linux"
                                                   << "beside";
    QTest::newRow("linux: the name kept") << QStringList{"--for", "linux"} << "out/book"
                                          << "out/book"
                                          << "Linux"
                                          << "beside";
    QTest::newRow("windows: .exe added") << QStringList{"--for", "windows"} << "out/book"
                                         << "out/book.exe"
                                         << "Windows"
                                         << "beside";
    // ".exe" is added only to a name without an extension; ".ebk" is kept as typed.
    QTest::newRow("windows: an extension kept") << QStringList{"--for=windows"} << "out/book.ebk"
                                                << "out/book.ebk"
                                                << "Windows"
                                                << "beside";
    // `out` is an existing folder, so the book goes into it under the default name.
    QTest::newRow("windows into a folder") << QStringList{"--for", "windows"} << "out"
                                           << "out/ebook.exe"
                                           << "Windows"
                                           << "beside";
    // Here the head is only at the installed place, so the search has to go on when there is none
    // beside the creator. The capital letter in the system's name must not matter.
    QTest::newRow("Windows, the installed head") << QStringList{"--for", "Windows"} << "out/book"
                                                 << "out/book.exe"
                                                 << "Windows"
                                                 << "installed";
}

// Follows one choice of system through the build's first line, the file's name and first bytes,
// and then `info` and --list.
void TestCommandLine::buildsForEitherSystem() {
    QFETCH(QStringList, args);
    QFETCH(QString, output);
    QFETCH(QString, written);
    QFETCH(QString, system);
    QFETCH(QString, place);
    Site site;
    CreatorWithHeads c;
    // 380010 bytes against the 380002 of the Linux stub, so the length in a message shows which
    // head was used.
    const QByteArray windowsHead = fakeWindowsHead(380010);
    writeFile(c.at(place), windowsHead);
    const bool windows = system == QLatin1String("Windows");
    const QByteArray head = windows ? windowsHead : c.linuxStub;
    // The line expected first from both build and --list. For Linux it names the creator file
    // itself, because the stub is carried inside it.
    const QString summary = QStringLiteral("eBook for %1: head %2, %3 bytes, from %4\n")
                                .arg(system, windows ? "bookview.exe" : "bookview")
                                .arg(head.size())
                                .arg(windows ? c.at(place) : c.creator());

    const Run run =
        runQuillary(QStringList{"build", "site", "-o", output, "--no-search"} + args, site.path(), false, c.creator());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.startsWith(summary), qPrintable(run.out));
    QVERIFY(run.out.contains(" files in " + site.path(written) + u'\n'));
    // Hidden files are listed too, so this also shows that no temporary file and no second copy
    // under the name as typed was left.
    QCOMPARE(QDir(site.path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(written).fileName()});
    const QByteArray book = readAll(site.path(written));
    QVERIFY(book.startsWith(head));
    auto index = BookIndex::load(site.path(written).toStdString());
    QVERIFY(index.ok() && index->hasContainer() && index->problems().empty());

    const Run info = runQuillary({"info", written}, site.path());
    QVERIFY2(info.out.contains(QStringLiteral("\nHead: %1, %2 bytes\n").arg(system).arg(head.size())),
             qPrintable(info.out));
    const Run list = runQuillary(QStringList{"build", "--list", "site"} + args, site.path(), false, c.creator());
    QCOMPARE(list.exitCode, 0);
    QVERIFY2(list.out.startsWith(summary), qPrintable(list.out));
}

// The same folder, built with the same seed for either head: what follows the head is the same to the
// byte but for the trailer's clock digits. The head itself is never written over.
void TestCommandLine::containerIsTheSameWhateverTheHead() {
    // Nothing here names a seed, so the comparison below rests on both builds arriving at the same
    // one.
    Site site;
    CreatorWithHeads c;
    const QByteArray windowsHead = fakeWindowsHead(380010);
    writeFile(c.beside(), windowsHead);
    // The output names have no extension, so the second build writes windows.exe while the first
    // writes plain linux.
    for (const QString& system : {QStringLiteral("linux"), QStringLiteral("windows")}) {
        const Run run = runQuillary({"build", "site", "-o", "out/" + system, "--for", system, "--title", "Same"},
                                    site.path(), false, c.creator());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    }
    const QByteArray linuxBook = readAll(site.path("out/linux"));
    const QByteArray windowsBook = readAll(site.path("out/windows.exe"));
    QVERIFY(linuxBook.startsWith(c.linuxStub));
    QVERIFY(windowsBook.startsWith(windowsHead));
    // The heads differ in length, 380002 and 380010 bytes, so each container is cut out behind its
    // own head and not at a common offset.
    const QByteArray linuxContainer = linuxBook.mid(c.linuxStub.size());
    const QByteArray windowsContainer = windowsBook.mid(windowsHead.size());
    QVERIFY(linuxContainer.startsWith(QByteArray::fromStdString(marker(Section::Options))));
    QCOMPARE(windowsContainer.size(), linuxContainer.size());
    // The trailer is taken off because the two builds may fall into different seconds.
    QVERIFY(windowsContainer.chopped(kTrailerLength) == linuxContainer.chopped(kTrailerLength));
    // The seed is in the trailer that was just taken off, as its last two characters, so it needs
    // a comparison of its own.
    QCOMPARE(windowsContainer.right(2), linuxContainer.right(2)); // the key seed

    // Now the output is the Windows head itself. Writing there would destroy what the build reads
    // from, so it must be refused with the file unchanged.
    const Run over =
        runQuillary({"build", "site", "-o", c.beside(), "--for", "windows"}, site.path(), false, c.creator());
    QCOMPARE(over.exitCode, 1);
    QVERIFY2(over.out.contains(c.beside() + " is the head the eBook starts with."), qPrintable(over.out));
    QCOMPARE(readAll(c.beside()), windowsHead);
}

// Without a fit Windows head a book for Windows is refused before anything is read or written, with
// what is missing or wrong and where the creator looked; books for Linux are made as before.
void TestCommandLine::missingOrDamagedWindowsHead_data() {
    // `reason` holds placeholders, because the two places lie in a temporary folder that is not
    // known until the test runs.
    QTest::addColumn<QString>("place"); // of the head: nowhere, beside, installed, or a damaged one beside a sound one
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("reason"); // %B: the place beside quillary, %I: the installed one
    // A head with the right length and start, but with a section marker put at byte 380100, behind
    // byte 380000, where the sections of the book are looked for.
    QByteArray marked = fakeWindowsHead(380200);
    marked.replace(380100, 7, QByteArray::fromStdString(marker(Section::SizeTable)));
    QTest::newRow("nowhere") << "nowhere" << QByteArray()
                             << "No Windows head: bookview.exe is neither beside quillary (%B) nor installed (%I); "
                                "build or install Quillary with its Windows head.";
    // Two bytes short but of even length, so only the check for the shortest length can refuse it.
    // The next row is the reverse: one byte over the minimum, and odd.
    QTest::newRow("too short") << "beside" << fakeWindowsHead(379998)
                               << "The Windows head %B cannot be used: it is shorter than 380000 bytes.";
    QTest::newRow("of odd length") << "installed" << fakeWindowsHead(380001)
                                   << "The Windows head %I cannot be used: its length is odd.";
    // Exactly the shortest length and even, so nothing but the missing "MZ" is wrong with it.
    QTest::newRow("a Linux program in its place")
        << "beside" << QByteArray("\177ELF") + fakeStub(380000).mid(4)
        << "The Windows head %B cannot be used: it does not start with \"MZ\", so it is no Windows program.";
    QTest::newRow("a marker behind byte 380000")
        << "beside" << marked << "The Windows head %B cannot be used: it holds a section marker behind byte 380000";
    // A damaged head is not passed over in favour of the sound one: the first place where there is
    // a file decides, and the user is told about it.
    QTest::newRow("damaged beside a sound installed one: the one beside counts")
        << "both" << fakeWindowsHead(1000) << "The Windows head %B cannot be used: it is shorter than 380000 bytes.";
    QTest::newRow("a folder in its place")
        << "folder" << QByteArray() << "The Windows head %B cannot be used: it cannot be read.";
}

// Tries the build and --list with each unfit head, then shows that a book for Linux does not
// depend on it.
void TestCommandLine::missingOrDamagedWindowsHead() {
    QFETCH(QString, place);
    QFETCH(QByteArray, head);
    QFETCH(QString, reason);
    Site site;
    CreatorWithHeads c;
    // Puts a sound head at the installed place, then goes on as "beside", so that the row's
    // damaged one is written next to the creator.
    if (place == QLatin1String("both")) {
        writeFile(c.installed(), fakeWindowsHead());
        place = QStringLiteral("beside");
    }
    // A folder bearing the head's name exists but cannot be read as a file, which must not be
    // taken for a missing head.
    if (place == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(c.beside()));
    else if (place != QLatin1String("nowhere"))
        writeFile(c.at(place), head);
    reason.replace(QLatin1String("%B"), c.beside()).replace(QLatin1String("%I"), c.installed());

    for (const QStringList& args : {QStringList{"build", "site", "-o", "out/book", "--for", "windows"},
                                    QStringList{"build", "--list", "site", "--for", "windows"}}) {
        const Run run = runQuillary(args, site.path(), false, c.creator());
        // Exit code 2 with nothing on standard output: the refusal comes before the first line
        // about the book.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith("quillary: " + reason), qPrintable(run.err));
        QVERIFY2(run.err.endsWith(" eBooks for Linux are made as before (--for linux).\n"), qPrintable(run.err));
        // Reason and advice are on one line, so the start and end checked above belong to the same
        // message.
        QCOMPARE(run.err.count(u'\n'), 1);
        QCOMPARE(run.out, QString());
        QVERIFY(QDir(site.path("out")).isEmpty());
    }
    // The unfit head is still in its place for this run, and the same creator has to build from
    // its own stub all the same.
    const Run linux = runQuillary({"build", "site", "-o", "out/book"}, site.path(), false, c.creator());
    QVERIFY2(linux.exitCode == 0, qPrintable(linux.err));
    QVERIFY(readAll(site.path("out/book")).startsWith(c.linuxStub));
}

// Builds with --compress and proves that nothing is lost: each stored file, unpacked when the book
// lists it as compressed, must equal its source.
void TestCommandLine::compressedBookHoldsEveryFile() {
    Site site;
    QByteArray guide;
    // The sentence repeats with only the number changing, so gzip is certain to make the page
    // smaller. The loop stops at the first size of 30000 bytes or more.
    for (int i = 0; guide.size() < 30000; ++i)
        guide += "<p>Section " + QByteArray::number(i) + " of the field guide, with its plants and birds.</p>\n";
    {
        QFile f(site.path("site/guide.html"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(guide);
    }
    const Run run =
        runQuillary({"build", "site", "-o", "out/book.exe", "--compress", "--docs", "*.htm*,*.css"}, site.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QRegularExpression(QStringLiteral("\\d+ text files stored compressed: the book holds "
                                                                "\\d+ bytes for \\d+\\."))),
             qPrintable(run.out));

    auto index = BookIndex::load(site.path("out/book.exe").toStdString());
    QVERIFY(index.ok() && index->hasContainer());
    QVERIFY(index->problems().empty());
    // The book carries its own list of what was compressed; the test relies on it to tell which
    // files to unpack.
    const int listAt = index->findExact("/quillary-compressed.txt");
    QVERIFY(listAt >= 0);
    auto listBytes = index->read(static_cast<std::size_t>(listAt));
    QVERIFY(listBytes.ok());
    // From a file's path in the book to its length before compression.
    std::unordered_map<std::string, std::int64_t> listed;
    for (const QByteArray& line :
         QByteArray(reinterpret_cast<const char*>(listBytes->data()), qsizetype(listBytes->size())).split('\n')) {
        if (!line.isEmpty())
            listed[line.mid(line.indexOf(' ') + 1).toStdString()] = line.left(line.indexOf(' ')).toLongLong();
    }
    // The long page and the search page shrink; pictures, sound and pages too small to gain stay whole.
    QVERIFY(listed.count(Site::bookPath("site/guide.html").toStdString()));
    // Pages that the build makes itself are compressed as well, not only those of the folder.
    QVERIFY(listed.count("/quillary-search.html"));
    QVERIFY(!listed.count(Site::bookPath("site/about.htm").toStdString()));
    QVERIFY(!listed.count(Site::bookPath("site/sound.wav").toStdString()));
    for (std::size_t i = 0; i < index->count(); ++i) {
        const std::string& path = index->entry(i).path;
        // These two are made by the build and have no source in the folder to compare with.
        if (path == "/quillary-compressed.txt" || path == "/quillary-search.html")
            continue;
        auto bytes = index->read(i);
        QVERIFY(bytes.ok());
        QByteArray stored(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()));
        // A path in the book starts with "/", so "/about.htm" becomes "site/about.htm", the name
        // the fixture knows it by.
        const QString name = QStringLiteral("site") + QString::fromStdString(path);
        QByteArray original = site.content(name);
        if (original.isEmpty()) // the file's own letter case
            original = site.content(QStringLiteral("site/Chapter.HTML"));
        // A listed file has to be smaller than its source, give the source's length in the list
        // and unpack to it; one that is not listed has to be stored as it is.
        const auto found = listed.find(path);
        if (found != listed.end()) {
            QVERIFY2(stored.size() < original.size(), path.c_str());
            QCOMPARE(found->second, original.size());
            stored = gunzip(stored);
        }
        // One comparison for both cases, since a compressed file was replaced by its unpacked text
        // above. The marker text from gunzip() would fail here.
        QVERIFY2(stored == original, path.c_str());
    }

    const Run info = runQuillary({"info", "out/book.exe"}, site.path());
    QVERIFY2(info.exitCode == 0, qPrintable(info.err));
    // The number that `info` reports must be that of the entries in the book's own list.
    QVERIFY2(info.out.contains(QStringLiteral("Compressed: %1 files stored as gzip; ").arg(listed.size())),
             qPrintable(info.out));
    QVERIFY2(info.out.contains(
                 QStringLiteral("  %1  (%2 decoded)\n").arg(Site::bookPath("site/guide.html")).arg(guide.size())),
             qPrintable(info.out));
}

// A main function with a QCoreApplication only, so the test runs without a display. The .moc file
// has to be included below because the class with Q_OBJECT is declared in this .cpp.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
