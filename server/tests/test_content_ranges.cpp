// The content server's byte ranges and its second content-type table, over real sockets on 127.0.0.1,
// answering from a real book file.
#include "test_content_server_book.h"

#include "container/book_index.h"
#include "server/content_server.h"
#include "server/qt/server_pump.h"

#include <QTemporaryDir>

#include <map>
#include <memory>

using namespace testbook;
using quillary::container::BookIndex;
using quillary::server::ContentServer;
using quillary::server::ServerPump;

namespace {

QByteArray getWithRange(const QByteArray& path, quint16 port, const QByteArray& range) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nRange: " + range +
           "\r\nAccept: */*\r\n\r\n";
}

} // namespace

class TestContentRanges : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void modernTypes_data();
    void modernTypes();
    void ranges_data();
    void ranges();
    void unsatisfiable_data();
    void unsatisfiable();
    void withoutRangeNothingChanges();

private:
    quint16 port() const { return m_server->port(); }

    QTemporaryDir m_dir;
    std::map<std::string, QByteArray> m_files;
    std::unique_ptr<BookIndex> m_book;
    std::unique_ptr<ContentServer> m_server;
    std::unique_ptr<ServerPump> m_pump;
};

void TestContentRanges::initTestCase() {
    QVERIFY(m_dir.isValid());
    std::vector<BookFile> files{
        {"/book/index.html", noise(5000, 1)},    {"/book/pic.svg", noise(300, 2)},
        {"/book/pic.svgz", noise(300, 3)},       {"/book/film.webm", noise(7000, 4)},
        {"/book/film.mp4", noise(700, 5)},       {"/book/app.mjs", noise(70, 6)},
        {"/book/app.wasm", noise(80, 7)},        {"/book/font.woff2", noise(90, 8)},
        {"/book/data.blob", noise(100, 9)},      {"/book/empty.webm", {}},
        {"/book/large.mp4", noise(3000001, 10)},
    };
    for (const BookFile& f : files)
        m_files[f.path] = f.bytes;
    const QString path = m_dir.filePath("book.exe");
    QVERIFY(writeBook(path, QByteArray(380000, '\0'), files, "/book/index.html"));
    auto loaded = BookIndex::load(path.toStdString());
    QVERIFY2(loaded.ok(), loaded.error().c_str());
    m_book = std::make_unique<BookIndex>(std::move(*loaded));
    m_server = std::make_unique<ContentServer>(*m_book);
    m_pump = std::make_unique<ServerPump>(*m_server);
    QVERIFY(m_server->start());
}

void TestContentRanges::modernTypes_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("typeLines");
    QTest::newRow(".svg") << QByteArray("/book/pic.svg") << QByteArray("Content-type: image/svg+xml\n");
    QTest::newRow(".svgz") << QByteArray("/book/pic.svgz")
                           << QByteArray("Content-type: image/svg+xml\nContent-Encoding: gzip\n");
    QTest::newRow(".webm") << QByteArray("/book/film.webm") << QByteArray("Content-type: video/webm\n");
    QTest::newRow(".mp4") << QByteArray("/book/film.mp4") << QByteArray("Content-type: video/mp4\n");
    QTest::newRow(".mjs") << QByteArray("/book/app.mjs") << QByteArray("Content-type: text/javascript\n");
    QTest::newRow(".wasm") << QByteArray("/book/app.wasm") << QByteArray("Content-type: application/wasm\n");
    QTest::newRow(".woff2") << QByteArray("/book/font.woff2") << QByteArray("Content-type: font/woff2\n");
    QTest::newRow("unknown") << QByteArray("/book/data.blob") << QByteArray();
}

void TestContentRanges::modernTypes() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, typeLines);
    const QByteArray& body = m_files.at(path.toStdString());
    const Exchange got = exchange(port(), {get(path, port())});
    QVERIFY(got.closed);
    QCOMPARE(got.bytes, "HTTP/1.1 200 OK\nExpires: -1\nPragma: no-cache\n" + typeLines +
                            "Content-Length: " + QByteArray::number(body.size()) + "\nConnection: Close\n\n" + body);
}

void TestContentRanges::ranges_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QByteArray>("connection");
    const QByteArray page("/book/index.html");
    const QByteArray film("/book/film.webm");
    const QByteArray large("/book/large.mp4");
    QTest::newRow("first bytes of a page")
        << page << QByteArray("bytes=0-99") << qint64(0) << qint64(100) << QByteArray("Close");
    QTest::newRow("middle") << film << QByteArray("bytes=2001-4999") << qint64(2001) << qint64(2999)
                            << QByteArray("Close");
    QTest::newRow("last bytes") << film << QByteArray("bytes=6990-6999") << qint64(6990) << qint64(10)
                                << QByteArray("Close");
    QTest::newRow("end cut at the file's end")
        << film << QByteArray("bytes=6000-99999") << qint64(6000) << qint64(1000) << QByteArray("Close");
    QTest::newRow("open-ended, as media elements ask")
        << film << QByteArray("bytes=0-") << qint64(0) << qint64(7000) << QByteArray("Close");
    QTest::newRow("open-ended from an odd offset")
        << film << QByteArray("bytes=1999-") << qint64(1999) << qint64(5001) << QByteArray("Close");
    QTest::newRow("suffix") << film << QByteArray("bytes=-333") << qint64(6667) << qint64(333) << QByteArray("Close");
    // Around the 1,500,000-byte limit: the slice's length decides, and a large slice is streamed.
    QTest::newRow("small slice across the limit")
        << large << QByteArray("bytes=1400000-1600000") << qint64(1400000) << qint64(200001) << QByteArray("Close");
    QTest::newRow("slice of exactly the limit")
        << large << QByteArray("bytes=1-1500000") << qint64(1) << qint64(1500000) << QByteArray("Close");
    QTest::newRow("large slice from an odd offset")
        << large << QByteArray("bytes=1999-") << qint64(1999) << qint64(2998002) << QByteArray("Keep-Alive");
    QTest::newRow("large suffix") << large << QByteArray("bytes=-1500001") << qint64(1500000) << qint64(1500001)
                                  << QByteArray("Keep-Alive");
}

void TestContentRanges::ranges() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, range);
    QFETCH(qint64, first);
    QFETCH(qint64, length);
    QFETCH(QByteArray, connection);
    const QByteArray& whole = m_files.at(path.toStdString());
    const Exchange got = exchange(port(), {getWithRange(path, port(), range)}, 0, 30000);
    QVERIFY(got.closed);
    const QByteArray head = headerOf(got.bytes);
    QVERIFY2(head.startsWith("HTTP/1.1 206 Partial Content\nExpires: -1\nPragma: no-cache\n"), head.constData());
    const QByteArray tail = "Content-Range: bytes " + QByteArray::number(first) + '-' +
                            QByteArray::number(first + length - 1) + '/' + QByteArray::number(whole.size()) +
                            "\nContent-Length: " + QByteArray::number(length) + "\nConnection: " + connection + "\n\n";
    QVERIFY2(head.endsWith(tail), head.constData());
    const QByteArray body = bodyOf(got.bytes);
    QCOMPARE(body.size(), length);
    // Compared with the source slice: a key index not started at the slice's offset garbles every byte.
    QVERIFY(body == whole.sliced(first, length));
}

void TestContentRanges::unsatisfiable_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("range");
    QTest::newRow("starts at the end") << QByteArray("/book/film.webm") << QByteArray("bytes=7000-");
    QTest::newRow("beyond the end") << QByteArray("/book/index.html") << QByteArray("bytes=9000-9999");
    QTest::newRow("empty file") << QByteArray("/book/empty.webm") << QByteArray("bytes=0-");
}

void TestContentRanges::unsatisfiable() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, range);
    const Exchange got = exchange(port(), {getWithRange(path, port(), range)});
    QVERIFY(got.closed);
    QCOMPARE(got.bytes, "HTTP/1.1 416 Range Not Satisfiable\nPragma: no-cache\nCache-Control: no-cache, no-store\n"
                        "Expires: -1\nContent-Range: bytes */" +
                            QByteArray::number(m_files.at(path.toStdString()).size()) + "\nConnection: close\n\n");
}

void TestContentRanges::withoutRangeNothingChanges() {
    // Several ranges, another unit or a malformed one: the whole file as a 200, byte for byte as without.
    const QByteArray& whole = m_files.at("/book/index.html");
    const QByteArray plain = exchange(port(), {get("/book/index.html", port())}).bytes;
    QVERIFY(plain.startsWith("HTTP/1.1 200 OK\n"));
    QCOMPARE(bodyOf(plain), whole);
    for (const QByteArray& range : {QByteArray("bytes=0-1,5-9"), QByteArray("items=0-5"), QByteArray("bytes=9-5")})
        QCOMPARE(exchange(port(), {getWithRange("/book/index.html", port(), range)}).bytes, plain);
    // A missing file stays a 404 whatever the range.
    QVERIFY(exchange(port(), {getWithRange("/book/gone.webm", port(), "bytes=0-")})
                .bytes.startsWith("HTTP/1.1 404 Not Found\n"));
}

QTEST_GUILESS_MAIN(TestContentRanges)
#include "test_content_ranges.moc"
