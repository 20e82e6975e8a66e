/*
 * Compiles small books in temporary folders with EbookCompiler and reads them back with BookIndex,
 * so the writer is checked against the reader. Fixture holds the source files, a creator file with
 * a viewer stub and the job; Recorder collects the reports, and its hooks let a test change a
 * source file in mid-compile. verifyBook() then compares the stored files with the expected bytes.
 * Failure tests check instead that an earlier book and its folder are untouched. Cases that need
 * another user or a file size limit run in a forked child, whose reports come back through a pipe.
 */
#include "creator/core/ebook_compiler.h"

#include "container/book_index.h"
#include "container/container_writer.h"
#include "container/markers.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <ctime>
#include <functional>
#include <map>
#include <random>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillary;
using namespace quillary::container;

namespace {

// The generator's sequence is fixed by the C++ standard, so the same seed and size give the same
// bytes in every run. Tests use this to build the same content twice instead of passing it around.
QByteArray noise(qsizetype size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (auto& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// A stand-in for the viewer program: random bytes without the '<' that every marker starts with.
QByteArray fakeStub(qsizetype size) {
    // One fixed seed, so stubs of equal size are equal. The replacement swaps one byte for one
    // byte, which keeps the length exact; several tests depend on it to the byte.
    QByteArray stub = noise(size, 11);
    stub.replace('<', '(');
    return stub;
}

// A file that cannot be opened reads as empty, so a comparison with expected bytes fails cleanly.
// The result alone cannot tell an absent file from an empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening for writing truncates a file that exists, so the rewritten file keeps its inode and its
// hard links.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // These checks return from this helper alone. The calling test is marked as failed but runs
    // on.
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A first file of more pieces than the compiler reads ahead of its writing (four of 4,000,000 bytes):
// a change made while its first piece is written comes before the files after it are read.
const QByteArray kLargerThanTheReadAhead(4 * 4000000 + 1, 'a');

// Keeps the compiler's reports in the order they arrive. A hook runs inside the report that
// triggers it, so that report does not return to the compiler before the hook has finished.
class Recorder final : public CompileObserver {
public:
    void statusLine(const QString& line) override { lines << line; }
    // Goes into the same list as the status lines, so their relative order can be compared, and is
    // counted separately to be set against the result's leftOutFiles.
    void leftOut(const QString& line) override {
        lines << line;
        ++leftOutLines;
    }
    void bytesStored(qint64 done, qint64 total) override {
        // Appended before the hook runs, so the hook sees 1 on the first report.
        bytes << std::pair{done, total};
        if (onBytes)
            onBytes(int(bytes.size()));
    }
    void progressStep() override {
        ++steps;
        if (onStep)
            onStep(steps);
    }
    void compileEnded(CompileOutcome o) override {
        outcome = o;
        ++ended;
    }

    QStringList lines;
    int leftOutLines = 0;
    QList<std::pair<qint64, qint64>> bytes;
    int steps = 0;
    // Counts the calls, so that a second compileEnded would be noticed.
    int ended = 0;
    std::function<void(int)> onBytes; // called with the count of bytesStored calls so far
    // Starts as Stopped, which is also a real outcome, so it means something only once ended is
    // above 0.
    CompileOutcome outcome = CompileOutcome::Stopped;
    std::function<void(int)> onStep;
};

// A source folder, a creator file carrying a stub, and an output folder, all in one temporary folder.
class Fixture {
public:
    // The default stub size is one the compiler accepts: 379,998 bytes are refused as too short,
    // and 380,001 for their odd length.
    explicit Fixture(qsizetype stubSize = 380002) {
        QVERIFY(m_dir.isValid());
        // Readable by everybody: some cases compile as an unprivileged user.
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        QDir(m_dir.path()).mkpath(QStringLiteral("src/pics"));
        QDir(m_dir.path()).mkpath(QStringLiteral("out"));
        stub = fakeStub(stubSize);
        // The stub starts at kStubOffset in the creator file, behind filler. With a stub size of 0
        // the file ends exactly at that offset.
        QByteArray creator = noise(kStubOffset, 3);
        creator.append(stub);
        writeFile(creatorFile(), creator);
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString creatorFile() const { return path(QStringLiteral("quillary")); }

    // Adds a source file and chooses it.
    void add(const QString& name, const QByteArray& bytes) {
        // The file is written before it is chosen, and its bytes are remembered in the same order,
        // so contents can serve as the expected payloads.
        writeFile(path(QStringLiteral("src/") + name), bytes);
        choose(name);
        contents << bytes;
    }
    // Chooses a file by name without creating it.
    void choose(const QString& name) {
        const QString source = path(QStringLiteral("src/") + name);
        // The book path is the whole source path in lower case, so two names that differ only in
        // case, such as a.htm and A.htm, get the same book path.
        job.chosenFiles << BookFile{source.toLower(), source};
    }

    // Hands out a copy, because a compile writes into the job it is given, for example the width
    // and height of a preset. One fixture can therefore feed several compiles from the same start.
    CompileJob makeJob() const {
        CompileJob j = job;
        j.creatorFile = creatorFile();
        j.outputFolder = path(QStringLiteral("out"));
        j.outputName = QStringLiteral("book.exe");
        return j;
    }
    // Must name the folder and file that makeJob() sets; a test that changes either one has to
    // build its own path.
    QString output() const { return path(QStringLiteral("out/book.exe")); }

    QByteArray stub;
    CompileJob job;
    // choose() alone adds nothing here, so this list and job.chosenFiles match index by index only
    // when every file came through add().
    QList<QByteArray> contents; // of the files added, in order

private:
    // Removes the folder and its contents when the fixture ends. A subfolder made read-only has to
    // be writable again by then, or an ordinary user could not delete what is in it.
    QTemporaryDir m_dir;
};

// Loads a compiled book as the viewer does and checks that every stored file reads back as `expected`.
void verifyBook(const QString& bookPath, const QByteArray& stub, const QList<BookFile>& files,
                const QList<QByteArray>& expected) {
    const QByteArray book = readAll(bookPath);
    // The stub must come first and unchanged, since it is the program that runs when the book is
    // opened.
    QVERIFY(book.startsWith(stub));
    auto index = BookIndex::load(bookPath.toStdString());
    QVERIFY2(index.ok(), index.error().c_str());
    QVERIFY(index->hasContainer());
    // An index can load and still list problems, so ok() alone is not enough. The condition in the
    // message keeps front() away from an empty list.
    QVERIFY2(index->problems().empty(), index->problems().empty() ? "" : index->problems().front().c_str());
    QCOMPARE(index->count(), static_cast<std::size_t>(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i) {
        const auto& e = index->entry(static_cast<std::size_t>(i));
        QCOMPARE(QString::fromStdString(e.path), files[i].bookPath);
        // The size is optional in the index; comparing it with a filled optional makes an entry
        // without a size fail too.
        QCOMPARE(e.size, std::optional<std::int64_t>(expected[i].size()));
        auto bytes = index->read(static_cast<std::size_t>(i));
        QVERIFY(bytes.ok());
        QVERIFY2(QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size())) ==
                     expected[i],
                 qPrintable(files[i].bookPath));
    }
    // Nothing between the last payload and the trailer, nothing behind the trailer.
    const std::int64_t end = files.isEmpty() ? kScanStart + index->payloadOrigin()
                                             : index->position(index->count() - 1) + expected.last().size();
    // With no files there is no last entry to measure from, and count() - 1 would wrap around, so
    // the end is then taken from the payload origin, which counts from kScanStart.
    QCOMPARE(end + static_cast<std::int64_t>(kTrailerLength), static_cast<std::int64_t>(book.size()));
}

// The trailer's first six digits come from the clock at the moment it was written.
bool trailerFromClock(const QByteArray& book, std::time_t from, std::time_t to, int seed) {
    // The caller reads the clock before and after the compile, and the trailer must match one
    // second in that range, both ends included. With equal readings exactly one second is tried.
    const std::string trailer = book.right(8).toStdString();
    for (std::time_t t = from; t <= to; ++t)
        if (trailer == makeTrailer(static_cast<std::uint32_t>(t), seed))
            return true;
    return false;
}

// Runs a compile in a child process prepared by `setup` (an unprivileged user, a file size limit);
// returns its status lines, with the outcome as the last line.
QStringList compileInChild(CompileJob job, int seed, const std::function<void()>& setup) {
    // The pipe has to exist before the fork so that both processes hold it. Each then closes the
    // end it does not use.
    int fds[2];
    if (::pipe(fds) != 0)
        return {QStringLiteral("pipe failed")};
    // A dropped user id or a lowered limit cannot be taken back by an ordinary process, so it is
    // applied in a child and the test process keeps its own rights.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        setup();
        class PipeObserver final : public CompileObserver {
        public:
            explicit PipeObserver(int fd) : m_fd(fd) {}
            void statusLine(const QString& line) override { send(line); }
            void progressStep() override {}
            void compileEnded(CompileOutcome o) override { send(QStringLiteral("outcome %1").arg(int(o))); }

        private:
            void send(const QString& line) {
                const QByteArray bytes = line.toUtf8() + '\n';
                // Written straight to the pipe with no buffer in between, so a line sent before
                // the child dies still arrives. The unused variable keeps the compiler quiet about
                // the ignored result.
                [[maybe_unused]] auto n = ::write(m_fd, bytes.constData(), static_cast<size_t>(bytes.size()));
            }
            int m_fd;
        } observer(fds[1]);
        EbookCompiler compiler(seed);
        // The child leaves through _exit right after this. A normal return would unwind into its
        // copy of the test, whose fixture would delete the temporary folder the parent still has
        // to inspect.
        compiler.compile(job, observer);
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray all;
    char chunk[4096];
    // Reading ends when no process holds the write end any more. That is why the parent closed its
    // own copy first: otherwise this loop would wait forever.
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
        all.append(chunk, n);
    ::close(fds[0]);
    // Waited for only after the pipe is drained. In the other order, a child with more output than
    // the pipe holds would block in write while the parent blocked here.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that gives up in setup has sent nothing, so the list is empty and the caller's
    // comparison fails.
    QStringList lines = QString::fromUtf8(all).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The signal becomes the last line, where callers expect the outcome, so a crash shows up by
    // name in the failed comparison.
    if (!WIFEXITED(status))
        lines << QStringLiteral("child ended by signal %1").arg(WTERMSIG(status));
    return lines;
}

// A text of at most `maxBytes` bytes that every one of the twenty seeds cuts short: for each seed a
// three-byte character sits where that seed's key added to its lead byte makes 256. Empty when the
// places run out.
QString cutByEverySeed(const QString& prefix, int maxBytes) {
    const QByteArray head = prefix.toUtf8();
    // With a one-byte prefix and 99 bytes, 98 / 3 gives 32 places, and the text ends at 1 + 96 =
    // 97 bytes.
    const int places = (maxBytes - int(head.size())) / 3;
    // Characters by lead byte: U+D55C (0xED), U+E000 (0xEE), U+FF21 (0xEF).
    const QHash<int, QString> byLead{
        {0xED, QStringLiteral("\uD55C")}, {0xEE, QStringLiteral("\uE000")}, {0xEF, QStringLiteral("\uFF21")}};
    // One entry for each place: 0 while it is free, otherwise the lead byte of the character put
    // there.
    QList<int> lead(places, 0);
    for (int seed = kMinKeySeed; seed <= kMaxKeySeed; ++seed) {
        const KeyTable keys(seed, kCreatorKeyCount);
        // The key that meets the first byte of place i. With a one-byte prefix, place 2 starts at
        // byte 7 and uses key 7.
        auto keyAt = [&](int i) { return int(keys[std::size_t(head.size() + 3 * i)]); };
        bool covered = false;
        // A character placed for an earlier seed may cut this one as well. Looking for that first
        // saves places, of which there are few.
        for (int i = 0; i < places && !covered; ++i)
            covered = lead[i] != 0 && lead[i] + keyAt(i) == 256;
        // Otherwise the first free place is taken where the key fits one of the three lead bytes:
        // 19 with 0xED, 18 with 0xEE or 17 with 0xEF, each pair adding up to 256.
        for (int i = 0; i < places && !covered; ++i) {
            if (lead[i] == 0 && byLead.contains(256 - keyAt(i))) {
                lead[i] = 256 - keyAt(i);
                covered = true;
            }
        }
        // One uncovered seed would store the text whole and defeat the purpose, so the whole
        // attempt is given up. Callers must check for an empty result.
        if (!covered)
            return {};
    }
    QString text = prefix;
    // A free place is filled with three one-byte letters, so every later character stays at the
    // offset its key was chosen for.
    for (int l : lead)
        text += l ? byLead[l] : QStringLiteral("abc");
    return text;
}

// All the lines of a compile with nothing to report; comparing the full list also catches an
// unwanted warning.
const QStringList kStartAndDone{QStringLiteral("Compilation started..."), QStringLiteral("Compilation done...")};
// There is no "Compilation started..." here: the output is refused before the start is announced.
// A line with the reason follows these four.
const QStringList kNotCreated{QStringLiteral("Warning:"), QStringLiteral("eBook file cannot be created.."),
                              QStringLiteral("Output file already running?"), QStringLiteral("Compilation stopped.")};
// These come behind "Compilation started...", because the output was already open when the write
// failed.
const QStringList kWriteFailed{QStringLiteral("Output eBook file write error"), QStringLiteral("Disk full?"),
                               QStringLiteral("Compilation interrupted...")};

} // namespace

// The slots share no members, and each builds its own fixture. A slot with a _data partner runs
// once for each row and fetches the columns by name.
class TestEbookCompiler : public QObject {
    Q_OBJECT

private slots:
    void writesTheBookByteForByte();
    void sameSeedForEveryCompileOfOneRun();
    void earlierBookIsReplacedInOneStep_data();
    void earlierBookIsReplacedInOneStep();
    void outputPathRule_data();
    void outputPathRule();
    void leavesOutUnreadableFiles_data();
    void leavesOutUnreadableFiles();
    void fileChangesSizeWhileStored_data();
    void fileChangesSizeWhileStored();
    void sourceTurnedIntoPipeIsNotWaitedOn();
    void cannotCreateOutput_data();
    void cannotCreateOutput();
    void writeFailsMidway_data();
    void writeFailsMidway();
    void stopsBeforeWriting_data();
    void stopsBeforeWriting();
    void sectionsUpToTheWindowsLastByte_data();
    void sectionsUpToTheWindowsLastByte();
    void noMoreFilesThanTheViewerIndexes();
    void keepsKoreanAndEmojiWholeUnderEverySeed();
    void optionTextsThatCannotBeStored_data();
    void optionTextsThatCannotBeStored();
    void cutTextsTakeTheSeedThatCutsLeast();
    void progressCountsBytes();
};

void TestEbookCompiler::writesTheBookByteForByte() {
    Fixture fx;
    fx.add(QStringLiteral("Index.html"), "<html><body>Start</body></html>");
    // Two empty files in a row ahead of a large one: all three then start at the same position,
    // and the reader must still tell them apart by index.
    fx.add(QStringLiteral("empty.txt"), QByteArray());
    fx.add(QStringLiteral("also-empty.txt"), QByteArray());
    // Larger than the work buffer and many key cycles long: pieces must continue the key index.
    fx.add(QStringLiteral("big.bin"), noise(4000000 + 2001, 5));
    fx.add(QStringLiteral("pics/Cover.JPG"), noise(2000, 6));
    fx.add(QStringLiteral("zeros.bin"), QByteArray(4001, '\0'));

    CompileJob job = fx.makeJob();
    job.settings.title = "Sample";
    job.settings.author = "A. Writer";
    job.settings.startPage = job.chosenFiles[0].bookPath.toStdString();
    job.settings.logoFile = job.chosenFiles[4].bookPath.toStdString();
    job.settings.sizePreset = "1152x864";
    // A width of 77 that disagrees with the preset. The compile has to replace it with 1152, in
    // the book as well as in the job.
    job.settings.widthText = std::string(2, '7');
    job.settings.allowPrint = false;

    // A fixed seed instead of the one drawn for the run, so the seed read back and the trailer can
    // be checked against 23.
    EbookCompiler compiler(23);
    Recorder rec;
    const std::time_t before = std::time(nullptr);
    const CompileResult result = compiler.compile(job, rec);
    const std::time_t after = std::time(nullptr);

    QCOMPARE(result.outcome, CompileOutcome::Done);
    QCOMPARE(result.outputPath, fx.output());
    QCOMPARE(result.storedFiles, 6);
    QCOMPARE(rec.lines, kStartAndDone);
    // One step for each chosen file, the two empty ones included.
    QCOMPARE(rec.steps, 6);
    QCOMPARE(rec.ended, 1);
    // The size preset is written back into the editors, as the page shows after a compile.
    QCOMPARE(job.settings.widthText, std::string("1152"));
    QCOMPARE(job.settings.heightText, std::string("864"));

    verifyBook(fx.output(), fx.stub, job.chosenFiles, fx.contents);

    auto index = BookIndex::load(fx.output().toStdString());
    // The reader is not told the seed; it has to recover it from the book.
    QCOMPARE(index->keySeed(), std::optional<int>(23));
    const OptionsRecord& o = index->options();
    QCOMPARE(o.get(OptionField::BookTitle), std::string("Sample"));
    QCOMPARE(o.get(OptionField::AuthorName), std::string("A. Writer"));
    // Fields that the job leaves at their defaults read back as fixed texts and not as empty ones:
    // a blank for the home page, Default for the splash picture, d for the top position.
    QCOMPARE(o.get(OptionField::HomePage), std::string(" "));
    QCOMPARE(o.get(OptionField::StartPage), job.chosenFiles[0].bookPath.toStdString());
    QCOMPARE(o.get(OptionField::LogoFile), job.chosenFiles[4].bookPath.toStdString());
    QCOMPARE(o.get(OptionField::SplashFile), std::string("Default"));
    QCOMPARE(o.get(OptionField::WindowWidth), std::string("1152"));
    QCOMPARE(o.get(OptionField::WindowHeight), std::string("864"));
    QCOMPARE(o.get(OptionField::WindowTop), std::string("d"));
    QCOMPARE(o.get(OptionField::AllowPrint), std::string("no"));
    QCOMPARE(o.get(OptionField::QuitWithEsc), std::string("yes"));

    // The sections follow the stub directly; the empty files share one position.
    const QByteArray book = readAll(fx.output());
    QCOMPARE(book.mid(fx.stub.size(), 7), QByteArray::fromStdString(marker(Section::Options)));
    QCOMPARE(index->position(1), index->position(2));
    QCOMPARE(index->position(2), index->position(3));
    QVERIFY(trailerFromClock(book, before, after, 23));

    // The book is a program, so the output needs its execute permission set by the compile itself.
    QVERIFY(QFileInfo(fx.output()).isExecutable());
    // Nothing is left beside the book.
    QCOMPARE(QDir(fx.path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("book.exe")});
}

void TestEbookCompiler::sameSeedForEveryCompileOfOneRun() {
    Fixture fx;
    fx.add(QStringLiteral("index.htm"), "page");
    EbookCompiler first;
    EbookCompiler second;
    // A compiler built without a seed takes the one drawn for the whole run, so separate objects
    // agree with each other.
    QCOMPARE(first.keySeed(), runKeySeed());
    QCOMPARE(second.keySeed(), runKeySeed());
    QVERIFY(runKeySeed() >= 10 && runKeySeed() <= 29);

    QList<QByteArray> books;
    // The first compiler is used twice, so this covers two compilers in one run and also repeated
    // use of a single one.
    for (EbookCompiler* compiler : {&first, &second, &first}) {
        CompileJob job = fx.makeJob();
        // Gives book0.exe to book2.exe, so no compile replaces the book of an earlier one.
        job.outputName = QStringLiteral("book%1.exe").arg(books.size());
        Recorder rec;
        const std::time_t before = std::time(nullptr);
        QCOMPARE(compiler->compile(job, rec).outcome, CompileOutcome::Done);
        books << readAll(fx.path(QStringLiteral("out/") + job.outputName));
        QVERIFY(trailerFromClock(books.last(), before, std::time(nullptr), runKeySeed()));
    }
    // Same seed, same scrambled bytes: the books differ at most in the trailer's clock digits.
    for (const QByteArray& book : books) {
        // The seed is written out as the last two characters, which works because all seeds from
        // 10 to 29 have two digits.
        QCOMPARE(book.right(2), QByteArray::number(runKeySeed()));
        // The last eight bytes are the trailer; everything before them must not depend on when the
        // book was made.
        QCOMPARE(book.chopped(8), books.first().chopped(8));
    }
}

void TestEbookCompiler::earlierBookIsReplacedInOneStep_data() {
    QTest::addColumn<bool>("earlier");
    QTest::addColumn<bool>("secondName"); // the earlier book also has a hard link in another folder
    QTest::newRow("no earlier book") << false << false;
    QTest::newRow("an earlier book") << true << false;
    QTest::newRow("an earlier book with a second name") << true << true;
}

void TestEbookCompiler::earlierBookIsReplacedInOneStep() {
    // As a rename would: the new book at the target, a reader who has the earlier one open still reads
    // it, a second name of it keeps it, and nothing is left beside the book.
    QFETCH(bool, earlier);
    QFETCH(bool, secondName);
    Fixture fx;
    fx.add(QStringLiteral("index.htm"), "page");
    int reader = -1;
    struct stat before {};
    const QString second = fx.path(QStringLiteral("second-name.exe"));
    if (earlier) {
        writeFile(fx.output(), "an earlier eBook");
        // A compile that wrote into the existing file would change its content under this second
        // name too.
        if (secondName)
            QCOMPARE(::link(QFile::encodeName(fx.output()).constData(), QFile::encodeName(second).constData()), 0);
        // Opened before the compile and kept open through it. This keeps the earlier file alive,
        // so its inode number cannot be given to the new book and the comparison of the numbers
        // below stays meaningful.
        reader = ::open(QFile::encodeName(fx.output()).constData(), O_RDONLY);
        QVERIFY(reader >= 0);
        QCOMPARE(::fstat(reader, &before), 0);
    }
    CompileJob job = fx.makeJob();
    Recorder rec;
    QCOMPARE(EbookCompiler(12).compile(job, rec).outcome, CompileOutcome::Done);
    QVERIFY(container::BookIndex::load(QFile::encodeName(fx.output()).toStdString()));
    QVERIFY(QFileInfo(fx.output()).isExecutable());
    QCOMPARE(QDir(fx.path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("book.exe")});
    if (!earlier)
        return;
    char bytes[32] = {};
    // "an earlier eBook" is 16 bytes. The buffer has room for 32, so a longer file would show in
    // the count, and its zero fill ends the text for the comparison below.
    QCOMPARE(::pread(reader, bytes, sizeof bytes, 0), ssize_t(16));
    ::close(reader);
    QCOMPARE(QByteArray(bytes), QByteArray("an earlier eBook"));
    struct stat now {};
    QCOMPARE(::stat(QFile::encodeName(fx.output()).constData(), &now), 0);
    // A different inode shows that a new file took over the name and that the earlier one was not
    // rewritten in place.
    QVERIFY(now.st_ino != before.st_ino);
    if (secondName)
        QCOMPARE(readAll(second), QByteArray("an earlier eBook"));
}

// A separator is added unless the folder already ends in one, and both slash and backslash count
// as that ending. The one added is a slash, even behind a drive path with backslashes.
void TestEbookCompiler::outputPathRule_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("root") << "/"
                          << "/ebook.exe";
    QTest::newRow("folder") << "/books"
                            << "/books/ebook.exe";
    // As long as "c:\", so a rule that recognised a root by its length would lose the separator
    // here.
    QTest::newRow("three-letter folder") << "/ab"
                                         << "/ab/ebook.exe";
    QTest::newRow("drive root") << "c:\\"
                                << "c:\\ebook.exe";
    QTest::newRow("drive folder") << "c:\\books"
                                  << "c:\\books/ebook.exe";
    QTest::newRow("trailing separator") << "/books/"
                                        << "/books/ebook.exe";
}

void TestEbookCompiler::outputPathRule() {
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(outputPath(folder, QStringLiteral("ebook.exe")), expected);
}

void TestEbookCompiler::leavesOutUnreadableFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name"); // of the second chosen file, in src/
    QTest::addColumn<QString>("line"); // follows its path; empty: no line, and nothing is left out
    const QString readError = QStringLiteral(" read error..");
    const QString unstorable = QStringLiteral(" left out: its name cannot be stored in an eBook..");
    QTest::newRow("vanished since the scan") << "missing"
                                             << "bad.htm" << readError;
    QTest::newRow("a named pipe") << "fifo"
                                  << "bad.htm" << readError;
    QTest::newRow("a folder") << "folder"
                              << "bad.htm" << readError;
    // a.htm is already chosen, so the second choice is dropped without a line and does not count
    // as left out, though it still takes a progress step.
    QTest::newRow("the same file chosen twice") << "file"
                                                << "a.htm" << QString();
    // On disk these are two files, but both book paths are lower case and therefore equal. The
    // book can hold one of them, and the first chosen wins.
    QTest::newRow("another file under the same book path") << "file"
                                                           << "A.htm"
                                                           << " left out: another file has the same book path..";
    QTest::newRow("a line break in the name") << "file"
                                              << "bad\nname.htm" << unstorable;
    QTest::newRow("a carriage return in the name") << "file"
                                                   << "bad\rname.htm" << unstorable;
    QTest::newRow("the file list's marker in the name") << "file"
                                                        << "x<?#dbf>.htm" << unstorable;
    QTest::newRow("a backslash in the name") << "file"
                                             << "back\\slash.htm" << unstorable;
    QTest::newRow("2 GiB and one byte, sparse") << "huge"
                                                << "huge.bin"
                                                << " left out: an eBook file must be smaller than 2 GB..";
    // The limit is exclusive: a file of exactly 2147483648 bytes is refused like one a byte
    // larger.
    QTest::newRow("exactly 2 GiB, sparse") << "huge 2147483648"
                                           << "huge.bin"
                                           << " left out: an eBook file must be smaller than 2 GB..";
}

void TestEbookCompiler::leavesOutUnreadableFiles() {
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, line);
    Fixture fx;
    fx.add(QStringLiteral("a.htm"), "first");
    const QString bad = fx.path(QStringLiteral("src/") + name);
    // The vanished row matches no branch, so its name stays without a file. The "file" kind writes
    // only where the name is free, which keeps a.htm's content in the row that chooses it twice.
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0644), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(bad));
    } else if (kind == QLatin1String("file") && !QFileInfo::exists(bad)) {
        writeFile(bad, "another file");
    } else if (kind.startsWith(QLatin1String("huge"))) {
        // A hole takes no disk space; the compile must not try to store it.
        const QString size = kind.size() > 4 ? kind.mid(5) : QStringLiteral("2147483649");
        QProcess truncate;
        truncate.start(QStringLiteral("truncate"), {QStringLiteral("-s"), size, bad});
        QVERIFY(truncate.waitForFinished() && truncate.exitCode() == 0);
        QCOMPARE(QFileInfo(bad).size(), size.toLongLong());
    }
    // Chosen without add(), so contents holds just the first and third files: exactly the payloads
    // the book should have.
    fx.choose(name);
    fx.add(QStringLiteral("c.htm"), "third file");

    CompileJob job = fx.makeJob();
    Recorder rec;
    const CompileResult result = EbookCompiler(12).compile(job, rec);
    QCOMPARE(result.outcome, CompileOutcome::Done);
    // Three files are chosen and two stored, in every row, the repeated file included.
    QCOMPARE(result.storedFiles, 2);
    QStringList expected{QStringLiteral("Compilation started...")};
    if (!line.isEmpty())
        expected << bad + line;
    expected << QStringLiteral("Compilation done...");
    QCOMPARE(rec.lines, expected);
    // A file left out with a line is reported through leftOut and not as a plain status line, and
    // the result must give the same count.
    QCOMPARE(rec.leftOutLines, line.isEmpty() ? 0 : 1);
    QCOMPARE(result.leftOutFiles, rec.leftOutLines);
    QCOMPARE(rec.steps, 3); // the bar is full at the end, the left-out file included
    // The file is left out of the FileList, the SizeTable and the payloads alike: the rest stays aligned.
    verifyBook(fx.output(), fx.stub, {job.chosenFiles[0], job.chosenFiles[2]}, fx.contents);
}

void TestEbookCompiler::fileChangesSizeWhileStored_data() {
    QTest::addColumn<QByteArray>("changedTo");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("line");
    // Same size and seed as the b.bin that the test function writes, so the row knows the bytes
    // the compiler sized.
    const QByteArray original = noise(5000, 8);
    // The 1234 bytes still there are stored, and 3766 zero bytes fill up to the recorded 5000.
    QTest::newRow("shrinks") << original.left(1234) << original.left(1234) + QByteArray(5000 - 1234, '\0')
                             << " became shorter while it was stored: filled up with zero bytes..";
    const QByteArray longer = noise(9000, 9);
    // Wholly different bytes, not an extension of the old ones, so the stored content shows that
    // the file was read after the change. The book still takes 5000 of the 9000 bytes.
    QTest::newRow("grows") << longer << longer.left(5000)
                           << " became longer while it was stored: only its first 5000 bytes are in the book..";
    QTest::newRow("emptied") << QByteArray() << QByteArray(5000, '\0')
                             << " became shorter while it was stored: filled up with zero bytes..";
}

void TestEbookCompiler::fileChangesSizeWhileStored() {
    QFETCH(QByteArray, changedTo);
    QFETCH(QByteArray, stored);
    QFETCH(QString, line);
    Fixture fx;
    // 16,000,001 bytes, one more than the read-ahead holds, so b.bin cannot have been read when
    // the first bytes are reported as stored.
    fx.add(QStringLiteral("a.htm"), kLargerThanTheReadAhead);
    fx.add(QStringLiteral("b.bin"), noise(5000, 8));
    fx.add(QStringLiteral("c.htm"), "third file, after the one that changed");
    const QString changing = fx.path(QStringLiteral("src/b.bin"));

    CompileJob job = fx.makeJob();
    Recorder rec;
    // Every size is taken before the first payload is stored, and the files are read ahead of the
    // writing by less than the first file: this change comes between size and read.
    rec.onBytes = [&](int count) {
        // The change is made once. Repeating it on later reports could truncate the file while it
        // is being read.
        if (count == 1)
            writeFile(changing, changedTo);
    };
    QCOMPARE(EbookCompiler(19).compile(job, rec).outcome, CompileOutcome::Done);
    QCOMPARE(rec.lines, (QStringList{QStringLiteral("Compilation started..."), changing + line,
                                     QStringLiteral("Compilation done...")}));
    // The third file is verified as well: had b.bin taken up more or fewer bytes than recorded,
    // c.htm would read back shifted.
    fx.contents[1] = stored;
    verifyBook(fx.output(), fx.stub, job.chosenFiles, fx.contents);
}

void TestEbookCompiler::sourceTurnedIntoPipeIsNotWaitedOn() {
    Fixture fx;
    fx.add(QStringLiteral("a.htm"), kLargerThanTheReadAhead);
    fx.add(QStringLiteral("b.htm"), "second file");
    fx.add(QStringLiteral("c.htm"), "third");
    const QString second = fx.path(QStringLiteral("src/b.htm"));
    CompileJob job = fx.makeJob();
    Recorder rec;
    // Sized as a file, then a pipe with no writer by the time it is copied: a plain open() would wait
    // forever. The book keeps its recorded size, filled with zero bytes, and says why.
    rec.onBytes = [&](int count) {
        if (count == 1) {
            // A failed check in here leaves the lambda alone; the compile goes on and the test is
            // marked as failed.
            QVERIFY(QFile::remove(second));
            QCOMPARE(::mkfifo(QFile::encodeName(second).constData(), 0644), 0);
        }
    };
    const CompileResult result = EbookCompiler(15).compile(job, rec);
    QCOMPARE(result.outcome, CompileOutcome::Done);
    // The replaced file still counts as stored, since its name and size were already fixed for the
    // book when it changed.
    QCOMPARE(result.storedFiles, 3);
    QCOMPARE(rec.lines,
             (QStringList{QStringLiteral("Compilation started..."),
                          second + QStringLiteral(" is no longer a regular file (a named pipe): filled up with zero "
                                                  "bytes.."),
                          QStringLiteral("Compilation done...")}));
    // "second file" is 11 bytes long, so the entry keeps its size of 11, all of them zero.
    fx.contents[1] = QByteArray(fx.contents[1].size(), '\0');
    verifyBook(fx.output(), fx.stub, job.chosenFiles, fx.contents);
}

void TestEbookCompiler::cannotCreateOutput_data() {
    QTest::addColumn<QString>("target"); // the output, relative to the fixture; see cannotCreateOutput()
    QTest::addColumn<QString>("reason"); // words of the line that follows the four failure lines
    QTest::addColumn<bool>("unprivileged");
    QTest::newRow("folder does not exist") << "out/missing/book.exe"
                                           << "does not exist" << false;
    QTest::newRow("folder is a file") << "quillary/book.exe"
                                      << "is not a folder" << false;
    QTest::newRow("name is a folder") << "out/taken"
                                      << "is a folder" << false;
    // Needs an ordinary user, because root can write into the folder whatever its permission bits
    // say.
    QTest::newRow("folder not writable") << "locked/book.exe"
                                         << "Permission denied" << true;
    QTest::newRow("device node") << "out/device"
                                 << "not a regular file" << false;
    QTest::newRow("named pipe") << "out/pipe"
                                << "not a regular file" << false;
    // Refused for root and for an ordinary user alike. Permissions would not stop either of them:
    // root may write anywhere, and replacing a file by a rename needs write access to its folder,
    // not to the file.
    QTest::newRow("read-only file") << "out/readonly.exe"
                                    << "is read-only" << false;
    QTest::newRow("read-only file, as a user") << "out/readonly.exe"
                                               << "is read-only" << true;
    QTest::newRow("a source page") << "src/a.htm"
                                   << "one of the book's own files" << false;
    // This name has nothing in common with the source's, so comparing paths would miss it. The
    // compiler has to recognise the file itself, here and through the symbolic link.
    QTest::newRow("a hard link to a source page") << "out/hardlink.htm"
                                                  << "one of the book's own files" << false;
    QTest::newRow("a link to a source page") << "out/symlink.htm"
                                             << "one of the book's own files" << false;
    QTest::newRow("an earlier book inside the source, chosen") << "src/book.exe"
                                                               << "one of the book's own files" << false;
    QTest::newRow("the creator") << "quillary"
                                 << "the creator's own program file" << false;
}

void TestEbookCompiler::cannotCreateOutput() {
    QFETCH(QString, target);
    QFETCH(QString, reason);
    QFETCH(bool, unprivileged);
    // Each row sets up all the targets and uses one, so the rows differ only in where the output
    // points.
    Fixture fx;
    fx.add(QStringLiteral("a.htm"), "first");
    fx.add(QStringLiteral("book.exe"), "an earlier eBook inside the source folder");
    QVERIFY(QDir().mkpath(fx.path(QStringLiteral("out/taken"))));
    QVERIFY(QDir().mkpath(fx.path(QStringLiteral("locked"))));
    // Written before the folder becomes read-only, since an ordinary user could not create it
    // afterwards.
    writeFile(fx.path(QStringLiteral("locked/book.exe")), "an earlier eBook");
    ::chmod(QFile::encodeName(fx.path(QStringLiteral("locked"))).constData(), 0555);
    writeFile(fx.path(QStringLiteral("out/readonly.exe")), "a read-only eBook");
    ::chmod(QFile::encodeName(fx.path(QStringLiteral("out/readonly.exe"))).constData(), 0444);
    QCOMPARE(::mkfifo(QFile::encodeName(fx.path(QStringLiteral("out/pipe"))).constData(), 0666), 0);
    QCOMPARE(::link(QFile::encodeName(fx.path(QStringLiteral("src/a.htm"))).constData(),
                    QFile::encodeName(fx.path(QStringLiteral("out/hardlink.htm"))).constData()),
             0);
    QVERIFY(QFile::link(fx.path(QStringLiteral("src/a.htm")), fx.path(QStringLiteral("out/symlink.htm"))));
    if (target == QLatin1String("out/device")) {
        // The same device as /dev/null; making one needs the superuser.
        if (::mknod(QFile::encodeName(fx.path(target)).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("device nodes can only be made by the superuser");
    }
    // lstat looks at a symbolic link itself and not at the page behind it, so a link replaced by a
    // regular file would be noticed.
    struct stat before {};
    const bool existed = ::lstat(QFile::encodeName(fx.path(target)).constData(), &before) == 0;
    // Contents are read for regular files and links only; opening a pipe that has no writer would
    // block the test.
    const bool regular = existed && (S_ISREG(before.st_mode) || S_ISLNK(before.st_mode));
    const QByteArray contents = regular ? readAll(fx.path(target)) : QByteArray();

    CompileJob job = fx.makeJob();
    job.outputFolder = QFileInfo(fx.path(target)).path();
    job.outputName = QFileInfo(fx.path(target)).fileName();
    QStringList lines;
    if (unprivileged) {
        // Root writes anywhere; the compile runs as an ordinary user to meet a real permission refusal.
        lines = compileInChild(job, 15, [] {
            // The group goes first: once the user id is dropped, the process may no longer change
            // its group. A test already run by an ordinary user skips this and keeps its own id.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(3);
        });
    } else {
        Recorder rec;
        EbookCompiler(15).compile(job, rec);
        lines = rec.lines;
        // The same form as the child's last line, so both ways of running are checked by the code
        // below.
        lines << QStringLiteral("outcome %1").arg(int(rec.outcome));
    }
    // Four fixed lines, one reason and the outcome make six. The count is checked first because
    // the reason is then read by index.
    QCOMPARE(lines.size(), kNotCreated.size() + 2);
    QCOMPARE(lines.mid(0, kNotCreated.size()), kNotCreated);
    QVERIFY2(lines[kNotCreated.size()].contains(reason), qPrintable(lines[kNotCreated.size()]));
    QCOMPARE(lines.last(), QStringLiteral("outcome %1").arg(int(CompileOutcome::NotCreated)));

    // The target is as it was, and nothing was left beside it.
    struct stat after {};
    QCOMPARE(::lstat(QFile::encodeName(fx.path(target)).constData(), &after) == 0, existed);
    if (existed) {
        // Mode, inode and device number together show that it is still the same object, which also
        // covers pipes, devices and folders, where no content is compared.
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_rdev, before.st_rdev);
        if (regular)
            QCOMPARE(readAll(fx.path(target)), contents);
    }
    const QString folder = QFileInfo(fx.path(target)).path();
    // Two targets lie under a path that is no folder, so there is nothing to list. Elsewhere the
    // pattern looks for hidden names ending in a dot and six letters or digits, such as
    // ".book.exe.aB3xY9".
    if (QFileInfo(folder).isDir())
        QVERIFY2(QDir(folder)
                     .entryList({QStringLiteral(".*.XXXXXX"), QStringLiteral(".*")}, QDir::Files | QDir::Hidden)
                     .filter(QRegularExpression(QStringLiteral("^\\..*\\.[A-Za-z0-9]{6}$")))
                     .isEmpty(),
                 qPrintable(folder));
    ::chmod(QFile::encodeName(fx.path(QStringLiteral("locked"))).constData(), 0755);
}

void TestEbookCompiler::writeFailsMidway_data() {
    QTest::addColumn<qint64>("limit"); // bytes the output may reach; negative counts back from the full size
    // Falls inside the stub of 380,002 bytes, before any section is written.
    QTest::newRow("in the viewer stub") << qint64(200000);
    // 533,002 bytes: past the stub, with 3000 allowed for the sections, and about halfway into the
    // 300,000 bytes of payload.
    QTest::newRow("in the payloads") << qint64(380002 + 3000 + 150000);
    // Three bytes short of the whole book, so the write breaks off within the eight-byte trailer
    // and all the payloads are already out.
    QTest::newRow("in the trailer") << qint64(-3);
}

void TestEbookCompiler::writeFailsMidway() {
    QFETCH(qint64, limit);
    Fixture fx;
    fx.add(QStringLiteral("a.htm"), noise(100000, 1));
    fx.add(QStringLiteral("b.htm"), noise(100000, 2));
    fx.add(QStringLiteral("c.htm"), noise(100000, 3));
    writeFile(fx.output(), "an earlier eBook");

    // The full size is not known in advance, so the same sources are compiled once without a limit
    // and measured. That book is removed again because the folder is later expected to hold
    // book.exe alone.
    if (limit < 0) {
        CompileJob job = fx.makeJob();
        job.outputName = QStringLiteral("full.exe");
        Recorder rec;
        QCOMPARE(EbookCompiler(21).compile(job, rec).outcome, CompileOutcome::Done);
        limit += QFileInfo(fx.path(QStringLiteral("out/full.exe"))).size();
        QFile::remove(fx.path(QStringLiteral("out/full.exe")));
    }
    // A file size limit makes the disk "full" at that byte; writes then fail instead of raising a signal.
    const QStringList lines = compileInChild(fx.makeJob(), 21, [limit] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit applies to regular files, so the child can still send its lines through the
        // pipe.
        const rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        ::setrlimit(RLIMIT_FSIZE, &r);
    });
    QCOMPARE(lines, QStringList{QStringLiteral("Compilation started...")} + kWriteFailed +
                        QStringList{QStringLiteral("outcome %1").arg(int(CompileOutcome::WriteFailed))});
    // The earlier book survives a failed write, even one that fails in the last bytes, and no
    // partial file stays beside it.
    QCOMPARE(readAll(fx.output()), QByteArray("an earlier eBook"));
    QCOMPARE(QDir(fx.path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("book.exe")});
}

// Each row stops the compile for one reason. The row with the search page leaves 1,877,143 -
// 1,877,120 = 23 bytes free where the page needs 35, so the list would fit without it.
void TestEbookCompiler::stopsBeforeWriting_data() {
    QTest::addColumn<qsizetype>("stubSize");
    QTest::addColumn<int>("pathLength"); // of the start page's book path; 0 keeps it short
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<bool>("search");
    QTest::newRow("unpackaged creator") << qsizetype(0) << 0 << "No viewer stub in" << false;
    // Even but too short, while the next row is long enough but odd, so each of the two rules is
    // tested alone.
    QTest::newRow("stub too short") << qsizetype(379998) << 0 << "No viewer stub in" << false;
    QTest::newRow("stub of odd length") << qsizetype(380001) << 0 << "No viewer stub in" << false;
    QTest::newRow("sections beyond the viewer's window")
        << qsizetype(1879000) << 0 << "The file list is too long for an eBook" << false;
    // Two files fit up to a stub of 1,877,143 bytes, the search page's name and size take 35 more: the
    // list is refused before the search reads any page.
    QTest::newRow("sections beyond the window with the search page")
        << qsizetype(1877120) << 0 << "The file list is too long for an eBook" << true;
    // A path of 100 bytes, one over the limit, behind a stub that is fine.
    QTest::newRow("start page path longer than its field")
        << qsizetype(380002) << 100 << "Start page path is longer than 99 bytes" << false;
}

void TestEbookCompiler::stopsBeforeWriting() {
    QFETCH(qsizetype, stubSize);
    QFETCH(int, pathLength);
    QFETCH(QString, firstLine);
    QFETCH(bool, search);
    Fixture fx(stubSize);
    fx.add(QStringLiteral("a.htm"), "first");
    fx.add(QStringLiteral("b.htm"), "second");
    writeFile(fx.output(), "an earlier eBook");

    CompileJob job = fx.makeJob();
    job.searchIndex = search;
    job.settings.startPage = pathLength ? std::string(static_cast<std::size_t>(pathLength), 'x') : "/a.htm";
    Recorder rec;
    QCOMPARE(EbookCompiler(10).compile(job, rec).outcome, CompileOutcome::Stopped);
    // The reason must appear exactly once, wherever it stands in the list; the closing line is
    // checked separately.
    QVERIFY2(!rec.lines.isEmpty() && rec.lines.filter(firstLine).size() == 1, qPrintable(rec.lines.join('|')));
    QCOMPARE(rec.lines.last(), QStringLiteral("Compilation stopped."));
    // No line may mention the search, which shows that the list was refused before that work
    // began.
    QVERIFY2(rec.lines.filter(QStringLiteral("Search")).isEmpty(), qPrintable(rec.lines.join('|')));
    QCOMPARE(rec.ended, 1);
    QCOMPARE(readAll(fx.output()), QByteArray("an earlier eBook"));
    QCOMPARE(QDir(fx.path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("book.exe")});
}

// Two files of this fixture, a.htm and bb.htm, fill the viewer's window to its last byte behind a stub
// of 1,877,072 bytes: that book is made, one more byte is refused.
void TestEbookCompiler::sectionsUpToTheWindowsLastByte_data() {
    QTest::addColumn<QString>("second");
    QTest::addColumn<CompileOutcome>("outcome");
    // The two names differ by one letter, which adds one byte to the file list. The content is the
    // same in both rows.
    QTest::newRow("up to the window's last byte") << "bb.htm" << CompileOutcome::Done;
    QTest::newRow("one byte past it") << "bbb.htm" << CompileOutcome::Stopped;
}

void TestEbookCompiler::sectionsUpToTheWindowsLastByte() {
    QFETCH(QString, second);
    QFETCH(CompileOutcome, outcome);
    // The stub size is tied to the lengths of the two names and to the sections as they are now; a
    // change to any of them moves the limit this test sits on.
    Fixture fx(1877072);
    fx.add(QStringLiteral("a.htm"), "first");
    fx.add(second, "second");
    CompileJob job = fx.makeJob();
    // A search page would take room of its own in the window and push both rows over the limit.
    job.searchIndex = false;
    job.settings.startPage = job.chosenFiles[0].bookPath.toStdString();
    Recorder rec;
    const CompileOutcome got = EbookCompiler(10).compile(job, rec).outcome;
    // Checked with QVERIFY2 rather than QCOMPARE so that a failure prints the compiler's own
    // lines.
    QVERIFY2(got == outcome, qPrintable(rec.lines.join(u'|')));
    if (outcome == CompileOutcome::Done)
        verifyBook(fx.output(), fx.stub, job.chosenFiles, fx.contents);
}

// The viewer indexes 50,000 files: a 50,001st is refused before anything is written, even where the
// window would hold it (short names).
void TestEbookCompiler::noMoreFilesThanTheViewerIndexes() {
    Fixture fx;
    // The bound is included, so this makes files 0 to 50,000: one more than the limit.
    for (std::size_t i = 0; i <= kMaxIndexedFiles; ++i) {
        const QString name = QString::number(i);
        writeFile(fx.path(QStringLiteral("src/") + name), "x");
        // Entered by hand with short book paths such as "/0". The full source paths that add()
        // uses would fill the window, and the compile could stop for that reason instead.
        fx.job.chosenFiles << BookFile{u'/' + name, fx.path(QStringLiteral("src/") + name)};
    }
    CompileJob job = fx.makeJob();
    job.settings.startPage = "/0";
    Recorder rec;
    QCOMPARE(EbookCompiler(10).compile(job, rec).outcome, CompileOutcome::Stopped);
    QVERIFY2(rec.lines.filter(QStringLiteral("indexes at most 50000 files")).size() == 1,
             qPrintable(rec.lines.join(u'|')));
    QVERIFY(!QFileInfo::exists(fx.output()));
}

void TestEbookCompiler::keepsKoreanAndEmojiWholeUnderEverySeed() {
    Fixture fx;
    // Korean syllables from U+D000 and every emoji start with a byte that one key value turns into 0.
    const QString folder = QStringLiteral("\uD55C\uD56D\uD638\uD6C4 \uD07C\uD0D1");
    // add() writes the file but does not create its folder.
    QVERIFY(QDir(fx.path(QStringLiteral("src"))).mkpath(folder));
    fx.add(folder + QStringLiteral("/index.htm"), "<p>\xED\x95\x9C</p>");
    fx.add(QStringLiteral("logo.jpg"), noise(300, 4));
    BookSettings settings;
    settings.startPage = fx.job.chosenFiles[0].bookPath.toStdString();
    settings.logoFile = fx.job.chosenFiles[1].bookPath.toStdString();
    settings.title = QStringLiteral("\U0001F4DA\U0001F31F\U0001F600 \uD55C\uD56D \U0001F680").toStdString();
    settings.author = QStringLiteral("\uD64D\uAE38\uB3D9 \U0001F642").toStdString();
    // The start page's book path includes the temporary folder, so a very long temporary location
    // would break the 99-byte limit. This check says so before the compiles fail for it.
    QVERIFY(settings.startPage.size() <= 99);

    // Without a choice some seeds would cut these texts: the test has something to catch.
    BookSettings copy = settings;
    const OptionsRecord record = OptionsRecord::fromSettings(copy);
    QSet<int> cuttingSeeds;
    for (int seed = kMinKeySeed; seed <= kMaxKeySeed; ++seed) {
        const KeyTable keys(seed, kCreatorKeyCount);
        // A field is cut under a seed when fewer bytes would be stored than the text has. One such
        // field is enough to count the seed.
        if (std::any_of(kOptionFields.begin(), kOptionFields.end(), [&](const FieldLayout& f) {
                return record.storedLength(f.field, keys) != record.get(f.field).size();
            }))
            cuttingSeeds << seed;
    }
    // Some of the twenty seeds must cut and some must not. Otherwise the comparison of drawn and
    // chosen seeds below would have just one side to test.
    QVERIFY(!cuttingSeeds.isEmpty() && cuttingSeeds.size() < 20);
    // The last seed keeps these texts whole, so a choice that never reaches it is seen.
    QVERIFY(!cuttingSeeds.contains(kMaxKeySeed));

    // Whatever seed the run drew, the book keeps every text whole, and the drawn seed is kept if it can be.
    for (int seed = kMinKeySeed; seed <= kMaxKeySeed; ++seed) {
        CompileJob job = fx.makeJob();
        // Set afresh for each seed, because the compile writes into the job's settings.
        job.settings = settings;
        Recorder rec;
        const CompileResult result = EbookCompiler(seed).compile(job, rec);
        QCOMPARE(result.outcome, CompileOutcome::Done);
        QCOMPARE(rec.lines, kStartAndDone);
        // Tests both directions: a drawn seed that cuts nothing must be kept, and one that cuts
        // something must be replaced.
        QCOMPARE(result.keySeed == seed, !cuttingSeeds.contains(seed));
        verifyBook(fx.output(), fx.stub, job.chosenFiles, fx.contents);
        auto index = BookIndex::load(fx.output().toStdString());
        // The book has to carry the seed that was chosen, which can differ from the one given to
        // the compiler.
        QCOMPARE(index->keySeed(), std::optional<int>(result.keySeed));
        const OptionsRecord& o = index->options();
        QCOMPARE(o.get(OptionField::StartPage), settings.startPage);
        QCOMPARE(o.get(OptionField::LogoFile), settings.logoFile);
        QCOMPARE(o.get(OptionField::BookTitle), settings.title);
        QCOMPARE(o.get(OptionField::AuthorName), settings.author);
        // The stored start page must lead back to the first file, so a path that is whole but no
        // longer matches the file list fails here.
        QCOMPARE(index->find(o.get(OptionField::StartPage)), 0);
    }
}

void TestEbookCompiler::optionTextsThatCannotBeStored_data() {
    QTest::addColumn<QString>("field"); // start, logo, title or author
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("line");   // words of the line that explains it
    QTest::addColumn<QString>("stored"); // the field as the viewer reads it; "?" when the book is not written

    // Both prefixes are one byte long, so the path and the title have their places at the same
    // offsets.
    const QString pathCut = cutByEverySeed(QStringLiteral("/"), 99);
    const QString titleCut = cutByEverySeed(QStringLiteral("T"), 99);
    // An empty text would mean that the places ran out, and the rows built on it would test
    // nothing.
    QVERIFY(!pathCut.isEmpty() && !titleCut.isEmpty());
    const int done = int(CompileOutcome::Done);
    const int stopped = int(CompileOutcome::Stopped);
    QTest::newRow("start page cut by every seed")
        << "start" << pathCut << stopped << "The start page path cannot be stored whole under any key seed"
        << "?";
    QTest::newRow("logo cut by every seed")
        << "logo" << pathCut << stopped << "The logo path cannot be stored whole under any key seed"
        << "?";
    // A cut title costs some text but the book still works, so this is a warning. A cut start page
    // or logo path would point to no file, so those rows stop.
    QTest::newRow("title cut by every seed: a warning")
        << "title" << titleCut << done << "Warning: the title cannot be stored whole under any key seed"
        << "T";
    // 34 characters of four bytes each. The emoji does not fit one QChar, so a string of x is
    // built first and each x is replaced.
    QTest::newRow("title of 34 emoji, 136 bytes")
        << "title" << QString(34, QLatin1Char('x')).replace(QLatin1String("x"), QStringLiteral("\U0001F4DA")) << stopped
        << "The title is longer than 99 bytes (UTF-8)"
        << "?";
    // 95 letters make 190 bytes, so a limit counted in characters would let this pass.
    QTest::newRow("author of 95 two-byte letters")
        << "author" << QString(95, QChar(0xE9)) << stopped << "The author is longer than 99 bytes (UTF-8)"
        << "?";
    // Exactly at the limit: stored whole and without a warning.
    QTest::newRow("title of 99 bytes") << "title" << QString(99, QLatin1Char('t')) << done << ""
                                       << QString(99, QLatin1Char('t'));
    // 100 bytes, yet no stop: a logo has a default to fall back on, which a start page lacks.
    QTest::newRow("logo path over 99 bytes") << "logo" << QStringLiteral("/") + QString(99, QLatin1Char('p')) << done
                                             << "Picture path is longer than 99 bytes, the default is used"
                                             << "Default";
}

void TestEbookCompiler::optionTextsThatCannotBeStored() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, outcome);
    QFETCH(QString, line);
    QFETCH(QString, stored);
    Fixture fx;
    fx.add(QStringLiteral("index.htm"), "page");
    writeFile(fx.output(), "an earlier eBook");
    CompileJob job = fx.makeJob();
    job.settings.startPage = job.chosenFiles[0].bookPath.toStdString();
    // The pointers lead into this job's settings, so the text lands in the job that is compiled.
    // The start row overwrites the valid start page set just above.
    const std::map<QString, std::string*> targets{{QStringLiteral("start"), &job.settings.startPage},
                                                  {QStringLiteral("logo"), &job.settings.logoFile},
                                                  {QStringLiteral("title"), &job.settings.title},
                                                  {QStringLiteral("author"), &job.settings.author}};
    *targets.at(field) = text.toStdString();

    Recorder rec;
    const CompileResult result = EbookCompiler(20).compile(job, rec);
    QCOMPARE(int(result.outcome), outcome);
    if (!line.isEmpty())
        QVERIFY2(rec.lines.filter(line).size() == 1, qPrintable(rec.lines.join(QLatin1Char('|'))));
    // A stopped compile leaves the earlier book alone, so there is no new index to read and the
    // test ends here.
    if (outcome != int(CompileOutcome::Done)) {
        QCOMPARE(rec.lines.last(), QStringLiteral("Compilation stopped."));
        QCOMPARE(readAll(fx.output()), QByteArray("an earlier eBook"));
        return;
    }
    auto index = BookIndex::load(fx.output().toStdString());
    QVERIFY(index.ok() && index->hasContainer());
    // The start and author rows have all returned by now, so the title and logo fields are the
    // ones read here.
    const OptionField read = field == QLatin1String("title")  ? OptionField::BookTitle
                             : field == QLatin1String("logo") ? OptionField::LogoFile
                                                              : OptionField::AuthorName;
    const QString got = QString::fromStdString(index->options().get(read));
    if (field == QLatin1String("title") && !line.isEmpty()) {
        // Cut short, as the warning says, but never cut in the middle of a character.
        QVERIFY(got.startsWith(stored) && text.startsWith(got) && got.size() < text.size());
        // The warning has to quote the text that the viewer will show, not the full title.
        QVERIFY(rec.lines.filter(line).first().contains(QStringLiteral("\"%1\"").arg(got)));
    } else {
        QCOMPARE(got, stored);
    }
    QCOMPARE(index->options().get(OptionField::StartPage), job.chosenFiles[0].bookPath.toStdString());
}

void TestEbookCompiler::cutTextsTakeTheSeedThatCutsLeast() {
    // A title that every seed cuts, and an author of emoji: some seeds cut one, some the other, some
    // both, by different amounts. The seed taken keeps the start page whole and cuts the fewest
    // characters of all such seeds (the first of equals from the preferred one on), and the warning
    // names each cut text with what the reader sees.
    const QString title = cutByEverySeed(QStringLiteral("T"), 99);
    QVERIFY(!title.isEmpty());
    BookSettings settings;
    settings.startPage = "/book/index.htm";
    settings.title = title.toStdString();
    // Twenty emoji make 80 bytes, well under the limit, so the author can be cut by a seed but is
    // not refused for its length.
    settings.author =
        QString(20, QLatin1Char('x')).replace(QLatin1String("x"), QStringLiteral("\U0001F600")).toStdString();
    const OptionsRecord record = OptionsRecord::fromSettings(settings);
    // The number of characters lost over all option fields under one seed, worked out here
    // independently of chooseBookSeed() to check its choice.
    auto cutCharacters = [&](int seed) {
        const KeyTable keys(seed, kCreatorKeyCount);
        int cut = 0;
        for (const FieldLayout& f : kOptionFields) {
            const QString text = QString::fromStdString(record.get(f.field));
            // The stored length can end inside a character. Cutting back to the last whole one
            // keeps a half character from counting as kept.
            const QString kept = QString::fromStdString(
                std::string(cutAtCharacter(record.get(f.field), record.storedLength(f.field, keys))));
            // Counted in code points: an emoji is one here but two units in a QString, which would
            // give it double weight.
            cut += int(text.toUcs4().size() - kept.toUcs4().size());
        }
        return cut;
    };
    auto pathWhole = [&](int seed) {
        const KeyTable keys(seed, kCreatorKeyCount);
        return record.storedLength(OptionField::StartPage, keys) == settings.startPage.size();
    };
    QSet<int> amounts;
    for (int seed = kMinKeySeed; seed <= kMaxKeySeed; ++seed)
        amounts << cutCharacters(seed);
    // If every seed cut the same amount, any choice would pass and the test would prove nothing.
    QVERIFY2(amounts.size() > 1, "the fixture should cut different amounts under different seeds");
    for (int preferred = kMinKeySeed; preferred <= kMaxKeySeed; ++preferred) {
        std::vector<OptionField> cut;
        const int seed = chooseBookSeed(record, preferred, &cut);
        // A result of 0 would mean that no seed is usable. The list cannot be empty either, since
        // the title is cut under every seed.
        QVERIFY(seed != 0 && !cut.empty());
        for (int step = 0; step < kMaxKeySeed - kMinKeySeed + 1; ++step) {
            // Walks the seeds from the preferred one upwards and wraps at the end: with 25
            // preferred the order is 25 to 29, then 10 to 24.
            const int other = kMinKeySeed + (preferred - kMinKeySeed + step) % (kMaxKeySeed - kMinKeySeed + 1);
            if (other == seed)
                break; // every seed before it cuts more
            // A seed passed over on the way must cut the start page or lose strictly more; an
            // equal one would have been taken first.
            QVERIFY2(!pathWhole(other) || cutCharacters(other) > cutCharacters(seed),
                     qPrintable(QString::number(other)));
        }
        // The seeds behind the chosen one may lose as much but not less. Together with the walk
        // above, this leaves exactly one right answer.
        for (int other = kMinKeySeed; other <= kMaxKeySeed; ++other)
            QVERIFY(!pathWhole(other) || cutCharacters(other) >= cutCharacters(seed));
    }

    Fixture fx;
    fx.add(QStringLiteral("index.htm"), "page");
    CompileJob job = fx.makeJob();
    job.settings = settings;
    // The fixed start page above served the seed arithmetic; the real compile uses the path of a
    // file that is in the book.
    job.settings.startPage = job.chosenFiles[0].bookPath.toStdString();
    Recorder rec;
    QCOMPARE(EbookCompiler(20).compile(job, rec).outcome, CompileOutcome::Done);
    const QStringList warnings = rec.lines.filter(QStringLiteral("cannot be stored whole under any key seed"));
    QVERIFY2(!warnings.isEmpty(), qPrintable(rec.lines.join(u'|')));
    // Depending on the seed taken, one or both texts are cut, so the number of warnings is open,
    // but each must name its field, quote the text shown and give both counts.
    for (const QString& line : warnings)
        QVERIFY2(QRegularExpression(QStringLiteral("^Warning: the (title|author) cannot be stored whole under any key "
                                                   "seed; the eBook shows \".*\", \\d+ of its \\d+ characters\\.$"))
                     .match(line)
                     .hasMatch(),
                 qPrintable(line));
}

void TestEbookCompiler::progressCountsBytes() {
    Fixture fx;
    fx.add(QStringLiteral("small.htm"), "page");
    // Three full pieces of 4,000,000 bytes and a last one of 5, so the final short piece has to be
    // reported as well.
    fx.add(QStringLiteral("large.bin"), noise(3 * 4000000 + 5, 2));
    CompileJob job = fx.makeJob();
    Recorder rec;
    QCOMPARE(EbookCompiler(11).compile(job, rec).outcome, CompileOutcome::Done);
    // The large file moves the bar piece by piece, and the bar ends full.
    const qint64 total = 4 + 3 * 4000000 + 5;
    // The total is 12,000,009. The first report is the small file's 4 bytes, the next three add a
    // full piece each, and the last adds 5. Each pair carries the same total, known from the
    // start.
    QCOMPARE(rec.bytes,
             (QList<std::pair<qint64, qint64>>{
                 {4, total}, {4 + 4000000, total}, {4 + 8000000, total}, {4 + 12000000, total}, {total, total}}));
}

// Runs on a core application without a GUI, which is enough for the file and process work here.
// The moc output is included below because the class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestEbookCompiler)
#include "test_ebook_compiler.moc"
