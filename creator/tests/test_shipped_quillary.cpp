// The shipped quillary file of this build, run as a user runs it: its exit codes and help page, what it
// refuses that only the running program can refuse, its progress on a real terminal, and eBooks it
// makes that serve their pages with the viewer it carries.
#include "creator/testing/command_line_fixture.h"

#include "container/constants.h"
#include "container/container_writer.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

#include <fstream>

using namespace quillary::container;
using namespace quillary::testing;

namespace {

const QString kQuillary = QStringLiteral(QUILLARY_SHIPPED_FILE);

// Runs quillary in `folder`; with a `limit` (bytes), under a file size limit that makes writes fail.
// `program` is the shipped file unless a copy of it is to run; `environment` the test's own unless given.
Run runQuillary(const QStringList& args, const QString& folder, qint64 limit = 0, const QString& program = kQuillary,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessEnvironment(environment);
    if (limit > 0) {
        QStringList shellArgs{QStringLiteral("-c"),
                              QStringLiteral("trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\"").arg(limit / 1024),
                              program};
        p.start(QStringLiteral("bash"), shellArgs + args);
    } else {
        p.start(program, args);
    }
    // Nothing here takes long: a command that hangs fails in seconds.
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return {-2, {}, QStringLiteral("timed out")};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// One GET on 127.0.0.1:`port`; the body when the answer is 200, else a null array.
QByteArray fetch(quint16 port, const QString& bookPath) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write("GET " + QUrl::toPercentEncoding(bookPath, "/") +
                 " HTTP/1.0\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
    // The server ends its header lines with a bare line feed.
    auto headerEnd = [](const QByteArray& answer) -> std::pair<qsizetype, qsizetype> {
        const qsizetype crlf = answer.indexOf("\r\n\r\n");
        const qsizetype lf = answer.indexOf("\n\n");
        if (lf >= 0 && (crlf < 0 || lf < crlf))
            return {lf, 2};
        return {crlf, 4};
    };
    QByteArray answer;
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        answer += socket.readAll();
        const auto [end, gap] = headerEnd(answer);
        if (end >= 0) {
            static const QRegularExpression lengthHeader(QStringLiteral("\ncontent-length: *(\\d+)"),
                                                         QRegularExpression::CaseInsensitiveOption);
            const auto length = lengthHeader.match(QString::fromLatin1(answer.left(end)));
            if (length.hasMatch() && answer.size() - end - gap >= length.captured(1).toLongLong())
                break;
        }
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
        socket.waitForReadyRead(200);
    }
    const auto [end, gap] = headerEnd(answer);
    if (!answer.startsWith("HTTP/1.1 200") && !answer.startsWith("HTTP/1.0 200"))
        return {};
    return end < 0 ? QByteArray() : answer.mid(end + gap);
}

// An eBook started as a reader starts it without a display: it serves itself and prints its address.
class ServedBook {
public:
    explicit ServedBook(const QString& book) {
        m_process.start(book, {QStringLiteral("--serve")});
        const QDeadlineTimer deadline(20000);
        while (!m_process.canReadLine() && m_process.state() != QProcess::NotRunning && !deadline.hasExpired())
            m_process.waitForReadyRead(200);
        m_address = QString::fromUtf8(m_process.readLine()).trimmed();
        static const QRegularExpression form(QStringLiteral("^http://127\\.0\\.0\\.1:(\\d+)(/.*)$"));
        const auto match = form.match(m_address);
        m_port = match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
        m_path = match.captured(2);
    }
    ~ServedBook() {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString address() const { return m_address; }
    QString startPath() const { return m_path; }
    QByteArray get(const QString& bookPath) const { return m_port ? fetch(m_port, bookPath) : QByteArray(); }

private:
    QProcess m_process;
    QString m_address;
    QString m_path;
    quint16 m_port = 0;
};

} // namespace

class TestShippedQuillary : public QObject {
    Q_OBJECT

private slots:
    void helpAndExitCodes();
    void compileFailures_data();
    void compileFailures();
    void progressOnATerminal();
    void builtBooksServe();
    void commandLineTakesMoreThanTheWizardsList();
    void booksWithFullPathsStillServe();
};

void TestShippedQuillary::helpAndExitCodes() {
    Site site;
    // The manual page is made from this help page.
    const Run help = runQuillary({"--help"}, site.path());
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith("Usage:"));
    QCOMPARE(help.err, QString());

    const Run unknown = runQuillary({"make"}, site.path());
    QCOMPARE(unknown.exitCode, 2);
    QCOMPARE(unknown.err, QStringLiteral("quillary: unknown command \"make\" (see quillary --help)\n"));
    QCOMPARE(unknown.out, QString());

    const Run failed = runQuillary({"info", "site/index.html"}, site.path());
    QCOMPARE(failed.exitCode, 1);
    QVERIFY2(failed.err.contains("is not an eBook"), qPrintable(failed.err));

    // Without arguments the wizard opens, which needs a display.
    QProcessEnvironment headless = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        headless.remove(QLatin1String(name));
    const Run wizard = runQuillary({}, site.path(), 0, kQuillary, headless);
    QCOMPARE(wizard.exitCode, 2);
    QVERIFY2(wizard.err.startsWith("quillary: no display to open the wizard on"), qPrintable(wizard.err));
}

void TestShippedQuillary::compileFailures_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<qint64>("headroom"); // bytes the book may grow past the stub; 0: no limit
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("the running quillary")
        << "quillary" << qint64(0)
        << QStringList{"Warning:", "eBook file cannot be created..", "Output file already running?",
                       "Compilation stopped.", "is the creator's own program file."};
    QTest::newRow("disk full while storing the files")
        << "out/book.exe" << qint64(200 * 1024)
        << QStringList{"Compilation started...", "Search and contents: 3 pages.", "Output eBook file write error",
                       "Disk full?", "Compilation interrupted..."};
}

void TestShippedQuillary::compileFailures() {
    QFETCH(QString, output);
    QFETCH(qint64, headroom);
    QFETCH(QStringList, lines);
    Site site;
    writeEarlierBook(site);

    // A copy of the shipped file that is told to write over itself.
    const QString copy = site.path("quillary");
    QVERIFY(QFile::copy(kQuillary, copy));
    const QByteArray before = readAll(output == QLatin1String("quillary") ? copy : site.path(output));

    const qint64 stubSize = QFileInfo(kQuillary).size() - kStubOffset;
    const Run run =
        runQuillary({"build", "site", "-o", output, "--title", "T", "--author", "A", "--home", "H", "--email", "E"},
                    site.path(), headroom ? stubSize + headroom : 0, copy);
    checkCompileFailed(site, run, lines);
    QCOMPARE(readAll(output == QLatin1String("quillary") ? copy : site.path(output)), before);
}

void TestShippedQuillary::progressOnATerminal() {
    Site site;
    // `script` gives the program a terminal of its own.
    QProcess p;
    p.setWorkingDirectory(site.path());
    p.start(QStringLiteral("script"), {"-qec", kQuillary + " build site -o out/book.exe", "/dev/null"});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    const QString shown = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(shown.contains(QRegularExpression(QStringLiteral("Scanning \\S+ \\.\\.\\. 100%"))), qPrintable(shown));
    QVERIFY2(shown.contains("] 100%  9/9 files"), qPrintable(shown));
    QVERIFY(shown.contains("\r\x1b[KCompilation done..."));
    // Piped, the same build shows the lines alone.
    const Run piped = runQuillary({"build", "site", "-o", "out/book.exe"}, site.path());
    QCOMPARE(piped.exitCode, 0);
    QVERIFY2(!piped.out.contains(u'\r') && !piped.out.contains(u'\x1b'), qPrintable(piped.out));
}

void TestShippedQuillary::builtBooksServe() {
    Site site;
    const Run run = runQuillary({"build", "site", "-o", "out/book.exe", "--start", "site/about.htm"}, site.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The book starts with the viewer stub that the quillary file carries from byte 650000.
    const QString book = site.path("out/book.exe");
    QVERIFY(QFileInfo(book).isExecutable());
    QVERIFY(readAll(book).startsWith(readAll(kQuillary).mid(kStubOffset)));
    {
        const ServedBook served(book);
        QCOMPARE(served.startPath(), QStringLiteral("/about.htm"));
        QCOMPARE(served.get("/pics/splash.jpeg"), site.content("site/pics/splash.jpeg"));
    }

    // A folder so deep that its full path alone would not fit the start page: the folder is the root.
    QTemporaryDir dir;
    const QString deep = writeDeepSite(dir);
    const Run build = runQuillary({"build", deep, "-o", "deep.exe"}, dir.path());
    QVERIFY2(build.exitCode == 0, qPrintable(build.err));
    const ServedBook served(dir.filePath("deep.exe"));
    QCOMPARE(served.startPath(), QStringLiteral("/index.html"));
    QCOMPARE(served.get("/_static/style.css"), kDeepStyle);
    QCOMPARE(served.get("/guide/page.html"), kDeepPage);
    QCOMPARE(served.get("/_images/paper.png"), noise(3000, 11));

    // Made with --compress, the book is smaller and its head sends every file's own bytes to a client
    // that takes no gzip.
    QByteArray longPage;
    for (int i = 0; longPage.size() < 60000; ++i)
        longPage += "<p>Line " + QByteArray::number(i) + " of a long page of the guide.</p>\n";
    {
        QFile file(deep + QStringLiteral("/guide/long.html"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(longPage) == longPage.size());
    }
    const Run packed = runQuillary({"build", deep, "-o", "small.exe", "--compress"}, dir.path());
    QVERIFY2(packed.exitCode == 0, qPrintable(packed.err));
    QVERIFY(QFileInfo(dir.filePath("small.exe")).size() < QFileInfo(dir.filePath("deep.exe")).size() + 10000);
    const ServedBook small(dir.filePath("small.exe"));
    QCOMPARE(small.get("/guide/long.html"), longPage);
    QCOMPARE(small.get("/_static/style.css"), kDeepStyle);
    QCOMPARE(small.get("/guide/page.html"), kDeepPage);
    QCOMPARE(small.get("/_images/paper.png"), noise(3000, 11));
}

void TestShippedQuillary::commandLineTakesMoreThanTheWizardsList() {
    QTemporaryDir dir;
    writeFile(dir.filePath("site/index.html"), "<p>many pages</p>");
    for (int i = 0; i < 2100; ++i)
        writeFile(dir.filePath(QStringLiteral("site/p%1.htm").arg(i, 4, 10, QLatin1Char('0'))), QByteArray::number(i));
    const Run run = runQuillary({"build", "site", "-o", "many.exe", "--no-link-check", "--no-search"}, dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.err, QString());
    QVERIFY(run.out.contains("2101 files in"));
    const ServedBook served(dir.filePath("many.exe"));
    QCOMPARE(served.get("/p2099.htm"), QByteArray("2099"));
    QCOMPARE(served.get("/p0000.htm"), QByteArray("0"));
}

void TestShippedQuillary::booksWithFullPathsStillServe() {
    // Books made before the folder became the site root hold the author's full paths; the viewer serves
    // whatever paths a book holds. Written as that creator wrote them, behind this build's viewer.
    QTemporaryDir dir;
    const QString book = dir.filePath("earlier.exe");
    const QByteArray page = "<img src=\"pics/cover.png\">";
    const QByteArray picture = noise(5000, 13);
    {
        std::ofstream file(book.toStdString(), std::ios::binary);
        const QByteArray stub = readAll(kQuillary).mid(kStubOffset);
        file.write(stub.constData(), stub.size());
        StreamSink sink(file);
        const KeyTable keys(17, kCreatorKeyCount);
        ContainerWriter writer(sink, keys);
        BookSettings settings;
        settings.startPage = "/home/author/my book/index.html";
        QVERIFY(writer.writeSections(OptionsRecord::fromSettings(settings),
                                     {"/home/author/my book/index.html", "/home/author/my book/pics/cover.png"},
                                     {page.size(), picture.size()}));
        QVERIFY(writer.writePayload(std::vector<std::uint8_t>(page.begin(), page.end())));
        QVERIFY(writer.writePayload(std::vector<std::uint8_t>(picture.begin(), picture.end())));
        QVERIFY(writer.writeTrailer(1700000000));
    }
    QVERIFY(QFile::setPermissions(book, QFile::permissions(book) | QFile::ExeOwner));
    const ServedBook served(book);
    // Announced percent-encoded, as a browser must be given it.
    QCOMPARE(served.startPath(), QStringLiteral("/home/author/my%20book/index.html"));
    QCOMPARE(served.get("/home/author/my book/index.html"), page);
    QCOMPARE(served.get("/home/author/my book/pics/cover.png"), picture);
}

QTEST_GUILESS_MAIN(TestShippedQuillary)
#include "test_shipped_quillary.moc"
