// The creator's picture buttons: which presses show the down picture, and which release does the work.
#include "creator/wizard/picture_button.h"

#include "wizard_test_support.h"

using namespace quillary;

class TestPictureButton : public QObject {
    Q_OBJECT
private slots:
    void pressAndRelease_data();
    void pressAndRelease();
    void releaseOutsideDoesNotClick();
    void hidingWhilePressedComesBackUp();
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
    PictureButton ok(QStringLiteral("Image1"), QStringLiteral("Image3"), up, pressedPicture(up), QRect(10, 10, 80, 34),
                     &window, anyButton ? PictureButton::PressRule::AnyButton : PictureButton::PressRule::AllButRight);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(&ok, &PictureButton::clicked);
    QVERIFY(ok.upShown());
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("Image3")), ok.downPicture());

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
    PictureButton next(QStringLiteral("Image2"), QStringLiteral("Image9"), up, pressedPicture(up), QRect(0, 0, 108, 41),
                       &window);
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
    PictureButton yes(QStringLiteral("yesup"), QStringLiteral("yesdown"), up, pressedPicture(up), QRect(0, 0, 56, 32),
                      &window);
    window.show();
    QTest::mousePress(&yes, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(yes.downShown());
    window.hide(); // the window went away under the pressed button
    window.show();
    QVERIFY(yes.upShown());
}

QTEST_MAIN(TestPictureButton)
#include "test_picture_button.moc"
