// The places a reader's books keep: bounded in size whatever a page's address, and the file replaced
// whole at every save.
#include "viewer/reading_place.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using bookview::ReadingPlace;
using bookview::ReadingPlaces;

class TestReadingPlace : public QObject {
    Q_OBJECT
private slots:
    void longAddressesAreCutOrDropped_data();
    void longAddressesAreCutOrDropped();
    void fileIsReplacedWhole();
};

void TestReadingPlace::longAddressesAreCutOrDropped_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("kept"); // empty: no place kept
    const QString longFragment = QStringLiteral("#") + QString(1900000, u'a');
    QTest::newRow("an ordinary page") << "/doc/page.html#part2"
                                      << "/doc/page.html#part2";
    QTest::newRow("a fragment of 1.9 MB") << "/doc/page.html?q=1" + longFragment << "/doc/page.html?q=1";
    QTest::newRow("a query too long even without its fragment") << "/doc/page.html?q=" + QString(4000, u'b') + "#top"
                                                                << "";
    QTest::newRow("just at the limit") << "/" + QString(ReadingPlaces::kMaxStoredPage - 1, u'c')
                                       << "/" + QString(ReadingPlaces::kMaxStoredPage - 1, u'c');
}

void TestReadingPlace::longAddressesAreCutOrDropped() {
    QFETCH(QString, page);
    QFETCH(QString, kept);
    QTemporaryDir dir;
    const QString ini = dir.filePath("places/reading-places.ini");
    ReadingPlaces places(ini);
    // An earlier place of the same book: a place that cannot be kept does not leave it standing.
    QVERIFY(places.save(QStringLiteral("book"), {QStringLiteral("/doc/earlier.html"), QPointF(0, 10), 1.0}));
    QVERIFY(places.save(QStringLiteral("other"), {QStringLiteral("/other.html"), QPointF(0, 20), 1.5}));
    QVERIFY(places.save(QStringLiteral("book"), {page, QPointF(3, 400), 1.25}));
    QVERIFY2(QFileInfo(ini).size() < 2 * 2048, qPrintable(QString::number(QFileInfo(ini).size())));
    const auto place = places.load(QStringLiteral("book"));
    if (kept.isEmpty()) {
        QVERIFY(!place);
    } else {
        QVERIFY(place);
        QCOMPARE(place->page, kept);
        QCOMPARE(place->scroll, QPointF(3, 400));
        QCOMPARE(place->zoom, 1.25);
    }
    QCOMPARE(places.load(QStringLiteral("other"))->page, QStringLiteral("/other.html"));
}

// A new file is renamed over the old one: a reader (or a crash) never meets half a file. Seen from
// outside, the name points at a new file; a second name of the old file keeps the old text.
void TestReadingPlace::fileIsReplacedWhole() {
    QTemporaryDir dir;
    const QString ini = dir.filePath("reading-places.ini");
    ReadingPlaces places(ini);
    QVERIFY(places.save(QStringLiteral("book"), {QStringLiteral("/one.html"), QPointF(), 1.0}));
    const QString second = dir.filePath("second-name.ini");
    QVERIFY(::link(QFile::encodeName(ini).constData(), QFile::encodeName(second).constData()) == 0);
    QVERIFY(places.save(QStringLiteral("book"), {QStringLiteral("/two.html"), QPointF(), 1.0}));
    QCOMPARE(places.load(QStringLiteral("book"))->page, QStringLiteral("/two.html"));
    QCOMPARE(ReadingPlaces(second).load(QStringLiteral("book"))->page, QStringLiteral("/one.html"));
}

QTEST_GUILESS_MAIN(TestReadingPlace)
#include "test_reading_place.moc"
