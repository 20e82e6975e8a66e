// The rules shared by the wizard and the command line: product text limits, picture lists, moving picks.
#include "creator/core/book_choices.h"

#include "creator/testing/without_root_rights.h"

#include <QtTest>

using namespace quillary;

// Qt Test runs a slot once for each row its "_data" partner adds, and the slots without a partner
// once.
class TestBookChoices : public QObject {
    Q_OBJECT
private slots:
    void productTextLimit_data();
    void productTextLimit();
    void productTextFullAtEitherLimit_data();
    void productTextFullAtEitherLimit();
    void outputFolderDefault_data();
    void outputFolderDefault();
    void folderTakesNewFilesAsThisUser();
    void pictureLists();
    void moveForward_data();
    void moveForward();
};

// The rows sit on both sides of two separate limits, 95 characters and 99 bytes of UTF-8, so that
// each limit is seen to refuse a text the other would accept.
void TestBookChoices::productTextLimit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("why"); // empty: it fits
    // The %1 takes the text's whole size in bytes, not the excess: 50 two-byte letters report 100.
    const QString bytes = QStringLiteral("longer than 99 bytes of UTF-8 (its field's room), at %1 bytes");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("95 ASCII") << QString(95, QLatin1Char('a')) << QString();
    QTest::newRow("96 ASCII") << QString(96, QLatin1Char('a')) << "longer than 95 characters";
    // Two bytes each in UTF-8: 49 make 98 bytes, 50 make 100 bytes, which the field cannot hold.
    QTest::newRow("49 two-byte letters") << QString(49, QChar(0x00E9)) << QString();
    QTest::newRow("50 two-byte letters") << QString(50, QChar(0x00E9)) << bytes.arg(100);
    // Three bytes each: 33 make exactly 99.
    QTest::newRow("33 three-byte letters") << QString(33, QChar(0x4E66)) << QString();
    QTest::newRow("34 three-byte letters") << QString(34, QChar(0x4E66)) << bytes.arg(102);
    // 48 two-byte letters and a four-byte sign make 100 bytes in only 50 UTF-16 units.
    QTest::newRow("two-byte letters and a four-byte sign")
        << QString(48, QChar(0x00E9)) + QStringLiteral("\U0001F4D6") << bytes.arg(100);
    // A sign outside the basic plane is one character, though two UTF-16 units: 95 characters, 98 bytes.
    QTest::newRow("94 letters and a four-byte sign")
        << QString(94, QLatin1Char('a')) + QStringLiteral("\U0001F4D6") << QString();
    // Past both limits, the characters are named first.
    QTest::newRow("96 four-byte signs") << QString(96, QLatin1Char('x')).replace("x", QStringLiteral("\U0001F4DA"))
                                        << "longer than 95 characters";
}

// The yes-or-no test and the one that gives a reason must agree on every row, as callers may use
// either.
void TestBookChoices::productTextLimit() {
    QFETCH(QString, text);
    QFETCH(QString, why);
    QCOMPARE(productTextFits(text), why.isEmpty());
    const Result<void, QString> checked = checkProductText(text);
    QCOMPARE(checked.ok(), why.isEmpty());
    // There is a reason to compare only when the text was refused.
    if (!checked)
        QCOMPARE(checked.error(), why);
}

// Full means that a limit is reached exactly: 95 characters, or 99 bytes with far fewer
// characters. 32 three-byte letters make 96 bytes and leave room for one more.
void TestBookChoices::productTextFullAtEitherLimit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("full");
    QTest::newRow("94 ASCII") << QString(94, QLatin1Char('a')) << false;
    QTest::newRow("95 ASCII") << QString(95, QLatin1Char('a')) << true;
    QTest::newRow("32 three-byte letters, 96 bytes") << QString(32, QChar(0xD55C)) << false;
    QTest::newRow("33 three-byte letters, 99 bytes") << QString(33, QChar(0xD55C)) << true;
    // One byte is still free, so this is not full, although another two-byte letter would make 100
    // bytes and be refused.
    QTest::newRow("49 two-byte letters, 98 bytes") << QString(49, QChar(0x00E9)) << false;
}

void TestBookChoices::productTextFullAtEitherLimit() {
    QFETCH(QString, text);
    QFETCH(bool, full);
    QCOMPARE(productTextFull(text), full);
    // The note names both limits, whichever of them the text has reached.
    QVERIFY(productTextFullNote().contains(QStringLiteral("95 characters and 99 bytes")));
}

// Where the output folder starts, with the folder test replaced: `writable` lists the folders that can
// take new files.
void TestBookChoices::outputFolderDefault_data() {
    QTest::addColumn<QStringList>("writable");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("note"); // a part of the note, or empty when there is none
    const QString creator = QStringLiteral("/usr/lib/quillary");
    const QString home = QStringLiteral("/home/ann");
    // Home is writable too, which shows that the creator's own folder comes first, and without a
    // note.
    QTest::newRow("the creator's folder takes files")
        << QStringList{creator, home} << "/home/ann/book/" << creator << "";
    // The start folder ends in "/", yet the answer must be the folder above it, /home/ann/work,
    // not the start folder itself.
    QTest::newRow("read-only creator: beside the start folder")
        << QStringList{home, "/home/ann/work"} << "/home/ann/work/book/"
        << "/home/ann/work"
        << "the eBook goes beside the start folder, into /home/ann/work.";
    QTest::newRow("read-only creator, start folder not chosen yet")
        << QStringList{home} << "" << home << "the eBook goes into your home folder /home/ann.";
    // /media/cdrom is not in the writable list, so the choice falls through to home. This row
    // checks the part of the note that says why the creator's folder was passed over.
    QTest::newRow("read-only creator and start folder's parent")
        << QStringList{home} << "/media/cdrom/book" << home << "Quillary's own folder /usr/lib/quillary cannot take";
    // The root has no folder above it, so it stands for its own parent.
    QTest::newRow("start folder at the root") << QStringList{"/"} << "/"
                                              << "/"
                                              << "into /.";
}

void TestBookChoices::outputFolderDefault() {
    QFETCH(QStringList, writable);
    QFETCH(QString, start);
    QFETCH(QString, folder);
    QFETCH(QString, note);
    const OutputFolderDefault got =
        defaultOutputFolder(QStringLiteral("/usr/lib/quillary"), start, QStringLiteral("/home/ann"),
                            [&](const QString& f) { return writable.contains(f); });
    QCOMPARE(got.folder, folder);
    // An empty part is contained in any note, so a row that expects none has to compare the whole
    // text.
    if (note.isEmpty())
        QCOMPARE(got.note, QString());
    else
        QVERIFY2(got.note.contains(note), qPrintable(got.note));
}

// The real folder test, as an ordinary user: a folder made read-only takes no new files.
void TestBookChoices::folderTakesNewFilesAsThisUser() {
    QTemporaryDir dir;
    // A temporary folder is made for its owner alone. Without this an ordinary user could not
    // reach the folders inside, and even the open one would fail the test.
    QVERIFY(testing::WithoutRootRights::openToAll(dir.path()));
    const QString open = dir.filePath(QStringLiteral("open"));
    const QString locked = dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(open) && QDir().mkpath(locked));
    QVERIFY(testing::WithoutRootRights::openToAll(open));
    // Reading and entering stay allowed, so the missing write permission is the only thing that
    // can make this folder fail.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther));
    QFile file(dir.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Root may write into a folder whatever its mode says, so the locked folder would pass.
    // Everything that has to be created is made before this line, while the rights to do so are
    // certain.
    testing::WithoutRootRights ordinary;
    if (!ordinary.ok())
        QSKIP("root here cannot take an ordinary user's rights");
    QVERIFY(folderTakesNewFiles(open));
    QVERIFY(!folderTakesNewFiles(locked));
    // A path that is no folder, one that does not exist and an empty one are answered with false.
    QVERIFY(!folderTakesNewFiles(file.fileName()));
    QVERIFY(!folderTakesNewFiles(dir.filePath(QStringLiteral("missing"))));
    QVERIFY(!folderTakesNewFiles(QString()));
}

void TestBookChoices::pictureLists() {
    // The near misses matter here: diagram.png is an image but not of a listed type, and jpg.htm
    // has the letters without the dot before them.
    const QStringList ticked{"/b/a.htm",      "/b/cover.jpg",        "/b/book.ico", "/b/diagram.png",
                             "/b/photo.jpeg", "/b/x.jpg/readme.txt", "/b/jpg.htm"};
    const QStringList images = imageFileList(ticked);
    // A folder named x.jpg makes the file inside it a picture candidate, as the name test is plain.
    QCOMPARE(images, (QStringList{"/b/cover.jpg", "/b/book.ico", "/b/photo.jpeg", "/b/x.jpg/readme.txt"}));
    // "Default" leads the list and the files keep their book order. The splash and logo lists drop
    // the .ico file, while the icon list takes nothing else.
    QCOMPARE(pictureChoices(PickRole::Splash, images),
             (QStringList{"Default", "/b/cover.jpg", "/b/photo.jpeg", "/b/x.jpg/readme.txt"}));
    QCOMPARE(pictureChoices(PickRole::Logo, images), pictureChoices(PickRole::Splash, images));
    QCOMPARE(pictureChoices(PickRole::Icon, images), (QStringList{"Default", "/b/book.ico"}));
    // With no pictures at all the list still offers "Default", so it is never empty.
    QCOMPARE(pictureChoices(PickRole::Icon, {}), QStringList{"Default"});
}

// Each role has its own place near the front, counted from 0, and the pick is moved there only in
// a book of more than five files.
void TestBookChoices::moveForward_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("picked");
    QTest::addColumn<int>("role");
    QTest::addColumn<QStringList>("order");
    // The pick is last and its place would be 1, so an unchanged order shows that five files are
    // still too few.
    QTest::newRow("five files keep their order")
        << 5 << "/f4" << int(PickRole::Splash) << QStringList{"/f0", "/f1", "/f2", "/f3", "/f4"};
    // /f5 leaves place 5 and enters at 1; /f1 to /f4 each slide back by one and /f0 stays.
    QTest::newRow("six files: splash to 1")
        << 6 << "/f5" << int(PickRole::Splash) << QStringList{"/f0", "/f5", "/f1", "/f2", "/f3", "/f4"};
    QTest::newRow("start page to 0") << 6 << "/f3" << int(PickRole::StartPage)
                                     << QStringList{"/f3", "/f0", "/f1", "/f2", "/f4", "/f5"};
    // The place counts in the finished list: with /f0 taken out, /f1, /f2 and /f3 fill 0 to 2 and
    // /f0 lands at 3. A pick can therefore move back as well as forward.
    QTest::newRow("icon moves back to 3")
        << 6 << "/f0" << int(PickRole::Icon) << QStringList{"/f1", "/f2", "/f3", "/f0", "/f4", "/f5"};
    // "Default" is an entry of the picture lists and not a book path, so it matches no file.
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
    // The slot has the same name and would hide the free function, hence the namespace in front.
    quillary::moveForward(chosen, picked, PickRole(role));
    QStringList got;
    for (const BookFile& f : chosen) {
        got << f.bookPath;
        QCOMPARE(f.sourcePath, QStringLiteral("/src") + f.bookPath); // each book path keeps its source
    }
    QCOMPARE(got, order);
}

// Runs without a GUI application object, so the tests need no display.
QTEST_GUILESS_MAIN(TestBookChoices)
#include "test_book_choices.moc"
