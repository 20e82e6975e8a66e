// Both heads of an eBook serve it alike: the Linux launcher, and the Windows one run under Wine. Every
// answer is compared byte for byte with what the server's own code answers in process (whose tests pin
// the exact header blocks), for files with odd names, ranges, the Host check and requests it refuses.
#include "server/tests/test_content_server_book.h"

#include "container/book_index.h"
#include "server/content_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <map>
#include <memory>

using namespace testbook;
using quillary::container::BookIndex;

namespace {

// A file that cannot be opened reads as empty, just like an empty one, so callers notice a missing
// file through a later check on the content or the size.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The Linux launcher as it heads an eBook: stripped, zero-padded to 380,000 bytes and an even length.
QByteArray linuxStub(const QString& workDir) {
    // Later tests call this function again to learn how long the head in front of the container
    // is, so it must give the same length for the same program on each call.
    QString program = QStringLiteral(BOOKVIEW_PROGRAM);
    const QString stripped = workDir + "/launcher.stripped";
    // The stripped copy is used when strip ran and returned 0. Otherwise the program is taken as
    // built, which makes a longer head but still a working one.
    if (QProcess::execute(QStringLiteral("strip"), {"-o", stripped, program}) == 0)
        program = stripped;
    QByteArray stub = readAll(program);
    // The max keeps the fill length from going negative. A program of 350,000 bytes gets 30,000
    // zeros; one of 400,001 bytes gets none here and a single zero from the parity step below.
    stub.append(QByteArray(std::max<qsizetype>(0, 380000 - stub.size()), '\0'));
    if (stub.size() % 2 != 0)
        stub.append('\0');
    return stub;
}

// The fallback path is not checked for existence, so on a machine without Wine the failure shows
// up in the tests as a head that does not start.
QString wineProgram() {
    const QString found = QStandardPaths::findExecutable(QStringLiteral("wine64"));
    return found.isEmpty() ? QStringLiteral("/usr/lib/wine/wine64") : found;
}

QProcessEnvironment wineEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The prefix is set by the build, so the Wine settings in the user's home play no part in the
    // result.
    environment.insert("WINEPREFIX", QStringLiteral(WINE_PREFIX));
    // Wine writes its own debug messages to standard error, which the tests read as the head's
    // words.
    environment.insert("WINEDEBUG", "-all");
    // An empty override disables both DLLs, which keeps Wine from offering to install Mono and
    // Gecko while it sets up the prefix.
    environment.insert("WINEDLLOVERRIDES", "mscoree,mshtml=");
    // No window may open: the Windows head's window is tried under Xvfb elsewhere.
    environment.remove("DISPLAY");
    // Both variables must go, as either one could lead to a display.
    environment.remove("WAYLAND_DISPLAY");
    return environment;
}

// Starts `book` of `head` ("linux" or "windows") with `arguments`, and `process` runs it.
void startHead(QProcess& process, const QString& head, const QString& book, const QStringList& arguments) {
    if (head == "windows") {
        process.setProcessEnvironment(wineEnvironment());
        // Wine gets the book as its first argument and the book's own arguments after it. The path
        // is one list element, so the space in "odd book.exe" needs no quoting.
        process.start(wineProgram(), QStringList{book} + arguments);
    } else {
        // The book itself is the program here, so its file needs the execute permission before
        // this call.
        process.start(book, arguments);
    }
}

// Under Wine a head starts in a second or two once the prefix exists; a loaded machine takes longer.
constexpr int kStartMs = 60000;

// The path of a book file as a browser sends it.
QByteArray requestPath(const std::string& bookPath) {
    // The slash is left as it is and a literal percent sign is encoded too: "/my page #1 %41.html"
    // becomes "/my%20page%20%231%20%2541.html", the same form as the link in index.html. Without
    // the %25 a server would decode "%41" to "A" and look for another file.
    return QUrl::toPercentEncoding(QString::fromStdString(bookPath), "/");
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they share the two books, the index
// and the running heads. The rows of answers use one long-running process for each head;
// endsOnCtrlC then stops those processes, and the tests declared after it start their own.
class TestHeads : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void containerIsTheSameBehindEitherHead();
    void windowsHeadNeedsOnlyWindows();
    void answers_data();
    void answers();
    void refusesBooksItCannotServe_data();
    void refusesBooksItCannotServe();
    void help_data();
    void help();
    void badPort_data();
    void badPort();
    void endsOnCtrlC_data();
    void endsOnCtrlC();
    void servesOnTheGivenPort_data();
    void servesOnTheGivenPort();
    void compressedBookAnswersAlike_data();
    void compressedBookAnswersAlike();

private:
    void addHeads();
    // The head serving `head`'s book, started on first use and kept for the other rows.
    quint16 servingPort(const QString& head);
    QString bookOf(const QString& head) const { return head == "windows" ? m_windowsBook : m_linuxBook; }

    // Declared first and so destroyed last: the folder with the books is removed after the index
    // and the processes that use them are gone.
    QTemporaryDir m_dir;
    // The order matters: servesOnTheGivenPort takes the style sheet as element 4.
    std::vector<BookFile> m_files;
    QString m_linuxBook;
    QString m_windowsBook;
    // Loaded from the Windows book but used to work out the expected answers for both heads. That
    // is sound as long as containerIsTheSameBehindEitherHead passes.
    std::unique_ptr<BookIndex> m_index;
    // Keyed by head name and kept in step with m_ports: servingPort fills both maps and
    // endsOnCtrlC erases from both. Destroying a QProcess kills its program, so a head serves for
    // as long as its entry stays here.
    std::map<QString, std::unique_ptr<QProcess>> m_running;
    std::map<QString, quint16> m_ports;
};

void TestHeads::initTestCase() {
    QVERIFY(m_dir.isValid());
    const QByteArray windowsStub = readAll(QStringLiteral(WINDOWS_STUB));
    // "MZ" opens every Windows executable. A stub that could not be read is empty and fails here
    // too, before a book is made from it.
    QVERIFY2(windowsStub.startsWith("MZ") && windowsStub.size() >= 380000, WINDOWS_STUB);
    m_files = {
        {"/index.html", "<html><body><a href=\"my%20page%20%231%20%2541.html\">next</a></body></html>\n"},
        {"/my page #1 %41.html", noise(3000, 1)},
        {"/ünïcödé/café.png", noise(70000, 2)},
        {"/empty.txt", {}},
        {"/style.css", "body { color: black }\n"},
        {"/deep/a/b/c/d/e/f/page.htm", noise(1234, 4)},
        {"/media/film.mp4", noise(1600001, 3)}, // past the small-file limit: streamed in pieces
        {"/a+b=c&d;e,f'g(h)!.txt", "odd\n"},
    };
    m_linuxBook = m_dir.filePath("odd book");
    m_windowsBook = m_dir.filePath("odd book.exe");
    QVERIFY(writeBook(m_linuxBook, linuxStub(m_dir.path()), m_files, "/index.html"));
    // startHead runs this file directly, so the owner must be allowed to execute it. The Windows
    // book is handed to Wine as an argument and gets no such change.
    QVERIFY(QFile::setPermissions(m_linuxBook, QFile::permissions(m_linuxBook) | QFileDevice::ExeOwner));
    QVERIFY(writeBook(m_windowsBook, windowsStub, m_files, "/index.html"));
    auto loaded = BookIndex::load(m_windowsBook.toStdString());
    QVERIFY(loaded.ok() && loaded->hasContainer() && loaded->problems().empty());
    // The index is moved to the heap because the loaded result ends with this function while the
    // answers rows still need the index.
    m_index = std::make_unique<BookIndex>(std::move(*loaded));
}

// Heads are still in the map when endsOnCtrlC was not run or stopped early. They are killed
// outright, as a clean end is that test's concern.
void TestHeads::cleanupTestCase() {
    for (auto& [head, process] : m_running) {
        process->kill();
        process->waitForFinished(10000);
    }
}

void TestHeads::containerIsTheSameBehindEitherHead() {
    const QByteArray linux = readAll(m_linuxBook);
    const QByteArray windows = readAll(m_windowsBook);
    const qsizetype linuxHead = linuxStub(m_dir.path()).size();
    const qsizetype windowsHead = readAll(QStringLiteral(WINDOWS_STUB)).size();
    // The lengths are compared first so that a mismatch prints two numbers; the bytes below are
    // checked without printing them. When the heads differ in length, this also shows that nothing
    // in the container depends on where it starts in the file.
    QCOMPARE(linux.size() - linuxHead, windows.size() - windowsHead);
    QVERIFY(linux.sliced(linuxHead) == windows.sliced(windowsHead));
}

// A reader's Windows has its own DLLs and nothing else: no C++ runtime, no zlib, no Qt.
void TestHeads::windowsHeadNeedsOnlyWindows() {
    const QString objdump = QStandardPaths::findExecutable(QStringLiteral("x86_64-w64-mingw32-objdump"));
    if (objdump.isEmpty())
        QSKIP("x86_64-w64-mingw32-objdump is not installed");
    QProcess dump;
    // With -p objdump prints the headers of the executable, including its import table, with one
    // "DLL Name:" line for each imported DLL.
    dump.start(objdump, {"-p", QStringLiteral(WINDOWS_STUB)});
    QVERIFY(dump.waitForFinished(10000));
    QStringList needed;
    static const QRegularExpression dllLine("DLL Name: (\\S+)");
    // Windows ignores case in DLL names and linkers write them either way, so "KERNEL32.dll" is
    // lowered to match the list below.
    for (auto match = dllLine.globalMatch(QString::fromUtf8(dump.readAllStandardOutput())); match.hasNext();)
        needed << match.next().captured(1).toLower();
    needed.sort();
    const QStringList windowsOwn{"gdi32.dll", "kernel32.dll", "msimg32.dll", "msvcrt.dll",
                                 "ole32.dll", "shell32.dll",  "user32.dll",  "ws2_32.dll"};
    for (const QString& dll : needed)
        QVERIFY2(windowsOwn.contains(dll), qPrintable(dll + " is not part of Windows"));
    // Under 400,000 bytes before padding, like the Linux head: its part behind byte 380,000 plus a
    // book's sections must fit the loader's 1,500,000-byte window.
    QVERIFY2(QFileInfo(QStringLiteral(WINDOWS_PROGRAM)).size() < 400000,
             qPrintable(QString::number(QFileInfo(QStringLiteral(WINDOWS_PROGRAM)).size())));
}

void TestHeads::addHeads() {
    QTest::addColumn<QString>("head");
}

// Returns 0 when the head does not print a proper address in time. Nothing is stored in that case,
// so the next row starts the head afresh; callers must check for 0 before they use m_running.
quint16 TestHeads::servingPort(const QString& head) {
    if (m_ports.count(head))
        return m_ports[head];
    auto process = std::make_unique<QProcess>();
    startHead(*process, head, bookOf(head), {"--serve"});
    const QDeadlineTimer deadline(kStartMs);
    // The wait is cut into 200 ms slices so that a head that exits at once ends the loop early
    // instead of using up the whole minute. Output that is not yet a full line keeps the loop
    // going.
    while (!process->canReadLine() && process->state() != QProcess::NotRunning && !deadline.hasExpired())
        process->waitForReadyRead(200);
    // Trimming takes off the line end, be it "\n" or the "\r\n" of a Windows program.
    const QString address = QString::fromUtf8(process->readLine()).trimmed();
    // The whole line must match: loopback address, a port of exactly five digits and the book's
    // start page. A head that picked a port below 10000 would be refused here.
    static const QRegularExpression form("^http://127\\.0\\.0\\.1:(\\d{5})/index\\.html$");
    const auto match = form.match(address);
    if (!match.hasMatch()) {
        qWarning("%s head printed %s; error output: %s", qPrintable(head), qPrintable(address),
                 process->readAllStandardError().constData());
        process->kill();
        process->waitForFinished(5000);
        return 0;
    }
    m_ports[head] = static_cast<quint16>(match.captured(1).toUInt());
    // The map takes over the process. Left in the local pointer, it would be killed on return and
    // the port would lead nowhere.
    m_running[head] = std::move(process);
    return m_ports[head];
}

void TestHeads::answers_data() {
    QTest::addColumn<QString>("head");
    QTest::addColumn<QByteArray>("request"); // PORT stands for the head's port
    // The rows are made before a head is running, so its port is not known yet; answers puts it in
    // place of PORT.
    for (const QString head : {"linux", "windows"}) {
        const QByteArray tag = head.toUtf8() + ": ";
        // Text passed as `more` goes between two header lines and must end with its own "\r\n".
        auto get = [](const QByteArray& path, const QByteArray& more = {}) {
            return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n" + more + "Accept: */*\r\n\r\n";
        };
        for (const BookFile& f : m_files)
            QTest::newRow(tag + f.path.c_str()) << head << get(requestPath(f.path));
        QTest::newRow(tag + "upper case and a query") << head << get("/INDEX.HTML?x=1#top");
        QTest::newRow(tag + "range from the start") << head << get("/media/film.mp4", "Range: bytes=0-\r\n");
        // Both ends of a range count, so this asks for 100,001 bytes. The film has 1,600,001
        // bytes, numbered from 0, so the range ends exactly on its last byte.
        QTest::newRow(tag + "range inside") << head << get("/media/film.mp4", "Range: bytes=1500000-1600000\r\n");
        // The style sheet has 22 bytes, so the last five are bytes 17 to 21, "ck }" and the
        // newline.
        QTest::newRow(tag + "range from the end") << head << get("/style.css", "Range: bytes=-5\r\n");
        QTest::newRow(tag + "range past the end") << head << get("/style.css", "Range: bytes=9999-\r\n");
        QTest::newRow(tag + "missing file") << head << get("/nothing.html");
        // "%2e%2e" is ".." in encoded form, so the path climbs out of the book only once it has
        // been decoded.
        QTest::newRow(tag + "out of the book") << head << get("/%2e%2e/%2e%2e/etc/passwd");
        QTest::newRow(tag + "another host")
            << head << QByteArray("GET /index.html HTTP/1.1\r\nHost: evil.example:PORT\r\n\r\n");
        QTest::newRow(tag + "another port")
            << head << QByteArray("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n");
        QTest::newRow(tag + "not a GET") << head
                                         << QByteArray("POST /index.html HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n");
    }
}

void TestHeads::answers() {
    QFETCH(QString, head);
    QFETCH(QByteArray, request);
    const quint16 port = servingPort(head);
    QVERIFY2(port, "the head printed no address");
    // The row "another port" holds no PORT and goes out unchanged, with a port in its Host line
    // that is not the head's.
    request.replace("PORT", QByteArray::number(port));

    // The reply holds the header block and, for an answer with a file, the file's index and the
    // piece to send. The real port is passed in because the Host check depends on it.
    const quillary::server::Reply reply = quillary::server::replyTo(*m_index, request.toStdString(), port);
    QByteArray expected = QByteArray::fromStdString(reply.head);
    // A negative index means that no file follows and the head text is the whole answer, as for a
    // refusal.
    if (reply.fileIndex >= 0) {
        const auto whole = m_index->read(static_cast<std::size_t>(reply.fileIndex));
        QVERIFY(whole.ok());
        expected += QByteArray(reinterpret_cast<const char*>(whole->data()) + reply.from, reply.size);
    }
    const Exchange got = exchange(port, {request}, 0, 30000);
    // The head must close the connection itself after its answer.
    QVERIFY(got.closed);
    // The headers are compared first because their difference is readable when printed. For the
    // bodies, which can reach 1.6 MB, a failure gives the two sizes alone.
    QCOMPARE(headerOf(got.bytes), headerOf(expected));
    QVERIFY2(got.bytes == expected,
             qPrintable(QString("%1 bytes, expected %2").arg(got.bytes.size()).arg(expected.size())));
}

void TestHeads::refusesBooksItCannotServe_data() {
    QTest::addColumn<QString>("head");
    QTest::addColumn<int>("damage"); // 0: the bare head, 1: the last file cut short, 2: no key seed
    QTest::addColumn<QByteArray>("message");
    for (const QString head : {"linux", "windows"}) {
        QTest::newRow(qPrintable(head + ": bare head")) << head << 0 << QByteArray("holds no book");
        QTest::newRow(qPrintable(head + ": cut short")) << head << 1 << QByteArray("damaged");
        QTest::newRow(qPrintable(head + ": no key seed")) << head << 2 << QByteArray("key seed");
    }
}

void TestHeads::refusesBooksItCannotServe() {
    QFETCH(QString, head);
    QFETCH(int, damage);
    QFETCH(QByteArray, message);
    const QByteArray whole = readAll(bookOf(head));
    // The length of the head is worked out from the stub again, as the tests do not read it from
    // the book.
    const qsizetype headSize =
        head == "windows" ? readAll(QStringLiteral(WINDOWS_STUB)).size() : linuxStub(m_dir.path()).size();
    // Case 1 takes 100,000 bytes off the end and puts the last eight back, so the file is 99,992
    // bytes shorter yet ends as before. Case 2 keeps the length and overwrites the last two bytes.
    QByteArray bytes = damage == 0   ? whole.first(headSize)
                       : damage == 1 ? whole.first(whole.size() - 100000) + whole.last(8)
                                     : whole.first(whole.size() - 2) + "xy";
    const QString path = m_dir.filePath(head == "windows" ? "refused.exe" : "refused");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
    // Linux refuses to run a file that is still open for writing, so it must be closed before
    // startHead.
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    QProcess book;
    startHead(book, head, path, {"--serve"});
    QVERIFY(book.waitForFinished(kStartMs));
    QCOMPARE(book.exitCode(), 1);
    // A script that waits for an address on standard output must not get one from a book that is
    // refused; the reason goes to standard error.
    QVERIFY(book.readAllStandardOutput().isEmpty());
    const QByteArray error = book.readAllStandardError();
    QVERIFY2(error.contains(message), error.constData());
}

void TestHeads::help_data() {
    QTest::addColumn<QString>("head");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("linux") << "linux" << QStringList{"--help"} << QByteArray("--serve");
    QTest::newRow("windows") << "windows" << QStringList{"--help"} << QByteArray("Nothing needs to be installed");
    // A reader who asks for help gets it, whatever else the command line holds.
    QTest::newRow("linux, beside a bad port")
        << "linux" << QStringList{"--port", "0", "--help"} << QByteArray("--serve");
    QTest::newRow("windows, beside a bad port")
        << "windows" << QStringList{"--port", "0", "--help"} << QByteArray("Nothing needs to be installed");
}

void TestHeads::help() {
    QFETCH(QString, head);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, said);
    QProcess book;
    startHead(book, head, bookOf(head), arguments);
    QVERIFY(book.waitForFinished(kStartMs));
    QCOMPARE(book.exitCode(), 0);
    const QByteArray output = book.readAllStandardOutput();
    QVERIFY2(output.startsWith("Usage: ") && output.contains("--serve") && output.contains(said), output.constData());
}

void TestHeads::badPort_data() {
    QTest::addColumn<QString>("head");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("linux") << "linux" << QByteArray("--port takes a port number from 1 to 65535, not '0'");
    // The text looked for is shorter than in the Linux row, which also expects the refused value
    // in quotes.
    QTest::newRow("windows") << "windows" << QByteArray("--port takes a port number from 1 to 65535");
}

// A port no book can take ends the head at once with one line and exit code 2, before anything is served.
void TestHeads::badPort() {
    QFETCH(QString, head);
    QFETCH(QByteArray, said);
    QProcess book;
    startHead(book, head, bookOf(head), {"--serve", "--port", "0"});
    QVERIFY(book.waitForFinished(kStartMs));
    QCOMPARE(book.exitCode(), 2);
    // An address printed here would mean that the head had started to serve before it looked at
    // the port.
    QCOMPARE(book.readAllStandardOutput(), QByteArray());
    const QByteArray error = book.readAllStandardError();
    QVERIFY2(error.contains(said), error.constData());
}

void TestHeads::endsOnCtrlC_data() {
    QTest::addColumn<QString>("head");
    QTest::newRow("linux") << "linux";
    // Wine turns SIGINT into the console's Ctrl+C event.
    QTest::newRow("windows") << "windows";
}

void TestHeads::endsOnCtrlC() {
    QFETCH(QString, head);
    // This starts the head if no earlier row did, as when the test is run alone. It must succeed
    // before the lookup below, which would otherwise insert an empty pointer and follow it.
    QVERIFY2(servingPort(head), "the head printed no address");
    QProcess& book = *m_running[head];
    QCOMPARE(::kill(static_cast<pid_t>(book.processId()), SIGINT), 0);
    QVERIFY(book.waitForFinished(kStartMs));
    // A process that SIGINT simply kills is reported as CrashExit, so this shows that the head
    // handled the signal and left by itself.
    QCOMPARE(book.exitStatus(), QProcess::NormalExit);
    QCOMPARE(book.exitCode(), 0);
    // Erasing destroys the QProcess, so `book` must not be used from here on. The port goes as
    // well, or servingPort would hand out the address of a head that has ended.
    m_running.erase(head);
    m_ports.erase(head);
}

void TestHeads::servesOnTheGivenPort_data() {
    QTest::addColumn<QString>("head");
    QTest::newRow("linux") << "linux";
    QTest::newRow("windows") << "windows";
}

// --port: a reader who forwards a port, or keeps a bookmark, gets the same address every time.
void TestHeads::servesOnTheGivenPort() {
    QFETCH(QString, head);
    QTcpServer probe; // a port that is free right now
    // Without a port number, listen lets the system pick a free one. The probe has to be closed
    // before the head starts, or the head could not bind the same port.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess book;
    startHead(book, head, bookOf(head), {"--serve", "--port", QString::number(port)});
    const QDeadlineTimer deadline(kStartMs);
    while (!book.canReadLine() && book.state() != QProcess::NotRunning && !deadline.hasExpired())
        book.waitForReadyRead(200);
    const QString address = QString::fromUtf8(book.readLine()).trimmed();
    QCOMPARE(address, QStringLiteral("http://127.0.0.1:%1/index.html").arg(port));
    const Exchange got = exchange(port, {get("/style.css", port)}, 0, 30000);
    QCOMPARE(bodyOf(got.bytes), m_files[4].bytes);
    ::kill(static_cast<pid_t>(book.processId()), SIGINT);
    QVERIFY(book.waitForFinished(kStartMs));
    QCOMPARE(book.exitCode(), 0);
}

void TestHeads::compressedBookAnswersAlike_data() {
    QTest::addColumn<QByteArray>("request"); // PORT stands for the head's port
    QTest::addColumn<bool>("gzip");          // the answer carries the stored gzip bytes
    auto get = [](const QByteArray& path, const QByteArray& more = {}) {
        return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n" + more + "\r\n";
    };
    QTest::newRow("page to a client that takes gzip") << get("/index.html", "Accept-Encoding: gzip, br\r\n") << true;
    QTest::newRow("page to a client that does not") << get("/index.html") << false;
    // Bytes 10 to 99 are 90 bytes of the original page, although the client also says that it
    // takes gzip.
    QTest::newRow("a range is always decoded")
        << get("/index.html", "Accept-Encoding: gzip\r\nRange: bytes=10-99\r\n") << false;
    QTest::newRow("style sheet") << get("/style.css", "Accept-Encoding: gzip\r\n") << true;
}

// A book made with --compress by the shipped quillary, once for each head: both send the same bytes for
// every request, gzip where the client takes it and the original bytes where it does not.
void TestHeads::compressedBookAnswersAlike() {
    QFETCH(QByteArray, request);
    QFETCH(bool, gzip);
    const QString folder = m_dir.filePath("compressed-site");
    // The first row makes the site and both books; the other rows find the folder and use them
    // again.
    if (!QFileInfo::exists(folder)) {
        QVERIFY(QDir().mkpath(folder));
        QByteArray page = "<!DOCTYPE html><html><head><title>Compressed</title></head><body>\n";
        for (int i = 0; i < 400; ++i)
            page += "<p>Paragraph " + QByteArray::number(i) + " of a page that compresses well.</p>\n";
        page += "</body></html>\n";
        for (const auto& [name, bytes] : {std::pair{"index.html", page}, {"style.css", QByteArray(5000, 'a')}}) {
            QFile file(folder + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }
        for (const QString head : {"linux", "windows"}) {
            QProcess quillary;
            // Both books get a name ending in ".exe", which Linux does not mind. Nothing here sets
            // the execute permission, so the Linux book must already have it when quillary has
            // written it.
            quillary.start(QStringLiteral(QUILLARY_SHIPPED),
                           {"build", folder, "--compress", "--no-search", "--for", head, "-o",
                            m_dir.filePath("compressed-" + head + ".exe")});
            QVERIFY(quillary.waitForFinished(60000));
            QVERIFY2(quillary.exitCode() == 0, quillary.readAllStandardError().constData());
        }
    }
    QMap<QString, QByteArray> answers;
    for (const QString head : {"linux", "windows"}) {
        QProcess book;
        startHead(book, head, m_dir.filePath("compressed-" + head + ".exe"), {"--serve"});
        const QDeadlineTimer deadline(kStartMs);
        while (!book.canReadLine() && book.state() != QProcess::NotRunning && !deadline.hasExpired())
            book.waitForReadyRead(200);
        const quint16 port = QUrl(QString::fromUtf8(book.readLine()).trimmed()).port();
        QVERIFY2(port, qPrintable(head + " printed no address"));
        // replace changes the array in place, so each head gets its own copy of the request; the
        // two heads may listen on different ports.
        QByteArray asked = request;
        answers[head] = exchange(port, {asked.replace("PORT", QByteArray::number(port))}, 0, 30000).bytes;
        ::kill(static_cast<pid_t>(book.processId()), SIGINT);
        QVERIFY(book.waitForFinished(kStartMs));
    }
    // The answers are compared with each other, not with the server code in process, so the two
    // checks below are what tie them to the expected encoding and status.
    QCOMPARE(answers["windows"], answers["linux"]);
    // The searched line ends in a bare newline, so this relies on headerOf giving the header lines
    // without carriage returns.
    QCOMPARE(headerOf(answers["linux"]).contains("Content-Encoding: gzip\n"), gzip);
    QVERIFY(answers["linux"].startsWith(request.contains("Range") ? "HTTP/1.1 206" : "HTTP/1.1 200"));
}

// This main creates a QCoreApplication, so the tests run on a machine without a display.
QTEST_GUILESS_MAIN(TestHeads)
#include "test_heads.moc"
