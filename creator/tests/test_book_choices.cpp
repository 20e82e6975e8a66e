// The rules shared by the wizard and the command line: product text limits, picture lists, moving picks.
#include "creator/book_choices.h"

#include <QtTest>

using namespace quillary;

// Table-driven checks of productTextFits(), imageFileList(), pictureChoices() and moveForward().
// QtTest runs a slot once for each row that its _data partner adds, so a new case is normally just
// a new row.
class TestBookChoices : public QObject {
    Q_OBJECT
private slots:
    void productTextLimit_data();
    void productTextLimit();
    void pictureLists();
    void moveForward_data();
    void moveForward();
};

// The rows pin two limits that both have to hold. 96 ASCII letters are just 96 bytes and still
// fail, so the count stops at 95; 33 three-byte letters pass at 99 bytes while 34 fail at 102, so
// the UTF-8 size stops at 99.
void TestBookChoices::productTextLimit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("95 ASCII") << QString(95, QLatin1Char('a')) << true;
    QTest::newRow("96 ASCII") << QString(96, QLatin1Char('a')) << false;
    // Two bytes each in UTF-8: 49 make 98 bytes, 50 make 100 bytes, which the field cannot hold.
    QTest::newRow("49 two-byte letters") << QString(49, QChar(0x00E9)) << true;
    QTest::newRow("50 two-byte letters") << QString(50, QChar(0x00E9)) << false;
    // Three bytes each: 33 make exactly 99.
    QTest::newRow("33 three-byte letters") << QString(33, QChar(0x4E66)) << true;
    QTest::newRow("34 three-byte letters") << QString(34, QChar(0x4E66)) << false;
    // 48 two-byte letters and a four-byte sign make 100 bytes in only 50 UTF-16 units.
    QTest::newRow("two-byte letters and a four-byte sign")
        << QString(48, QChar(0x00E9)) + QStringLiteral("\U0001F4D6") << false;
}

void TestBookChoices::productTextLimit() {
    QFETCH(QString, text);
    QFETCH(bool, fits);
    QCOMPARE(productTextFits(text), fits);
}

void TestBookChoices::pictureLists() {
    // The .png is not taken as a picture, and jpg.htm drops out as well because its jpg has no dot
    // in front.
    const QStringList ticked{"/b/a.htm",      "/b/cover.jpg",        "/b/book.ico", "/b/diagram.png",
                             "/b/photo.jpeg", "/b/x.jpg/readme.txt", "/b/jpg.htm"};
    const QStringList images = imageFileList(ticked);
    // A folder named x.jpg makes the file inside it a picture candidate, as the name test is plain.
    QCOMPARE(images, (QStringList{"/b/cover.jpg", "/b/book.ico", "/b/photo.jpeg", "/b/x.jpg/readme.txt"}));
    QCOMPARE(pictureChoices(PickRole::Splash, images),
             (QStringList{"Default", "/b/cover.jpg", "/b/photo.jpeg", "/b/x.jpg/readme.txt"}));
    QCOMPARE(pictureChoices(PickRole::Logo, images), pictureChoices(PickRole::Splash, images));
    QCOMPARE(pictureChoices(PickRole::Icon, images), (QStringList{"Default", "/b/book.ico"}));
    // Without a single picture the list still offers Default, so there is something to choose.
    QCOMPARE(pictureChoices(PickRole::Icon, {}), QStringList{"Default"});
}

void TestBookChoices::moveForward_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("picked");
    // The role is stored as an int and cast back to PickRole in the test.
    QTest::addColumn<int>("role");
    QTest::addColumn<QStringList>("order");
    // A splash picture goes to index 1 in the next row, yet with five files /f4 stays last: the
    // shorter list is left as it is.
    QTest::newRow("five files keep their order")
        << 5 << "/f4" << int(PickRole::Splash) << QStringList{"/f0", "/f1", "/f2", "/f3", "/f4"};
    QTest::newRow("six files: splash to 1")
        << 6 << "/f5" << int(PickRole::Splash) << QStringList{"/f0", "/f5", "/f1", "/f2", "/f3", "/f4"};
    QTest::newRow("start page to 0") << 6 << "/f3" << int(PickRole::StartPage)
                                     << QStringList{"/f3", "/f0", "/f1", "/f2", "/f4", "/f5"};
    // /f0 is taken out first, which leaves /f1 to /f5, and then goes in at index 3 of that shorter
    // list, so it ends up behind /f3.
    QTest::newRow("icon moves back to 3")
        << 6 << "/f0" << int(PickRole::Icon) << QStringList{"/f1", "/f2", "/f3", "/f0", "/f4", "/f5"};
    QTest::newRow("Default moves nothing")
        << 6 << "Default" << int(PickRole::Logo) << QStringList{"/f0", "/f1", "/f2", "/f3", "/f4", "/f5"};
    QTest::newRow("not chosen moves nothing")
        << 6 << "/nowhere" << int(PickRole::Logo) << QStringList{"/f0", "/f1", "/f2", "/f3", "/f4", "/f5"};
}

void TestBookChoices::moveForward() {
    QFETCH(int, count);
    QFETCH(QString, picked);
    QFETCH(int, role);
    QFETCH(QStringList, order);
    QList<BookFile> chosen;
    for (int i = 0; i < count; ++i)
        chosen << BookFile{QStringLiteral("/f%1").arg(i), QStringLiteral("/src/f%1").arg(i)};
    // The qualified name is needed: inside this class a plain moveForward finds the test slot of
    // the same name, which hides the free function.
    quillary::moveForward(chosen, picked, PickRole(role));
    QStringList got;
    for (const BookFile& f : chosen) {
        got << f.bookPath;
        QCOMPARE(f.sourcePath, QStringLiteral("/src") + f.bookPath); // each book path keeps its source
    }
    QCOMPARE(got, order);
}

QTEST_GUILESS_MAIN(TestBookChoices)
#include "test_book_choices.moc"
