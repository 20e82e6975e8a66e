/*
 * Checks the fixed-size options record that carries a book's settings: its layout, the texts
 * derived from BookSettings, and its scrambled byte form. The usual path is from BookSettings
 * through fromSettings to a record, through toScrambled with a key table to bytes, and through
 * fromScrambled with a table of the same seed back to a record, read field by field with get.
 * Tests that need particular field content call set directly. Rows in the _data methods feed the
 * test of the same name, which runs once per row.
 */
#include "container/options_record.h"

#include <QTest>

using namespace quillary::container;

namespace {
QString text(const OptionsRecord& r, OptionField f) {
    return QString::fromStdString(r.get(f));
}
} // namespace

class TestOptionsRecord : public QObject {
    Q_OBJECT
private slots:
    void layoutCoversRecord();
    void fill_data();
    void fill();
    void sizes_data();
    void sizes();
    void roundTripKeepsEveryField();
    void storedBytes();
    void longTextIsCutAtCharacterBoundary_data();
    void longTextIsCutAtCharacterBoundary();
    void shortRawRecordReadsAsZeroFilled();
    void storedLengthIsWhatTheViewerReads_data();
    void storedLengthIsWhatTheViewerReads();
};

void TestOptionsRecord::layoutCoversRecord() {
    std::size_t end = 0;
    for (const FieldLayout& f : kOptionFields) {
        // Gaps between fields are allowed, hence >= and not ==; the reserved ranges checked in
        // storedBytes lie in them.
        QVERIFY2(f.offset >= end, f.name); // in order, never overlapping
        end = f.offset + f.width;
    }
    QCOMPARE(end + 5, kRecordLength); // the last five bytes are reserved
    QCOMPARE(layout(OptionField::BookTitle).offset, std::size_t(2260));
    QCOMPARE(layout(OptionField::LogoFile).offset, std::size_t(2030));
}

void TestOptionsRecord::fill_data() {
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("left");
    QTest::addColumn<int>("positionIndex");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("wantTop");
    QTest::addColumn<QString>("wantLeft");
    QTest::addColumn<QString>("wantMode");
    QTest::addColumn<QString>("wantTitle");
    // With neither edge given, both are stored as "d", and position index 0 is stored as mode "5".
    // An empty title becomes a single space.
    QTest::newRow("both empty, centre") << ""
                                        << "" << 0 << ""
                                        << "d"
                                        << "d"
                                        << "5"
                                        << " ";
    // Once one edge is given, the empty one becomes "0" instead of "d".
    QTest::newRow("only left") << ""
                               << "40" << 2 << "Book"
                               << "0"
                               << "40"
                               << "2"
                               << "Book";
    QTest::newRow("only top") << "12"
                              << "" << 1 << "Book"
                              << "12"
                              << "0"
                              << "1"
                              << "Book";
    // A typed "0" counts as given and is stored as it is.
    QTest::newRow("both") << "0"
                          << "40" << 2 << "x"
                          << "0"
                          << "40"
                          << "2"
                          << "x";
}

void TestOptionsRecord::fill() {
    QFETCH(QString, top);
    QFETCH(QString, left);
    QFETCH(int, positionIndex);
    QFETCH(QString, title);
    BookSettings s;
    s.topText = top.toStdString();
    s.leftText = left.toStdString();
    s.positionIndex = positionIndex;
    s.title = title.toStdString();
    s.startPage = "/book/index.html";
    s.allowPrint = false;
    const OptionsRecord r = OptionsRecord::fromSettings(s);
    // QTEST takes the expected value from the current row by column name; the checks after these
    // four are the same for every row.
    QTEST(text(r, OptionField::WindowTop), "wantTop");
    QTEST(text(r, OptionField::WindowLeft), "wantLeft");
    QTEST(text(r, OptionField::PositionMode), "wantMode");
    QTEST(text(r, OptionField::BookTitle), "wantTitle");
    QCOMPARE(text(r, OptionField::WindowColor), "0x00D9E8EC");
    QCOMPARE(text(r, OptionField::FixedNumber), "9000000");
    QCOMPARE(text(r, OptionField::AuthorName), " ");
    QCOMPARE(text(r, OptionField::AllowPrint), "no");
    QCOMPARE(text(r, OptionField::QuitWithEsc), "yes");
    QCOMPARE(text(r, OptionField::SplashFile), "Default");
    QCOMPARE(text(r, OptionField::StartPage), "/book/index.html");
}

void TestOptionsRecord::sizes_data() {
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("wantWidth");
    QTest::addColumn<QString>("wantHeight");
    QTest::newRow("800x600 overrides editors") << "800x600"
                                               << "1"
                                               << "2"
                                               << "800"
                                               << "600";
    QTest::newRow("1152x864") << "1152x864"
                              << ""
                              << ""
                              << "1152"
                              << "864";
    QTest::newRow("1280x1024") << "1280x1024"
                               << ""
                               << ""
                               << "1280"
                               << "1024";
    QTest::newRow("custom keeps editors") << "Custom"
                                          << "640"
                                          << "100"
                                          << "640"
                                          << "100";
    QTest::newRow("custom, empty editors") << "Custom"
                                           << ""
                                           << ""
                                           << "1024"
                                           << "768";
    // Width and height fall back separately: the typed 900 stays while the empty height becomes
    // 768. With no preset selected the editors count, as with "Custom".
    QTest::newRow("no selection") << ""
                                  << "900"
                                  << ""
                                  << "900"
                                  << "768";
}

void TestOptionsRecord::sizes() {
    QFETCH(QString, preset);
    QFETCH(QString, width);
    QFETCH(QString, height);
    BookSettings s;
    s.sizePreset = preset.toStdString();
    s.widthText = width.toStdString();
    s.heightText = height.toStdString();
    // fromSettings also writes the size of a fixed preset back into the settings it is given, so s
    // may differ after this call.
    const OptionsRecord r = OptionsRecord::fromSettings(s);
    QTEST(text(r, OptionField::WindowWidth), "wantWidth");
    QTEST(text(r, OptionField::WindowHeight), "wantHeight");
    // In the other cases the record may hold a default such as 1024 for an empty editor, so the
    // two need not agree.
    if (preset != "Custom" && !preset.isEmpty()) { // a fixed size shows up in the editors afterwards
        QTEST(QString::fromStdString(s.widthText), "wantWidth");
        QTEST(QString::fromStdString(s.heightText), "wantHeight");
    }
}

void TestOptionsRecord::roundTripKeepsEveryField() {
    BookSettings s;
    s.title = std::string(95, 'T'); // the project page's limit, stored whole
    s.author = "Ada Lovelace";
    s.email = "ada@example.org";
    s.homePage = "https://example.org/";
    s.startPage = "/home/ada/book/index.html";
    s.logoFile = "/home/ada/book/logo.jpg";
    s.quitWithEsc = false;
    s.sizePreset = "800x600";
    const OptionsRecord written = OptionsRecord::fromSettings(s);
    const KeyTable creatorKeys(21, kCreatorKeyCount);
    const auto bytes = written.toScrambled(creatorKeys);
    // The reader uses the longer viewer table with the writer's seed. This works because both
    // tables start with the same 2000 entries, more than the width of any field.
    const OptionsRecord read = OptionsRecord::fromScrambled(bytes, KeyTable(21, kViewerKeyCount));
    for (const FieldLayout& f : kOptionFields)
        QCOMPARE(read.get(f.field), written.get(f.field));
    // The loop would also pass if the title had been cut before it was written, so its full length
    // is checked separately.
    QCOMPARE(read.get(OptionField::BookTitle).size(), std::size_t(95));

    // Read with another seed, every field turns into noise.
    const OptionsRecord wrong = OptionsRecord::fromScrambled(bytes, KeyTable(22, kViewerKeyCount));
    QVERIFY(wrong.get(OptionField::AuthorName) != written.get(OptionField::AuthorName));
}

void TestOptionsRecord::storedBytes() {
    BookSettings s;
    OptionsRecord r = OptionsRecord::fromSettings(s);
    r.set(OptionField::BookTitle, std::string(200, 'x')); // longer than the field
    const KeyTable keys(10, kCreatorKeyCount);
    const auto bytes = r.toScrambled(keys);
    QCOMPARE(bytes.size(), std::size_t(2775));
    // Reserved ranges are zero.
    for (auto [from, to] : {std::pair{80, 400}, {630, 2030}, {2360, 2460}, {2770, 2775}})
        for (int i = from; i < to; ++i)
            QCOMPARE(int(bytes[i]), 0);
    // WindowHeight "768" scrambled with keys 3, 17, 5, then zero bytes.
    QCOMPARE(int(bytes[0]), '7' + 3);
    QCOMPARE(int(bytes[1]), '6' + 17);
    QCOMPARE(int(bytes[2]), '8' + 5);
    // The zero behind the text gets no key; with key entry 3 added it would be 8.
    QCOMPARE(int(bytes[3]), 0);
    // A text longer than its field is cut to width - 1, so the field still ends in a zero byte.
    QCOMPARE(int(bytes[2260 + 98]), 'x' + keys[98]);
    // The byte before this one used key 98, its place in the field and not in the record, so the
    // title starts again at key 0 just as WindowHeight does.
    QCOMPARE(int(bytes[2260 + 99]), 0);
}

void TestOptionsRecord::longTextIsCutAtCharacterBoundary_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("expectedBytes");
    QTest::newRow("ascii") << QString(120, 'a') << 99;
    // "é" is two bytes: 49 of them fill 98 bytes, the 50th would split at byte 99.
    QTest::newRow("two-byte letters") << QString(60, QChar(0xE9)) << 98;
    // One byte plus 32 signs of three bytes makes 97; a 33rd sign would need 100, over the 99
    // available.
    QTest::newRow("prefix then euro signs") << QString("a") + QString(40, QChar(0x20AC)) << 97;
}

void TestOptionsRecord::longTextIsCutAtCharacterBoundary() {
    QFETCH(QString, input);
    QFETCH(int, expectedBytes);
    OptionsRecord r;
    r.set(OptionField::AuthorName, input.toStdString());
    const std::string stored = r.get(OptionField::AuthorName);
    QCOMPARE(int(stored.size()), expectedBytes);
    // A sequence cut in half would decode to a replacement character and encode to other bytes, so
    // equality shows that no letter was split.
    QVERIFY(QString::fromUtf8(stored.data(), stored.size()).toUtf8() == QByteArray::fromStdString(stored));
    QVERIFY(input.startsWith(QString::fromStdString(stored)));
}

void TestOptionsRecord::shortRawRecordReadsAsZeroFilled() {
    BookSettings s;
    s.title = "Short";
    const KeyTable keys(15, kCreatorKeyCount);
    const auto bytes = OptionsRecord::fromSettings(s).toScrambled(keys);
    // 2300 bytes end 40 bytes into the title's field, so the five letters of the title survive,
    // while the author's field lies beyond the cut.
    const OptionsRecord r = OptionsRecord::fromScrambled(std::span(bytes).first(2300), keys);
    QCOMPARE(text(r, OptionField::WindowWidth), "1024");
    QCOMPARE(text(r, OptionField::BookTitle), "Short");
    // The settings stored an empty author as one space, so an empty text here shows that the field
    // came from zero filling.
    QCOMPARE(text(r, OptionField::AuthorName), "");
}

void TestOptionsRecord::storedLengthIsWhatTheViewerReads_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("seedsThatCut"); // how many of the twenty seeds end the text early
    // A cut needs a sum of exactly 256, stored as 0: 0xED + 19 and 0xF0 + 16 give that, while 0xF0
    // + 19 is stored as 3 and the text goes on. ASCII bytes end at 127 and cannot get there. A
    // count of -1 asks only that some seeds cut the title and some do not.
    QTest::newRow("plain ASCII is never cut") << QStringLiteral("A plain title") << 0;
    // Lead bytes 0xED (Korean syllables from U+D000) and 0xF0 (emoji) meet keys 19 and 16.
    QTest::newRow("Korean and emoji") << QStringLiteral("\uD55C\uD56D \U0001F4DA\U0001F31F\U0001F600 \uD55C") << -1;
    // These letters encode as 0xC3 and a byte up to 0xBF; the largest sum, 195 + 19 = 214, stays
    // below 256, so no key can produce a zero.
    QTest::newRow("Latin-1 letters stay below 0xED as UTF-8") << QStringLiteral("\u00FF\u00FE\u00EE") << 0;
}

// Runs the title through every seed and compares two ways to the same length: storedLength works
// it out from the record and the keys, and the round trip shows what a reader in fact gets.
void TestOptionsRecord::storedLengthIsWhatTheViewerReads() {
    QFETCH(QString, title);
    QFETCH(int, seedsThatCut);
    OptionsRecord r;
    r.set(OptionField::BookTitle, title.toStdString());
    int cut = 0;
    for (int seed = kMinKeySeed; seed <= kMaxKeySeed; ++seed) {
        const KeyTable keys(seed, kCreatorKeyCount);
        const OptionsRecord read = OptionsRecord::fromScrambled(r.toScrambled(keys), KeyTable(seed, kViewerKeyCount));
        QCOMPARE(r.storedLength(OptionField::BookTitle, keys), read.get(OptionField::BookTitle).size());
        // Adds 1 for a seed whose stored zero ended the text early, and 0 otherwise.
        cut += read.get(OptionField::BookTitle) != r.get(OptionField::BookTitle);
    }
    if (seedsThatCut >= 0)
        QCOMPARE(cut, seedsThatCut);
    else
        QVERIFY2(cut > 0 && cut < 20, qPrintable(QString::number(cut))); // some seeds cut it, others keep it whole
}

QTEST_GUILESS_MAIN(TestOptionsRecord)
#include "test_options_record.moc"
