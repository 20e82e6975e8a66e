// The preview over real sockets: every answer beside the answer of a book built from the same folder with
// the same options and served by the server's own code, the pages that explain what the book leaves out,
// the folder followed through saves, new, removed and renamed files and a tree replaced whole, and a
// real browser view that reloads on a save and keeps its place.
#include "creator/testing/command_line_fixture.h"
#include "creator/testing/fake_creator.h"
#include "creator/testing/without_root_rights.h"

#include "container/book_index.h"
#include "creator/cli/cli_build.h"
#include "creator/cli/cli_output.h"
#include "creator/cli/cli_request.h"
#include "creator/cli/command_line.h"
#include "creator/preview/folder_watch.h"
#include "creator/preview/preview_session.h"
#include "creator/preview/preview_site.h"
#include "creator/preview/preview_window.h"
#include "server/content_server.h"
#include "server/http_request.h"
#include "server/qt/server_pump.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace quillary;
using namespace quillary::testing;

namespace {

// A content server of a loaded book, turned on the event loop as the window program turns its own.
class BookServer {
public:
    explicit BookServer(container::BookIndex book)
        : m_book(std::move(book)), m_server(m_book), m_ready(m_server.start()), m_pump(m_server) {}
    bool ready() const { return m_ready; }
    std::uint16_t port() const { return m_server.port(); }

private:
    container::BookIndex m_book;
    server::ContentServer m_server;
    bool m_ready;
    server::ServerPump m_pump;
};

// The whole response to `request` (its first line names the path; "PORT" in it becomes the port).
QByteArray fetch(std::uint16_t port, QByteArray request) {
    request.replace("PORT", QByteArray::number(port));
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return "no connection";
    socket.write(request);
    QByteArray got;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { got += socket.readAll(); });
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 10000))
        return "no end: " + got;
    return got + socket.readAll();
}

QByteArray get(std::uint16_t port, const QByteArray& path, const QByteArray& extra = {}) {
    return fetch(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n" + extra + "\r\n");
}

QByteArray headOf(const QByteArray& response) {
    return response.left(response.indexOf("\n\n") + 2);
}
QByteArray bodyOf(const QByteArray& response) {
    return response.mid(response.indexOf("\n\n") + 2);
}
// The head without what the hook's bytes change: the length, and a slice's total size.
QByteArray withoutSizes(QByteArray head) {
    for (const char* line : {"Content-Length: ", "Content-Range: "}) {
        const qsizetype at = head.indexOf(line);
        if (at >= 0)
            head.remove(at, head.indexOf('\n', at) - at + 1);
    }
    return head;
}

// The folder both the book and the preview are made from: pages, a style sheet, a picture, a file large
// enough to stream, names in other letter cases and with characters an address escapes, and what the
// options leave out.
class Fixture {
public:
    Fixture() {
        QVERIFY(m_dir.isValid());
        add("site/index.html", "<html><body><h1>Welcome</h1><a href=\"Guide/Start.HTM\">guide</a></body></html>");
        add("site/Guide/Start.HTM", "<html><head><title>Start</title></head><body>Begin here</body></html>");
        add("site/style.css", "body { color: black }");
        add("site/pics/logo.png", noise(4000, 1));
        add("site/big file #1.pdf", noise(2 * 1024 * 1024 + 17, 2)); // past the size sent in one write
        add("site/notes.txt", "plain text");
        add("site/picture.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
        add("site/drafts/old.html", "<html>old</html>");
        add("site/.hidden/secret.html", "<html>secret</html>");
        add("site/back\\slash.txt", "a name no book can store");
        add("outside/private.txt", "private");
        QVERIFY(QFile::link(path("outside/private.txt"), path("site/linked.txt")));
    }
    QString path(const QString& name = {}) const { return name.isEmpty() ? m_dir.path() : m_dir.filePath(name); }
    QString site() const { return path(QStringLiteral("site")); }
    void add(const char* name, const QByteArray& bytes) { writeFile(m_dir.filePath(QLatin1String(name)), bytes); }

private:
    QTemporaryDir m_dir;
};

const QStringList kOptions{QStringLiteral("--exclude"), QStringLiteral("drafts"), QStringLiteral("--no-link-check")};

ScanFilters filtersFor(const QStringList& options) {
    BuildRequest request;
    request.command = QStringLiteral("preview");
    QString out, err;
    QTextStream o(&out), e(&err);
    CliOutput output(o, e, false);
    readRequest(options, request, output);
    return request.filters;
}

} // namespace

class TestPreview : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_creatorDir.isValid());
        m_creator = m_creatorDir.filePath(QStringLiteral("quillary"));
        QVERIFY(!writeFakeCreator(m_creator).isEmpty());
    }

    void servesWhatTheBookServes_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("page") << QByteArray("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n");
        QTest::newRow("page in other letter case, escaped")
            << QByteArray("GET /guide/%53tart.htm HTTP/1.1\r\nHost: localhost:PORT\r\n\r\n");
        QTest::newRow("page, a slice") << QByteArray("GET /index.html HTTP/1.1\r\nRange: bytes=6-11\r\n\r\n");
        QTest::newRow("style sheet") << QByteArray("GET /style.css?v=2 HTTP/1.1\r\n\r\n");
        QTest::newRow("picture") << QByteArray("GET /pics/logo.png HTTP/1.1\r\n\r\n");
        QTest::newRow("picture, a slice") << QByteArray("GET /pics/logo.png HTTP/1.1\r\nRange: bytes=100-199\r\n\r\n");
        QTest::newRow("picture, the last bytes")
            << QByteArray("GET /pics/logo.png HTTP/1.1\r\nRange: bytes=-10\r\n\r\n");
        QTest::newRow("picture, past its end")
            << QByteArray("GET /pics/logo.png HTTP/1.1\r\nRange: bytes=4000-\r\n\r\n");
        QTest::newRow("streamed file with escaped name") << QByteArray("GET /big%20file%20%231.pdf HTTP/1.1\r\n\r\n");
        QTest::newRow("streamed file, a slice from the middle")
            << QByteArray("GET /big%20file%20%231.pdf HTTP/1.1\r\nRange: bytes=1048570-\r\n\r\n");
        QTest::newRow("text") << QByteArray("GET /notes.txt HTTP/1.0\r\n\r\n");
        QTest::newRow("another host") << QByteArray("GET /notes.txt HTTP/1.1\r\nHost: evil.example:PORT\r\n\r\n");
        QTest::newRow("not a GET") << QByteArray("POST /notes.txt HTTP/1.1\r\n\r\n");
        QTest::newRow("a service worker") << QByteArray("GET /style.css HTTP/1.1\r\nService-Worker: script\r\n\r\n");
        QTest::newRow("too short") << QByteArray("GET");
    }

    // Each answer is the book's, byte for byte; a page's only difference is the reload hook at its end.
    void servesWhatTheBookServes() {
        QFETCH(QByteArray, request);
        BookServer& book = builtBook();
        PreviewSession& preview = previewOf(m_fixture->site());
        const QByteArray fromBook = fetch(book.port(), request);
        const QByteArray fromPreview = fetch(preview.port(), request);
        QVERIFY(!fromBook.startsWith("no connection"));
        const bool page = headOf(fromBook).contains("text/html");
        if (!page) {
            QCOMPARE(fromPreview, fromBook);
            return;
        }
        QCOMPARE(withoutSizes(headOf(fromPreview)), withoutSizes(headOf(fromBook)));
        if (fromBook.startsWith("HTTP/1.1 206")) {
            QCOMPARE(bodyOf(fromPreview), bodyOf(fromBook));
            return;
        }
        QVERIFY(bodyOf(fromPreview).startsWith(bodyOf(fromBook)));
        const QByteArray hook = bodyOf(fromPreview).mid(bodyOf(fromBook).size());
        QVERIFY2(hook.startsWith("\n<script src=\"/.quillary-preview/live.js\"") && hook.endsWith("</script>\n"),
                 hook.constData());
        QVERIFY(headOf(fromPreview).contains("Content-Length: " + QByteArray::number(bodyOf(fromPreview).size())));
    }

    // The search page is the one a build makes, from the same pages.
    void buildsTheSearchPageInMemory() {
        BookServer& book = builtBook();
        PreviewSession& preview = previewOf(m_fixture->site());
        QVERIFY(QTest::qWaitFor([&] { return get(preview.port(), "/quillary-search.html").startsWith("HTTP/1.1 200"); },
                                10000));
        const QByteArray fromBook = get(book.port(), "/quillary-search.html");
        const QByteArray fromPreview = get(preview.port(), "/quillary-search.html");
        QVERIFY(fromBook.startsWith("HTTP/1.1 200"));
        QVERIFY(bodyOf(fromPreview).startsWith(bodyOf(fromBook)));
        QVERIFY(bodyOf(fromPreview).size() - bodyOf(fromBook).size() < 120);
    }

    void explainsWhatTheBookLeavesOut_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("--exclude, a file in the folder") << QByteArray("/drafts/old.html") << "--exclude";
        QTest::newRow("--exclude, the folder") << QByteArray("/drafts/") << "--exclude";
        QTest::newRow("the filters") << QByteArray("/picture.svg") << "the filters leave it out";
        QTest::newRow("a hidden folder") << QByteArray("/.hidden/secret.html") << "hidden folder";
        QTest::newRow("a link leading out") << QByteArray("/linked.txt") << "a link leading out of the book's folder";
        QTest::newRow("missing") << QByteArray("/nowhere.html") << "no file of that name";
        QTest::newRow("a name a book cannot store")
            << QByteArray("/back%5Cslash.txt") << "cannot be stored in an eBook";
        QTest::newRow("a folder") << QByteArray("/guide") << "it is a folder";
    }

    // Where the book answers with a bare 404, the preview's 404 carries a page that says why.
    void explainsWhatTheBookLeavesOut() {
        QFETCH(QByteArray, path);
        QFETCH(QString, reason);
        const QByteArray fromBook = get(builtBook().port(), path);
        const QByteArray fromPreview = get(previewOf(m_fixture->site()).port(), path);
        QCOMPARE(fromBook, QByteArray(server::notFoundResponse().c_str()));
        QVERIFY(fromPreview.startsWith(server::notFoundResponse().substr(0, 40).c_str()));
        QVERIFY(headOf(fromPreview).contains("Content-Type: text/html"));
        const QString page = QString::fromUtf8(bodyOf(fromPreview));
        QVERIFY2(page.contains(reason.toHtmlEscaped()), qPrintable(page));
        QVERIFY(page.contains(QStringLiteral("/.quillary-preview/live.js")));
    }

    // A page of the book that can no longer be read says so, with the system's reason, rather than
    // claiming the book leaves it out.
    void explainsAPageItCannotRead() {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("index.html")), "<html>start</html>");
        writeFile(dir.filePath(QStringLiteral("locked.html")), "<html>locked</html>");
        QVERIFY(WithoutRootRights::openToAll(dir.path()));
        const std::uint16_t port = previewOf(dir.path()).port();
        QVERIFY(get(port, "/locked.html").startsWith("HTTP/1.1 200"));
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("locked.html")), QFileDevice::WriteOwner));
        WithoutRootRights user;
        QVERIFY(user.ok());
        const QByteArray response = get(port, "/locked.html");
        QVERIFY(response.startsWith(server::notFoundResponse().substr(0, 40).c_str()));
        const QString page = QString::fromUtf8(bodyOf(response));
        QVERIFY2(page.contains(QStringLiteral("is not in the book: its file cannot be read (")), qPrintable(page));
    }

    // From the wizard: the files it ticked are the book, and the others say so, after a rescan too.
    void servesOnlyWhatTheWizardTicked() {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("index.html")), "<html>in</html>");
        writeFile(dir.filePath(QStringLiteral("other.html")), "<html>not ticked</html>");
        PreviewSetup setup;
        setup.folder = normalizeStartFolder(dir.path());
        setup.ticked = QSet<QString>{QStringLiteral("/index.html")};
        PreviewSession session(setup, [](const QString&) {});
        QVERIFY(session.start(scanFolder(setup.folder, setup.filters)));
        QVERIFY(get(session.port(), "/index.html").startsWith("HTTP/1.1 200"));
        const QByteArray other = get(session.port(), "/other.html");
        QVERIFY(other.startsWith("HTTP/1.1 404"));
        QVERIFY2(other.contains("not ticked in the wizard"), other.constData());
        writeFile(dir.filePath(QStringLiteral("new.html")), "<html>new</html>");
        QVERIFY(QTest::qWaitFor([&] { return get(session.port(), "/new.html").contains("not ticked"); }, 5000));
    }

    // Saves, new and removed files, a renamed folder and a tree replaced whole: each settles into one
    // line, and the pages served follow.
    void followsTheFolder() {
        QTemporaryDir dir;
        const QString site = dir.filePath(QStringLiteral("book"));
        writeFile(site + QStringLiteral("/index.html"), "<html>one</html>");
        writeFile(site + QStringLiteral("/part/a.html"), "<html>a</html>");
        QStringList lines;
        PreviewSetup setup;
        setup.folder = normalizeStartFolder(site);
        setup.filters = ScanFilters();
        PreviewSession session(setup, [&](const QString& line) { lines << line; });
        QVERIFY(session.start(scanFolder(setup.folder, setup.filters)));
        const auto settleOn = [&](const QString& fragment) {
            return QTest::qWaitFor([&] { return !lines.filter(fragment).isEmpty(); }, 5000);
        };
        const auto body = [&](const QByteArray& path) { return bodyOf(get(session.port(), path)); };

        int version = session.site().version();
        writeFile(site + QStringLiteral("/index.html"), "<html>two</html>");
        QVERIFY(settleOn(QStringLiteral("changed /index.html")));
        QVERIFY(body("/index.html").startsWith("<html>two</html>"));
        QCOMPARE(session.site().version(), version + 1);

        writeFile(site + QStringLiteral("/New Page.html"), "<html>new</html>");
        QVERIFY(settleOn(QStringLiteral("new /new page.html")));
        QVERIFY(body("/new%20page.html").startsWith("<html>new</html>"));

        QVERIFY(QFile::remove(site + QStringLiteral("/part/a.html")));
        QVERIFY(settleOn(QStringLiteral("removed /part/a.html")));
        QVERIFY(get(session.port(), "/part/a.html").startsWith("HTTP/1.1 404"));

        // A folder made and filled at once, then renamed: its files are found under the new name.
        writeFile(site + QStringLiteral("/fresh/deep/b.html"), "<html>b</html>");
        QVERIFY(settleOn(QStringLiteral("new /fresh/deep/b.html")));
        QVERIFY(QDir(site).rename(QStringLiteral("fresh"), QStringLiteral("moved")));
        QVERIFY(QTest::qWaitFor([&] { return body("/moved/deep/b.html").startsWith("<html>b</html>"); }, 5000));
        writeFile(site + QStringLiteral("/moved/deep/b.html"), "<html>b2</html>");
        QVERIFY(settleOn(QStringLiteral("changed /moved/deep/b.html")));

        // A generator's rebuild: the whole tree removed and written again.
        lines.clear();
        QVERIFY(QDir(site).removeRecursively());
        writeFile(site + QStringLiteral("/index.html"), "<html>rebuilt</html>");
        QVERIFY(QTest::qWaitFor([&] { return body("/index.html").startsWith("<html>rebuilt</html>"); }, 5000));
        lines.clear();
        writeFile(site + QStringLiteral("/index.html"), "<html>rebuilt again</html>");
        QVERIFY2(settleOn(QStringLiteral("changed /index.html")), qPrintable(lines.join(u'\n')));
        QVERIFY(body("/index.html").startsWith("<html>rebuilt again</html>"));
    }

    // The link check's findings for the page just saved, under its line.
    void reportsTheSavedPagesLinks() {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("index.html")), "<html>fine</html>");
        writeFile(dir.filePath(QStringLiteral("other.html")), "<a href=\"gone.html\">x</a>");
        QStringList lines;
        PreviewSetup setup;
        setup.folder = normalizeStartFolder(dir.path());
        PreviewSession session(setup, [&](const QString& line) { lines << line; });
        QVERIFY(session.start(scanFolder(setup.folder, setup.filters)));
        writeFile(dir.filePath(QStringLiteral("index.html")), "<a href=\"missing.html\">x</a>");
        QVERIFY(QTest::qWaitFor([&] { return !lines.filter(QStringLiteral("changed /index.html")).isEmpty(); }, 5000));
        const QString line = lines.filter(QStringLiteral("changed /index.html")).first();
        QVERIFY2(line.contains(QStringLiteral("1 broken")), qPrintable(line));
        QCOMPARE(lines.filter(QStringLiteral("missing.html")).size(), 1);
        QVERIFY(lines.filter(QStringLiteral("gone.html")).isEmpty()); // the page not saved is not reported
    }

    // A real browser view: a save repaints the page, which comes back at the place it was read at.
    void reloadsTheOpenPageInItsPlace() {
        QTemporaryDir dir;
        QByteArray long_page = "<html><body>";
        for (int i = 0; i < 200; ++i)
            long_page += "<p style=\"height: 40px\">line " + QByteArray::number(i) + "</p>";
        writeFile(dir.filePath(QStringLiteral("index.html")), long_page + "<p id=\"end\">first</p></body></html>");
        PreviewSetup setup;
        setup.folder = normalizeStartFolder(dir.path());
        setup.search = false;
        PreviewSession session(setup, [](const QString&) {});
        QVERIFY(session.start(scanFolder(setup.folder, setup.filters)));

        QWebEngineView view;
        view.resize(800, 600);
        view.show();
        int loads = 0;
        connect(view.page(), &QWebEnginePage::loadFinished, [&](bool ok) { loads += ok; });
        view.load(QUrl(session.address(QStringLiteral("/index.html"))));
        QVERIFY(QTest::qWaitFor([&] { return loads == 1; }, 15000));
        const auto run = [&](const QString& script) {
            QVariant result;
            bool done = false;
            view.page()->runJavaScript(script, [&](const QVariant& v) {
                result = v;
                done = true;
            });
            [&] { QVERIFY(QTest::qWaitFor([&] { return done; }, 5000)); }();
            return result;
        };
        run(QStringLiteral("window.scrollTo(0, 3000)"));
        QTRY_COMPARE_WITH_TIMEOUT(run(QStringLiteral("window.scrollY")).toInt(), 3000, 5000);

        writeFile(dir.filePath(QStringLiteral("index.html")), long_page + "<p id=\"end\">second</p></body></html>");
        QVERIFY(QTest::qWaitFor([&] { return loads == 2; }, 10000));
        QTRY_COMPARE_WITH_TIMEOUT(run(QStringLiteral("document.getElementById('end').textContent")).toString(),
                                  QStringLiteral("second"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(run(QStringLiteral("window.scrollY")).toInt(), 3000, 5000);
    }

    void refusesBadInput_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such folder") << QStringList{QStringLiteral("/no/such/folder")} << "is not a folder";
        QTest::newRow("a file, not a folder") << QStringList{QStringLiteral("FILE")} << "is not a folder";
        QTest::newRow("a port out of range")
            << QStringList{QStringLiteral("SITE"), QStringLiteral("--port"), QStringLiteral("70000")}
            << "--port takes a number from 1 to 65535";
        QTest::newRow("a port in use") << QStringList{QStringLiteral("SITE"), QStringLiteral("--port"),
                                                      QStringLiteral("TAKEN")}
                                       << "another program is using it";
        QTest::newRow("no page") << QStringList{QStringLiteral("EMPTY")} << "no file in";
    }

    // Each refusal is one clear line and exit code 2, before anything is served.
    void refusesBadInput() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QTemporaryDir empty;
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        for (QString& arg : args) {
            arg.replace(QStringLiteral("SITE"), m_fixture->site());
            arg.replace(QStringLiteral("FILE"), m_fixture->site() + QStringLiteral("/notes.txt"));
            arg.replace(QStringLiteral("EMPTY"), empty.path());
            arg.replace(QStringLiteral("TAKEN"), QString::number(taken.serverPort()));
        }
        QString out, err;
        QTextStream o(&out), e(&err);
        CliOutput output(o, e, false);
        QCOMPARE(runPreview(args, output, m_creator), kExitUsage);
        e.flush();
        // Past what the scan names as left out, one line says why nothing is served.
        const QStringList lines = err.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.last().contains(message), qPrintable(err));
        QCOMPARE(lines.filter(message).size(), 1);
    }

    void refusesAnUnreadableFolder() {
        QTemporaryDir dir;
        const QString locked = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked));
        QVERIFY(WithoutRootRights::openToAll(dir.path()));
        QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner));
        WithoutRootRights user;
        QVERIFY(user.ok());
        QString out, err;
        QTextStream o(&out), e(&err);
        CliOutput output(o, e, false);
        QCOMPARE(runPreview({locked}, output, m_creator), kExitUsage);
        e.flush();
        QVERIFY2(err.contains(QStringLiteral("cannot be read")), qPrintable(err));
    }

    // The options that only serve belong to preview alone.
    void servingOptionsBelongToPreview() {
        QString out, err;
        QTextStream o(&out), e(&err);
        QCOMPARE(runCommandLine({QStringLiteral("build"), m_fixture->site(), QStringLiteral("--browser")}, o, e,
                                {false, m_creator}),
                 kExitUsage);
        e.flush();
        QVERIFY2(err.contains(QStringLiteral("--browser, --port and --only are for quillary preview")),
                 qPrintable(err));
    }

    void findsTheCarriedWindowProgram_data() {
        QTest::addColumn<QByteArray>("damage");
        QTest::addColumn<QString>("error");
        QTest::newRow("the stub as built") << QByteArray() << QString();
        QTest::newRow("not a program") << QByteArray("text") << "carries no window program";
        QTest::newRow("no section of that name") << QByteArray("rename") << "carries no window program";
        QTest::newRow("packed bytes damaged") << QByteArray("zlib") << "is damaged";
    }

    // The creator finds the window program in the stub by its section, and unpacks the very program built.
    void findsTheCarriedWindowProgram() {
#ifdef QUILLARY_NOTHING_PACKED
        QSKIP("a sanitizer build packs no viewer stub");
#endif
        QFETCH(QByteArray, damage);
        QFETCH(QString, error);
        QByteArray stub = readAll(QStringLiteral(QUILLARY_BUILT_STUB));
        QVERIFY(stub.size() > 100000);
        const qsizetype section = stub.indexOf(QByteArray(".quillary_carried"));
        QVERIFY(section > 0);
        if (damage == "text")
            stub = "<html>" + stub.mid(6);
        if (damage == "rename")
            stub[section + 1] = 'Q';
        if (damage == "zlib") {
            const QByteArray packed = readAll(QStringLiteral(QUILLARY_BUILT_PACKED_WINDOW));
            const qsizetype at = stub.indexOf(packed.left(64));
            QVERIFY(at > 0);
            stub[at + 4000] = char(stub[at + 4000] ^ 0x55);
        }
        const Result<std::vector<std::uint8_t>, QString> carried =
            carriedWindowProgram(std::span(reinterpret_cast<const std::uint8_t*>(stub.constData()), stub.size()));
        if (!error.isEmpty()) {
            QVERIFY(!carried);
            QVERIFY2(carried.error().contains(error), qPrintable(carried.error()));
            return;
        }
        QVERIFY2(carried, qPrintable(carried.error()));
        const std::vector<std::uint8_t>& program = *carried;
        const QByteArray built = readAll(QStringLiteral(QUILLARY_BUILT_WINDOW));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(program.data()), qsizetype(program.size())), built);
    }

    // The window program the creator carries, started on a preview's port, asks that port for the start page.
    void opensTheBooksWindowOnThePreviewsPort() {
#ifdef QUILLARY_NOTHING_PACKED
        QSKIP("a sanitizer build packs no quillary file, whose stub the window comes from");
#endif
        QTcpServer preview;
        QVERIFY(preview.listen(QHostAddress::LocalHost));
        QByteArray asked;
        connect(&preview, &QTcpServer::newConnection, [&] {
            QTcpSocket* socket = preview.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, [&, socket] {
                asked += socket->readAll();
                socket->write(
                    "HTTP/1.1 200 OK\nContent-type: text/html\nContent-Length: 5\nConnection: Close\n\nhello");
                socket->disconnectFromHost();
            });
        });
        container::BookSettings settings;
        settings.title = "Window of the preview";
        settings.startPage = "/index.html";
        PreviewWindow window(QStringLiteral(QUILLARY_SHIPPED_FILE));
        bool ended = false;
        QString why;
        window.setEnded([&](const Result<void, QString>& end) {
            ended = true;
            why = end.error();
        });
        const QList<ScanEntry> files{
            {QStringLiteral("/index.html"), m_fixture->site() + QStringLiteral("/index.html")}};
        const Result<void, QString> opened = window.open(settings, files, preview.serverPort());
        QVERIFY2(opened, qPrintable(opened.error()));
        QVERIFY2(QTest::qWaitFor([&] { return asked.contains("GET /index.html") || ended; }, 60000), asked.constData());
        QVERIFY2(!ended, qPrintable(why));
        QVERIFY(asked.contains("Host: 127.0.0.1:" + QByteArray::number(preview.serverPort())));
    }

    void cleanupTestCase() {
        m_previews.clear();
        m_book.reset();
    }

private:
    // The book built from the fixture with kOptions, served by the server's own code.
    BookServer& builtBook() {
        if (!m_book) {
            const QString book = m_creatorDir.filePath(QStringLiteral("book.exe"));
            QString out, err;
            QTextStream o(&out), e(&err);
            const QStringList args =
                QStringList{QStringLiteral("build"), m_fixture->site(), QStringLiteral("-o"), book} + kOptions;
            [&] { QCOMPARE(runCommandLine(args, o, e, {false, m_creator}), kExitDone); }();
            auto loaded = container::BookIndex::load(book.toStdString());
            [&] { QVERIFY(bool(loaded)); }();
            m_book = std::make_unique<BookServer>(std::move(*loaded));
            [&] { QVERIFY(m_book->ready()); }();
        }
        return *m_book;
    }
    PreviewSession& previewOf(const QString& folder) {
        auto& session = m_previews[folder];
        if (!session) {
            PreviewSetup setup;
            setup.folder = normalizeStartFolder(folder);
            setup.filters = filtersFor(QStringList{folder} + kOptions);
            session = std::make_unique<PreviewSession>(setup, [](const QString&) {});
            ScanResult scan = scanFolder(setup.folder, setup.filters);
            [&] { QVERIFY(session->start(std::move(scan))); }();
        }
        return *session;
    }

    QTemporaryDir m_creatorDir;
    QString m_creator;
    std::unique_ptr<Fixture> m_fixture = std::make_unique<Fixture>();
    std::unique_ptr<BookServer> m_book;
    std::map<QString, std::unique_ptr<PreviewSession>> m_previews;
};

QTEST_MAIN(TestPreview)
#include "test_preview.moc"
