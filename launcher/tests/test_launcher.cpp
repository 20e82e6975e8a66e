// Real eBooks (the built launcher, carrying the window program, with a book behind it): what the launcher
// chooses at start, serving without Qt, the reader's browser, and the window.
#include "server/tests/test_content_server_book.h"

#include "container/book_index.h"
#include "old_library.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <optional>
#include <unistd.h>

using namespace testbook;

namespace {

// The launcher as it heads an eBook: stripped like the shipped stub, zero-padded to at least 380,000
// bytes and to an even length.
QByteArray viewerStub(const QString& workDir) {
    QString program = QStringLiteral(BOOKVIEW_PROGRAM);
    const QString strip = QStandardPaths::findExecutable("strip");
    const QString stripped = workDir + "/launcher.stripped";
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

// The book's window offscreen, with configuration and runtime folders of its own in `home`.
QProcessEnvironment offscreenWindow(const QTemporaryDir& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    environment.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_RUNTIME_DIR", home.path());
    return environment;
}

// What binutils' `tool` with `option` says of the launcher program; nothing when the tool is not installed.
std::optional<QString> headReport(const char* tool, const char* option) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    if (path.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(path, {QString::fromLatin1(option), QStringLiteral(BOOKVIEW_PROGRAM)});
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

quint16 portOf(const QString& address) {
    static const QRegularExpression form("^http://127\\.0\\.0\\.1:(\\d{5})(/.*)$");
    const auto match = form.match(address);
    return match.hasMatch() ? static_cast<quint16>(match.captured(1).toUInt()) : 0;
}

} // namespace

class TestLauncher : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void servesEveryFile_data();
    void servesEveryFile();
    void choice_data();
    void choice();
    void chosenPort_data();
    void chosenPort();
    void startAddressIsEscaped();
    void needsOnlyTheCLibrary();
    void needsNoGlibcAfter217();
    void refusesBooksItCannotServe_data();
    void refusesBooksItCannotServe();
    void servesBookMadeByQuillary();
    void readersArgumentsNeverReachTheWindow();
    void windowEndsCleanlyOnStopSignals_data();
    void windowEndsCleanlyOnStopSignals();
    void traceNamesEveryStepOfTheStartOnOneClock();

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
    QString m_oldQt; // a folder holding this machine's Qt Core as Qt 6.2 would be
};

void TestLauncher::initTestCase() {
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
    // Qt Core without the versions after 6.2 (renamed out of their series): the window program's names
    // are all there, its versions are not.
    m_oldQt = m_dir.filePath("old-qt");
    QVERIFY(QDir().mkpath(m_oldQt));
    QFile qtCore(QFileInfo(QStringLiteral("/usr/lib/x86_64-linux-gnu/libQt6Core.so.6")).canonicalFilePath());
    QVERIFY(qtCore.open(QIODevice::ReadOnly));
    const QByteArray core = oldlibrary::withoutVersions(qtCore.readAll(), {"Qt_6.3", "Qt_6.4"});
    QVERIFY(!core.isEmpty());
    QVERIFY(writeExecutable(m_oldQt + "/libQt6Core.so.6", core));
#ifndef QUILLARY_SANITIZED
    QVERIFY2(m_stubHeadsBook, "the viewer program is too large to head an eBook: its book lies beyond the "
                              "window the loader reads");
#endif
}

bool TestLauncher::skipWithoutStub() {
    if (m_stubHeadsBook)
        return false;
    QTest::qSkip("a viewer built with the sanitizers is too large to head an eBook", __FILE__, __LINE__);
    return true;
}

void TestLauncher::fetchEveryFile(quint16 port) {
    for (const BookFile& f : m_files) {
        const QByteArray path = QByteArray::fromStdString(f.path).replace(" ", "%20").replace("é", "%C3%A9");
        const Exchange got = exchange(port, {get(path, port)}, 0, 30000);
        QVERIFY2(got.bytes.startsWith("HTTP/1.1 200 OK\n"), f.path.c_str());
        QVERIFY2(bodyOf(got.bytes) == f.bytes, f.path.c_str());
    }
}

void TestLauncher::servesEveryFile_data() {
    QTest::addColumn<int>("stopSignal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestLauncher::servesEveryFile() {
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

void TestLauncher::choice_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("display"); // empty: none; "offscreen": Qt's own; else the DISPLAY value
    QTest::addColumn<bool>("hideWebEngine");
    QTest::addColumn<QString>("expected"); // "address", "browser" or "window"
    QTest::addColumn<QString>("said");     // words the book must say on its output or error stream ({port}: its port)
    QTest::addColumn<QStringList>("environment"); // more NAME=VALUE ({home}: a folder of the row's own)
    // No X server answers on :97, so a window program started there cannot open its window.
    QTest::newRow("serve flag") << QStringList{"--serve"} << ":97" << false << "address"
                                << "\nPress Ctrl+C to stop serving this eBook.\n"
                                << QStringList();
    QTest::newRow("no display") << QStringList{} << "" << false << "address"
                                << "No display is available" << QStringList();
    QTest::newRow("display without Qt WebEngine")
        << QStringList{} << ":97" << true << "browser"
        << "Its own window needs Qt 6 WebEngine and Multimedia, which this computer lacks (missing: "
           "libQt6WebEngineWidgets.so.6).\nFor the book's own window, install them"
        << QStringList();
    // Every library is there by name, but Qt is older than the window program's: ld.so would refuse it.
    QTest::newRow("display with a Qt too old") << QStringList{} << ":97" << false << "browser"
                                               << "it needs Qt 6.4 or newer; this computer has 6.2.\n"
                                               << QStringList{"LD_LIBRARY_PATH=" + m_oldQt};
    QTest::newRow("Wayland without Qt's Wayland plug-in")
        << QStringList{} << "" << false << "browser"
        << "Qt's Wayland plug-in is missing, and there is no X display to use instead.\nFor the book's own window, "
           "install it and start the eBook again:\n  Debian, Ubuntu:  sudo apt install qt6-wayland\n"
        << QStringList{"WAYLAND_DISPLAY=wayland-97"};
    QTest::newRow("display that cannot be opened") << QStringList{} << ":97" << false << "browser"
                                                   << "the window cannot open here" << QStringList();
    // Wayland beside X: the window is tried, whether or not Qt's Wayland plug-in is there, and here
    // meets the X display that does not answer.
    QTest::newRow("Wayland beside an X display")
        << QStringList{} << ":97" << false << "browser"
        << "the window cannot open here" << QStringList{"WAYLAND_DISPLAY=wayland-97"};
    QTest::newRow("browser flag") << QStringList{"--browser"} << ":97" << false << "browser"
                                  << "Press Ctrl+C to close the book; it also closes by itself when no page has "
                                     "been asked for in 1 hour.\n"
                                  << QStringList();
    // The first line says what happened: never "open in your web browser" where none took the address.
    QTest::newRow("no web browser") << QStringList{"--browser"} << ":97" << false << "no browser"
                                    << "Press Ctrl+C" << QStringList{"PATH={home}/empty"};
    QTest::newRow("serving over SSH")
        << QStringList{"--serve"} << "" << false << "address"
        << "Reading from another computer over SSH? Run there: ssh -L {port}:127.0.0.1:{port} -p 2222 "
           "reader@192.0.2.7 and open the address above in its web browser.\n"
        << QStringList{"SSH_CONNECTION=198.51.100.4 51234 192.0.2.7 2222", "USER=reader"};
    QTest::newRow("the browser over SSH")
        << QStringList{"--browser"} << ":97" << false << "browser"
        << "ssh -L {port}:127.0.0.1:{port} reader@192.0.2.7 and open"
        << QStringList{"SSH_CONNECTION=198.51.100.4 51234 192.0.2.7 22", "USER=reader"};
    QTest::newRow("display with Qt WebEngine") << QStringList{} << "offscreen" << false << "window"
                                               << "" << QStringList();
}

// What the launcher does at start: serve, open the reader's browser, or start the window program it
// carries, by the flags, the display and what the system's loader can find.
void TestLauncher::choice() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);
    QFETCH(bool, hideWebEngine);
    QFETCH(QString, expected);
    QFETCH(QString, said);
    QFETCH(QStringList, environment);
    if (skipWithoutStub())
        return;
    if (QTest::currentDataTag() == QByteArray("Wayland without Qt's Wayland plug-in"))
        for (const char* plugin : {"libqwayland-egl.so", "libqwayland-generic.so"})
            if (QFile::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/") + plugin))
                QSKIP("Qt's Wayland plug-in is installed here");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SSH_CONNECTION"})
        variables.remove(name);
    if (display == "offscreen")
        variables.insert("QT_QPA_PLATFORM", "offscreen");
    else if (!display.isEmpty())
        variables.insert("DISPLAY", display);
    variables.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    variables.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    variables.insert("XDG_CONFIG_HOME", home.filePath("config"));
    variables.insert("XDG_RUNTIME_DIR", home.path());
    // The reader's desktop opener, first on the path: it notes the address it was given.
    const QString opened = home.filePath("opened");
    QVERIFY(QDir(home.path()).mkpath("bin"));
    QVERIFY(writeExecutable(home.filePath("bin/xdg-open"),
                            "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened.toUtf8() + "'\n"));
    variables.insert("PATH", home.filePath("bin") + ":" + variables.value("PATH"));
    for (QString variable : environment) {
        variable.replace("{home}", home.path());
        variables.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    }

    QString program = m_book;
    QStringList programArguments = arguments;
    if (hideWebEngine) {
        // The library covered by an empty file in a mount namespace of the book's own.
        if (::geteuid() != 0 || QStandardPaths::findExecutable("unshare").isEmpty())
            QSKIP("hiding a system library needs root and unshare");
        const QString library = QFileInfo(QString::fromLatin1(QT_WEBENGINE_LIBRARY)).canonicalFilePath();
        QVERIFY2(!library.isEmpty(), QT_WEBENGINE_LIBRARY);
        const QString empty = home.filePath("empty.so");
        QVERIFY(writeExecutable(empty, {}));
        // Some sandboxes refuse private mounts even to root.
        if (QProcess::execute("unshare", {"-m", "--propagation", "private", "mount", "--bind", empty, empty}) != 0)
            QSKIP("this machine refuses a private mount namespace");
        program = QStringLiteral("unshare");
        programArguments =
            QStringList{
                "-m", "--propagation", "private", "sh",  "-c", "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"",
                "sh", empty,           library,   m_book} +
            arguments;
    }

    QProcess book;
    book.setProcessEnvironment(variables);
    quint16 port = 0;
    QString firstLine;
    if (expected == "window") {
        book.start(program, programArguments);
        QVERIFY(book.waitForStarted(10000));
        // The same process now runs the window program, from memory.
        const QString exe = QStringLiteral("/proc/%1/exe").arg(book.processId());
        QTRY_VERIFY2_WITH_TIMEOUT(QFile::symLinkTarget(exe).startsWith("/memfd:bookview"),
                                  qPrintable(QFile::symLinkTarget(exe)), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.filePath("config/Quillary/bookview.ini")), 60000);
    } else {
        firstLine = startServing(book, program, programArguments, variables);
        static const QRegularExpression browserLine("^This eBook is open in your web browser at (http://\\S+)$");
        static const QRegularExpression noBrowserLine(
            "^No web browser could be started here: open (http://\\S+) in one to read this eBook\\.$");
        const QString address = expected == "browser"      ? browserLine.match(firstLine).captured(1)
                                : expected == "no browser" ? noBrowserLine.match(firstLine).captured(1)
                                                           : firstLine;
        port = portOf(address);
        if (port == 0)
            QFAIL(qPrintable(firstLine + book.readAllStandardError()));
        QVERIFY(address.endsWith("/books/demo/index.html"));
        const Exchange got = exchange(port, {get("/books/demo/index.html", port)});
        QCOMPARE(bodyOf(got.bytes), m_files.front().bytes);
        if (expected == "browser") {
            // The fake opener writes its one line after making the file: wait for the whole line.
            const auto noted = [&] {
                QFile notes(opened);
                return notes.open(QIODevice::ReadOnly) ? notes.readAll() : QByteArray();
            };
            QTRY_VERIFY_WITH_TIMEOUT(noted().endsWith('\n'), 10000);
            QCOMPARE(noted(), address.toUtf8() + "\n");
        } else {
            QVERIFY(!QFile::exists(opened));
        }
    }
    QCOMPARE(::kill(static_cast<pid_t>(book.processId()), SIGTERM), 0);
    QVERIFY(book.waitForFinished(30000));
    QCOMPARE(book.exitStatus(), QProcess::NormalExit);
    QCOMPARE(book.exitCode(), 0);
    const QByteArray output = firstLine.toUtf8() + '\n' + book.readAllStandardOutput() + book.readAllStandardError();
    said.replace("{port}", QString::number(port));
    QVERIFY2(output.contains(said.toUtf8()), output.constData());
    // Lines never contradict: the browser line only where a browser took the address.
    QVERIFY2(output.contains("open in your web browser") == (expected == "browser"), output.constData());
}

void TestLauncher::chosenPort_data() {
    QTest::addColumn<QStringList>("arguments"); // {free}: a free port; {taken}: one another program listens on
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // on standard error, the one line of a refusal
    QTest::newRow("a free port") << QStringList{"--serve", "--port", "{free}"} << 0 << "";
    QTest::newRow("joined to its option") << QStringList{"--serve", "--port={free}"} << 0 << "";
    QTest::newRow("in the browser") << QStringList{"--browser", "--port", "{free}"} << 0 << "";
    QTest::newRow("a port in use") << QStringList{"--serve", "--port", "{taken}"} << 2
                                   << "bookview: cannot serve the book on port {taken}: another program is using it.";
    QTest::newRow("in use, in the browser")
        << QStringList{"--browser", "--port", "{taken}"} << 2 << "another program is using it";
    QTest::newRow("out of range") << QStringList{"--serve", "--port", "65536"} << 2
                                  << "--port takes a port number from 1 to 65535, not '65536'";
    QTest::newRow("zero") << QStringList{"--serve", "--port=0"} << 2 << "not '0'";
    QTest::newRow("not a number") << QStringList{"--serve", "--port", "8o80"} << 2 << "not '8o80'";
    QTest::newRow("no number") << QStringList{"--serve", "--port"} << 2 << "--port needs a port number";
}

// --port N serves on that port, in serve mode and in the browser; a port that cannot be had is one
// clear line and exit code 2, before anything is served.
void TestLauncher::chosenPort() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    if (skipWithoutStub())
        return;
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost));
    quint16 free = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        free = probe.serverPort();
    }
    for (QString& argument : arguments)
        argument.replace("{free}", QString::number(free)).replace("{taken}", QString::number(taken.serverPort()));
    said.replace("{taken}", QString::number(taken.serverPort()));
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert("DISPLAY", ":97");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(writeExecutable(home.filePath("xdg-open"), "#!/bin/sh\n"));
    variables.insert("PATH", home.path() + ":" + variables.value("PATH"));
    QProcess book;
    if (exitCode != 0) {
        book.setProcessEnvironment(variables);
        book.start(m_book, arguments);
        QVERIFY(book.waitForFinished(20000));
        QCOMPARE(book.exitCode(), exitCode);
        QCOMPARE(book.readAllStandardOutput(), QByteArray());
        const QByteArray error = book.readAllStandardError();
        QVERIFY2(error.count('\n') == 1 && error.endsWith('\n') && error.contains(said.toUtf8()), error.constData());
        return;
    }
    const QString firstLine = startServing(book, m_book, arguments, variables);
    QVERIFY2(firstLine.contains(QStringLiteral("http://127.0.0.1:%1/books/demo/index.html").arg(free)),
             qPrintable(firstLine + book.readAllStandardError()));
    const Exchange got = exchange(free, {get("/books/demo/index.html", free)});
    QCOMPARE(bodyOf(got.bytes), m_files.front().bytes);
    QCOMPARE(::kill(static_cast<pid_t>(book.processId()), SIGTERM), 0);
    QVERIFY(book.waitForFinished(10000));
    QCOMPARE(book.exitCode(), 0);
}

// A start page whose name holds what an address gives other meanings ("#", "?", "%", spaces) is
// announced percent-encoded, so a browser asks for that very page.
void TestLauncher::startAddressIsEscaped() {
    if (skipWithoutStub())
        return;
    const QString path = m_dir.filePath("odd.exe");
    const std::vector<BookFile> files{{"/my page #1 %41?.html", "<p>the odd one</p>"},
                                      {"/my page ", "what a browser would ask for without the escapes"}};
    QVERIFY(writeBook(path, m_stub, files, "/my page #1 %41?.html"));
    QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner));
    QProcess book;
    const QString address = startServing(book, path, {"--serve"});
    const quint16 port = portOf(address);
    QVERIFY2(port != 0, qPrintable(address + book.readAllStandardError()));
    QCOMPARE(address, QStringLiteral("http://127.0.0.1:%1/my%20page%20%231%20%2541%3F.html").arg(port));
    // As a browser takes it: the path of the parsed address, sent as it stands.
    const QByteArray asked = QUrl(address).path(QUrl::FullyEncoded).toLatin1();
    QCOMPARE(bodyOf(exchange(port, {get(asked, port)}).bytes), files.front().bytes);
    book.terminate();
    QVERIFY(book.waitForFinished(10000));
}

// The launcher asks the reader's system for the C library alone (with its loader).
void TestLauncher::needsOnlyTheCLibrary() {
#ifdef QUILLARY_SANITIZED
    QSKIP("a sanitizer build links its runtime");
#endif
    const std::optional<QString> dynamic = headReport("readelf", "-d");
    if (!dynamic)
        QSKIP("readelf is not installed");
    QStringList needed;
    static const QRegularExpression neededLine("\\(NEEDED\\)\\s+Shared library: \\[(.*)\\]");
    for (auto match = neededLine.globalMatch(*dynamic); match.hasNext();)
        needed << match.next().captured(1);
    // The C library's own loader is named too: the static C++ runtime's thread-local storage calls a
    // function glibc keeps there.
    needed.removeAll(QStringLiteral("ld-linux-x86-64.so.2"));
    QCOMPARE(needed, QStringList{"libc.so.6"});
}

// The head starts on every glibc since 2.17 (CentOS 7): no symbol it takes from the C library or its
// loader may carry a newer version.
void TestLauncher::needsNoGlibcAfter217() {
#ifdef QUILLARY_SANITIZED
    QSKIP("a sanitizer build links its runtime");
#endif
    const std::optional<QString> symbols = headReport("objdump", "-T");
    if (!symbols)
        QSKIP("objdump is not installed");
    static const QRegularExpression versioned("\\(?(GLIBC_(\\d+)\\.(\\d+)(?:\\.\\d+)?)\\)?\\s+(\\S+)$");
    QStringList tooNew;
    int seen = 0;
    for (const QString& line : symbols->split(u'\n')) {
        const auto match = versioned.match(line.trimmed());
        if (!match.hasMatch())
            continue;
        ++seen;
        const int major = match.captured(2).toInt(), minor = match.captured(3).toInt();
        if (major > 2 || (major == 2 && minor > 17))
            tooNew << match.captured(4) + "@" + match.captured(1);
    }
    QVERIFY2(seen > 0, "objdump -T listed no versioned symbol of the C library");
    QVERIFY2(tooNew.isEmpty(), qPrintable("needs a glibc newer than 2.17: " + tooNew.join(", ")));
}

void TestLauncher::refusesBooksItCannotServe_data() {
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

void TestLauncher::refusesBooksItCannotServe() {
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

// The whole way: the shipped quillary file compiles a folder, and the eBook it wrote serves every file.
void TestLauncher::servesBookMadeByQuillary() {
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
    // The folder is the book's site root: no folder of the author's machine shows in an address.
    QVERIFY(address.endsWith(QStringLiteral(":%1/index.html").arg(port)));
    for (const auto& [name, bytes] : sources) {
        const QByteArray path = QUrl::toPercentEncoding(u'/' + name.toLower(), "/");
        const Exchange got = exchange(port, {get(path, port)}, 0, 30000);
        QVERIFY2(bodyOf(got.bytes) == bytes, qPrintable(name));
    }
    served.terminate();
    QVERIFY(served.waitForFinished(10000));
    QCOMPARE(served.exitCode(), 0);
#endif
}

// The browser inside the window obeys switches of its own: a debugging port would hand the book and the
// reader's session to anyone on the machine, a command prefix would run a program. None gets there.
void TestLauncher::readersArgumentsNeverReachTheWindow() {
    if (skipWithoutStub())
        return;
    QTemporaryDir home;
    QVERIFY(home.isValid());
    quint16 debugPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        debugPort = probe.serverPort();
    }
    const QString ran = home.filePath("prefix-ran");
    const QString prefix = home.filePath("prefix.sh");
    QVERIFY(writeExecutable(prefix, "#!/bin/sh\ntouch '" + ran.toUtf8() + "'\nexec \"$@\"\n"));
    const QProcessEnvironment environment = offscreenWindow(home);
    const QStringList arguments{"--webEngineArgs", QStringLiteral("--remote-debugging-port=%1").arg(debugPort),
                                "--renderer-cmd-prefix=" + prefix, "-platform", "minimal"};
    QProcess book;
    book.setProcessEnvironment(environment);
    book.start(m_book, arguments);
    QVERIFY(book.waitForStarted(10000));
    // Up and active, its page shown: the browser has started and would be listening by now.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.filePath("config/Quillary/bookview.ini")), 60000);
    QTest::qWait(2000);
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(book.processId()));
    QVERIFY(commandLine.open(QIODevice::ReadOnly));
    QCOMPARE(commandLine.readAll(), m_book.toUtf8() + '\0');
    QTcpSocket debugger;
    debugger.connectToHost(QHostAddress::LocalHost, debugPort);
    QVERIFY2(!debugger.waitForConnected(2000), "the debugging port is open");
    QVERIFY(!QFile::exists(ran));

    QCOMPARE(::kill(static_cast<pid_t>(book.processId()), SIGTERM), 0);
    QVERIFY(book.waitForFinished(30000));
    QCOMPARE(book.exitCode(), 0);
    // One line for each, saying what the book takes.
    const QString errors = QString::fromUtf8(book.readAllStandardError());
    for (const QString& argument : arguments)
        QVERIFY2(errors.contains(QStringLiteral("bookview: \"%1\" ignored: this eBook takes only --serve, --browser, "
                                                "--port and --help\n")
                                     .arg(argument)),
                 qPrintable(errors));
    // The start is traced only when asked for.
    QVERIFY2(!errors.contains(QLatin1String("quillary-trace")), qPrintable(errors));
}

void TestLauncher::windowEndsCleanlyOnStopSignals_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestLauncher::windowEndsCleanlyOnStopSignals() {
    QFETCH(int, signalNumber);
    if (skipWithoutStub())
        return;
    // The book's window, offscreen, with a configuration folder of its own for the restriction values.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QProcessEnvironment environment = offscreenWindow(home);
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

void TestLauncher::traceNamesEveryStepOfTheStartOnOneClock() {
    if (skipWithoutStub())
        return;
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = offscreenWindow(home);
    environment.insert("QUILLARY_TRACE_START", "1");
    QProcess book;
    book.setProcessEnvironment(environment);
    book.start(m_book, {});
    QVERIFY(book.waitForStarted(10000));
    QString errors;
    QTRY_VERIFY2_WITH_TIMEOUT(
        (errors += QString::fromUtf8(book.readAllStandardError())).contains(QLatin1String(" window: page loaded\n")),
        qPrintable(errors), 60000);
    QCOMPARE(::kill(static_cast<pid_t>(book.processId()), SIGTERM), 0);
    QVERIFY(book.waitForFinished(30000));
    QCOMPARE(book.exitCode(), 0);

    // The head's steps and the window's, in the order they happen, on one monotonic clock.
    static const QRegularExpression line(QStringLiteral("^quillary-trace (\\d+\\.\\d{3}) (head|window): (.+)$"),
                                         QRegularExpression::MultilineOption);
    QStringList steps;
    double last = 0;
    for (auto match = line.globalMatch(errors); match.hasNext();) {
        const auto found = match.next();
        const double at = found.captured(1).toDouble();
        QVERIFY2(at >= last, qPrintable(found.captured(0)));
        last = at;
        steps.append(found.captured(2) + QStringLiteral(": ") + found.captured(3));
    }
    const QStringList expected{"head: started",
                               "head: window program unpacked",
                               "head: libraries checked",
                               "head: starting the window program",
                               "window: started",
                               "window: application made",
                               "window: book loaded",
                               "window: browser made",
                               "window: windows made",
                               "window: first show",
                               "window: start page asked for",
                               "window: shown",
                               "window: page load started",
                               "window: page loaded"};
    qsizetype at = 0;
    for (const QString& step : expected) {
        at = steps.indexOf(step, at);
        QVERIFY2(at >= 0, qPrintable(step + QStringLiteral(" missing or out of order in:\n") + steps.join('\n')));
    }
}

QTEST_GUILESS_MAIN(TestLauncher)
#include "test_launcher.moc"
