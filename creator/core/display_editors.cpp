#include "creator/core/display_editors.h"

namespace quillary {

namespace {

using Editor = DisplayEditors::Editor;

// The fixed sizes, in the size box's order: width, then height.
struct FixedSize {
    const char16_t* width;
    const char16_t* height;
};
constexpr FixedSize kFixedSizes[] = {{u"800", u"600"}, {u"1024", u"768"}, {u"1152", u"864"}, {u"1280", u"1024"}};

// Only the ASCII digits count: the viewer reads nothing else as a number.
bool isDigit(QChar ch) {
    return ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
}

bool isSizeEditor(Editor editor) {
    return editor == Editor::Width || editor == Editor::Height;
}

Editor otherPositionEditor(Editor editor) {
    return editor == Editor::Top ? Editor::Left : Editor::Top;
}

const QString kZero = QStringLiteral("0");

} // namespace

const QStringList& DisplayEditors::sizeEntries() {
    static const QStringList entries{QStringLiteral("800x600"), QStringLiteral("1024x768"), QStringLiteral("1152x864"),
                                     QStringLiteral("1280x1024"), QStringLiteral("Custom")};
    return entries;
}

const QStringList& DisplayEditors::positionEntries() {
    static const QStringList entries{QStringLiteral("Desktop Center"), QStringLiteral("Top & Left"),
                                     QStringLiteral("Custom")};
    return entries;
}

void DisplayEditors::setText(Editor editor, const QString& text) {
    // An edit reports no change when its text stays the same, so the rules do not run then either.
    if (m_texts[index(editor)] == text)
        return;
    m_texts[index(editor)] = text;
    if (isSizeEditor(editor))
        sizeChanged(editor);
    else
        positionChanged(editor);
}

void DisplayEditors::sizeChanged(Editor editor) {
    // Each step reads the text afresh: an earlier step may have emptied it through a nested change.
    const bool width = editor == Editor::Width;
    bool fixed = false;
    for (const FixedSize& size : kFixedSizes)
        fixed = fixed || text(editor) == QString::fromUtf16(width ? size.width : size.height);
    if (!fixed)
        m_sizeIndex = kCustomSize;
    if (text(editor).startsWith(QLatin1Char('0')))
        setText(editor, QString());
    emptyAtNonDigit(editor);
}

void DisplayEditors::positionChanged(Editor editor) {
    // The steps run in this order, each on the texts as the steps before (and their nested changes)
    // left them; the order decides where the box ends up.
    const Editor other = otherPositionEditor(editor);
    auto bothZero = [&] { return text(editor) == kZero && text(other) == kZero; };

    if (!text(editor).isEmpty() && text(editor) != kZero)
        m_positionIndex = kCustomPosition;
    if (bothZero())
        m_positionIndex = kTopAndLeft;
    if (text(editor) == kZero && text(other).isEmpty()) {
        setText(other, kZero);
        m_positionIndex = kTopAndLeft;
    }
    if (text(editor).isEmpty() && text(other).isEmpty())
        m_positionIndex = kDesktopCenter;
    if (bothZero())
        m_positionIndex = kTopAndLeft;
    // A lone "0" is the screen's edge; a longer text with a leading zero is not a number the page keeps.
    if (text(editor).startsWith(QLatin1Char('0')) && text(editor).size() > 1)
        setText(editor, QString());
    emptyAtNonDigit(editor);
}

void DisplayEditors::emptyAtNonDigit(Editor editor) {
    const QString now = text(editor);
    for (qsizetype i = 0; i < std::min<qsizetype>(now.size(), kMaxLength); ++i) {
        if (!isDigit(now[i])) {
            setText(editor, QString());
            return;
        }
    }
}

void DisplayEditors::chooseSize(int entry) {
    m_sizeIndex = entry;
    if (entry < 0 || entry >= static_cast<int>(std::size(kFixedSizes)))
        return; // "Custom" keeps what the editors hold
    const FixedSize& size = kFixedSizes[entry];
    setText(Editor::Height, QString::fromUtf16(size.height));
    setText(Editor::Width, QString::fromUtf16(size.width));
}

void DisplayEditors::choosePosition(int entry) {
    m_positionIndex = entry;
    // "d" is no number: the change rules empty it again, and two empty editors mean centred.
    const QString value = entry == kDesktopCenter ? QStringLiteral("d") : kZero;
    if (entry < kDesktopCenter || entry > kCustomPosition)
        return;
    setText(Editor::Top, value);
    setText(Editor::Left, value);
}

QChar DisplayEditors::keyPress(Editor editor, QChar ch) {
    const bool backspace = ch == QLatin1Char('\b');
    if (isSizeEditor(editor)) {
        if (backspace || (isDigit(ch) && !(ch == QLatin1Char('0') && text(editor).isEmpty())))
            return ch;
        return QChar(kSwallowed);
    }
    // Looked at before the key takes effect, whatever the key; the two editors differ on purpose.
    if (editor == Editor::Top) {
        if (text(Editor::Top) == kZero && text(Editor::Left).isEmpty()) {
            setText(Editor::Left, kZero);
            m_positionIndex = kTopAndLeft;
        }
    } else {
        if (text(Editor::Top) == kZero && text(Editor::Left) == kZero)
            m_positionIndex = kTopAndLeft;
        if (text(Editor::Left) == kZero && text(Editor::Top).isEmpty()) {
            setText(Editor::Top, kZero);
            m_positionIndex = kTopAndLeft;
        }
    }
    return backspace || isDigit(ch) ? ch : QChar(kSwallowed);
}

bool DisplayEditors::paste(Editor editor, const QString& text) {
    setText(editor, text);
    return !text.isEmpty() && text.size() <= kMaxLength && this->text(editor) == text;
}

void DisplayEditors::click(Editor editor) {
    if (isSizeEditor(editor))
        setText(editor, QString());
}

void DisplayEditors::leave(Editor editor) {
    if (!isSizeEditor(editor) && text(editor).isEmpty() && m_positionIndex != kDesktopCenter)
        setText(editor, kZero);
}

void DisplayEditors::store(container::BookSettings& settings) const {
    settings.sizePreset = m_sizeIndex >= 0 && m_sizeIndex < sizeEntries().size()
                              ? sizeEntries()[m_sizeIndex].toStdString()
                              : std::string();
    settings.widthText = text(Editor::Width).toStdString();
    settings.heightText = text(Editor::Height).toStdString();
    settings.topText = text(Editor::Top).toStdString();
    settings.leftText = text(Editor::Left).toStdString();
    settings.positionIndex = m_positionIndex < 0 ? kDesktopCenter : m_positionIndex;
}

} // namespace quillary
