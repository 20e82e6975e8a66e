// Real eBooks (the built viewer program with a book behind it) run headless and serve their files.
#include "test_content_server_book.h"

#include "container/book_index.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>

using namespace testbook;

namespace {

// The viewer as it heads an eBook: stripped like the shipped stub, zero-padded to at least 380,000
// bytes and to an even length.
QByteArray viewerStub(const QString& workDir) {
    QString program = QStringLiteral(BOOKVIEW_PROGRAM);
    const QString strip = QStandardPaths::findExecutable("strip");
    const QString stripped = workDir + "/bookview.stripped";
    if (!strip.isEmpty() && QProcess::execute(strip, {"-o", stripped, program}) == 0)
        program = stripped;
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray stub = file.readAll();
    stub.append(QByteArray(std::max<qsizetype>(0, 380000 - stub.size()), '\0'));
    if (stub.size() % 2 != 0)
        stub.append('\0');
    return stub;
}

bool writeExecutable(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() &&
           file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// How long a book may take to print its address; a sanitizer build starts in a second or two.
constexpr int kAddressDeadlineMs = 15000;

// Starts `book` with `arguments` and waits for the start address on its first line of output. A book
// that prints nothing in time is killed, and the text returned says so.
QString startServing(QProcess& process, const QString& book, const QStringList& arguments,
                     const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    process.setProcessEnvironment(environment);
    process.start(book, arguments);
    if (!process.waitForStarted(10000))
        return {};
    const QDeadlineTimer deadline(kAddressDeadlineMs);
    while (!process.canReadLine() && process.state() == QProcess::Running && !deadline.hasExpired())
        process.waitForReadyRead(200);
    if (!process.canReadLine() && process.state() == QProcess::Running) {
        process.kill();
        process.waitForFinished(5000);
        return QStringLiteral("no address within %1 ms; ").arg(kAddressDeadlineMs);
    }
    return QString::fromUtf8(process.readLine()).trimmed();
}

quint16 portOf(const QString& address) {
    static const QRegularExpression form("^http://127\\.0\\.0\\.1:(\\d{5})(/.*)$");
    const auto match = form.match(address);
    return match.hasMatch() ? static_cast<quint16>(match.captured(1).toUInt()) : 0;
}

} // namespace

class TestServeMode : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void servesEveryFile_data();
    void servesEveryFile();
    void fallsBackWithoutDisplay();
    void refusesBooksItCannotServe_data();
    void refusesBooksItCannotServe();
    void servesNamedBookFile();
    void servesBookMadeByQuillary();
    void windowEndsCleanlyOnStopSignals_data();
    void windowEndsCleanlyOnStopSignals();

private:
    // Fetches every book file from `port` and compares it with its source.
    void fetchEveryFile(quint16 port);

    // Skips a test that needs the viewer program at the head of an eBook when this build's viewer
    // cannot be one.
    bool skipWithoutStub();

    QTemporaryDir m_dir;
    bool m_stubHeadsBook = false;
    QByteArray m_stub;
    QString m_book;
    std::vector<BookFile> m_files;
};

void TestServeMode::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_stub = viewerStub(m_dir.path());
    QVERIFY(m_stub.size() >= 380000);
    m_files = {
        {"/books/demo/index.html", "<html><body><a href=\"my%20page.html\">next</a></body></html>\n"},
        {"/books/demo/my page.html", noise(3000, 1)},
        {"/books/demo/pictures/café.png", noise(70000, 2)},
        {"/books/demo/empty.txt", {}},
        {"/books/demo/media/film.mpg", noise(2500001, 3)},
    };
    m_book = m_dir.filePath("demo.exe");
    QVERIFY(writeBook(m_book, m_stub, m_files, "/books/demo/index.html"));
    QVERIFY(QFile::setPermissions(m_book, QFile::permissions(m_book) | QFileDevice::ExeOwner));
    const auto index = quillary::container::BookIndex::load(m_book.toStdString());
    m_stubHeadsBook = index.ok() && index->hasContainer();
#ifndef QUILLARY_SANITIZED
    QVERIFY2(m_stubHeadsBook, "the viewer program is too large to head an eBook: its book lies beyond the "
                              "window the loader reads");
#endif
}

bool TestServeMode::skipWithoutStub() {
    if (m_stubHeadsBook)
        return false;
    QTest::qSkip("a viewer built with the sanitizers is too large to head an eBook", __FILE__, __LINE__);
    return true;
}

void TestServeMode::fetchEveryFile(quint16 port) {
    for (const BookFile& f : m_files) {
        const QByteArray path = QByteArray::fromStdString(f.path).replace(" ", "%20").replace("é", "%C3%A9");
        const Exchange got = exchange(port, {get(path, port)}, 0, 30000);
        QVERIFY2(got.bytes.startsWith("HTTP/1.1 200 OK\n"), f.path.c_str());
        QVERIFY2(bodyOf(got.bytes) == f.bytes, f.path.c_str());
    }
}

void TestServeMode::servesEveryFile_data() {
    QTest::addColumn<int>("stopSignal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestServeMode::servesEveryFile() {
    QFETCH(int, stopSignal);
    if (skipWithoutStub())
        return;
    QProcess book;
    const QString address = startServing(book, m_book, {"--serve"});
    if (portOf(address) == 0)
        QFAIL(qPrintable(address + book.readAllStandardError()));
    QVERIFY(address.endsWith(":" + QString::number(portOf(address)) + "/books/demo/index.html"));
    fetchEveryFile(portOf(address));

    QCOMPARE(::kill(static_cast<pid_t>(book.processId()), stopSignal), 0);
    QVERIFY(book.waitForFinished(10000));
    QCOMPARE(book.exitStatus(), QProcess::NormalExit);
    QCOMPARE(book.exitCode(), 0);
}

void TestServeMode::fallsBackWithoutDisplay() {
    if (skipWithoutStub())
        return;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    QProcess book;
    const QString address = startServing(book, m_book, {}, environment);
    if (portOf(address) == 0)
        QFAIL(qPrintable(address + book.readAllStandardError()));
    QByteArray said;
    QTRY_VERIFY2((said += book.readAllStandardError()).contains("No display"), said.constData());
    const Exchange got = exchange(portOf(address), {get("/books/demo/index.html", portOf(address))});
    QCOMPARE(bodyOf(got.bytes), m_files.front().bytes);
    book.terminate();
    QVERIFY(book.waitForFinished(10000));
    QCOMPARE(book.exitCode(), 0);
}

void TestServeMode::refusesBooksItCannotServe_data() {
    QTest::addColumn<QByteArray>("fileBytes");
    QTest::addColumn<QByteArray>("message");
    QFile whole(m_book);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray book = whole.readAll();
    QTest::newRow("bare viewer") << m_stub << QByteArray("holds no book");
    // Cut inside the last payload, trailer kept: that file would run past the end of the eBook.
    QTest::newRow("truncated book") << book.first(book.size() - 100000) + book.last(8) << QByteArray("damaged");
    QByteArray noSeed = book;
    noSeed.chop(2);
    noSeed.append("xy");
    QTest::newRow("no key seed") << noSeed << QByteArray("key seed");
}

void TestServeMode::refusesBooksItCannotServe() {
    if (skipWithoutStub())
        return;
    QFETCH(QByteArray, fileBytes);
    QFETCH(QByteArray, message);
    const QString path = m_dir.filePath("refused.exe");
    QVERIFY(writeExecutable(path, fileBytes));
    QProcess book;
    book.start(path, {"--serve"});
    QVERIFY(book.waitForFinished(20000));
    QCOMPARE(book.exitCode(), 1);
    QVERIFY(book.readAllStandardOutput().isEmpty());
    const QByteArray error = book.readAllStandardError();
    QVERIFY2(error.contains(message), error.constData());
}

// The hidden --book flag serves a book file that has no viewer in front of it.
void TestServeMode::servesNamedBookFile() {
    const QString plain = m_dir.filePath("plain.book");
    QVERIFY(writeBook(plain, QByteArray(380000, '\0'), m_files, "/books/demo/index.html", 11));
    QProcess viewer;
    const QString address = startServing(viewer, QStringLiteral(BOOKVIEW_PROGRAM), {"--serve", "--book", plain});
    if (portOf(address) == 0)
        QFAIL(qPrintable(address + viewer.readAllStandardError()));
    fetchEveryFile(portOf(address));
    viewer.terminate();
    QVERIFY(viewer.waitForFinished(10000));
    QCOMPARE(viewer.exitCode(), 0);
}

// The whole way: the shipped quillary file compiles a folder, and the eBook it wrote serves every file.
void TestServeMode::servesBookMadeByQuillary() {
#ifndef QUILLARY_SHIPPED
    QSKIP("this build packs no shipped quillary file");
#else
    const QDir folder(m_dir.filePath("Source Folder"));
    QVERIFY(folder.mkpath("pictures"));
    const std::vector<std::pair<QString, QByteArray>> sources{
        {"index.html", "<html><body><img src=\"pictures/pic.png\"></body></html>\n"},
        {"My Page.htm", noise(5000, 7)},
        {"notes.txt", "plain text\n"},
        {"pictures/pic.png", noise(40000, 8)},
        {"film.mpg", noise(1600000, 9)},
    };
    for (const auto& [name, bytes] : sources)
        QVERIFY(writeExecutable(folder.filePath(name), bytes));
    const QString book = m_dir.filePath("made.exe");
    QProcess quillary;
    quillary.start(QStringLiteral(QUILLARY_SHIPPED),
                   {"build", folder.path(), "-o", book, "--start", folder.filePath("index.html")});
    QVERIFY(quillary.waitForFinished(60000));
    QVERIFY2(quillary.exitCode() == 0, quillary.readAllStandardError().constData());

    QProcess served;
    const QString address = startServing(served, book, {"--serve"});
    const quint16 port = portOf(address);
    if (port == 0)
        QFAIL(qPrintable(address + served.readAllStandardError()));
    QVERIFY(address.endsWith(folder.filePath("index.html").toLower()));
    for (const auto& [name, bytes] : sources) {
        const QByteArray path = QUrl::toPercentEncoding(folder.filePath(name).toLower(), "/");
        const Exchange got = exchange(port, {get(path, port)}, 0, 30000);
        QVERIFY2(bodyOf(got.bytes) == bytes, qPrintable(name));
    }
    served.terminate();
    QVERIFY(served.waitForFinished(10000));
    QCOMPARE(served.exitCode(), 0);
#endif
}

void TestServeMode::windowEndsCleanlyOnStopSignals_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestServeMode::windowEndsCleanlyOnStopSignals() {
    QFETCH(int, signalNumber);
    if (skipWithoutStub())
        return;
    // The book's window, offscreen, with a configuration folder of its own for the restriction values.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    environment.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_RUNTIME_DIR", home.path());
    const QString ini = home.filePath("config/Quillary/bookview.ini");
    auto value = [&ini](const char* name) {
        QSettings settings(ini, QSettings::IniFormat);
        settings.beginGroup("Software/Policies/Microsoft/Internet Explorer/Restrictions");
        return settings.value(name, -1).toInt();
    };
    QProcess book;
    book.setProcessEnvironment(environment);
    book.start(m_book, {});
    QVERIFY(book.waitForStarted(10000));
    // Up and active: the window has switched the restrictions on.
    QTRY_VERIFY2_WITH_TIMEOUT(value("NoBrowserContextMenu") == 1, book.readAllStandardError().constData(), 60000);

    QCOMPARE(::kill(static_cast<pid_t>(book.processId()), signalNumber), 0);
    QVERIFY(book.waitForFinished(30000));
    QCOMPARE(book.exitStatus(), QProcess::NormalExit);
    QCOMPARE(book.exitCode(), 0);
    for (const char* name :
         {"NoBrowserContextMenu", "NoFileNew", "NoBrowserSaveAs", "NoSelectDownloadDir", "NoTheaterMode"})
        QCOMPARE(value(name), 0);
}

QTEST_GUILESS_MAIN(TestServeMode)
#include "test_serve_mode.moc"
