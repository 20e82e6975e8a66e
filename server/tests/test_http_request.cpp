// Reading requests on plain bytes: the percent decoder, when a request counts as complete, the Host check,
// byte ranges, and the header blocks of the answers.
#include "server/http_request.h"

#include <QTest>

using namespace quillary::server;

namespace {

std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QByteArray bytes(const std::string& text) {
    return QByteArray::fromStdString(text);
}

std::optional<QByteArray> bytes(const std::optional<std::string>& text) {
    return text ? std::optional<QByteArray>(bytes(*text)) : std::nullopt;
}

} // namespace

class TestHttpRequest : public QObject {
    Q_OBJECT
private slots:
    void unescape_data();
    void unescape();
    void completeness_data();
    void completeness();
    void requestLine_data();
    void requestLine();
    void ownHost_data();
    void ownHost();
    void ownHostOnAChosenPort();
    void cutAtHeaderLimit();
    void rangeCutByTheLimit();
    void rangeHeader_data();
    void rangeHeader();
    void ranges_data();
    void ranges();
    void contentKinds_data();
    void contentKinds();
    void responseHeads_data();
    void responseHeads();
};

void TestHttpRequest::unescape_data() {
    QTest::addColumn<QByteArray>("escaped");
    QTest::addColumn<QByteArray>("decoded");
    QTest::newRow("plain") << QByteArray("/book/index.html") << QByteArray("/book/index.html");
    QTest::newRow("%20") << QByteArray("/my%20page.html") << QByteArray("/my page.html");
    QTest::newRow("reserved") << QByteArray("/a%28b%29%23%3F%25") << QByteArray("/a(b)#?%");
    QTest::newRow("lower-case hex") << QByteArray("%c3%a9") << QByteArray("\xc3\xa9");
    QTest::newRow("plus stays") << QByteArray("/a+b") << QByteArray("/a+b");
    QTest::newRow("NUL byte") << QByteArray("a%00b") << QByteArray("a\0b", 3);
    QTest::newRow("not hex") << QByteArray("/100%zz") << QByteArray("/100%zz");
    QTest::newRow("one digit at the end") << QByteArray("/a%2") << QByteArray("/a%2");
    QTest::newRow("% at the end") << QByteArray("/a%") << QByteArray("/a%");
    QTest::newRow("escape of %") << QByteArray("%2541") << QByteArray("%41");
    QTest::newRow("long") << QByteArray(600, 'x') + "%20" << QByteArray(600, 'x') + " ";
}

void TestHttpRequest::unescape() {
    QFETCH(QByteArray, escaped);
    QFETCH(QByteArray, decoded);
    QCOMPARE(bytes(UnescapeUrl(view(escaped))), decoded);
}

void TestHttpRequest::completeness_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<bool>("complete");
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("first line unfinished") << QByteArray("GET /index.ht") << false;
    QTest::newRow("first line only") << QByteArray("GET /a HTTP/1.1\r\n") << false;
    QTest::newRow("headers unfinished") << QByteArray("GET /a HTTP/1.1\r\nHost: x\r\n") << false;
    QTest::newRow("CR LF block") << QByteArray("GET /a HTTP/1.1\r\nHost: x\r\n\r\n") << true;
    QTest::newRow("LF block") << QByteArray("GET /a HTTP/1.0\n\n") << true;
    QTest::newRow("799 bytes without line end") << QByteArray(799, 'a') << false;
    QTest::newRow("800 bytes without line end") << QByteArray(800, 'a') << true;
    QTest::newRow("long headers") << "GET /a HTTP/1.1\r\n" + QByteArray(8200, 'h') << true;
}

void TestHttpRequest::completeness() {
    QFETCH(QByteArray, received);
    QFETCH(bool, complete);
    QCOMPARE(requestComplete(view(received)), complete);
}

void TestHttpRequest::requestLine_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<bool>("isGet");
    QTest::addColumn<bool>("tooLong");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("HTTP/0.9 line") << QByteArray("GET /Index.HTM\r\n") << true << false << QByteArray("/index.htm");
    QTest::newRow("no line end yet") << QByteArray("GET /a.txt HTTP/1.1") << true << false << QByteArray("/a.txt");
    QTest::newRow("two spaces") << QByteArray("GET  /a.txt HTTP/1.1\r\n\r\n") << true << false << QByteArray(" /a.txt");
    QTest::newRow("lower-case get") << QByteArray("get /a.txt HTTP/1.1\r\n\r\n") << false << false << QByteArray();
    QTest::newRow("a longer method") << QByteArray("GETS /a.txt HTTP/1.1\r\n\r\n") << false << false << QByteArray();
    QTest::newRow("Unicode upper case") << QByteArray("GET /%C3%84RGER.TXT HTTP/1.1\r\n\r\n") << true << false
                                        << QByteArray("/\xc3\xa4rger.txt");
    QTest::newRow("line of 800 bytes") << "GET /" + QByteArray(790, 'a') + " HTTP" << true << true << QByteArray();
    QTest::newRow("line ends at byte 800") << "GET /" + QByteArray(784, 'a') + " HTTP/1.1\n"
                                           << true << false << "/" + QByteArray(784, 'a');
}

void TestHttpRequest::requestLine() {
    QFETCH(QByteArray, received);
    QFETCH(bool, isGet);
    QFETCH(bool, tooLong);
    QFETCH(QByteArray, path);
    const ParsedRequest request = parseRequest(view(received), 12345);
    QCOMPARE(request.isGet, isGet);
    QCOMPARE(request.pathTooLong, tooLong);
    QCOMPARE(bytes(request.path), path);
    QVERIFY(request.hostAllowed);
}

void TestHttpRequest::rangeHeader_data() {
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<std::optional<QByteArray>>("range");
    QTest::newRow("none") << QByteArray("Host: 127.0.0.1:12345\r\n") << std::optional<QByteArray>();
    QTest::newRow("one") << QByteArray("Range: bytes=0-\r\n") << std::optional<QByteArray>("bytes=0-");
    QTest::newRow("any case, blanks trimmed")
        << QByteArray("rAnGe:   bytes=5-9 \r\n") << std::optional<QByteArray>("bytes=5-9");
    QTest::newRow("two are joined") << QByteArray("Range: bytes=0-1\r\nRange: bytes=4-5\r\n")
                                    << std::optional<QByteArray>("bytes=0-1,bytes=4-5");
    QTest::newRow("in a value, not a name")
        << QByteArray("X-Note: Range: bytes=0-1\r\n") << std::optional<QByteArray>();
    QTest::newRow("behind the header block") << QByteArray("\r\nRange: bytes=0-1\r\n") << std::optional<QByteArray>();
}

void TestHttpRequest::rangeHeader() {
    QFETCH(QByteArray, headers);
    QFETCH(std::optional<QByteArray>, range);
    const ParsedRequest request = parseRequest(view("GET /a.webm HTTP/1.1\r\n" + headers + "\r\n"), 12345);
    QCOMPARE(bytes(request.range), range);
    QCOMPARE(bytes(request.path), QByteArray("/a.webm"));
}

void TestHttpRequest::ranges_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("kind"); // 0 whole, 1 partial, 2 unsatisfiable
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("length");
    QTest::newRow("first bytes") << QByteArray("bytes=0-99") << qint64(1000) << 1 << qint64(0) << qint64(100);
    QTest::newRow("one byte") << QByteArray("bytes=7-7") << qint64(1000) << 1 << qint64(7) << qint64(1);
    QTest::newRow("middle") << QByteArray("bytes=100-199") << qint64(1000) << 1 << qint64(100) << qint64(100);
    QTest::newRow("last byte") << QByteArray("bytes=999-999") << qint64(1000) << 1 << qint64(999) << qint64(1);
    QTest::newRow("end past the file is cut")
        << QByteArray("bytes=900-5000") << qint64(1000) << 1 << qint64(900) << qint64(100);
    QTest::newRow("open-ended") << QByteArray("bytes=250-") << qint64(1000) << 1 << qint64(250) << qint64(750);
    QTest::newRow("from 0: the whole file as a slice")
        << QByteArray("bytes=0-") << qint64(1000) << 1 << qint64(0) << qint64(1000);
    QTest::newRow("suffix") << QByteArray("bytes=-300") << qint64(1000) << 1 << qint64(700) << qint64(300);
    QTest::newRow("suffix longer than the file")
        << QByteArray("bytes=-5000") << qint64(1000) << 1 << qint64(0) << qint64(1000);
    QTest::newRow("unit in capitals, blanks")
        << QByteArray(" BYTES = 1-2 ") << qint64(10) << 1 << qint64(1) << qint64(2);
    QTest::newRow("starts at the end") << QByteArray("bytes=1000-") << qint64(1000) << 2 << qint64(0) << qint64(0);
    QTest::newRow("starts beyond the end")
        << QByteArray("bytes=2000-2999") << qint64(1000) << 2 << qint64(0) << qint64(0);
    QTest::newRow("empty suffix") << QByteArray("bytes=-0") << qint64(1000) << 2 << qint64(0) << qint64(0);
    QTest::newRow("empty file, from 0") << QByteArray("bytes=0-") << qint64(0) << 2 << qint64(0) << qint64(0);
    QTest::newRow("empty file, suffix") << QByteArray("bytes=-10") << qint64(0) << 2 << qint64(0) << qint64(0);
    QTest::newRow("several ranges") << QByteArray("bytes=0-1,5-6") << qint64(1000) << 0 << qint64(0) << qint64(0);
    QTest::newRow("last before first") << QByteArray("bytes=9-5") << qint64(1000) << 0 << qint64(0) << qint64(0);
    QTest::newRow("other unit") << QByteArray("items=0-5") << qint64(1000) << 0 << qint64(0) << qint64(0);
    QTest::newRow("no dash") << QByteArray("bytes=5") << qint64(1000) << 0 << qint64(0) << qint64(0);
    QTest::newRow("dash alone") << QByteArray("bytes=-") << qint64(1000) << 0 << qint64(0) << qint64(0);
    QTest::newRow("sign") << QByteArray("bytes=+5-9") << qint64(1000) << 0 << qint64(0) << qint64(0);
    QTest::newRow("overflow") << QByteArray("bytes=99999999999999999999-") << qint64(1000) << 0 << qint64(0)
                              << qint64(0);
    // Nineteen digits already run past a 64-bit offset: such a range is no range.
    QTest::newRow("nineteen digits") << QByteArray("bytes=9999999999999999999-") << qint64(1000) << 0 << qint64(0)
                                     << qint64(0);
    QTest::newRow("nineteen-digit suffix")
        << QByteArray("bytes=-9999999999999999999") << qint64(1000) << 0 << qint64(0) << qint64(0);
    QTest::newRow("no unit") << QByteArray("0-5") << qint64(1000) << 0 << qint64(0) << qint64(0);
}

void TestHttpRequest::ranges() {
    QFETCH(QByteArray, value);
    QFETCH(qint64, size);
    QFETCH(int, kind);
    QFETCH(qint64, first);
    QFETCH(qint64, length);
    const ByteRange range = resolveRange(value.toStdString(), size);
    QCOMPARE(int(range.kind), kind);
    if (range.kind == ByteRange::Kind::Partial) {
        QCOMPARE(range.first, first);
        QCOMPARE(range.length, length);
    }
    QCOMPARE(int(resolveRange(std::nullopt, size).kind), int(ByteRange::Kind::Whole));
}

void TestHttpRequest::contentKinds_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("typeLine"); // empty: no content type line
    QTest::newRow(".svg") << QByteArray("/b/pic.svg") << QByteArray("Content-type: image/svg+xml");
    QTest::newRow(".svgz") << QByteArray("/b/pic.svgz") << QByteArray("Content-type: image/svg+xml");
    QTest::newRow(".webp") << QByteArray("/b/pic.webp") << QByteArray("Content-type: image/webp");
    QTest::newRow(".ico") << QByteArray("/b/book.ico") << QByteArray("Content-type: image/x-icon");
    QTest::newRow(".mp4") << QByteArray("/b/film.mp4") << QByteArray("Content-type: video/mp4");
    QTest::newRow(".m4v") << QByteArray("/b/film.m4v") << QByteArray("Content-type: video/mp4");
    QTest::newRow(".m4a") << QByteArray("/b/tune.m4a") << QByteArray("Content-type: audio/mp4");
    QTest::newRow(".webm") << QByteArray("/b/film.webm") << QByteArray("Content-type: video/webm");
    QTest::newRow(".ogg") << QByteArray("/b/tune.ogg") << QByteArray("Content-type: audio/ogg");
    QTest::newRow(".oga") << QByteArray("/b/tune.oga") << QByteArray("Content-type: audio/ogg");
    QTest::newRow(".ogv") << QByteArray("/b/film.ogv") << QByteArray("Content-type: video/ogg");
    QTest::newRow(".opus") << QByteArray("/b/tune.opus") << QByteArray("Content-type: audio/ogg");
    QTest::newRow(".flac") << QByteArray("/b/tune.flac") << QByteArray("Content-type: audio/flac");
    QTest::newRow(".vtt") << QByteArray("/b/subs.vtt") << QByteArray("Content-type: text/vtt");
    QTest::newRow(".mjs") << QByteArray("/b/app.mjs") << QByteArray("Content-type: text/javascript");
    QTest::newRow(".wasm") << QByteArray("/b/app.wasm") << QByteArray("Content-type: application/wasm");
    QTest::newRow(".woff") << QByteArray("/b/f.woff") << QByteArray("Content-type: font/woff");
    QTest::newRow(".woff2") << QByteArray("/b/f.woff2") << QByteArray("Content-type: font/woff2");
    QTest::newRow(".ttf") << QByteArray("/b/f.ttf") << QByteArray("Content-type: font/ttf");
    QTest::newRow(".otf") << QByteArray("/b/f.otf") << QByteArray("Content-type: font/otf");
    QTest::newRow(".xml") << QByteArray("/b/data.xml") << QByteArray("Content-type: application/xml");
    QTest::newRow(".xhtml") << QByteArray("/b/page.xhtml") << QByteArray("Content-type: application/xhtml+xml");
    QTest::newRow(".csv") << QByteArray("/b/table.csv") << QByteArray("Content-type: text/csv");
    QTest::newRow(".md") << QByteArray("/b/notes.md") << QByteArray("Content-type: text/markdown");
    QTest::newRow(".json") << QByteArray("/b/data.json") << QByteArray("Content-type: application/json");
    QTest::newRow(".avif") << QByteArray("/b/pic.avif") << QByteArray("Content-type: image/avif");
    QTest::newRow(".gz is no page") << QByteArray("/b/changelog.html.gz")
                                    << QByteArray("Content-type: application/gzip");
    QTest::newRow(".jsp has no row") << QByteArray("/b/page.jsp") << QByteArray();
    QTest::newRow("unknown extension") << QByteArray("/b/data.bin") << QByteArray();
    QTest::newRow("no extension") << QByteArray("/b/readme") << QByteArray();
    QTest::newRow("dot only in a folder") << QByteArray("/b/x.svg/readme") << QByteArray();
    QTest::newRow("trailing dot") << QByteArray("/b/readme.") << QByteArray();

    // The classic rows' own lines are checked on the wire by the content server's test.
    const QByteArray page = "Content-type: text/html\nCache-Control: no-cache, no-store, must-revalidate";
    const QByteArray text = "Content-type: text/plain\nCache-Control: no-cache, no-store, must-revalidate";
    // Documentation pages whose names hold another extension before their own: each is a page.
    for (const char* name : {"/std/ops/struct.range.html", "/std/keyword.move.html", "/std/os/fd/trait.asfd.html",
                             "/core/intrinsics/fn.raw_eq.html", "/vue.js/index.html", "/guide/release.doc.html",
                             "/notes/readme.txt.html", "/b/notes.docs/index.html", "/b/a.wav.mp3.html"})
        QTest::newRow(name) << QByteArray(name) << page;
    QTest::newRow("text under a folder named like a document") << QByteArray("/b/notes.docs/readme.txt") << text;
    QTest::newRow("picture under a folder named like a picture")
        << QByteArray("/b/old.gif/new.svg") << QByteArray("Content-type: image/svg+xml");
}

void TestHttpRequest::contentKinds() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, typeLine);
    const QByteArray head = bytes(okHeader(contentKindOf(view(path)), 10));
    const QByteArray expected =
        "HTTP/1.1 200 OK\nExpires: -1\nPragma: no-cache\n" + (typeLine.isEmpty() ? QByteArray() : typeLine + '\n') +
        (path.endsWith(".svgz") ? "Content-Encoding: gzip\n" : "") + "Content-Length: 10\nConnection: Close\n\n";
    QCOMPARE(head, expected);
}

void TestHttpRequest::responseHeads_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("206 of a page keeps its classic lines")
        << bytes(partialHeader(contentKindOf("/b/index.html"), 10, 20, 1234))
        << QByteArray("HTTP/1.1 206 Partial Content\nExpires: -1\nPragma: no-cache\nContent-type: text/html\n"
                      "Cache-Control: no-cache, no-store, must-revalidate\nContent-Range: bytes 10-29/1234\n"
                      "Content-Length: 20\nConnection: Close\n\n");
    QTest::newRow("206 of a large slice") << bytes(partialHeader(contentKindOf("/b/film.webm"), 1, 1500001, 1500002))
                                          << QByteArray("HTTP/1.1 206 Partial Content\nExpires: -1\nPragma: no-cache\n"
                                                        "Content-type: video/webm\nContent-Range: bytes 1-1500001/"
                                                        "1500002\nContent-Length: 1500001\nConnection: Keep-Alive\n\n");
    QTest::newRow("206 without a type") << bytes(partialHeader(-1, 0, 1, 1))
                                        << QByteArray("HTTP/1.1 206 Partial Content\nExpires: -1\nPragma: no-cache\n"
                                                      "Content-Range: bytes 0-0/1\nContent-Length: 1\n"
                                                      "Connection: Close\n\n");
    QTest::newRow("416") << bytes(rangeNotSatisfiableResponse(0))
                         << QByteArray("HTTP/1.1 416 Range Not Satisfiable\nPragma: no-cache\n"
                                       "Cache-Control: no-cache, no-store\nExpires: -1\nContent-Range: bytes */0\n"
                                       "Connection: close\n\n");
}

void TestHttpRequest::responseHeads() {
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, expected);
    QCOMPARE(head, expected);
}

void TestHttpRequest::ownHost_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("own");
    QTest::newRow("127.0.0.1") << QByteArray("127.0.0.1:12345") << true;
    QTest::newRow("localhost") << QByteArray("localhost:12345") << true;
    QTest::newRow("upper case") << QByteArray("LOCALHOST:12345") << true;
    QTest::newRow("blanks around") << QByteArray(" \t127.0.0.1:12345 \r") << true;
    QTest::newRow("plus sign") << QByteArray("127.0.0.1:+12345") << false;
    QTest::newRow("minus sign") << QByteArray("127.0.0.1:-12345") << false;
    QTest::newRow("leading zeros") << QByteArray("127.0.0.1:012345") << false;
    QTest::newRow("blank before port") << QByteArray("127.0.0.1: 12345") << false;
    QTest::newRow("blank inside port") << QByteArray("127.0.0.1:123 45") << false;
    QTest::newRow("blank before colon") << QByteArray("127.0.0.1 :12345") << false;
    QTest::newRow("empty port") << QByteArray("127.0.0.1:") << false;
    QTest::newRow("no port") << QByteArray("127.0.0.1") << false;
    QTest::newRow("port twice") << QByteArray("127.0.0.1:12345:12345") << false;
    QTest::newRow("IPv6 loopback") << QByteArray("[::1]:12345") << false;
    QTest::newRow("trailing dot") << QByteArray("localhost.:12345") << false;
    QTest::newRow("address with trailing dot") << QByteArray("127.0.0.1.:12345") << false;
    QTest::newRow("other port") << QByteArray("127.0.0.1:12346") << false;
    QTest::newRow("port 80") << QByteArray("127.0.0.1:80") << false;
    QTest::newRow("port past 16 bits") << QByteArray("127.0.0.1:77881") << false; // 77881 = 12345 + 65536
    QTest::newRow("hexadecimal port") << QByteArray("127.0.0.1:0x3039") << false;
    QTest::newRow("user part") << QByteArray("evil@127.0.0.1:12345") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

// Only our own address and port let a request read the book; any other spelling is refused, so that
// no name a web page controls can be passed off as ours.
void TestHttpRequest::ownHost() {
    QFETCH(QByteArray, value);
    QFETCH(bool, own);
    QCOMPARE(isOwnHost(view(value), 12345), own);
    const ParsedRequest request = parseRequest(view("GET /a.txt HTTP/1.1\r\nHost:" + value + "\r\n\r\n"), 12345);
    QCOMPARE(request.hostAllowed, own);
    // Beside a Host header of ours, before or after it: every one must name us.
    const QByteArray ours("Host: 127.0.0.1:12345\r\n");
    for (const QByteArray& headers : {ours + "Host:" + value + "\r\n", "Host:" + value + "\r\n" + ours})
        QCOMPARE(parseRequest(view("GET /a.txt HTTP/1.1\r\n" + headers + "\r\n"), 12345).hostAllowed, own);
}

// A port the reader chose (--port) can be short: a leading zero still spells another host.
void TestHttpRequest::ownHostOnAChosenPort() {
    QVERIFY(isOwnHost("127.0.0.1:8080", 8080));
    QVERIFY(!isOwnHost("127.0.0.1:08080", 8080));
    QVERIFY(!isOwnHost("localhost:0080", 80));
}

// The collected request stops at the same byte however the kernel split what came.
void TestHttpRequest::cutAtHeaderLimit() {
    const std::string sent = "GET /a.txt HTTP/1.1\r\nX: " + std::string(kRequestHeaderLimit, 'x') + "\r\n\r\n";
    std::string whole, bytewise, inChunks;
    appendRequestBytes(whole, sent);
    for (char c : sent)
        appendRequestBytes(bytewise, std::string_view(&c, 1));
    for (std::size_t at = 0; at < sent.size(); at += 4096)
        appendRequestBytes(inChunks, std::string_view(sent).substr(at, 4096));
    QCOMPARE(whole, sent.substr(0, kRequestHeaderLimit));
    QCOMPARE(bytewise, whole);
    QCOMPARE(inChunks, whole);
}

// A Range header that the request limit cut off asks for nothing: the whole file goes out.
void TestHttpRequest::rangeCutByTheLimit() {
    const std::string head = "GET /a.webm HTTP/1.1\r\nX: " + std::string(kRequestHeaderLimit - 46, 'x') + "\r\n";
    std::string received;
    appendRequestBytes(received, head + "Range: bytes=100-1999\r\n\r\n");
    QVERIFY(received.size() == kRequestHeaderLimit && received.ends_with("Range: bytes=100-19"));
    QVERIFY(requestComplete(received));
    QCOMPARE(parseRequest(received, 12345).range, std::nullopt);
    QCOMPARE(int(resolveRange(parseRequest(received, 12345).range, 5000).kind), int(ByteRange::Kind::Whole));
    // The same header whole is honoured.
    QCOMPARE(parseRequest(head.substr(0, 100) + "\r\nRange: bytes=100-1999\r\n\r\n", 12345).range,
             std::optional<std::string>("bytes=100-1999"));
}

QTEST_GUILESS_MAIN(TestHttpRequest)
#include "test_http_request.moc"
