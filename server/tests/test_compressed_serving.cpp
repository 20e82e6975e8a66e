// Files a book stores gzip-compressed, over real sockets on 127.0.0.1 from a real book file: the stored
// bytes for clients that take gzip, the decoded bytes for the others and for ranges, with the headers an
// uncompressed file gets.
#include "test_content_server_book.h"

#include "container/book_index.h"
#include "container/compressed_list.h"
#include "server/compressed_body.h"
#include "server/content_server.h"
#include "server/qt/server_pump.h"

#include <QTemporaryDir>

#include <zlib.h>

#include <map>
#include <memory>

using namespace testbook;
using quillary::container::BookIndex;
using quillary::server::ContentServer;
using quillary::server::ServerPump;

namespace {

QByteArray gzip(const QByteArray& bytes) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(bytes.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return out;
}

// Text that compresses as pages do, yet differs from line to line, so a slice taken at a wrong
// offset shows.
QByteArray pageText(qsizetype size, const char* word) {
    QByteArray text;
    for (int line = 0; text.size() < size; ++line)
        text += "<p class=\"doc\">" + QByteArray(word) + ' ' + QByteArray::number(line * 7919 % 100003) + "</p>\n";
    text.truncate(size);
    return text;
}

QByteArray request(const QByteArray& path, quint16 port, const QByteArray& extraLines) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n" + extraLines +
           "Accept: */*\r\n\r\n";
}

const char kPageLines[] = "Content-type: text/html\nCache-Control: no-cache, no-store, must-revalidate\n";

} // namespace

class TestCompressedServing : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void acceptEncoding_data();
    void acceptEncoding();
    void servedWhole_data();
    void servedWhole();
    void rangesAreDecoded_data();
    void rangesAreDecoded();
    void damagedPayloadIsNotFound();

private:
    quint16 port() const { return m_server->port(); }

    QTemporaryDir m_dir;
    std::map<QByteArray, QByteArray> m_original; // what each file held before it was stored
    std::map<QByteArray, QByteArray> m_stored;   // its payload in the book
    std::unique_ptr<BookIndex> m_book;
    std::unique_ptr<ContentServer> m_server;
    std::unique_ptr<ServerPump> m_pump;
};

void TestCompressedServing::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_original["/book/index.html"] = pageText(40000, "index");
    m_original["/book/style.css"] = pageText(3000, "style");
    m_original["/book/big.txt"] = pageText(4000000, "big");
    m_original["/book/photo.jpg"] = noise(5000, 1);
    m_original["/book/broken.html"] = pageText(2000, "broken");
    std::vector<quillary::container::CompressedEntry> listed;
    std::vector<BookFile> files;
    for (const auto& [path, bytes] : m_original) {
        const bool compress = path != "/book/photo.jpg";
        // The damaged page is listed as compressed, yet its payload is no gzip.
        m_stored[path] = compress && path != "/book/broken.html" ? gzip(bytes) : bytes;
        if (compress)
            listed.push_back({path.toStdString(), bytes.size()});
        files.push_back({path.toStdString(), m_stored[path]});
    }
    files.push_back({quillary::container::kCompressedListPath,
                     QByteArray::fromStdString(quillary::container::encodeCompressedList(listed))});
    const QString path = m_dir.filePath("book.exe");
    QVERIFY(writeBook(path, QByteArray(380000, '\0'), files, "/book/index.html"));
    auto loaded = BookIndex::load(path.toStdString());
    QVERIFY2(loaded.ok(), loaded.error().c_str());
    m_book = std::make_unique<BookIndex>(std::move(*loaded));
    m_server = std::make_unique<ContentServer>(*m_book);
    m_pump = std::make_unique<ServerPump>(*m_server);
    QVERIFY(m_server->start());
}

void TestCompressedServing::acceptEncoding_data() {
    QTest::addColumn<QString>("value"); // "-": no header
    QTest::addColumn<bool>("gzip");
    QTest::newRow("none") << "-" << false;
    QTest::newRow("Chromium's") << "gzip, deflate, br" << true;
    QTest::newRow("capitals and blanks") << "  GZIP  " << true;
    QTest::newRow("x-gzip") << "x-gzip" << true;
    QTest::newRow("any") << "*" << true;
    QTest::newRow("weighted") << "br;q=1.0, gzip;q=0.5" << true;
    QTest::newRow("refused") << "gzip;q=0" << false;
    QTest::newRow("refused with blanks") << "gzip ; q=0.000" << false;
    QTest::newRow("identity only") << "identity" << false;
    QTest::newRow("other codings") << "deflate, br" << false;
    QTest::newRow("a longer name") << "gzipped" << false;
    QTest::newRow("empty") << "" << false;
}

void TestCompressedServing::acceptEncoding() {
    QFETCH(QString, value);
    QFETCH(bool, gzip);
    const std::optional<std::string> header =
        value == QLatin1String("-") ? std::nullopt : std::optional<std::string>(value.toStdString());
    QCOMPARE(quillary::server::acceptsGzip(header), gzip);
}

void TestCompressedServing::servedWhole_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("extraLines"); // request header lines
    QTest::addColumn<bool>("gzipSent");
    QTest::addColumn<QByteArray>("typeLines");
    const QByteArray takesGzip = "Accept-Encoding: gzip, deflate, br\r\n";
    QTest::newRow("page, client takes gzip")
        << QByteArray("/book/index.html") << takesGzip << true << QByteArray(kPageLines);
    QTest::newRow("page, client takes no coding")
        << QByteArray("/book/index.html") << QByteArray() << false << QByteArray(kPageLines);
    QTest::newRow("page, gzip refused") << QByteArray("/book/index.html")
                                        << QByteArray("Accept-Encoding: gzip;q=0, br\r\n") << false
                                        << QByteArray(kPageLines);
    QTest::newRow("style sheet") << QByteArray("/book/style.css") << takesGzip << true
                                 << QByteArray("Content-type: text/css\n");
    // Decoded, the text is past the small-file limit: streamed, inflated piece by piece.
    QTest::newRow("large text decoded") << QByteArray("/book/big.txt") << QByteArray() << false
                                        << QByteArray("Content-type: text/plain\n"
                                                      "Cache-Control: no-cache, no-store, must-revalidate\n");
    QTest::newRow("large text as gzip") << QByteArray("/book/big.txt") << takesGzip << true
                                        << QByteArray("Content-type: text/plain\n"
                                                      "Cache-Control: no-cache, no-store, must-revalidate\n");
    QTest::newRow("stored as it is") << QByteArray("/book/photo.jpg") << takesGzip << false
                                     << QByteArray("Content-type: image/jpeg\n");
}

void TestCompressedServing::servedWhole() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, extraLines);
    QFETCH(bool, gzipSent);
    QFETCH(QByteArray, typeLines);
    const QByteArray body = gzipSent ? m_stored.at(path) : m_original.at(path);
    const Exchange got = exchange(port(), {request(path, port(), extraLines)}, 0, 30000);
    QVERIFY(got.closed);
    const QByteArray expectedHead = "HTTP/1.1 200 OK\nExpires: -1\nPragma: no-cache\n" + typeLines +
                                    (gzipSent ? "Content-Encoding: gzip\n" : "") +
                                    "Content-Length: " + QByteArray::number(body.size()) +
                                    "\nConnection: " + (body.size() > 1500000 ? "Keep-Alive" : "Close") + "\n\n";
    QCOMPARE(headerOf(got.bytes), expectedHead);
    QVERIFY(bodyOf(got.bytes) == body);
}

void TestCompressedServing::rangesAreDecoded_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("length");
    QTest::newRow("start of a page") << QByteArray("/book/index.html") << QByteArray("bytes=0-99") << qint64(0)
                                     << qint64(100);
    QTest::newRow("middle of a page") << QByteArray("/book/index.html") << QByteArray("bytes=12345-23456")
                                      << qint64(12345) << qint64(11112);
    QTest::newRow("suffix") << QByteArray("/book/index.html") << QByteArray("bytes=-10") << qint64(39990) << qint64(10);
    QTest::newRow("deep into a large file")
        << QByteArray("/book/big.txt") << QByteArray("bytes=2500001-") << qint64(2500001) << qint64(1499999);
    QTest::newRow("large slice") << QByteArray("/book/big.txt") << QByteArray("bytes=7-2000007") << qint64(7)
                                 << qint64(2000001);
}

void TestCompressedServing::rangesAreDecoded() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, range);
    QFETCH(qint64, first);
    QFETCH(qint64, length);
    const QByteArray& whole = m_original.at(path);
    // A client that takes gzip gets decoded bytes for a range too: offsets count the file's own bytes.
    const Exchange got =
        exchange(port(), {request(path, port(), "Accept-Encoding: gzip\r\nRange: " + range + "\r\n")}, 0, 30000);
    QVERIFY(got.closed);
    const QByteArray head = headerOf(got.bytes);
    QVERIFY2(head.startsWith("HTTP/1.1 206 Partial Content\n"), head.constData());
    QVERIFY2(!head.contains("Content-Encoding"), head.constData());
    QVERIFY2(head.contains("Content-Range: bytes " + QByteArray::number(first) + '-' +
                           QByteArray::number(first + length - 1) + '/' + QByteArray::number(whole.size()) + '\n'),
             head.constData());
    QVERIFY(bodyOf(got.bytes) == whole.sliced(first, length));
}

void TestCompressedServing::damagedPayloadIsNotFound() {
    // A payload that is no gzip cannot be decoded: the client gets a 404 rather than garbage.
    const Exchange got = exchange(port(), {request("/book/broken.html", port(), {})});
    QVERIFY(got.closed);
    QVERIFY2(got.bytes.startsWith("HTTP/1.1 404 Not Found\n"), got.bytes.left(200).constData());
    // The server goes on serving.
    QVERIFY(bodyOf(exchange(port(), {request("/book/style.css", port(), {})}).bytes) ==
            m_original.at("/book/style.css"));
}

QTEST_GUILESS_MAIN(TestCompressedServing)
#include "test_compressed_serving.moc"
