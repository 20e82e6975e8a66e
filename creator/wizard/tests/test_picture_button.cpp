// The creator's picture buttons: which presses show the down picture, and which release does the work.
#include "creator/wizard/picture_button.h"

#include "wizard_test_support.h"

#include <QAccessible>
#include <QLineEdit>

using namespace quillary;

namespace {

// A window with one OK button at (10, 10), shown and active.
struct OkWindow {
    QWidget window;
    QPixmap up = creatorPicture(QStringLiteral("ok.svg"), QSize(80, 34));
    PictureButton* ok =
        new PictureButton(QStringLiteral("okButton"), QStringLiteral("okButtonPressed"), up, pressedPicture(up),
                          QRect(10, 10, 80, 34), &window, PictureButton::PressRule::AllButRight, QStringLiteral("OK"));
    QLineEdit* edit = new QLineEdit(&window); // somewhere else the focus can be
    OkWindow() {
        window.resize(200, 100);
        edit->setGeometry(100, 60, 90, 24);
        window.show();
        window.activateWindow();
    }
    QColor at(QPoint point) { return ok->grab().toImage().pixelColor(point); }
};

} // namespace

class TestPictureButton : public QObject {
    Q_OBJECT
private slots:
    void pressAndRelease_data();
    void pressAndRelease();
    void releaseOutsideDoesNotClick();
    void hidingWhilePressedComesBackUp();
    void keyboardPresses_data();
    void keyboardPresses();
    void tabReachesItAClickDoesNotTakeTheFocus();
    void focusRingAroundTheVisiblePicture();
    void disabledLooksDisabled();
    void screenReadersSeeAPushButton();
};

void TestPictureButton::pressAndRelease_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("anyButton"); // the warning window's OK rule
    QTest::addColumn<bool>("downWhilePressed");
    QTest::addColumn<bool>("clicks");
    QTest::newRow("left") << int(Qt::LeftButton) << false << true << true;
    QTest::newRow("middle") << int(Qt::MiddleButton) << false << true << false;
    QTest::newRow("right") << int(Qt::RightButton) << false << false << false;
    QTest::newRow("OK rule: right") << int(Qt::RightButton) << true << true << false;
    QTest::newRow("OK rule: left") << int(Qt::LeftButton) << true << true << true;
}

void TestPictureButton::pressAndRelease() {
    QFETCH(int, button);
    QFETCH(bool, anyButton);
    QFETCH(bool, downWhilePressed);
    QFETCH(bool, clicks);
    QWidget window;
    window.resize(200, 100);
    const QPixmap up = creatorPicture(QStringLiteral("ok.svg"), QSize(80, 34));
    PictureButton ok(QStringLiteral("okButton"), QStringLiteral("okButtonPressed"), up, pressedPicture(up),
                     QRect(10, 10, 80, 34), &window,
                     anyButton ? PictureButton::PressRule::AnyButton : PictureButton::PressRule::AllButRight);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(&ok, &PictureButton::clicked);
    QVERIFY(ok.upShown());
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("okButtonPressed")), ok.downPicture());

    QTest::mousePress(&ok, Qt::MouseButton(button), {}, QPoint(40, 17));
    QCOMPARE(ok.downShown(), downWhilePressed);
    QCOMPARE(ok.upShown(), !downWhilePressed);
    if (downWhilePressed && button == Qt::LeftButton)
        test::photograph(&window, QStringLiteral("picture_button_pressed"));
    QTest::mouseRelease(&ok, Qt::MouseButton(button), {}, QPoint(40, 17));
    QVERIFY(ok.upShown());
    QVERIFY(!ok.downShown());
    QCOMPARE(clicked.count(), clicks ? 1 : 0);
}

void TestPictureButton::releaseOutsideDoesNotClick() {
    QWidget window;
    const QPixmap up = creatorPicture(QStringLiteral("next.svg"), QSize(108, 41));
    PictureButton next(QStringLiteral("nextButton"), QStringLiteral("nextButtonPressed"), up, pressedPicture(up),
                       QRect(0, 0, 108, 41), &window);
    window.show();
    QSignalSpy clicked(&next, &PictureButton::clicked);
    QTest::mousePress(&next, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(&next, Qt::LeftButton, {}, QPoint(300, 20)); // dragged off before letting go
    QVERIFY(next.upShown());
    QCOMPARE(clicked.count(), 0);
}

void TestPictureButton::hidingWhilePressedComesBackUp() {
    QWidget window;
    const QPixmap up = creatorPicture(QStringLiteral("yes.svg"), QSize(56, 32));
    PictureButton yes(QStringLiteral("yesButton"), QStringLiteral("yesButtonPressed"), up, pressedPicture(up),
                      QRect(0, 0, 56, 32), &window);
    window.show();
    QTest::mousePress(&yes, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(yes.downShown());
    window.hide(); // the window went away under the pressed button
    window.show();
    QVERIFY(yes.upShown());
}

// Space shows the down picture while held and clicks on release; Enter clicks at once. Other keys and a
// held Space that moves on click nothing.
void TestPictureButton::keyboardPresses_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("downWhileHeld");
    QTest::addColumn<bool>("clicks");
    QTest::newRow("Space") << int(Qt::Key_Space) << true << true;
    QTest::newRow("Enter") << int(Qt::Key_Return) << false << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << false << true;
    QTest::newRow("a letter") << int(Qt::Key_A) << false << false;
}

void TestPictureButton::keyboardPresses() {
    QFETCH(int, key);
    QFETCH(bool, downWhileHeld);
    QFETCH(bool, clicks);
    OkWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.ok->setFocus(Qt::TabFocusReason);
    QSignalSpy clicked(w.ok, &PictureButton::clicked);
    QTest::keyPress(w.ok, Qt::Key(key));
    QCOMPARE(w.ok->downShown(), downWhileHeld);
    QTest::keyRelease(w.ok, Qt::Key(key));
    QVERIFY(w.ok->upShown());
    QCOMPARE(clicked.count(), clicks ? 1 : 0);
}

void TestPictureButton::tabReachesItAClickDoesNotTakeTheFocus() {
    OkWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.edit->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(w.ok, Qt::LeftButton, {}, QPoint(40, 17));
    QVERIFY(w.edit->hasFocus()); // a click is no exit from the editor the author was in
    QTest::keyClick(w.edit, Qt::Key_Tab);
    QVERIFY(w.ok->hasFocus());
    // Space held while the focus moves on leaves the button up and clicks nothing.
    QSignalSpy clicked(w.ok, &PictureButton::clicked);
    QTest::keyPress(w.ok, Qt::Key_Space);
    w.edit->setFocus(Qt::TabFocusReason);
    QVERIFY(w.ok->upShown());
    QTest::keyRelease(w.ok, Qt::Key_Space);
    QCOMPARE(clicked.count(), 0);
}

// The ring follows the part of the picture that shows (the quit window's Yes fills only part of its
// place), in a colour that stands out.
void TestPictureButton::focusRingAroundTheVisiblePicture() {
    QWidget window;
    const QPixmap yes = creatorPicture(QStringLiteral("yes.svg"), QSize(56, 32));
    PictureButton button(QStringLiteral("yesButton"), QStringLiteral("yesButtonPressed"), yes, pressedPicture(yes),
                         QRect(0, 0, 56, 32), &window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(button.focusRingRect().width() < 50);
    QCOMPARE(button.focusRingRect().height(), 30);
    // The only focusable widget may have taken the focus with its window.
    button.clearFocus();
    QTRY_VERIFY(!button.hasFocus());
    const QImage before = button.grab().toImage();
    button.setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(button.hasFocus());
    const QImage focused = button.grab().toImage();
    QVERIFY(before != focused);
    const QColor edge = focused.pixelColor(button.focusRingRect().center().x(), button.focusRingRect().top() + 1);
    QVERIFY2(edge.red() > 150 && edge.blue() < 100, qPrintable(edge.name()));
    test::photograph(&window, QStringLiteral("picture_button_focused"));
}

void TestPictureButton::disabledLooksDisabled() {
    OkWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    const QColor active = w.at(QPoint(40, 28));
    QVERIFY(active.blue() > active.red() + 40); // the blue OK
    w.window.setEnabled(false);                 // the button's window, as the project page under the warning
    const QColor disabled = w.at(QPoint(40, 28));
    QVERIFY2(qAbs(disabled.red() - disabled.blue()) < 8 && qAbs(disabled.red() - disabled.green()) < 8,
             qPrintable(disabled.name()));
    QSignalSpy clicked(w.ok, &PictureButton::clicked);
    QTest::mouseClick(w.ok, Qt::LeftButton, {}, QPoint(40, 17));
    QCOMPARE(clicked.count(), 0);
    w.window.setEnabled(true);
    QCOMPARE(w.at(QPoint(40, 28)), active);
}

void TestPictureButton::screenReadersSeeAPushButton() {
    OkWindow w;
    QAccessibleInterface* ok = QAccessible::queryAccessibleInterface(w.ok);
    QVERIFY(ok);
    QCOMPARE(ok->role(), QAccessible::Button);
    QCOMPARE(ok->text(QAccessible::Name), QStringLiteral("OK"));
    QVERIFY(ok->actionInterface());
    QVERIFY(ok->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QSignalSpy clicked(w.ok, &PictureButton::clicked);
    ok->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(clicked.count(), 1); // the press is animated: the click follows a moment later
}

QTEST_MAIN(TestPictureButton)
#include "test_picture_button.moc"
