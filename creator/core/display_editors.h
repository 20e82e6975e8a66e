#pragma once
// The window size and position editors of the build settings page and the rules that tie them to their
// preset boxes, without widgets: the page forwards every edit, key, click and pick here and shows the
// texts and box entries this class holds afterwards.
#include "container/options_record.h"

#include <QString>
#include <QStringList>

#include <array>

namespace quillary {

class DisplayEditors {
public:
    // The four editors of the window's size and place: width and height, top and left.
    enum class Editor { Width, Height, Top, Left };

    // Entries of the window size box and of the window position box.
    static const QStringList& sizeEntries();
    static const QStringList& positionEntries();
    static constexpr int kCustomSize = 4;
    static constexpr int kDesktopCenter = 0;
    static constexpr int kTopAndLeft = 1;
    static constexpr int kCustomPosition = 2;
    // No editor takes more characters than this.
    static constexpr int kMaxLength = 4;
    // The character a key filter puts in place of a key it swallows; editors ignore it.
    static constexpr char16_t kSwallowed = 16;

    // The page's state at creation: 1024 x 768 through the "1024x768" entry, both position editors
    // empty and no position entry chosen yet.
    DisplayEditors() = default;

    QString text(Editor editor) const { return m_texts[index(editor)]; }
    int sizeIndex() const { return m_sizeIndex; }
    int positionIndex() const { return m_positionIndex; }

    // A new text in an editor, typed, pasted or set by the page. When it differs from the text there,
    // the editor's change rules run; the changes they make run the rules again, nested.
    void setText(Editor editor, const QString& text);

    // The author picks a size entry: a fixed size writes the height, then the width.
    void chooseSize(int entry);
    // The author picks a position entry, or closes the open list (the same rule runs twice).
    void choosePosition(int entry);
    // Selects an entry without running any rule, as the page does from code when it is shown.
    void selectSize(int entry) { m_sizeIndex = entry; }
    void selectPosition(int entry) { m_positionIndex = entry; }

    // A character typed into an editor ('\b' for Backspace). Returns the character that goes on to the
    // editor: `ch` itself or kSwallowed. Only digits and Backspace get through; a size editor swallows
    // "0" while it is empty. A position editor first looks at both texts as they stand and may set the
    // other editor to "0", whatever the character.
    QChar keyPress(Editor editor, QChar ch);
    // A whole text pasted into an editor, as from a value given elsewhere. Returns true when the editor
    // keeps it as given: one to kMaxLength ASCII digits without a leading zero, or a lone "0" in a
    // position editor. A text it does not keep leaves the editor as its change rules left it.
    bool paste(Editor editor, const QString& text);
    // A click into an editor: a size editor is emptied, a position editor keeps its text.
    void click(Editor editor);
    // The author leaves a position editor: empty means centred only while the box says so.
    void leave(Editor editor);

    // Copies the texts and entries into the settings the compiler reads.
    void store(container::BookSettings& settings) const;

private:
    static constexpr std::size_t index(Editor editor) { return static_cast<std::size_t>(editor); }
    void sizeChanged(Editor editor);
    void positionChanged(Editor editor);
    // Empties the editor at the first of its first four characters that is no digit.
    void emptyAtNonDigit(Editor editor);

    std::array<QString, 4> m_texts{QStringLiteral("1024"), QStringLiteral("768"), QString(), QString()};
    int m_sizeIndex = 1;
    int m_positionIndex = -1;
};

} // namespace quillary
