/*
 * Runs EbookCompiler on small made-up jobs and reads the resulting books back through BookIndex.
 * Fixture lays out the source files, a creator file with a stub, and an output folder, and
 * collects the job; Recorder keeps what the compiler reports; verifyBook() compares the finished
 * book with the sources. Cases that need another user or a file size limit go through
 * compileInChild(), so that the test process keeps its own rights and limits. The failure cases
 * also check that an earlier book survives and that no extra file stays beside it.
 */
#include "creator/ebook_compiler.h"

#include "container/book_index.h"
#include "container/container_writer.h"
#include "container/markers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <ctime>
#include <functional>
#include <random>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillary;
using namespace quillary::container;

namespace {

// Fixed seeds matter here: fileChangesSizeWhileStored() calls this twice with size 5000 and seed
// 8, and both calls have to give the same bytes.
QByteArray noise(qsizetype size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (auto& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// A stand-in for the viewer program: random bytes without the '<' that every marker starts with.
QByteArray fakeStub(qsizetype size) {
    // Replacing '<' afterwards keeps the length, so the stub has exactly the size asked for.
    QByteArray stub = noise(size, 11);
    stub.replace('<', '(');
    return stub;
}

// Returns an empty array when the file cannot be opened, so a missing book fails the comparisons
// that expect content.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening for writing alone empties an existing file first, which the tests use to shrink or
// replace one. A failed check marks the test as failed but returns from this function only.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Keeps everything the compiler reports. onStep lets a test act in the middle of a compile, since
// it runs inside progressStep() before the compiler goes on.
class Recorder final : public CompileObserver {
public:
    void statusLine(const QString& line) override { lines << line; }
    void progressStep() override {
        // Counted before the callback, so the first call of onStep gets 1.
        ++steps;
        if (onStep)
            onStep(steps);
    }
    void compileEnded(CompileOutcome o) override {
        outcome = o;
        ++ended;
    }

    QStringList lines;
    int steps = 0;
    // Counts the calls instead of setting a flag, so a test can tell that the end was reported
    // exactly once.
    int ended = 0;
    CompileOutcome outcome = CompileOutcome::Stopped;
    std::function<void(int)> onStep;
};

// A source folder, a creator file carrying a stub, and an output folder, all in one temporary folder.
class Fixture {
public:
    // The default stub is a little over the 380000 bytes a stub needs and of even length. Other
    // sizes are for the cases where the compiler must refuse the stub or runs out of room behind
    // it.
    explicit Fixture(qsizetype stubSize = 380002) {
        QVERIFY(m_dir.isValid());
        // Readable by everybody: some cases compile as an unprivileged user.
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        QDir(m_dir.path()).mkpath(QStringLiteral("src/pics"));
        QDir(m_dir.path()).mkpath(QStringLiteral("out"));
        stub = fakeStub(stubSize);
        // The bytes in front of the stub stand for the creator program. They may hold a '<',
        // unlike the stub, which begins at exactly kStubOffset.
        QByteArray creator = noise(kStubOffset, 3);
        creator.append(stub);
        writeFile(creatorFile(), creator);
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString creatorFile() const { return path(QStringLiteral("quillary")); }

    // Adds a source file and chooses it.
    void add(const QString& name, const QByteArray& bytes) {
        // A file added here enters both job.chosenFiles and contents, which keeps the two lists in
        // step. A bare choose() adds no content, so after one the caller has to pick the matching
        // files for verifyBook() itself.
        writeFile(path(QStringLiteral("src/") + name), bytes);
        choose(name);
        contents << bytes;
    }
    // Chooses a file by name without creating it.
    void choose(const QString& name) {
        const QString source = path(QStringLiteral("src/") + name);
        // The book path is the full source path in lower case; the source path keeps its case,
        // which is needed to open the file.
        job.chosenFiles << BookFile{source.toLower(), source};
    }

    // Returns a copy, so changes a compile makes to the job's settings do not reach the Fixture.
    // Files have to be added before the call, or the copy will lack them.
    CompileJob makeJob() const {
        CompileJob j = job;
        j.creatorFile = creatorFile();
        j.outputFolder = path(QStringLiteral("out"));
        j.outputName = QStringLiteral("book.exe");
        return j;
    }
    QString output() const { return path(QStringLiteral("out/book.exe")); }

    QByteArray stub;
    CompileJob job;
    QList<QByteArray> contents; // of the files added, in order

private:
    QTemporaryDir m_dir;
};

// Loads a compiled book as the viewer does and checks that every stored file reads back as `expected`.
void verifyBook(const QString& bookPath, const QByteArray& stub, const QList<BookFile>& files,
                const QList<QByteArray>& expected) {
    // The whole file is read as well as loaded by the index, for the checks of its start and its
    // exact length.
    const QByteArray book = readAll(bookPath);
    QVERIFY(book.startsWith(stub));
    auto index = BookIndex::load(bookPath.toStdString());
    QVERIFY2(index.ok(), index.error().c_str());
    QVERIFY(index->hasContainer());
    // Shows the first problem the index found; the empty string guards front() when there is none,
    // as the message is built even when the check passes.
    QVERIFY2(index->problems().empty(), index->problems().empty() ? "" : index->problems().front().c_str());
    // The lists must match one to one: files[i] names the entry and expected[i] holds its bytes.
    QCOMPARE(index->count(), static_cast<std::size_t>(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i) {
        const auto& e = index->entry(static_cast<std::size_t>(i));
        QCOMPARE(QString::fromStdString(e.path), files[i].bookPath);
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
    // The last payload's position plus its size, plus the trailer, must give the file's length.
    // With no files the sum starts where the payloads would begin.
    QCOMPARE(end + static_cast<std::int64_t>(kTrailerLength), static_cast<std::int64_t>(book.size()));
}

// The trailer's first six digits come from the clock at the moment it was written.
bool trailerFromClock(const QByteArray& book, std::time_t from, std::time_t to, int seed) {
    // The trailer is the last eight characters: six from the clock and then the two digits of the
    // seed.
    const std::string trailer = book.right(8).toStdString();
    // The clock may move on during a compile, so each second from start to end is tried. A range
    // that ends before it begins matches nothing.
    for (std::time_t t = from; t <= to; ++t)
        if (trailer == makeTrailer(static_cast<std::uint32_t>(t), seed))
            return true;
    return false;
}

// Runs a compile in a child process prepared by `setup` (an unprivileged user, a file size limit);
// returns its status lines, with the outcome as the last line.
QStringList compileInChild(CompileJob job, int seed, const std::function<void()>& setup) {
    // The child shares no memory with the test after fork(), so its status lines come back through
    // this pipe.
    int fds[2];
    if (::pipe(fds) != 0)
        return {QStringLiteral("pipe failed")};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Runs in the child alone, so a dropped user or a lowered limit ends with that process.
        setup();
        // Writes each line to the pipe at once, without a buffer, so the lines sent before a
        // sudden end of the child still arrive.
        class PipeObserver final : public CompileObserver {
        public:
            explicit PipeObserver(int fd) : m_fd(fd) {}
            void statusLine(const QString& line) override { send(line); }
            void progressStep() override {}
            void compileEnded(CompileOutcome o) override { send(QStringLiteral("outcome %1").arg(int(o))); }

        private:
            void send(const QString& line) {
                const QByteArray bytes = line.toUtf8() + '\n';
                // The result is kept only to satisfy the compiler's unused-result warning. A file
                // size limit does not apply to pipes, so reporting still works in the cases that
                // fill the disk.
                [[maybe_unused]] auto n = ::write(m_fd, bytes.constData(), static_cast<size_t>(bytes.size()));
            }
            int m_fd;
        } observer(fds[1]);
        EbookCompiler compiler(seed);
        // The child leaves through _exit() right after this, which runs no destructors; otherwise
        // its copy of the Fixture would delete the folder the parent still needs.
        compiler.compile(job, observer);
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent has closed its own writing end by now. If it kept it open, read() would never
    // report the end and the loop below would wait forever.
    QByteArray all;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
        all.append(chunk, n);
    ::close(fds[0]);
    // The child is waited for after the pipe has been drained; the other order could lock up both
    // if the child filled the pipe.
    int status = 0;
    ::waitpid(pid, &status, 0);
    QStringList lines = QString::fromUtf8(all).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A child that did not exit by itself was ended by a signal, which adds a line no expected
    // list contains. A child that exits early shows up by its missing outcome line.
    if (!WIFEXITED(status))
        lines << QStringLiteral("child ended by signal %1").arg(WTERMSIG(status));
    return lines;
}

// The complete report of a compile without trouble when all product texts are left to the
// compiler: it gives no warnings for empty ones, as the command line does.
const QStringList kStartAndDone{QStringLiteral("Compilation started..."), QStringLiteral("Compilation done...")};
// Expected when the output cannot be created. "Compilation started..." is absent, so this failure
// comes before the start is reported.
const QStringList kNotCreated{QStringLiteral("Warning:"), QStringLiteral("eBook file cannot be created.."),
                              QStringLiteral("Output file already running?"), QStringLiteral("Compilation stopped.")};
// Expected after "Compilation started..." when a write fails; it ends in "interrupted" where a
// compile that never began ends in "stopped".
const QStringList kWriteFailed{QStringLiteral("Output eBook file write error"), QStringLiteral("Disk full?"),
                               QStringLiteral("Compilation interrupted...")};

} // namespace

// Covers the compiler class directly, from the exact bytes of a good book to the ways a compile
// can fail. The seed is passed in wherever a case does not test the seed itself, which keeps the
// scrambled bytes the same from run to run.
class TestEbookCompiler : public QObject {
    Q_OBJECT

private slots:
    void writesTheBookByteForByte();
    void sameSeedForEveryCompileOfOneRun();
    void outputPathRule_data();
    void outputPathRule();
    void leavesOutUnreadableFiles_data();
    void leavesOutUnreadableFiles();
    void fileChangesSizeWhileStored_data();
    void fileChangesSizeWhileStored();
    void cannotCreateOutput_data();
    void cannotCreateOutput();
    void writeFailsMidway_data();
    void writeFailsMidway();
    void stopsBeforeWriting_data();
    void stopsBeforeWriting();
};

void TestEbookCompiler::writesTheBookByteForByte() {
    Fixture fx;
    fx.add(QStringLiteral("Index.html"), "<html><body>Start</body></html>");
    // Two empty files in a row, so that three entries in a row share one position, which is
    // checked further down.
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
    // Index 4 is pics/Cover.JPG, the fifth file added.
    job.settings.logoFile = job.chosenFiles[4].bookPath.toStdString();
    job.settings.sizePreset = "1152x864";
    // A width of 77 contradicts the preset on purpose: the compile has to replace it with 1152.
    job.settings.widthText = std::string(2, '7');
    job.settings.allowPrint = false;

    EbookCompiler compiler(23);
    Recorder rec;
    // Taken directly around the compile, as the trailer's digits must come from a second in
    // between.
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
    QCOMPARE(index->keySeed(), std::optional<int>(23));
    const OptionsRecord& o = index->options();
    QCOMPARE(o.get(OptionField::BookTitle), std::string("Sample"));
    QCOMPARE(o.get(OptionField::AuthorName), std::string("A. Writer"));
    // The home page was left empty and comes back as a single space.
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
    // The options marker is seven bytes long and must start right where the stub ends.
    QCOMPARE(book.mid(fx.stub.size(), 7), QByteArray::fromStdString(marker(Section::Options)));
    // Entries 1 and 2 have no bytes, so neither moves the position on, and big.bin at entry 3
    // starts at the same place.
    QCOMPARE(index->position(1), index->position(2));
    QCOMPARE(index->position(2), index->position(3));
    QVERIFY(trailerFromClock(book, before, after, 23));

    QVERIFY(QFileInfo(fx.output()).isExecutable());
    // Nothing is left beside the book.
    QCOMPARE(QDir(fx.path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("book.exe")});
}

void TestEbookCompiler::sameSeedForEveryCompileOfOneRun() {
    Fixture fx;
    fx.add(QStringLiteral("index.htm"), "page");
    // Without an argument the compiler takes the seed of the run, which both objects must share.
    EbookCompiler first;
    EbookCompiler second;
    QCOMPARE(first.keySeed(), runKeySeed());
    QCOMPARE(second.keySeed(), runKeySeed());
    // From 10 to 29 the seed has two digits, so it fills the last two places of the trailer
    // exactly.
    QVERIFY(runKeySeed() >= 10 && runKeySeed() <= 29);

    QList<QByteArray> books;
    // The first compiler comes round a second time to show that a compile does not change its
    // seed.
    for (EbookCompiler* compiler : {&first, &second, &first}) {
        CompileJob job = fx.makeJob();
        job.outputName = QStringLiteral("book%1.exe").arg(books.size());
        Recorder rec;
        const std::time_t before = std::time(nullptr);
        QCOMPARE(compiler->compile(job, rec).outcome, CompileOutcome::Done);
        books << readAll(fx.path(QStringLiteral("out/") + job.outputName));
        QVERIFY(trailerFromClock(books.last(), before, std::time(nullptr), runKeySeed()));
    }
    // Same seed, same scrambled bytes: the books differ at most in the trailer's clock digits.
    for (const QByteArray& book : books) {
        QCOMPARE(book.right(2), QByteArray::number(runKeySeed()));
        // The last eight bytes are the trailer; everything before it must be equal, even though
        // the output names differ.
        QCOMPARE(book.chopped(8), books.first().chopped(8));
    }
}

// A folder that ends in a separator, "/" or "\", takes the name directly; any other gets a "/" in
// between, even after a path with backslashes. "/ab" is as long as "c:\", so the length of the
// folder cannot decide this.
void TestEbookCompiler::outputPathRule_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("root") << "/" << "/ebook.exe";
    QTest::newRow("folder") << "/books" << "/books/ebook.exe";
    QTest::newRow("three-letter folder") << "/ab" << "/ab/ebook.exe";
    QTest::newRow("drive root") << "c:\\" << "c:\\ebook.exe";
    QTest::newRow("drive folder") << "c:\\books" << "c:\\books/ebook.exe";
    QTest::newRow("trailing separator") << "/books/" << "/books/ebook.exe";
}

void TestEbookCompiler::outputPathRule() {
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(outputPath(folder, QStringLiteral("ebook.exe")), expected);
}

void TestEbookCompiler::leavesOutUnreadableFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("vanished since the scan") << "missing";
    QTest::newRow("a named pipe") << "fifo";
    QTest::newRow("a folder") << "folder";
}

void TestEbookCompiler::leavesOutUnreadableFiles() {
    QFETCH(QString, kind);
    Fixture fx;
    fx.add(QStringLiteral("a.htm"), "first");
    const QString bad = fx.path(QStringLiteral("src/bad.htm"));
    // Opening a pipe that has no writer blocks, so the compiler has to notice the file type
    // beforehand, or this row would hang.
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0644), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(bad));
    // Chosen but without an entry in contents, so contents holds just the two good files, ready
    // for verifyBook().
    fx.choose(QStringLiteral("bad.htm"));
    fx.add(QStringLiteral("c.htm"), "third file");

    CompileJob job = fx.makeJob();
    Recorder rec;
    const CompileResult result = EbookCompiler(12).compile(job, rec);
    QCOMPARE(result.outcome, CompileOutcome::Done);
    // Three files were chosen and two stored; the unreadable one costs a status line but does not
    // end the compile.
    QCOMPARE(result.storedFiles, 2);
    QCOMPARE(rec.lines, (QStringList{QStringLiteral("Compilation started..."), bad + QStringLiteral(" read error.."),
                                     QStringLiteral("Compilation done...")}));
    QCOMPARE(rec.steps, 3); // the bar is full at the end, the left-out file included
    // The file is left out of the FileList, the SizeTable and the payloads alike: the rest stays aligned.
    verifyBook(fx.output(), fx.stub, {job.chosenFiles[0], job.chosenFiles[2]}, fx.contents);
}

void TestEbookCompiler::fileChangesSizeWhileStored_data() {
    QTest::addColumn<QByteArray>("changedTo");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("line");
    const QByteArray original = noise(5000, 8);
    // The book keeps the size measured first: 1234 bytes of the file and 3766 zero bytes make up
    // the 5000.
    QTest::newRow("shrinks") << original.left(1234) << original.left(1234) + QByteArray(5000 - 1234, '\0')
                             << " became shorter while it was stored: filled up with zero bytes..";
    const QByteArray longer = noise(9000, 9);
    // Only 5000 of the 9000 bytes are stored, taken from the new content, because the file was
    // read after the change.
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
    fx.add(QStringLiteral("a.htm"), "first");
    fx.add(QStringLiteral("b.bin"), noise(5000, 8));
    fx.add(QStringLiteral("c.htm"), "third file, after the one that changed");
    const QString changing = fx.path(QStringLiteral("src/b.bin"));

    CompileJob job = fx.makeJob();
    Recorder rec;
    // Every size is taken before the first payload is stored, so this change comes between size and read.
    rec.onStep = [&](int step) {
        // Step 1 comes after a.htm, when b.bin has been measured but not yet read.
        if (step == 1)
            writeFile(changing, changedTo);
    };
    QCOMPARE(EbookCompiler(19).compile(job, rec).outcome, CompileOutcome::Done);
    QCOMPARE(rec.lines, (QStringList{QStringLiteral("Compilation started..."), changing + line,
                                     QStringLiteral("Compilation done...")}));
    // The expected bytes replace the original ones at index 1. c.htm must still read back
    // unchanged, which shows that the positions behind the changed file hold.
    fx.contents[1] = stored;
    verifyBook(fx.output(), fx.stub, job.chosenFiles, fx.contents);
}

void TestEbookCompiler::cannotCreateOutput_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("unprivileged");
    QTest::newRow("folder does not exist") << "out/missing" << "book.exe" << false;
    // "quillary" is the Fixture's own creator file, used here as if it were a folder.
    QTest::newRow("folder is a file") << "quillary" << "book.exe" << false;
    QTest::newRow("name is a folder") << "out" << "taken" << false;
    QTest::newRow("folder not writable") << "locked" << "book.exe" << true;
}

void TestEbookCompiler::cannotCreateOutput() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(bool, unprivileged);
    Fixture fx;
    fx.add(QStringLiteral("a.htm"), "first");
    QVERIFY(QDir().mkpath(fx.path(QStringLiteral("out/taken"))));
    QVERIFY(QDir().mkpath(fx.path(QStringLiteral("locked"))));
    const QString earlier = fx.path(QStringLiteral("locked/book.exe"));
    // Written before the folder is locked with 0555, as an ordinary user could not create it
    // afterwards. The permission comes back at the end so that the temporary folder can be
    // removed.
    writeFile(earlier, "an earlier eBook");
    ::chmod(QFile::encodeName(fx.path(QStringLiteral("locked"))).constData(), 0555);

    CompileJob job = fx.makeJob();
    job.outputFolder = fx.path(folder);
    job.outputName = name;
    QStringList lines;
    if (unprivileged) {
        // Root writes anywhere; the compile runs as an ordinary user to meet a real permission refusal.
        lines = compileInChild(job, 15, [] {
            // The group goes first, because after setuid() the process no longer has the right to
            // change it. If either fails, the child leaves without an outcome line and the
            // comparison fails.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(3);
        });
    } else {
        Recorder rec;
        EbookCompiler(15).compile(job, rec);
        lines = rec.lines;
        // Written in the form the child uses, so both ways share one comparison.
        lines << QStringLiteral("outcome %1").arg(int(rec.outcome));
    }
    QCOMPARE(lines, kNotCreated + QStringList{QStringLiteral("outcome %1").arg(int(CompileOutcome::NotCreated))});
    QCOMPARE(readAll(earlier), QByteArray("an earlier eBook"));
    QCOMPARE(QDir(fx.path(QStringLiteral("locked"))).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("book.exe")});
    QVERIFY(QFileInfo(fx.path(QStringLiteral("out/taken"))).isDir());
    ::chmod(QFile::encodeName(fx.path(QStringLiteral("locked"))).constData(), 0755);
}

void TestEbookCompiler::writeFailsMidway_data() {
    QTest::addColumn<qint64>("limit"); // bytes the output may reach; negative counts back from the full size
    QTest::newRow("in the viewer stub") << qint64(200000);
    // 533002 bytes: past the stub, and 153000 bytes behind it, while the three files alone need
    // 300000.
    QTest::newRow("in the payloads") << qint64(380002 + 3000 + 150000);
    // The trailer has eight characters, so a limit three bytes short of the full size lets five of
    // them through.
    QTest::newRow("in the trailer") << qint64(-3);
}

void TestEbookCompiler::writeFailsMidway() {
    QFETCH(qint64, limit);
    Fixture fx;
    fx.add(QStringLiteral("a.htm"), noise(100000, 1));
    fx.add(QStringLiteral("b.htm"), noise(100000, 2));
    fx.add(QStringLiteral("c.htm"), noise(100000, 3));
    writeFile(fx.output(), "an earlier eBook");

    // The full size is not known beforehand, so the same files are compiled once with the same
    // seed and no limit. With -3 the limit then becomes the size of that book minus 3.
    if (limit < 0) {
        CompileJob job = fx.makeJob();
        job.outputName = QStringLiteral("full.exe");
        Recorder rec;
        QCOMPARE(EbookCompiler(21).compile(job, rec).outcome, CompileOutcome::Done);
        limit += QFileInfo(fx.path(QStringLiteral("out/full.exe"))).size();
        // The trial book must go, as the folder is expected to hold nothing but book.exe at the
        // end.
        QFile::remove(fx.path(QStringLiteral("out/full.exe")));
    }
    // A file size limit makes the disk "full" at that byte; writes then fail instead of raising a signal.
    const QStringList lines = compileInChild(fx.makeJob(), 21, [limit] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The soft and the hard limit are both lowered; the child is thrown away afterwards, so
        // nothing has to raise them again.
        const rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        ::setrlimit(RLIMIT_FSIZE, &r);
    });
    QCOMPARE(lines, QStringList{QStringLiteral("Compilation started...")} + kWriteFailed +
                        QStringList{QStringLiteral("outcome %1").arg(int(CompileOutcome::WriteFailed))});
    // The book written earlier is untouched even when the failure comes in the last bytes, so the
    // new one may not be written over it in place.
    QCOMPARE(readAll(fx.output()), QByteArray("an earlier eBook"));
    QCOMPARE(QDir(fx.path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("book.exe")});
}

void TestEbookCompiler::stopsBeforeWriting_data() {
    QTest::addColumn<qsizetype>("stubSize");
    QTest::addColumn<int>("pathLength"); // of the start page's book path; 0 keeps it short
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("unpackaged creator") << qsizetype(0) << 0 << "No viewer stub in";
    // Even but two bytes short of 380000, while the next row is long enough but odd, so each row
    // breaks one rule.
    QTest::newRow("stub too short") << qsizetype(379998) << 0 << "No viewer stub in";
    QTest::newRow("stub of odd length") << qsizetype(380001) << 0 << "No viewer stub in";
    QTest::newRow("sections beyond the viewer's window") << qsizetype(1879000) << 0
                                                         << "The file list is too long for an eBook";
    // 100 bytes are one more than the 99 the field can hold.
    QTest::newRow("start page path longer than its field") << qsizetype(380002) << 100
                                                           << "Start page path is longer than 99 bytes";
}

void TestEbookCompiler::stopsBeforeWriting() {
    QFETCH(qsizetype, stubSize);
    QFETCH(int, pathLength);
    QFETCH(QString, firstLine);
    Fixture fx(stubSize);
    fx.add(QStringLiteral("a.htm"), "first");
    fx.add(QStringLiteral("b.htm"), "second");
    writeFile(fx.output(), "an earlier eBook");

    CompileJob job = fx.makeJob();
    job.settings.startPage = pathLength ? std::string(static_cast<std::size_t>(pathLength), 'x') : "/a.htm";
    Recorder rec;
    QCOMPARE(EbookCompiler(10).compile(job, rec).outcome, CompileOutcome::Stopped);
    // The message must occur in exactly one status line, wherever it stands among them.
    QVERIFY2(!rec.lines.isEmpty() && rec.lines.filter(firstLine).size() == 1, qPrintable(rec.lines.join('|')));
    QCOMPARE(rec.lines.last(), QStringLiteral("Compilation stopped."));
    QCOMPARE(rec.ended, 1);
    QCOMPARE(readAll(fx.output()), QByteArray("an earlier eBook"));
    QCOMPARE(QDir(fx.path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("book.exe")});
}

QTEST_GUILESS_MAIN(TestEbookCompiler)
#include "test_ebook_compiler.moc"
