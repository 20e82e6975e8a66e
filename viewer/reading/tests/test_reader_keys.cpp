// The reader's keys and mouse buttons, and the zoom steps they walk.
#include "viewer/reading/reader_keys.h"

#include <QTest>

using namespace quillary::viewer;

// Test columns travel as QVariant-style metatypes, so this type has to be declared, at global
// scope and with its full name, before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(quillary::viewer::ReaderAction)

class TestReaderKeys : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs the slots by name: each "_data" slot fills the table, then its partner runs
    // once per row.
    void keys_data();
    void keys();
    void buttons();
    void zoomSteps_data();
    void zoomSteps();
};

void TestReaderKeys::keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<ReaderAction>("action");
    // Typed as flag sets, not single enum values, because a streamed value must have exactly its
    // column's type; the int() around each key is there for the same reason.
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    QTest::newRow("Alt+Left") << int(Qt::Key_Left) << alt << ReaderAction::Back;
    QTest::newRow("Alt+Right") << int(Qt::Key_Right) << alt << ReaderAction::Forward;
    QTest::newRow("Left alone scrolls the page") << int(Qt::Key_Left) << none << ReaderAction::None;
    // Modifiers must match as a set: testing only whether Alt is held would turn this row into
    // Back.
    QTest::newRow("Ctrl+Alt+Left is not back") << int(Qt::Key_Left) << (ctrl | alt) << ReaderAction::None;
    QTest::newRow("keyboard Back key") << int(Qt::Key_Back) << none << ReaderAction::Back;
    QTest::newRow("F5") << int(Qt::Key_F5) << none << ReaderAction::Refresh;
    QTest::newRow("Ctrl+R") << int(Qt::Key_R) << ctrl << ReaderAction::Refresh;
    // On layouts where + is Shift and =, the event carries Shift as well, so Shift must not spoil
    // the zoom keys.
    QTest::newRow("Ctrl++ (Shift and =)") << int(Qt::Key_Plus) << ctrlShift << ReaderAction::ZoomIn;
    QTest::newRow("Ctrl+=") << int(Qt::Key_Equal) << ctrl << ReaderAction::ZoomIn;
    // Qt marks keypad keys with a modifier of their own, which must not count as a difference.
    QTest::newRow("Ctrl and keypad +") << int(Qt::Key_Plus) << (ctrl | Qt::KeypadModifier) << ReaderAction::ZoomIn;
    QTest::newRow("Ctrl+-") << int(Qt::Key_Minus) << ctrl << ReaderAction::ZoomOut;
    QTest::newRow("Ctrl+0") << int(Qt::Key_0) << ctrl << ReaderAction::ZoomReset;
    QTest::newRow("0 alone is typing") << int(Qt::Key_0) << none << ReaderAction::None;
    QTest::newRow("Ctrl+P") << int(Qt::Key_P) << ctrl << ReaderAction::Print;
    QTest::newRow("Ctrl+F") << int(Qt::Key_F) << ctrl << ReaderAction::Find;
    // Here Shift does matter: with it Ctrl+F gives Search, without it Find.
    QTest::newRow("Ctrl+Shift+F") << int(Qt::Key_F) << ctrlShift << ReaderAction::Search;
    QTest::newRow("F alone is typing") << int(Qt::Key_F) << none << ReaderAction::None;
    QTest::newRow("F3") << int(Qt::Key_F3) << none << ReaderAction::FindNext;
    QTest::newRow("Shift+F3") << int(Qt::Key_F3) << shift << ReaderAction::FindPrevious;
    QTest::newRow("Ctrl+G") << int(Qt::Key_G) << ctrl << ReaderAction::FindNext;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << none << ReaderAction::Close;
    // None leaves a key to the page, so Home, End and Ctrl+C keep their usual work there.
    QTest::newRow("Home is the page's") << int(Qt::Key_Home) << none << ReaderAction::None;
    QTest::newRow("End is the page's") << int(Qt::Key_End) << none << ReaderAction::None;
    QTest::newRow("Ctrl+Home is the page's") << int(Qt::Key_Home) << ctrl << ReaderAction::None;
    QTest::newRow("Ctrl+C copies in the page") << int(Qt::Key_C) << ctrl << ReaderAction::None;
}

// The names and types fetched must repeat those of the columns in keys_data().
void TestReaderKeys::keys() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(ReaderAction, action);
    QCOMPARE(readerActionForKey(key, modifiers), action);
}

void TestReaderKeys::buttons() {
    QCOMPARE(readerActionForButton(Qt::BackButton), ReaderAction::Back);
    QCOMPARE(readerActionForButton(Qt::ForwardButton), ReaderAction::Forward);
    QCOMPARE(readerActionForButton(Qt::LeftButton), ReaderAction::None);
    QCOMPARE(readerActionForButton(Qt::RightButton), ReaderAction::None);
}

void TestReaderKeys::zoomSteps_data() {
    QTest::addColumn<double>("from");
    QTest::addColumn<int>("direction");
    QTest::addColumn<double>("to");
    QTest::newRow("in from 100 %") << 1.0 << 1 << 1.1;
    QTest::newRow("out from 100 %") << 1.0 << -1 << 0.9;
    // 1.17 lies between the steps 1.1 and 1.25: each direction goes to the neighbouring step, not
    // a fixed amount away.
    QTest::newRow("in from a wheel's odd value") << 1.17 << 1 << 1.25;
    QTest::newRow("out from a wheel's odd value") << 1.17 << -1 << 1.1;
    // At either end of the range the factor comes back unchanged, with no wrap to the other end.
    QTest::newRow("held at the largest") << 5.0 << 1 << 5.0;
    QTest::newRow("held at the smallest") << 0.25 << -1 << 0.25;
    // 1.0999999 counts as standing on 1.1, so zooming in gives 1.25; a plain "first step above"
    // would give 1.1, a change nobody sees.
    QTest::newRow("a float just under a step") << 1.0999999 << 1 << 1.25;
}

void TestReaderKeys::zoomSteps() {
    QFETCH(double, from);
    QFETCH(int, direction);
    QFETCH(double, to);
    // QCOMPARE allows doubles a tiny relative rounding error, far smaller than the gap between
    // steps.
    QCOMPARE(nextZoomFactor(from, direction), to);
}

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestReaderKeys)
#include "test_reader_keys.moc"
