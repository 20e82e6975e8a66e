// The content server over real sockets on 127.0.0.1, answering from a real book file.
#include "test_content_server_book.h"

#include "container/book_index.h"
#include "server/content_server.h"
#include "server/qt/server_pump.h"

#include <QAbstractEventDispatcher>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace testbook;
using quillary::container::BookIndex;
using quillary::server::ContentServer;
using quillary::server::ServerPump;

namespace {

const QByteArray kNotFound("HTTP/1.1 404 Not Found\n"
                           "Pragma: no-cache\n"
                           "Cache-Control: no-cache, no-store\n"
                           "Expires: -1\n"
                           "Connection: close\n\n");

QByteArray okHead(const char* typeLines, qint64 size, const char* connection = "Close") {
    return QByteArray("HTTP/1.1 200 OK\nExpires: -1\nPragma: no-cache\n") + typeLines +
           "Content-Length: " + QByteArray::number(size) + "\nConnection: " + connection + "\n\n";
}

// Slow storage (a USB stick, a network share): every read of the book waits `delay` first. Each read
// that starts is counted in `started` when given.
ContentServer::BookReader slowStorage(std::chrono::milliseconds delay, std::atomic<int>* started = nullptr) {
    return [delay, started](int descriptor, void* out, std::size_t size, std::int64_t offset) -> long {
        if (started)
            ++*started;
        std::this_thread::sleep_for(delay);
        return ::pread(descriptor, out, size, static_cast<off_t>(offset));
    };
}

const char* kHtml = "Content-type: text/html\nCache-Control: no-cache, no-store, must-revalidate\n";
const char* kText = "Content-type: text/plain\nCache-Control: no-cache, no-store, must-revalidate\n";

} // namespace

class TestContentServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void extensionRows_data();
    void extensionRows();
    void lookup_data();
    void lookup();
    void hostHeader_data();
    void hostHeader();
    void sizeBoundaries_data();
    void sizeBoundaries();
    void requestInPieces();
    void shortSends_data();
    void shortSends();
    void slowClientDoesNotBlockOthers();
    void halfClosedClientGetsItsAnswer();
    void resetDuringLargeResponse();
    void damagedEntryIsNotFound();
    void fastReaderDoesNotHoldTheServer();
    void waitingRequestSurvivesAStall();
    void tricklingRequestMeetsItsDeadline();
    void outOfDescriptors();
    void portLoop();
    void openAndClose();
    void bookFileGoneFailsEveryStart();

private:
    quint16 port() const { return m_server->port(); }

    QTemporaryDir m_dir;
    std::map<std::string, QByteArray> m_files;
    std::unique_ptr<BookIndex> m_book;
    std::unique_ptr<ContentServer> m_server;
    std::unique_ptr<ServerPump> m_pump;
};

void TestContentServer::initTestCase() {
    QVERIFY(m_dir.isValid());
    const char* names[] = {
        "/book/index.html",
        "/book/page.htm",
        "/book/read.txt",
        "/book/read.nfo",
        "/book/letter.doc",
        "/book/photo.jpg",
        "/book/photo.jpeg",
        "/book/anim.gif",
        "/book/pic.bmp",
        "/book/pic.png",
        "/book/paper.pdf",
        "/book/clip.mov",
        "/book/clip.qt",
        "/book/tune.ra",
        "/book/tune.rm",
        "/book/sound.wav",
        "/book/song.mp3",
        "/book/film.avi",
        "/book/film.mpe",
        "/book/film.mpg",
        "/book/film.mpeg",
        "/book/movie.asf",
        "/book/movie.wmv",
        "/book/music.wma",
        "/book/style.css",
        "/book/script.js",
        "/book/slides.ppt",
        "/book/notes.docs/readme.txt",
        "/book/data.json",
        "/book/readme",
        "/book/my page.html",
        "/book/a(b).html",
        "/book/café.html",
        "/book/what?.html",
        "/book/a+b.html",
        "/book/100%.html",
        "/book/std/struct.range.html",
        "/book/vue.js/index.html",
    };
    std::vector<BookFile> files;
    unsigned seed = 1;
    for (const char* name : names)
        files.push_back({name, noise(1234 + seed, seed)}), ++seed;
    files.push_back({"/book/empty.txt", {}});
    files.push_back({"/book/exact.bin", noise(1500000, 90)});
    files.push_back({"/book/over.bin", noise(1500001, 91)});
    files.push_back({"/book/large.bin", noise(40000001, 92)});
    for (const BookFile& f : files)
        m_files[f.path] = f.bytes;

    const QString path = m_dir.filePath("book.exe");
    QVERIFY(writeBook(path, QByteArray(380000, '\0'), files, "/book/index.html"));
    auto loaded = BookIndex::load(path.toStdString());
    QVERIFY2(loaded.ok(), loaded.error().c_str());
    QVERIFY(loaded->problems().empty());
    m_book = std::make_unique<BookIndex>(std::move(*loaded));
    m_server = std::make_unique<ContentServer>(*m_book);
    m_pump = std::make_unique<ServerPump>(*m_server);
    QVERIFY(m_server->start());
    QVERIFY(port() >= 10000 && port() <= 29999);
    QCOMPARE(QString::fromStdString(m_server->address("/book/index.html")),
             QString("http://127.0.0.1:%1/book/index.html").arg(port()));
}

void TestContentServer::extensionRows_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("typeLines");
    const char* quick = "Content-type: video/quicktime\n";
    const char* real = "Content-type: application/x-pn-realaudio\n";
    const char* mpeg = "Content-type: video/mpeg\n";
    const char* jpeg = "Content-type: image/jpeg\n";
    QTest::newRow(".html") << QByteArray("/book/index.html") << QByteArray(kHtml);
    QTest::newRow(".htm") << QByteArray("/book/page.htm") << QByteArray(kHtml);
    QTest::newRow(".txt") << QByteArray("/book/read.txt") << QByteArray(kText);
    QTest::newRow(".nfo") << QByteArray("/book/read.nfo") << QByteArray(kText);
    QTest::newRow(".doc") << QByteArray("/book/letter.doc") << QByteArray("Content-type: application/msword\n");
    QTest::newRow(".jpg") << QByteArray("/book/photo.jpg") << QByteArray(jpeg);
    QTest::newRow(".jpeg") << QByteArray("/book/photo.jpeg") << QByteArray(jpeg);
    QTest::newRow(".gif") << QByteArray("/book/anim.gif") << QByteArray("Content-type: image/gif\n");
    QTest::newRow(".bmp") << QByteArray("/book/pic.bmp") << QByteArray("Content-type: image/x-ms-bmp\n");
    QTest::newRow(".png") << QByteArray("/book/pic.png") << QByteArray("Content-type: image/x-png\n");
    QTest::newRow(".pdf") << QByteArray("/book/paper.pdf") << QByteArray("Content-type: application/pdf\n");
    QTest::newRow(".mov") << QByteArray("/book/clip.mov") << QByteArray(quick);
    QTest::newRow(".qt") << QByteArray("/book/clip.qt") << QByteArray(quick);
    QTest::newRow(".ra") << QByteArray("/book/tune.ra") << QByteArray(real);
    QTest::newRow(".rm") << QByteArray("/book/tune.rm") << QByteArray(real);
    QTest::newRow(".wav") << QByteArray("/book/sound.wav") << QByteArray("Content-type: audio/x-wav\n");
    QTest::newRow(".mp3") << QByteArray("/book/song.mp3") << QByteArray("Content-type: audio/x-mpeg-3\n");
    QTest::newRow(".avi") << QByteArray("/book/film.avi") << QByteArray("Content-type: video/x-msvideo\n");
    QTest::newRow(".mpe") << QByteArray("/book/film.mpe") << QByteArray(mpeg);
    QTest::newRow(".mpg") << QByteArray("/book/film.mpg") << QByteArray(mpeg);
    QTest::newRow(".mpeg") << QByteArray("/book/film.mpeg") << QByteArray(mpeg);
    QTest::newRow(".asf") << QByteArray("/book/movie.asf") << QByteArray("Content-type: video/x-ms-asf\n");
    QTest::newRow(".wmv") << QByteArray("/book/movie.wmv") << QByteArray("Content-type: video/x-ms-wmv\n");
    QTest::newRow(".wma") << QByteArray("/book/music.wma") << QByteArray("Content-type: audio/x-ms-wma\n");
    QTest::newRow(".css") << QByteArray("/book/style.css") << QByteArray("Content-type: text/css\n");
    QTest::newRow(".js") << QByteArray("/book/script.js") << QByteArray("Content-type: text/javascript\n");
    QTest::newRow(".ppt") << QByteArray("/book/slides.ppt") << QByteArray("Content-type: application/ms-powerpoint\n");
    // Only the path's own extension counts: never a folder's name nor an earlier dot of the file's.
    QTest::newRow("folder named like a document") << QByteArray("/book/notes.docs/readme.txt") << QByteArray(kText);
    QTest::newRow("API page") << QByteArray("/book/std/struct.range.html") << QByteArray(kHtml);
    QTest::newRow("folder named like a script") << QByteArray("/book/vue.js/index.html") << QByteArray(kHtml);
    QTest::newRow(".json") << QByteArray("/book/data.json") << QByteArray("Content-type: application/json\n");
    QTest::newRow("no row") << QByteArray("/book/readme") << QByteArray();
}

void TestContentServer::extensionRows() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, typeLines);
    const QByteArray& body = m_files.at(path.toStdString());
    const Exchange got = exchange(port(), {get(path, port())});
    QVERIFY(got.closed);
    QCOMPARE(got.bytes, okHead(typeLines.constData(), body.size()) + body);
}

void TestContentServer::lookup_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("servedFile"); // empty: the 404 response
    auto req = [](const QByteArray& line) { return line + "\r\nHOST_LINE\r\n\r\n"; };
    QTest::newRow("letter case") << req("GET /Book/Index.HTML HTTP/1.1") << QByteArray("/book/index.html");
    QTest::newRow("%20") << req("GET /book/my%20page.html HTTP/1.1") << QByteArray("/book/my page.html");
    QTest::newRow("%28 %29") << req("GET /book/a%28b%29.html HTTP/1.1") << QByteArray("/book/a(b).html");
    QTest::newRow("UTF-8 escapes") << req("GET /book/caf%C3%A9.html HTTP/1.1") << QByteArray("/book/café.html");
    QTest::newRow("UTF-8 capital") << req("GET /book/CAF%C3%89.HTML HTTP/1.1") << QByteArray("/book/café.html");
    QTest::newRow("query dropped") << req("GET /book/index.html?x=1 HTTP/1.1") << QByteArray("/book/index.html");
    QTest::newRow("fragment dropped") << req("GET /book/index.html#top HTTP/1.1") << QByteArray("/book/index.html");
    QTest::newRow("escaped ?") << req("GET /book/what%3F.html HTTP/1.1") << QByteArray("/book/what?.html");
    QTest::newRow("plus kept") << req("GET /book/a+b.html HTTP/1.1") << QByteArray("/book/a+b.html");
    QTest::newRow("lone %") << req("GET /book/100%.html HTTP/1.1") << QByteArray("/book/100%.html");
    QTest::newRow("bare line feeds") << QByteArray("GET /book/index.html HTTP/1.0\n\n")
                                     << QByteArray("/book/index.html");
    QTest::newRow("missing") << req("GET /book/missing.html HTTP/1.1") << QByteArray();
    QTest::newRow("folder") << req("GET /book/ HTTP/1.1") << QByteArray();
    QTest::newRow("HEAD") << req("HEAD /book/index.html HTTP/1.1") << QByteArray();
    QTest::newRow("POST") << req("POST /book/index.html HTTP/1.1") << QByteArray();
    QTest::newRow("GET in a header only") << req("HEAD / HTTP/1.1\r\nX: GET /book/index.html HTTP/1.1") << QByteArray();
    QTest::newRow("path too long") << req("GET /book/" + QByteArray(900, 'a') + " HTTP/1.1") << QByteArray();
    QTest::newRow("escaped slash is no separator")
        << req("GET /book%2Findex.html HTTP/1.1") << QByteArray("/book/index.html");
    QTest::newRow("NUL escape") << req("GET /book/index.html%00.png HTTP/1.1") << QByteArray();
}

void TestContentServer::lookup() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, servedFile);
    request.replace("HOST_LINE", "Host: 127.0.0.1:" + QByteArray::number(port()));
    const Exchange got = exchange(port(), {request});
    QVERIFY(got.closed);
    if (servedFile.isEmpty()) {
        QCOMPARE(got.bytes, kNotFound);
    } else {
        QVERIFY2(got.bytes.startsWith("HTTP/1.1 200 OK\n"), got.bytes.left(200).constData());
        QCOMPARE(bodyOf(got.bytes), m_files.at(servedFile.toStdString()));
    }
}

void TestContentServer::hostHeader_data() {
    QTest::addColumn<QByteArray>("hostLines");
    QTest::addColumn<bool>("served");
    QTest::newRow("127.0.0.1 with our port") << QByteArray("Host: 127.0.0.1:PORT\r\n") << true;
    QTest::newRow("localhost with our port") << QByteArray("Host: localhost:PORT\r\n") << true;
    QTest::newRow("LocalHost") << QByteArray("host:LocalHost:PORT \r\n") << true;
    QTest::newRow("no Host header") << QByteArray() << true;
    QTest::newRow("rebound name") << QByteArray("Host: evil.example:PORT\r\n") << false;
    QTest::newRow("name ending in localhost") << QByteArray("Host: evil.localhost:PORT\r\n") << false;
    QTest::newRow("other port") << QByteArray("Host: 127.0.0.1:1\r\n") << false;
    QTest::newRow("no port") << QByteArray("Host: 127.0.0.1\r\n") << false;
    QTest::newRow("other loopback address") << QByteArray("Host: 127.0.0.2:PORT\r\n") << false;
    QTest::newRow("second Host header") << QByteArray("Host: 127.0.0.1:PORT\r\nHost: evil.example\r\n") << false;
    // A service worker's script is never served: a worker of one book would answer the next on this port.
    QTest::newRow("service worker script") << QByteArray("Host: 127.0.0.1:PORT\r\nService-Worker: script\r\n") << false;
    QTest::newRow("service worker, other spelling") << QByteArray("service-worker:script\r\n") << false;
    QTest::newRow("a header that only starts alike")
        << QByteArray("Host: 127.0.0.1:PORT\r\nService-Worker-Navigation-Preload: true\r\n") << true;
}

void TestContentServer::hostHeader() {
    QFETCH(QByteArray, hostLines);
    QFETCH(bool, served);
    hostLines.replace("PORT", QByteArray::number(port()));
    const Exchange got = exchange(port(), {"GET /book/read.txt HTTP/1.1\r\n" + hostLines + "Accept: */*\r\n\r\n"});
    QVERIFY(got.closed);
    if (served)
        QCOMPARE(bodyOf(got.bytes), m_files.at("/book/read.txt"));
    else
        QCOMPARE(got.bytes, kNotFound);
}

void TestContentServer::sizeBoundaries_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("typeLines");
    QTest::addColumn<QByteArray>("connection");
    QTest::newRow("0 bytes") << QByteArray("/book/empty.txt") << QByteArray(kText) << QByteArray("Close");
    QTest::newRow("1,500,000 bytes") << QByteArray("/book/exact.bin") << QByteArray() << QByteArray("Close");
    QTest::newRow("1,500,001 bytes") << QByteArray("/book/over.bin") << QByteArray() << QByteArray("Keep-Alive");
    QTest::newRow("40,000,001 bytes") << QByteArray("/book/large.bin") << QByteArray() << QByteArray("Keep-Alive");
}

void TestContentServer::sizeBoundaries() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, typeLines);
    QFETCH(QByteArray, connection);
    const QByteArray& body = m_files.at(path.toStdString());
    const Exchange got = exchange(port(), {get(path, port())}, 0, 30000);
    QVERIFY(got.closed);
    QCOMPARE(headerOf(got.bytes), okHead(typeLines.constData(), body.size(), connection.constData()));
    QCOMPARE(bodyOf(got.bytes).size(), body.size());
    QVERIFY(bodyOf(got.bytes) == body);
}

void TestContentServer::requestInPieces() {
    const QByteArray whole = get("/book/index.html", port());
    const QList<QByteArray> pieces{whole.first(2), whole.sliced(2, 11), whole.sliced(13, 20), whole.sliced(33)};
    const Exchange got = exchange(port(), pieces, 60);
    QVERIFY(got.closed);
    QCOMPARE(bodyOf(got.bytes), m_files.at("/book/index.html"));
}

void TestContentServer::shortSends_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("nothing") << QByteArray() << QByteArray();
    QTest::newRow("3 bytes") << QByteArray("GET") << QByteArray();
    QTest::newRow("4 bytes") << QByteArray("GET ") << QByteArray();
    QTest::newRow("5 bytes") << QByteArray("GET /") << QByteArray();
    QTest::newRow("6 bytes naming no file") << QByteArray("GET /x") << kNotFound;
}

// A request that stops short is answered (or closed) after the idle time-out, and the server goes on
// serving everyone else.
void TestContentServer::shortSends() {
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, answer);
    m_server->setIdleTimeout(300, 60000);
    const Exchange got = exchange(port(), {sent}, 0, 5000);
    m_server->setIdleTimeout(5000, 60000);
    QVERIFY(got.closed);
    QCOMPARE(got.bytes, answer);
    QVERIFY(m_server->isListening());
    QCOMPARE(bodyOf(exchange(port(), {get("/book/index.html", port())}).bytes), m_files.at("/book/index.html"));
}

void TestContentServer::slowClientDoesNotBlockOthers() {
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, port());
    QVERIFY(slow.waitForConnected(5000));
    const QByteArray request = get("/book/photo.jpg", port());
    slow.write(request.first(12));
    slow.flush();
    QTRY_COMPARE(m_server->connectionCount(), 1);

    const Exchange other = exchange(port(), {get("/book/index.html", port())});
    QCOMPARE(bodyOf(other.bytes), m_files.at("/book/index.html"));

    QByteArray slowAnswer;
    connect(&slow, &QTcpSocket::readyRead, this, [&] { slowAnswer += slow.readAll(); });
    slow.write(request.sliced(12));
    slow.flush();
    QTRY_COMPARE(slow.state(), QAbstractSocket::UnconnectedState);
    slowAnswer += slow.readAll();
    QCOMPARE(bodyOf(slowAnswer), m_files.at("/book/photo.jpg"));
}

// A client that closes its sending side after the request line still reads the answer, at once.
void TestContentServer::halfClosedClientGetsItsAnswer() {
    m_server->setIdleTimeout(60000, 60000);
    QTcpSocket client;
    QByteArray answer;
    connect(&client, &QTcpSocket::readyRead, this, [&] { answer += client.readAll(); });
    client.connectToHost(QHostAddress::LocalHost, port());
    QVERIFY(client.waitForConnected(5000));
    client.write("GET /book/read.nfo HTTP/1.0\r\n");
    client.flush();
    QCOMPARE(::shutdown(static_cast<int>(client.socketDescriptor()), SHUT_WR), 0);
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, 3000);
    m_server->setIdleTimeout(5000, 60000);
    answer += client.readAll();
    QCOMPARE(bodyOf(answer), m_files.at("/book/read.nfo"));
}

void TestContentServer::resetDuringLargeResponse() {
    QTcpSocket reader;
    reader.setReadBufferSize(64 * 1024);
    qint64 received = 0;
    // Reads the first megabyte, then stops reading, so the server is left with most of the body to send.
    connect(&reader, &QTcpSocket::readyRead, this, [&] {
        if (received < 1000000)
            received += reader.readAll().size();
    });
    reader.connectToHost(QHostAddress::LocalHost, port());
    QVERIFY(reader.waitForConnected(5000));
    reader.write(get("/book/large.bin", port()));
    reader.flush();
    QTRY_VERIFY(received > 1000000);

    // Reset the connection in the middle of the body: a zero linger time makes close() send RST.
    const linger abortive{1, 0};
    QCOMPARE(
        ::setsockopt(static_cast<int>(reader.socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive),
        0);
    reader.abort();
    QCOMPARE(m_server->connectionCount(), 1);

    // Another large response is served whole meanwhile, and the reset one is gone from the server.
    const Exchange other = exchange(port(), {get("/book/over.bin", port())}, 0, 30000);
    QVERIFY(bodyOf(other.bytes) == m_files.at("/book/over.bin"));
    QTRY_COMPARE(m_server->connectionCount(), 0);
    QVERIFY(m_server->isListening());
}

// A book cut short: its last file runs past the end of the eBook and cannot be given, the others can.
void TestContentServer::damagedEntryIsNotFound() {
    const QString path = m_dir.filePath("cut.exe");
    const std::vector<BookFile> files{{"/cut/first.html", noise(500, 5)}, {"/cut/second.html", noise(500, 6)}};
    QVERIFY(writeBook(path, QByteArray(380000, '\0'), files, "/cut/first.html"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray whole = file.readAll();
    QVERIFY(file.resize(whole.size() - 208));
    QVERIFY(file.seek(whole.size() - 208) && file.write(whole.last(8)) == 8);
    file.close();

    auto loaded = BookIndex::load(path.toStdString());
    QVERIFY(loaded.ok());
    QCOMPARE(loaded->count(), std::size_t{2});
    ContentServer server(*loaded);
    ServerPump serverPump(server);
    QVERIFY(server.start());
    QCOMPARE(bodyOf(exchange(server.port(), {get("/cut/first.html", server.port())}).bytes), files[0].bytes);
    QCOMPARE(exchange(server.port(), {get("/cut/second.html", server.port())}).bytes, kNotFound);
}

// On slow storage, a client that drains a large file as fast as it can be read must not keep the server
// from everyone else until the whole file is out.
void TestContentServer::fastReaderDoesNotHoldTheServer() {
    ContentServer server(*m_book);
    ServerPump serverPump(server);
    QVERIFY(server.start());
    server.setBookReader(slowStorage(std::chrono::milliseconds(10)));
    const quint16 p = server.port();
    const QByteArray& large = m_files.at("/book/large.bin");

    std::atomic<qint64> largeReceived{0};
    std::atomic<qint64> largeWhenSmallDone{-1};
    QByteArray largeAnswer, smallAnswer;
    std::atomic<bool> largeDone{false};
    std::thread reader([&] {
        largeAnswer = fetchBlocking(p, get("/book/large.bin", p), &largeReceived);
        largeDone = true;
    });
    QTRY_VERIFY(largeReceived.load() > 0);
    std::thread other([&] {
        smallAnswer = fetchBlocking(p, get("/book/index.html", p));
        largeWhenSmallDone = largeReceived.load();
    });
    QTRY_VERIFY_WITH_TIMEOUT(largeWhenSmallDone.load() >= 0, 30000);
    // The server's thread must keep turning until the clients are done: joining them would stop it.
    QTRY_VERIFY_WITH_TIMEOUT(largeDone.load(), 60000);
    other.join();
    reader.join();
    QCOMPARE(bodyOf(smallAnswer), m_files.at("/book/index.html"));
    QVERIFY(bodyOf(largeAnswer) == large);
    // Served while most of the large file was still to come.
    QVERIFY2(largeWhenSmallDone.load() < large.size() / 2, QByteArray::number(largeWhenSmallDone.load()));
}

// A request that reached the kernel while the server was busy for longer than the idle time-out (one
// write event on slow storage) is answered, not taken for a silent connection: the event loop runs the
// sweep's timer before it has looked at the sockets again.
void TestContentServer::waitingRequestSurvivesAStall() {
    ContentServer server(*m_book);
    ServerPump serverPump(server);
    QVERIFY(server.start());
    server.setIdleTimeout(300, 60000);
    const quint16 p = server.port();
    QTcpSocket client;
    QByteArray answer;
    connect(&client, &QTcpSocket::readyRead, this, [&] { answer += client.readAll(); });
    client.connectToHost(QHostAddress::LocalHost, p);
    QVERIFY(client.waitForConnected(5000));
    // A connection that has said nothing yet is handed over by the kernel after about a second.
    QTRY_COMPARE_WITH_TIMEOUT(server.connectionCount(), 1, 5000);

    // A large download on slow storage: each of its reads takes longer than the time-out. The request is
    // sent while the first of them runs.
    std::atomic<int> readsStarted{0};
    server.setBookReader(slowStorage(std::chrono::milliseconds(500), &readsStarted));
    std::atomic<qint64> largeReceived{0};
    QByteArray large;
    std::atomic<bool> largeDone{false};
    std::thread reader([&] {
        large = fetchBlocking(p, get("/book/over.bin", p), &largeReceived);
        largeDone = true;
    });
    std::thread sender([&] {
        // While the first read of the large file runs.
        while (readsStarted == 0)
            std::this_thread::yield();
        const QByteArray request = get("/book/read.txt", p);
        ::send(static_cast<int>(client.socketDescriptor()), request.constData(), request.size(), MSG_NOSIGNAL);
    });
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(largeDone.load(), 30000);
    sender.join();
    reader.join();
    answer += client.readAll();
    QCOMPARE(bodyOf(answer), m_files.at("/book/read.txt"));
    QVERIFY(bodyOf(large) == m_files.at("/book/over.bin"));
}

// A client that trickles its request a byte at a time, each within the idle time-out, is answered with
// what it sent once the request deadline passes, instead of holding its connection for as long as it likes.
void TestContentServer::tricklingRequestMeetsItsDeadline() {
    ContentServer server(*m_book);
    ServerPump serverPump(server);
    QVERIFY(server.start());
    server.setIdleTimeout(2000, 60000);
    server.setRequestDeadline(1000);
    QTcpSocket client;
    QByteArray answer;
    connect(&client, &QTcpSocket::readyRead, this, [&] { answer += client.readAll(); });
    client.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(client.waitForConnected(5000));
    client.write("GET /book/index.html HTTP/1.1\r\n");
    int sent = 0;
    for (; sent < 60 && client.state() == QAbstractSocket::ConnectedState; ++sent) {
        client.write("X");
        client.flush();
        QTest::qWait(100);
    }
    QVERIFY2(sent < 60, "the trickling client kept its connection");
    answer += client.readAll();
    QCOMPARE(bodyOf(answer), m_files.at("/book/index.html"));
}

// Out of descriptors, the server neither fails a valid request nor stops taking connections: the book's
// descriptor was opened with the server, and accepting resumes once descriptors are free again.
void TestContentServer::outOfDescriptors() {
    auto loaded = BookIndex::load(m_book->filePath());
    QVERIFY(loaded.ok());
    ContentServer server(*loaded);
    ServerPump serverPump(server);
    QVERIFY(server.start());
    const quint16 p = server.port();

    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    QVERIFY(probe >= 0);
    ::close(probe);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, static_cast<rlim_t>(probe + 64));
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    auto fill = [&] {
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            fillers.push_back(fd);
    };
    auto release = [&](std::size_t count) {
        for (; count > 0 && !fillers.empty(); --count) {
            ::close(fillers.back());
            fillers.pop_back();
        }
    };
    auto restore = qScopeGuard([&] {
        release(fillers.size());
        ::setrlimit(RLIMIT_NOFILE, &saved);
    });

    // The client threads start while descriptors are plenty (the sanitizers' runtime needs some to
    // check a new thread) and connect when told.
    struct Client {
        explicit Client(const char* p) : path(p) {}
        const char* path;
        std::atomic<bool> go{false};
        std::atomic<bool> done{false};
        QByteArray answer;
        std::thread thread;
    };
    Client first("/book/read.nfo"), second("/book/read.txt");
    for (Client* client : {&first, &second})
        client->thread = std::thread([client, p] {
            while (!client->go)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            client->answer = fetchBlocking(p, get(client->path, p));
            client->done = true;
        });
    auto finish = qScopeGuard([&] {
        for (Client* client : {&first, &second}) {
            client->go = true;
            if (!client->done)
                release(fillers.size());
            // The server turns on this thread: keep it turning until the client is done.
            for (int wait = 0; wait < 4000 && !client->done; ++wait)
                QTest::qWait(10);
            client->thread.join();
        }
    });

    // Two descriptors left: one for the client, one for the server's side of the connection.
    fill();
    release(2);
    first.go = true;
    QTRY_VERIFY_WITH_TIMEOUT(first.done.load(), 10000);
    QCOMPARE(bodyOf(first.answer), m_files.at("/book/read.nfo"));

    // One descriptor left: the client connects, the server cannot take the connection yet.
    fill();
    release(1);
    second.go = true;
    // Meanwhile the server waits: it does not retry the failing accept over and over.
    int passes = 0;
    const auto counter =
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [&] { ++passes; });
    QEventLoop loop;
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    disconnect(counter);
    QVERIFY(!second.done.load());
    QVERIFY2(passes < 100, QByteArray::number(passes));
    release(8);
    QTRY_VERIFY_WITH_TIMEOUT(second.done.load(), 10000);
    QCOMPARE(bodyOf(second.answer), m_files.at("/book/read.txt"));
    QVERIFY(server.isListening());
}

void TestContentServer::portLoop() {
    // Ports held by someone else, then one that is free.
    std::vector<std::unique_ptr<QTcpServer>> holders;
    QList<int> ports;
    for (int i = 0; i < 5; ++i) {
        holders.push_back(std::make_unique<QTcpServer>());
        QVERIFY(holders.back()->listen(QHostAddress::LocalHost, 0));
        ports << holders.back()->serverPort();
    }
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const int freePort = probe.serverPort();
    probe.close();

    ContentServer server(*m_book);

    ServerPump serverPump(server);
    int calls = 0;
    server.setPortSource([&] { return calls < ports.size() ? ports[calls++] : (++calls, freePort); });
    QVERIFY(server.start());
    QCOMPARE(server.port(), freePort);
    QCOMPARE(server.portAttempts(), 6);
    QCOMPARE(calls, 6);
    QCOMPARE(bodyOf(exchange(server.port(), {get("/book/read.txt", server.port())}).bytes),
             m_files.at("/book/read.txt"));

    // Every port taken: start gives up after exactly 1001 attempts and listens nowhere.
    ContentServer refused(*m_book);
    ServerPump refusedPump(refused);
    calls = 0;
    refused.setPortSource([&] {
        ++calls;
        return ports[calls % ports.size()];
    });
    const auto exhausted = refused.start();
    QVERIFY(!exhausted);
    QVERIFY2(!exhausted.error().empty(), "a failed start names no reason");
    QCOMPARE(calls, ContentServer::kMaxPortAttempts);
    QCOMPARE(refused.portAttempts(), 1001);
    QVERIFY(!refused.isListening());
    QVERIFY(!refused.open());
}

void TestContentServer::openAndClose() {
    ContentServer server(*m_book);
    ServerPump serverPump(server);
    QVERIFY(server.start());
    const quint16 chosen = server.port();

    // A connection in flight is closed with the server.
    QTcpSocket pending;
    pending.connectToHost(QHostAddress::LocalHost, chosen);
    QVERIFY(pending.waitForConnected(5000));
    pending.write("GET /book/ind");
    pending.flush();
    QTRY_COMPARE(server.connectionCount(), 1);
    server.close();
    QVERIFY(!server.isListening());
    QCOMPARE(server.connectionCount(), 0);
    QTRY_COMPARE(pending.state(), QAbstractSocket::UnconnectedState);

    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, chosen);
    QVERIFY(!refused.waitForConnected(2000));

    QVERIFY(server.open());
    QVERIFY(server.open()); // already listening
    QCOMPARE(server.port(), chosen);
    QCOMPARE(bodyOf(exchange(chosen, {get("/book/index.html", chosen)}).bytes), m_files.at("/book/index.html"));

    // Another program took the port while the server was closed: opening again says so, and works once
    // the port is free.
    server.close();
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, chosen));
        const auto refused = server.open();
        QVERIFY(!refused);
        QCOMPARE(QString::fromStdString(refused.error()),
                 QStringLiteral("port %1: another program is using it").arg(chosen));
        QVERIFY(!server.isListening());
    }
    QVERIFY(server.open());
    QCOMPARE(server.port(), chosen);

    // A server never started has no port to go back to.
    ContentServer unstarted(*m_book);
    QVERIFY(!unstarted.open());
    QVERIFY(!unstarted.isListening());
}

// The eBook's file is gone between loading the book and serving it: every way to listen fails with the
// system's reason, without trying a single port.
void TestContentServer::bookFileGoneFailsEveryStart() {
    const QString path = m_dir.filePath("gone.exe");
    QVERIFY(writeBook(path, QByteArray(380000, '\0'), {{"/gone/index.html", noise(100, 7)}}, "/gone/index.html"));
    auto loaded = BookIndex::load(path.toStdString());
    QVERIFY2(loaded, loaded.error().c_str());
    QVERIFY(QFile::remove(path));

    ContentServer server(*loaded);
    ServerPump serverPump(server);
    int ports = 0;
    server.setPortSource([&] { return ++ports, 20000; });
    const QString reason = "cannot open " + path + ": No such file or directory";
    const auto started = server.start();
    QVERIFY(!started);
    QCOMPARE(QString::fromStdString(started.error()), reason);
    QCOMPARE(server.portAttempts(), 0);
    QCOMPARE(ports, 0);
    const auto startedOn = server.startOn(20000);
    QVERIFY(!startedOn);
    QCOMPARE(QString::fromStdString(startedOn.error()), reason);
    const auto opened = server.open();
    QVERIFY(!opened);
    QCOMPARE(QString::fromStdString(opened.error()), reason);
    QVERIFY(!server.isListening());
}

// Qt's own event loop, as serve mode runs it: within one pass it delivers the socket events found
// ready before the pass, then the timers that are due by then.
int main(int argc, char** argv) {
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    TestContentServer test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_content_server.moc"
