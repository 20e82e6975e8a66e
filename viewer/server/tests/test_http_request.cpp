// Reading requests on plain bytes: the percent decoder and when a request counts as complete.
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

QTEST_GUILESS_MAIN(TestHttpRequest)
#include "test_http_request.moc"
