// The info box: its lines come from the book's settings on every show, and every way of closing it
// leaves the main window usable.
#include "viewer/tests/fake_opener.h"
#include "viewer/tests/test_find_control.h"

#include "viewer/chrome/info_box.h"

#include "container/options_record.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

using quillary::container::OptionField;
using quillary::container::OptionsRecord;
using quillary::viewer::InfoBox;

class TestInfoBox : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void linesAreRefilledOnEveryShow();
    void closingLeavesMainWindowUsable_data();
    void closingLeavesMainWindowUsable();
    void linksGoToTheDesktop();

private:
    OptionsRecord m_options;
    QWidget m_main;
};

void TestInfoBox::initTestCase() {
    m_options.set(OptionField::AuthorName, "Ada Author");
    m_options.set(OptionField::HomePage, "https://ada.example/");
    m_options.set(OptionField::AuthorEmail, "ada@example.org");
    m_main.resize(400, 300);
    m_main.show();
}

void TestInfoBox::linesAreRefilledOnEveryShow() {
    InfoBox box(m_options, &m_main);
    QCOMPARE(box.windowTitle(), QStringLiteral("eBook Info"));
    QCOMPARE(box.size(), QSize(301, 249));
    FIND_CONTROL(QLabel, author, &box, "authorLine");
    FIND_CONTROL(QLabel, homePage, &box, "homePageLine");
    FIND_CONTROL(QLabel, email, &box, "emailLine");
    box.showInfoBox();
    QVERIFY(box.isVisible());
    QCOMPARE(author->text(), QStringLiteral("Ada Author"));
    QCOMPARE(homePage->text(), QStringLiteral("https://ada.example/"));
    QCOMPARE(email->text(), QStringLiteral("ada@example.org"));
    // Centred over the main window, at the same place on every show.
    QVERIFY(qAbs(box.geometry().center().x() - m_main.frameGeometry().center().x()) <= 1);
    QVERIFY(qAbs(box.geometry().center().y() - m_main.frameGeometry().center().y()) <= 1);
    const QRect first = box.geometry();

    author->setText(QStringLiteral("scribbled"));
    box.closeBox();
    box.showInfoBox();
    QCOMPARE(author->text(), QStringLiteral("Ada Author"));
    QCOMPARE(box.geometry(), first);
    box.closeBox();
}

void TestInfoBox::closingLeavesMainWindowUsable_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Enter") << "enter";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Space") << "space";
    QTest::newRow("click on the background") << "background";
    QTest::newRow("click on the author's name") << "author";
    QTest::newRow("close") << "close";
}

void TestInfoBox::closingLeavesMainWindowUsable() {
    QFETCH(QString, how);
    InfoBox box(m_options, &m_main);
    FIND_CONTROL(QLabel, author, &box, "authorLine");
    m_main.setEnabled(false);
    box.showInfoBox();
    QVERIFY(box.isVisible());
    if (how == QLatin1String("enter"))
        QTest::keyClick(&box, Qt::Key_Return);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(&box, Qt::Key_Escape);
    else if (how == QLatin1String("space"))
        QTest::keyClick(&box, Qt::Key_Space);
    else if (how == QLatin1String("background"))
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(10, 10));
    else if (how == QLatin1String("author"))
        QTest::mouseClick(author, Qt::LeftButton, {}, QPoint(5, 5));
    else
        QVERIFY(!box.close()); // closing only hides: the box is shown again later
    QVERIFY(!box.isVisible());
    QVERIFY(m_main.isVisible());
    if (how != QLatin1String("author")) // the author's name hides the box and shows the window, no more
        QVERIFY(m_main.isEnabled());
    m_main.setEnabled(true);
}

// The desktop's opener gets the address and nothing of the window's: a descriptor left open without
// close-on-exec (as a library may leave one) stays behind.
void TestInfoBox::linksGoToTheDesktop() {
    windowtest::FakeOpener opener;
    const int stray = ::open("/dev/null", O_RDONLY);
    QVERIFY(stray > 2);
    InfoBox box(m_options, &m_main);
    FIND_CONTROL(QLabel, homePage, &box, "homePageLine");
    FIND_CONTROL(QLabel, makerBanner, &box, "makerBanner");
    box.showInfoBox();
    // A press on a line never counts as a click on the background.
    QTest::mouseClick(homePage, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(box.isVisible());
    QVERIFY(opener.waitFor(1));
    QTest::mouseClick(makerBanner, Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(opener.waitFor(2));
    ::close(stray);
    QCOMPARE(opener.lines(), (QStringList{QStringLiteral("https://ada.example/\t0,1,2"),
                                          InfoBox::makerSite() + QStringLiteral("\t0,1,2")}));
    box.closeBox();

    // A home page of another scheme is no web site: it would start whatever program claims the scheme.
    OptionsRecord odd = m_options;
    odd.set(OptionField::HomePage, "ssh://attacker@198.51.100.7");
    InfoBox oddBox(odd, &m_main);
    oddBox.showInfoBox();
    FIND_CONTROL(QLabel, oddHomePage, &oddBox, "homePageLine");
    QTest::mouseClick(oddHomePage, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::qWait(500);
    QCOMPARE(opener.lines().size(), 2);
    oddBox.closeBox();
}

QTEST_MAIN(TestInfoBox)
#include "test_info_box.moc"
