/*
 * Pins down how a key table is generated from a seed and how it hides bytes by adding key entries
 * modulo 256. The first tests fix the table itself: known entries, range, sum and the common start
 * of its two lengths. The next cover field mode, which ends at a zero byte, and the last cover
 * data mode, which changes zeros too and takes its key index modulo 2000. Both modes work in
 * place, so the tests look at the same buffer after each step.
 */
#include "container/constants.h"
#include "container/key_table.h"

#include <QTest>

#include <numeric>

using namespace quillary::container;

class TestKeyTable : public QObject {
    Q_OBJECT
private slots:
    void referenceVectors_data();
    void referenceVectors();
    void sumOfCreatorTable();
    void viewerTableExtendsCreatorTable();
    void seedChoiceStaysInRange();
    void fieldStopsAtFirstZero();
    void fullWidthFieldIsScrambledWhole();
    void fieldByteThatWrapsToZeroEndsField();
    void dataModeWrapsAt2000();
    void dataModeScramblesZeros();
    void piecesEqualWhole();
};

void TestKeyTable::referenceVectors_data() {
    QTest::addColumn<int>("seed");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("seed 10") << 10 << QList<int>{3, 17, 5, 8, 4, 2, 12, 17, 9, 0, 16, 19};
    QTest::newRow("seed 29") << 29 << QList<int>{2, 0, 2, 13, 7, 16, 5, 8, 12, 2, 6, 18};
}

void TestKeyTable::referenceVectors() {
    QFETCH(int, seed);
    QFETCH(QList<int>, expected);
    const KeyTable keys(seed, kCreatorKeyCount);
    for (int j = 0; j < expected.size(); ++j)
        QCOMPARE(int(keys[j]), expected[j]);
}

void TestKeyTable::sumOfCreatorTable() {
    const KeyTable keys(10, kCreatorKeyCount);
    int sum = 0;
    for (std::size_t j = 0; j < keys.size(); ++j) {
        QVERIFY(keys[j] < 20);
        sum += keys[j];
    }
    QCOMPARE(keys.size(), std::size_t(2000));
    QCOMPARE(sum, 19062);
}

// A reader with the 5000-entry table can undo what a writer did with the 2000-entry one only while
// both begin alike.
void TestKeyTable::viewerTableExtendsCreatorTable() {
    const KeyTable creator(17, kCreatorKeyCount);
    const KeyTable viewer(17, kViewerKeyCount);
    QCOMPARE(viewer.size(), std::size_t(5000));
    for (std::size_t j = 0; j < creator.size(); ++j)
        QCOMPARE(viewer[j], creator[j]);
}

void TestKeyTable::seedChoiceStaysInRange() {
    int counts[30] = {};
    for (std::uint32_t t = 1700000000; t < 1700003000; ++t) {
        const int seed = chooseKeySeed(t);
        // A failed check returns from the test, so a seed outside 10..29 never reaches the index
        // into the 30 counters below.
        QVERIFY2(seed >= 10 && seed <= 29, qPrintable(QString::number(seed)));
        ++counts[seed];
    }
    // 10..19 come out about twice as often as 20..29.
    QVERIFY(counts[10] > counts[20]);
    QCOMPARE(chooseKeySeed(42), chooseKeySeed(42));
}

void TestKeyTable::fieldStopsAtFirstZero() {
    const KeyTable keys(10, kCreatorKeyCount);
    std::array<std::uint8_t, 8> field{'a', 'b', 0, 'x', 'y', 0, 0, 0};
    keys.scrambleField(field);
    QCOMPARE(int(field[0]), 'a' + 3);
    QCOMPARE(int(field[1]), 'b' + 17);
    QCOMPARE(int(field[2]), 0);
    QCOMPARE(int(field[3]), int('x')); // behind the zero byte: untouched
    keys.unscrambleField(field);
    // The explicit length 5 carries the comparison past the embedded zero byte; without it
    // QByteArray would stop after "ab".
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(field.data()), 5), QByteArray("ab\0xy", 5));

    std::array<std::uint8_t, 5> empty{};
    keys.scrambleField(empty);
    QVERIFY(std::all_of(empty.begin(), empty.end(), [](auto b) { return b == 0; }));
}

void TestKeyTable::fullWidthFieldIsScrambledWhole() {
    const KeyTable keys(10, kCreatorKeyCount);
    std::array<std::uint8_t, 5> field{'1', '0', '2', '4', '0'};
    keys.scrambleField(field);
    // No byte is zero here, so the field's width ends the pass and the last byte still gets key
    // entry 4, which is 4.
    QCOMPARE(int(field[4]), '0' + 4);
    keys.unscrambleField(field);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(field.data()), 5), QByteArray("10240"));
}

void TestKeyTable::fieldByteThatWrapsToZeroEndsField() {
    // Key entry 1 of seed 10 is 17: a plain byte 239 is stored as zero and the reader stops there.
    const KeyTable keys(10, kCreatorKeyCount);
    std::array<std::uint8_t, 6> field{'A', 239, 'B', 0, 0, 0};
    keys.scrambleField(field);
    QCOMPARE(int(field[1]), 0);
    // Scrambling looks for the zero in the plain bytes, so it goes on past 239 + 17 = 256, stored
    // as 0, and still adds 5 to 'B'. Unscrambling looks at the stored bytes and ends at index 1.
    QCOMPARE(int(field[2]), 'B' + 5);
    keys.unscrambleField(field);
    QCOMPARE(int(field[0]), int('A'));
    QCOMPARE(int(field[1]), 0);
}

void TestKeyTable::dataModeWrapsAt2000() {
    const KeyTable keys(23, kViewerKeyCount);
    // 4100 bytes cross the wrap twice, at 2000 and 4000, and the 5000-entry table shows that the
    // wrap does not follow the table's size.
    std::vector<std::uint8_t> data(4100, 0);
    keys.scramble(data);
    // A payload of zeros is stored as the key bytes themselves, the index wrapping at 2000.
    for (std::size_t j = 0; j < data.size(); ++j)
        QCOMPARE(data[j], keys[j % 2000]);
    QCOMPARE(data[1999], keys[1999]);
    QCOMPARE(data[2000], keys[0]);
    keys.unscramble(data);
    QVERIFY(std::all_of(data.begin(), data.end(), [](auto b) { return b == 0; }));
}

void TestKeyTable::dataModeScramblesZeros() {
    const KeyTable keys(10, kCreatorKeyCount);
    std::vector<std::uint8_t> a{0, 0, 250, 0};
    std::vector<std::uint8_t> b = a;
    keys.scramble(a);
    keys.scramble(b); // every payload starts at key index 0, so equal content is stored equally
    QCOMPARE(a, b);
    QCOMPARE(a, (std::vector<std::uint8_t>{3, 17, 255, 8}));
}

void TestKeyTable::piecesEqualWhole() {
    const KeyTable keys(11, kViewerKeyCount);
    std::vector<std::uint8_t> whole(10007);
    std::iota(whole.begin(), whole.end(), 0);
    std::vector<std::uint8_t> pieces = whole;
    keys.scramble(whole);
    // Neighbouring cuts bound one piece, and scramble's second argument tells where that piece
    // starts in the payload. The piece at 1999 takes key 1999, the one at 2000 starts again at key
    // 0, and the one at 4500 starts at key 500.
    const std::size_t cuts[] = {0, 1, 1999, 2000, 2001, 4500, 7999, 10007};
    for (std::size_t c = 0; c + 1 < std::size(cuts); ++c)
        keys.scramble(std::span(pieces).subspan(cuts[c], cuts[c + 1] - cuts[c]), cuts[c]);
    QCOMPARE(pieces, whole);
}

QTEST_GUILESS_MAIN(TestKeyTable)
#include "test_key_table.moc"
