// lowerUtf8 against Qt itself, the reference it must match byte for byte.
#include "server/lower_case.h"

#include <QTest>

#include <string>

using quillary::server::lowerUtf8;

namespace {

std::string qtLower(const std::string& utf8) {
    const QByteArray lower = QString::fromUtf8(QByteArray(utf8.data(), qsizetype(utf8.size()))).toLower().toUtf8();
    return lower.toStdString();
}

std::string utf8Of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

QByteArray hex(const std::string& bytes) {
    return QByteArray(bytes.data(), qsizetype(bytes.size())).toHex(' ');
}

} // namespace

class TestLowerCase : public QObject {
    Q_OBJECT
private slots:
    void everyCodePoint();
    void invalidUtf8_data();
    void invalidUtf8();
    void everyShortByteString();
    void paths_data();
    void paths();
};

// Each code point alone and between ASCII letters, so a wrong length or a lost neighbour shows too.
void TestLowerCase::everyCodePoint() {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::string text = "A";
        text.append(utf8Of(c)).append(1, 'Z');
        const std::string ours = lowerUtf8(text);
        const std::string qt = qtLower(text);
        if (ours != qt) {
            const QByteArray where = QByteArray::number(uint(c), 16);
            QVERIFY2(false, qPrintable("U+" + where + ": " + hex(ours) + " vs Qt " + hex(qt)));
        }
    }
}

void TestLowerCase::invalidUtf8_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("embedded NUL") << QByteArray("A\0B", 3);
    QTest::newRow("stray continuation") << QByteArray("a\x80"
                                                      "b");
    QTest::newRow("run of continuations") << QByteArray("\x80\xBF\x9F\xA0");
    QTest::newRow("overlong slash C0 AF") << QByteArray("\xC0\xAF");
    QTest::newRow("overlong C1 BF") << QByteArray("\xC1\xBF");
    QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF");
    QTest::newRow("overlong four bytes") << QByteArray("\xF0\x80\x80\xAF");
    QTest::newRow("overlong U+FFFF in four") << QByteArray("\xF0\x8F\xBF\xBF");
    QTest::newRow("high surrogate") << QByteArray("\xED\xA0\x80");
    QTest::newRow("low surrogate") << QByteArray("\xED\xBF\xBF");
    QTest::newRow("surrogate pair as CESU-8") << QByteArray("\xED\xA0\xBD\xED\xB8\x80");
    QTest::newRow("U+110000") << QByteArray("\xF4\x90\x80\x80");
    QTest::newRow("F5 lead") << QByteArray("\xF5\x80\x80\x80");
    QTest::newRow("F8 five-byte form") << QByteArray("\xF8\x88\x80\x80\x80");
    QTest::newRow("FC six-byte form") << QByteArray("\xFC\x84\x80\x80\x80\x80");
    QTest::newRow("FE FF") << QByteArray("\xFE\xFF");
    QTest::newRow("two-byte cut at end") << QByteArray("x\xC3");
    QTest::newRow("three-byte cut at end") << QByteArray("x\xE2\x82");
    QTest::newRow("four-byte cut at end") << QByteArray("x\xF0\x9F\x98");
    QTest::newRow("three-byte broken by ASCII") << QByteArray("\xE2\x82"
                                                              "A");
    QTest::newRow("four-byte broken by a lead") << QByteArray("\xF0\x9F\xC3\x89");
    QTest::newRow("lead then lead") << QByteArray("\xC3\xC3\x89");
    QTest::newRow("cut sequence before a good one") << QByteArray("\xE2\xC3\x89\xE2\x82\xAC");
    QTest::newRow("last code point") << QByteArray("\xF4\x8F\xBF\xBF");
    QTest::newRow("noncharacter U+FFFE") << QByteArray("\xEF\xBF\xBE");
    QTest::newRow("leading byte order mark") << QByteArray("\xEF\xBB\xBF"
                                                           "ABC");
    QTest::newRow("only a byte order mark") << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("two byte order marks") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                        "A");
    QTest::newRow("byte order mark inside") << QByteArray("A\xEF\xBB\xBF");
    QTest::newRow("cut byte order mark") << QByteArray("\xEF\xBB"
                                                       "A");
    QTest::newRow("capitals around junk") << QByteArray("\xC3\x89\xFF\xC3\x89\x80\xC4\xB0");
}

void TestLowerCase::invalidUtf8() {
    QFETCH(QByteArray, bytes);
    const std::string text = bytes.toStdString();
    QCOMPARE(hex(lowerUtf8(text)), hex(qtLower(text)));
}

// Every string of up to four bytes over the bytes where the decoder's decisions change: finds any
// disagreement on where a sequence breaks and how many replacements follow.
void TestLowerCase::everyShortByteString() {
    const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                   0xC2, 0xC4, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    const std::size_t n = std::size(edges);
    for (std::size_t length = 1; length <= 4; ++length) {
        std::size_t count = 1;
        for (std::size_t k = 0; k < length; ++k)
            count *= n;
        for (std::size_t index = 0; index < count; ++index) {
            std::string text;
            for (std::size_t k = 0, rest = index; k < length; ++k, rest /= n)
                text += char(edges[rest % n]);
            const std::string ours = lowerUtf8(text);
            const std::string qt = qtLower(text);
            if (ours != qt)
                QVERIFY2(false, qPrintable(hex(text) + ": " + hex(ours) + " vs Qt " + hex(qt)));
        }
    }
}

void TestLowerCase::paths_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("French") << QByteArray("/Book/CAFÉ.HTML") << QByteArray("/book/café.html");
    QTest::newRow("Greek, final sigma not special")
        << QByteArray("/ΟΔΥΣΣΕΥΣ/Ἀθῆναι.html") << QByteArray("/οδυσσευσ/ἀθῆναι.html");
    QTest::newRow("Cyrillic") << QByteArray("/Книги/ВОЙНА И МИР.xhtml") << QByteArray("/книги/война и мир.xhtml");
    QTest::newRow("Turkish dotted I") << QByteArray("/İSTANBUL/IĞDIR.html") << QByteArray("/i̇stanbul/iğdir.html");
    QTest::newRow("sharp s and capital sharp s") << QByteArray("/Straße/GROẞ.css") << QByteArray("/straße/groß.css");
    QTest::newRow("emoji and Deseret") << QByteArray("/📚/\xF0\x90\x90\x80.PNG")
                                       << QByteArray("/📚/\xF0\x90\x90\xA8.png");
    QTest::newRow("title-case digraph") << QByteArray("/ǅ/ǈ") << QByteArray("/ǆ/ǉ");
}

void TestLowerCase::paths() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, expected);
    const std::string ours = lowerUtf8(path.toStdString());
    QCOMPARE(QByteArray::fromStdString(ours), expected);
    QCOMPARE(ours, qtLower(path.toStdString()));
}

QTEST_GUILESS_MAIN(TestLowerCase)
#include "test_lower_case.moc"
