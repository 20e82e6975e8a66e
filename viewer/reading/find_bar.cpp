/*
 * Hands the text of a small bar to the page's own search and shows the answer as a count. Typing,
 * the buttons and Enter all end in find(), which only starts a search; the page answers later
 * through findTextFinished, and showResult() then stores the two numbers, writes the label and
 * emits found(). Where there is nothing to search for, close() and find() reset the numbers and
 * the label themselves without waiting for an answer.
 */
#include "viewer/reading/find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

namespace quillary::viewer {

FindBar::FindBar(QWebEnginePage* page, QWidget* parent) : QFrame(parent), m_page(page) {
    setObjectName(QStringLiteral("findBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 3, 3);
    layout->setSpacing(4);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("findText"));
    m_edit->setPlaceholderText(tr("Find in page"));
    m_edit->setAccessibleName(tr("Find in page"));
    // Enter is caught in eventFilter(), before the field handles the key itself.
    m_edit->installEventFilter(this);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("findCount"));
    m_count->setMinimumWidth(80);
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The tip is the accessible name as well, because an arrow alone gives a screen reader nothing
    // to say.
    auto button = [this](const char* name, Qt::ArrowType arrow, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setArrowType(arrow);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setAutoRaise(true);
        return b;
    };
    m_previous = button("findPrevious", Qt::UpArrow, tr("Previous match (Shift+F3)"));
    m_next = button("findNext", Qt::DownArrow, tr("Next match (F3)"));
    m_close = button("findClose", Qt::NoArrow, tr("Close (Escape)"));
    m_close->setText(QStringLiteral("\u2715"));
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_count);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_close);

    // Finding as the reader types, from the start of the page each time the text changes.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { find(false); });
    connect(m_previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(m_next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(m_close, &QToolButton::clicked, this, &FindBar::close);
    if (m_page)
        connect(m_page, &QWebEnginePage::findTextFinished, this, &FindBar::showResult);
    // Hidden explicitly, so that showing the parent does not bring the bar up with it, and
    // isHidden() holds until the first open() or find.
    hide();
}

void FindBar::open() {
    show();
    raise();
    m_edit->setFocus(Qt::ShortcutFocusReason);
    m_edit->selectAll();
    if (!m_edit->text().isEmpty())
        find(false);
}

// This hides QWidget::close(), which is not virtual: a call through a QWidget pointer would skip
// the clearing done here.
void FindBar::close() {
    if (m_page)
        m_page->findText(QString()); // takes the marks away
    m_matches = 0;
    m_active = 0;
    m_count->clear();
    hide();
    // The keyboard goes back to the page the reader was reading.
    if (parentWidget())
        parentWidget()->setFocus();
}

void FindBar::findNext() {
    // Unlike open(), this leaves the keyboard where it is, so a reader can step through matches
    // while staying in the page.
    if (isHidden())
        show(), raise();
    find(false);
}

void FindBar::findPrevious() {
    if (isHidden())
        show(), raise();
    find(true);
}

QString FindBar::text() const {
    return m_edit->text();
}

void FindBar::setText(const QString& text) {
    // QLineEdit emits textEdited only for the user's edits, so setting the text here starts no
    // search; open(), findNext() or findPrevious() has to follow.
    m_edit->setText(text);
}

QString FindBar::countText() const {
    return m_count->text();
}

void FindBar::find(bool backward) {
    // The QPointer turns null when the page is destroyed, and the bar then does nothing.
    if (!m_page)
        return;
    const QString what = m_edit->text();
    if (what.isEmpty()) {
        m_page->findText(QString());
        m_matches = 0;
        m_active = 0;
        m_count->clear();
        return;
    }
    m_page->findText(what, backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
}

void FindBar::showResult(const QWebEngineFindTextResult& result) {
    m_matches = result.numberOfMatches();
    m_active = result.activeMatch();
    // An answer may come after the field was emptied, so the text is looked at before the number;
    // otherwise an empty field could read "No matches". The numbers are stored and found() is
    // emitted in either case.
    if (m_edit->text().isEmpty())
        m_count->clear();
    else if (m_matches == 0)
        m_count->setText(tr("No matches"));
    else
        m_count->setText(tr("%1 of %2").arg(m_active).arg(m_matches));
    emit found(m_matches, m_active);
}

void FindBar::showEvent(QShowEvent* event) {
    // The clear button's picture comes from the desktop's icon theme, which takes a search of its own:
    // the bar gets it when it is first needed, not while the window starts.
    if (!m_edit->isClearButtonEnabled())
        m_edit->setClearButtonEnabled(true);
    QFrame::showEvent(event);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Key_Return is the main key and Key_Enter the keypad's. Shift makes the search go
        // backward, and returning true keeps the press from the field and its parents.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            find(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace quillary::viewer
