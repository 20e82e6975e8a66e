// The places a reader's books keep: one per book, bounded in size whatever a page's address, and the
// file replaced whole at every save.
#include "viewer/reading/reading_place.h"

#include "server/tests/test_book.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using quillary::viewer::ReadingPlace;
using quillary::viewer::ReadingPlaces;

class TestReadingPlace : public QObject {
    Q_OBJECT
private slots:
    void eachBookHasItsOwnPlace_data();
    void eachBookHasItsOwnPlace();
    void longAddressesAreCutOrDropped_data();
    void longAddressesAreCutOrDropped();
    void fileIsReplacedWhole();
    void damagedPlacesAreNotFollowed_data();
    void damagedPlacesAreNotFollowed();
};

namespace {

struct BookMade {
    std::string title = "Manual";
    std::string author = "A. Writer";
    std::string startPage = "/index.html";
    std::vector<testbook::BookFile> files{{"/index.html", "<p>start"}, {"/guide.html", "<p>guide"}};
    int seed = 23;
};

// The identity of a real book file made from `made`.
QString identityOf(const QTemporaryDir& dir, const BookMade& made, const QString& name) {
    quillary::container::BookSettings settings;
    settings.title = made.title;
    settings.author = made.author;
    settings.startPage = made.startPage;
    const QString file = dir.filePath(name);
    if (!testbook::writeBook(file, QByteArray(380000, 'S'), made.files, settings, made.seed))
        return QStringLiteral("(not written)");
    auto book = quillary::container::BookIndex::load(file.toStdString());
    return book ? ReadingPlaces::bookIdentity(*book) : QStringLiteral("(not loaded)");
}

} // namespace

Q_DECLARE_METATYPE(BookMade)

// A book keeps its place through a new compile and edited pages; another book never takes it, even
// one with the same title.
void TestReadingPlace::eachBookHasItsOwnPlace_data() {
    QTest::addColumn<BookMade>("other");
    QTest::addColumn<bool>("same");
    BookMade made;
    made.seed = 11;
    QTest::newRow("compiled again under another key seed") << made << true;
    made = {};
    made.files = {{"/index.html", "<p>start, revised"}, {"/guide.html", "<p>guide, longer now"}};
    QTest::newRow("its pages edited") << made << true;
    made = {};
    made.title = "Another manual";
    QTest::newRow("another title") << made << false;
    made = {};
    made.author = "B. Writer";
    QTest::newRow("the same title by another author") << made << false;
    made = {};
    made.startPage = "/guide.html";
    QTest::newRow("the same title and author, another start page") << made << false;
    made = {};
    made.files.push_back({"/appendix.html", "<p>more"});
    QTest::newRow("the same title, author and start page, other files") << made << false;
}

void TestReadingPlace::eachBookHasItsOwnPlace() {
    QFETCH(BookMade, other);
    QFETCH(bool, same);
    QTemporaryDir dir;
    const QString first = identityOf(dir, BookMade(), QStringLiteral("first.exe"));
    const QString second = identityOf(dir, other, QStringLiteral("second.exe"));
    QCOMPARE(first.size(), 32);
    QCOMPARE(second.size(), 32);
    QCOMPARE(first == second, same);
}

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
    QTest::newRow("one byte over, with a fragment") << "/" + QString(ReadingPlaces::kMaxStoredPage - 4, u'c') + "#top"
                                                    << "/" + QString(ReadingPlaces::kMaxStoredPage - 4, u'c');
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

// The file may have been edited or damaged: a page that is no book path of ours, or a number no
// browser takes, is never followed as it stands.
void TestReadingPlace::damagedPlacesAreNotFollowed_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("zoom");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<double>("zoomKept");
    QTest::newRow("a sound place") << "/doc/page.html"
                                   << "1.5" << true << 1.5;
    // Behind "http://127.0.0.1:PORT" this would name another site.
    QTest::newRow("a page that names another site") << "@example.org/page.html"
                                                    << "1" << false << 0.0;
    QTest::newRow("an empty page") << ""
                                   << "1" << false << 0.0;
    QTest::newRow("a page longer than any kept")
        << "/" + QString(ReadingPlaces::kMaxStoredPage + 100, u'd') << "1" << false << 0.0;
    QTest::newRow("a zoom no browser takes") << "/doc/page.html"
                                             << "40" << true << 1.0;
    QTest::newRow("a zoom that is no number") << "/doc/page.html"
                                              << "nan" << true << 1.0;
}

void TestReadingPlace::damagedPlacesAreNotFollowed() {
    QFETCH(QString, page);
    QFETCH(QString, zoom);
    QFETCH(bool, kept);
    QFETCH(double, zoomKept);
    QTemporaryDir dir;
    const QString ini = dir.filePath("reading-places.ini");
    {
        QSettings written(ini, QSettings::IniFormat);
        written.beginGroup(QStringLiteral("book"));
        written.setValue(QStringLiteral("page"), page);
        written.setValue(QStringLiteral("scrollY"), QStringLiteral("inf"));
        written.setValue(QStringLiteral("zoom"), zoom);
    }
    const auto place = ReadingPlaces(ini).load(QStringLiteral("book"));
    QCOMPARE(bool(place), kept);
    if (place) {
        QCOMPARE(place->page, page);
        QCOMPARE(place->zoom, zoomKept);
        QCOMPARE(place->scroll, QPointF());
    }
}

QTEST_GUILESS_MAIN(TestReadingPlace)
#include "test_reading_place.moc"
