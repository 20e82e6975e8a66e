// Reading requests on plain bytes: the percent decoder, when a request counts as complete, the Host check.
#include "viewer/server/http_request.h"

#include <QTest>

using namespace bookview;

class TestHttpRequest : public QObject {
    Q_OBJECT
private slots:
    void unescape_data();
    void unescape();
    void unescapeText();
    void completeness_data();
    void completeness();
    void requestLine_data();
    void requestLine();
    void ownHost_data();
    void ownHost();
    void cutAtHeaderLimit();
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
    QCOMPARE(UnescapeUrl(QByteArrayView(escaped)), decoded);
}

void TestHttpRequest::unescapeText() {
    QCOMPARE(UnescapeUrl(QStringLiteral("/book/caf%C3%A9%20x.mp3")), QStringLiteral("/book/café x.mp3"));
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
    QCOMPARE(requestComplete(received), complete);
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
    const ParsedRequest request = parseRequest(received, 12345);
    QCOMPARE(request.isGet, isGet);
    QCOMPARE(request.pathTooLong, tooLong);
    QCOMPARE(request.path, path);
    QVERIFY(request.hostAllowed);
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
    QCOMPARE(isOwnHost(value, 12345), own);
    const ParsedRequest request = parseRequest("GET /a.txt HTTP/1.1\r\nHost:" + value + "\r\n\r\n", 12345);
    QCOMPARE(request.hostAllowed, own);
}

// The collected request stops at the same byte however the kernel split what came.
void TestHttpRequest::cutAtHeaderLimit() {
    const QByteArray sent = "GET /a.txt HTTP/1.1\r\nX: " + QByteArray(kRequestHeaderLimit, 'x') + "\r\n\r\n";
    QByteArray whole, bytewise, inChunks;
    appendRequestBytes(whole, sent);
    for (char c : sent)
        appendRequestBytes(bytewise, QByteArrayView(&c, 1));
    for (qsizetype at = 0; at < sent.size(); at += 4096)
        appendRequestBytes(inChunks, QByteArrayView(sent).sliced(at, std::min<qsizetype>(4096, sent.size() - at)));
    QCOMPARE(whole, sent.first(kRequestHeaderLimit));
    QCOMPARE(bytewise, whole);
    QCOMPARE(inChunks, whole);
}

QTEST_GUILESS_MAIN(TestHttpRequest)
#include "test_http_request.moc"
