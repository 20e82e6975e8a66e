/*
 * Drives DisplayEditors through short scripts of user actions and compares the editor texts and
 * box indexes that result. A _data slot lists the rows; its partner builds a fresh DisplayEditors,
 * lets run() turn the script into clicks, keys, pastes and box choices, and then compares. Typed
 * keys go through type(), which asks the key filter first and changes the text afterwards, as an
 * edit control would. Pasting and storing into the book settings are tested by calling paste() and
 * store() directly. No editors object outlives its test function, so rows can be added or
 * reordered freely.
 */
#include "creator/core/display_editors.h"

#include <QTest>

using namespace quillary;
using Editor = DisplayEditors::Editor;

namespace {

// Any letter but W, H and T means Left, so a script with a mistyped editor letter acts on the Left
// editor instead of failing.
Editor editorFor(QChar letter) {
    switch (letter.unicode()) {
    case 'W':
        return Editor::Width;
    case 'H':
        return Editor::Height;
    case 'T':
        return Editor::Top;
    default:
        return Editor::Left;
    }
}

// A character typed at the end of the editor's text, as an edit with its caret at the end takes it:
// through the key filter, then Backspace erases, and a digit is added unless the editor is full.
void type(DisplayEditors& editors, Editor editor, QChar ch) {
    // The filter sees the key before the text changes, so it judges the key by what the editor
    // holds now: a 0 is swallowed in an empty width but passes behind a 1.
    const QChar passed = editors.keyPress(editor, ch);
    if (passed == QChar(DisplayEditors::kSwallowed))
        return;
    // Read after keyPress, because the key press can change the texts itself: in "p:1 kL:bs kT:a"
    // the letter is swallowed and Left still goes from empty to 0.
    QString text = editors.text(editor);
    if (passed == QLatin1Char('\b'))
        text.chop(1);
    else if (text.size() < DisplayEditors::kMaxLength)
        text += passed;
    // This also runs when a full editor dropped the digit or Backspace found nothing to erase, so
    // setText can receive the text the editor already has.
    editors.setText(editor, text);
}

// Runs a script of steps separated by blanks: "cW" click, "kW:5" type 5 ("kW:bs" Backspace), "tW:12a4"
// paste a text, "xT" leave, "s:2" pick size entry 2, "p:0" pick position entry 0.
void run(DisplayEditors& editors, const QString& script) {
    // Blanks separate steps, so a pasted text in a script cannot contain one. Steps run strictly
    // in order on the same editors, each starting from the state the last one left.
    for (const QString& step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QChar op = step[0];
        // Everything behind the first colon is the argument. It is empty for steps without a
        // colon, such as "cW" or "xT".
        const QString arg = step.section(QLatin1Char(':'), 1);
        // The two box steps carry no editor letter. They are handled before editorFor, which would
        // read their colon as Left.
        if (op == QLatin1Char('s')) {
            editors.chooseSize(arg.toInt());
        } else if (op == QLatin1Char('p')) {
            editors.choosePosition(arg.toInt());
        } else {
            const Editor editor = editorFor(step[1]);
            // A step letter that matches no branch fails the test and ends the script, but it
            // returns from run() alone: the calling test still goes on to its comparisons.
            if (op == QLatin1Char('c'))
                editors.click(editor);
            else if (op == QLatin1Char('x'))
                editors.leave(editor);
            else if (op == QLatin1Char('t'))
                editors.setText(editor, arg);
            else if (op == QLatin1Char('k'))
                type(editors, editor, arg == QLatin1String("bs") ? QChar(u'\b') : arg[0]);
            else
                QFAIL(qPrintable(QStringLiteral("bad step ") + step));
        }
    }
}

} // namespace

class TestDisplayEditors : public QObject {
    Q_OBJECT

private slots:
    // Size entry 1 is chosen from the start, while the position box has no entry at all: -1
    // differs from entry 0, which a script reaches with p:0.
    void startsAt1024x768Centred() {
        DisplayEditors editors;
        QCOMPARE(editors.text(Editor::Width), QStringLiteral("1024"));
        QCOMPARE(editors.text(Editor::Height), QStringLiteral("768"));
        QCOMPARE(editors.sizeIndex(), 1);
        QCOMPARE(editors.text(Editor::Top), QString());
        QCOMPARE(editors.text(Editor::Left), QString());
        QCOMPARE(editors.positionIndex(), -1);
    }

    // Size entries 0 to 3 are 800x600, 1024x768, 1152x864 and 1280x1024, and 4 is Custom. Each
    // script starts from 1024x768 with entry 1, so an expected 1 can also mean that the box did
    // not move.
    void sizeRules_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<int>("sizeIndex");

        QTest::newRow("click empties, box to Custom") << "cW"
                                                      << ""
                                                      << "768" << 4;
        QTest::newRow("0 swallowed while empty") << "cW kW:0 kW:0"
                                                 << ""
                                                 << "768" << 4;
        // The first 0 is swallowed because the editor is empty, the second passes behind the 1,
        // and the text ends as 1024. The click had already moved the box to Custom, and typing a
        // preset's width does not move it back.
        QTest::newRow("typed 1024 stays Custom") << "cW kW:0 kW:1 kW:0 kW:2 kW:4"
                                                 << "1024"
                                                 << "768" << 4;
        QTest::newRow("preset selects 1024x768 again") << "cW kW:1 kW:0 kW:2 kW:4 s:1"
                                                       << "1024"
                                                       << "768" << 1;
        // The fifth key passes the filter as a digit, but type() finds four characters already
        // there and adds nothing.
        QTest::newRow("fifth digit does not fit") << "cH kH:1 kH:2 kH:3 kH:4 kH:5"
                                                  << "1024"
                                                  << "1234" << 4;
        QTest::newRow("letters and signs swallowed") << "cH kH:a kH:- kH:7 kH:x kH:+"
                                                     << "1024"
                                                     << "7" << 4;
        // No click comes first, so the old text is still there: 1024 becomes 102, then 10, and the
        // box goes to Custom.
        QTest::newRow("Backspace gets through") << "kW:bs kW:bs"
                                                << "10"
                                                << "768" << 4;
        // One bad character voids the whole text; the digits around it are not kept.
        QTest::newRow("pasted 12a4 empties") << "tW:12a4"
                                             << ""
                                             << "768" << 4;
        QTest::newRow("pasted leading zero empties") << "tH:0768"
                                                     << "1024"
                                                     << "" << 4;
        // Arabic-Indic digits count as digits in Unicode, so a filter built on a general digit
        // test would let them through. The editors take 0 to 9.
        QTest::newRow("non-ASCII digits empty") << QStringLiteral("tW:\u0661\u0662") << ""
                                                << "768" << 4;
        QTest::newRow("non-ASCII digit swallowed") << QStringLiteral("cW kW:\u0663 kW:9") << "9"
                                                   << "768" << 4;
        // 800 is the width of one preset, so the box stays where it was, at entry 1. It neither
        // goes to Custom nor selects 800x600, although 800x768 is no preset.
        QTest::newRow("width judged against widths only") << "tW:800"
                                                          << "800"
                                                          << "768" << 1;
        QTest::newRow("a height is no width") << "tW:600"
                                              << "600"
                                              << "768" << 4;
        // 1024 is the height of 1280x1024, so as a height it leaves the box at entry 1, just as
        // 800 does as a width.
        QTest::newRow("1024 is a height too") << "tH:1024"
                                              << "1024"
                                              << "1024" << 1;
        QTest::newRow("preset writes both") << "s:2"
                                            << "1152"
                                            << "864" << 2;
        QTest::newRow("preset over custom texts") << "tW:17 tH:3 s:0"
                                                  << "800"
                                                  << "600" << 0;
        // 999 moves the box to Custom, entry 3 overwrites both texts with 1280 and 1024, and going
        // back to Custom leaves those in place; the 999 is not restored.
        QTest::newRow("Custom keeps the texts") << "tW:999 s:3 s:4"
                                                << "1280"
                                                << "1024" << 4;
        QTest::newRow("click never empties a position") << "p:1 cT cL"
                                                        << "1024"
                                                        << "768" << 1;
    }
    void sizeRules() {
        QFETCH(QString, script);
        DisplayEditors editors;
        run(editors, script);
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(int, sizeIndex);
        QCOMPARE(editors.text(Editor::Width), width);
        QCOMPARE(editors.text(Editor::Height), height);
        QCOMPARE(editors.sizeIndex(), sizeIndex);
    }

    // Position entry 0 is Desktop Center, 1 is Top & Left and 2 is Custom. Most scripts open with
    // p:0 or p:1, because a new object has no position entry chosen.
    void positionRules_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("left");
        QTest::addColumn<int>("positionIndex");

        QTest::newRow("Desktop Center empties both") << "p:1 p:0"
                                                     << ""
                                                     << "" << 0;
        QTest::newRow("Desktop Center over custom values") << "tT:55 tL:66 p:0"
                                                           << ""
                                                           << "" << 0;
        // Choosing Custom while centred writes 0 into both editors, and two zeros are Top & Left,
        // so the box ends at 1 and not at the entry picked.
        QTest::newRow("Custom from centred shows Top & Left") << "p:0 p:2"
                                                              << "0"
                                                              << "0" << 1;
        QTest::newRow("Top & Left") << "p:0 p:1"
                                    << "0"
                                    << "0" << 1;
        QTest::newRow("Custom over custom values") << "p:0 kT:5 kL:7 p:2"
                                                   << "0"
                                                   << "0" << 1;
        QTest::newRow("Backspace then 5 gives Custom") << "p:1 kT:bs kT:5"
                                                       << "5"
                                                       << "0" << 2;
        // An empty Top beside a 0 in Left does not move the box by itself; it takes the digit of
        // the row before to make it Custom.
        QTest::newRow("Backspace alone keeps Top & Left") << "p:1 kT:bs"
                                                          << ""
                                                          << "0" << 1;
        QTest::newRow("lone 0 stays and copies itself") << "p:0 kT:0"
                                                        << "0"
                                                        << "0" << 1;
        // The lone 0 is copied to Left and gives Top & Left. The 5 then makes "05", which the
        // leading-zero rule empties, while Left keeps its copied 0, so the box ends at Custom.
        QTest::newRow("05 empties at the 5") << "p:0 kT:0 kT:5"
                                             << ""
                                             << "0" << 2;
        QTest::newRow("leading zero on the left too") << "p:0 kL:0 kL:3"
                                                      << "0"
                                                      << "" << 2;
        QTest::newRow("a value is Custom") << "p:0 kL:4 kL:2"
                                           << ""
                                           << "42" << 2;
        // The 9 makes the box Custom. Erasing it leaves both editors empty, and two empty editors
        // mean centred.
        QTest::newRow("erasing both is centred") << "p:0 kT:9 kT:bs"
                                                 << ""
                                                 << "" << 0;
        QTest::newRow("pasted 12a4 empties") << "p:0 tT:12a4"
                                             << ""
                                             << "" << 0;
        QTest::newRow("letters swallowed") << "p:0 kT:x kT:3 kT:d"
                                           << "3"
                                           << "" << 2;
        // Backspace empties Left under Top & Left; leaving the editor fills the gap with 0, so the
        // pair is complete again.
        QTest::newRow("leaving empty on Top & Left gives 0") << "p:1 kL:bs xL"
                                                             << "0"
                                                             << "0" << 1;
        QTest::newRow("leaving empty on Custom gives 0") << "p:0 kT:7 xL"
                                                         << "7"
                                                         << "0" << 2;
        // While centred, empty is the proper content of both editors, so leaving them must not
        // write a 0: that would turn a centred window into one at the corner.
        QTest::newRow("leaving empty while centred stays empty") << "p:0 xT xL"
                                                                 << ""
                                                                 << "" << 0;
        // Leaving completes the editor that is left and not its neighbour: Left stays empty
        // although the box is Custom.
        QTest::newRow("leaving a value keeps it") << "p:0 kT:7 xT"
                                                  << "7"
                                                  << "" << 2;
        // A key looks at both editors before it takes effect, whatever the key.
        QTest::newRow("key on Top copies its 0 to Left") << "p:1 kL:bs kT:a"
                                                         << "0"
                                                         << "0" << 1;
        QTest::newRow("key on Left copies its 0 to Top") << "p:1 kT:bs kL:a"
                                                         << "0"
                                                         << "0" << 1;
        // p:1 p:2 leaves 0 in both editors with the box on Custom. The swallowed letter on Left
        // moves the box to Top & Left; the same letter on Top, in the next row, does not.
        QTest::newRow("key on Left with both 0 is Top & Left") << "p:1 p:2 kL:a"
                                                               << "0"
                                                               << "0" << 1;
        QTest::newRow("key on Top with both 0 keeps the box") << "p:1 p:2 kT:a"
                                                              << "0"
                                                              << "0" << 2;
    }
    void positionRules() {
        QFETCH(QString, script);
        DisplayEditors editors;
        run(editors, script);
        QFETCH(QString, top);
        QFETCH(QString, left);
        QFETCH(int, positionIndex);
        QCOMPARE(editors.text(Editor::Top), top);
        QCOMPARE(editors.text(Editor::Left), left);
        QCOMPARE(editors.positionIndex(), positionIndex);
    }

    // A pasted text is kept as given only when the editor's rules leave it whole.
    void pasteKeepsOnlyNumbersTheEditorTakes_data() {
        // The editor travels as its script letter, which editorFor turns into the enum value.
        QTest::addColumn<QChar>("editor");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("kept");
        QTest::newRow("width 800") << QChar(u'W') << "800" << true;
        QTest::newRow("height 9999") << QChar(u'H') << "9999" << true;
        // A window cannot be 0 wide, but 0 is a valid position, so the same text is refused here
        // and kept in the Top and Left rows.
        QTest::newRow("width 0") << QChar(u'W') << "0" << false;
        QTest::newRow("width with a leading zero") << QChar(u'W') << "0800" << false;
        QTest::newRow("five digits") << QChar(u'H') << "12345" << false;
        // Cutting the text to four characters before judging it would let this one through as
        // 1234.
        QTest::newRow("a letter after four digits") << QChar(u'H') << "1234a" << false;
        QTest::newRow("a letter inside") << QChar(u'W') << "12a4" << false;
        QTest::newRow("digits of another script") << QChar(u'W') << QStringLiteral("\u0661\u0662") << false;
        QTest::newRow("empty") << QChar(u'W') << "" << false;
        QTest::newRow("top 0") << QChar(u'T') << "0" << true;
        QTest::newRow("left 0") << QChar(u'L') << "0" << true;
        QTest::newRow("top with a leading zero") << QChar(u'T') << "05" << false;
        QTest::newRow("left 1280") << QChar(u'L') << "1280" << true;
    }
    void pasteKeepsOnlyNumbersTheEditorTakes() {
        QFETCH(QChar, editor);
        QFETCH(QString, text);
        QFETCH(bool, kept);
        DisplayEditors editors;
        // The return value says whether the text was kept whole. What the editor holds after a
        // refusal is not compared here.
        QCOMPARE(editors.paste(editorFor(editor), text), kept);
        if (kept)
            QCOMPARE(editors.text(editorFor(editor)), text);
    }

    // Pasted one after the other, the position editors end where typing them ends.
    void pastedPositionsSetTheBox_data() {
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("left");
        QTest::addColumn<int>("positionIndex");
        QTest::newRow("both 0: Top & Left") << "0"
                                            << "0" << DisplayEditors::kTopAndLeft;
        QTest::newRow("0 and a number: Custom") << "0"
                                                << "20" << DisplayEditors::kCustomPosition;
        QTest::newRow("a number and 0: Custom") << "10"
                                                << "0" << DisplayEditors::kCustomPosition;
        QTest::newRow("two numbers: Custom") << "10"
                                             << "20" << DisplayEditors::kCustomPosition;
    }
    void pastedPositionsSetTheBox() {
        QFETCH(QString, top);
        QFETCH(QString, left);
        QFETCH(int, positionIndex);
        DisplayEditors editors;
        // Top goes first in every row, so the Left paste is judged with Top's value already in
        // place.
        QVERIFY(editors.paste(Editor::Top, top));
        QVERIFY(editors.paste(Editor::Left, left));
        QCOMPARE(editors.text(Editor::Top), top);
        QCOMPARE(editors.text(Editor::Left), left);
        QCOMPARE(editors.positionIndex(), positionIndex);
    }

    void storesWhatTheCompilerReads() {
        DisplayEditors editors;
        // Gives 800x600 with Top typed as 30 behind a centred start. Left stays empty, and store()
        // passes it on empty with the position marked Custom.
        run(editors, QStringLiteral("s:0 p:0 kT:3 kT:0"));
        container::BookSettings settings;
        editors.store(settings);
        QCOMPARE(settings.sizePreset, std::string("800x600"));
        QCOMPARE(settings.widthText, std::string("800"));
        QCOMPARE(settings.heightText, std::string("600"));
        QCOMPARE(settings.topText, std::string("30"));
        QCOMPARE(settings.leftText, std::string());
        QCOMPARE(settings.positionIndex, DisplayEditors::kCustomPosition);
        // Before the first show no position entry is chosen: centred.
        DisplayEditors fresh;
        // The same settings object is used again, so this also shows that store() overwrites the
        // earlier Custom position and 800x600 preset.
        fresh.store(settings);
        QCOMPARE(settings.positionIndex, DisplayEditors::kDesktopCenter);
        QCOMPARE(settings.sizePreset, std::string("1024x768"));
    }
};

// The editors need no widgets, so the test runs without a GUI application. The class is declared
// in a .cpp file, which is why its moc output is included at the end.
QTEST_GUILESS_MAIN(TestDisplayEditors)
#include "test_display_editors.moc"
