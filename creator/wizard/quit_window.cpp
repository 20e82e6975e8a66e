/*
 * Builds a small form that stays on top, with a question picture and two buttons, and turns the
 * answer into a signal or a hide. Yes emits quitConfirmed() and leaves the rest to the receiver,
 * while No and Escape both end in noClicked(). The window is hidden, not destroyed, so one object
 * can ask again.
 */
#include "creator/wizard/quit_window.h"

#include "creator/wizard/form_basics.h"
#include "creator/wizard/picture_button.h"

#include <QKeyEvent>
#include <QLabel>

namespace quillary {

QuitWindow::QuitWindow()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setUpForm(this, QStringLiteral("QuitWindow"), tr("Quit Window"), QSize(184, 100), kFormBackground);

    auto* question = new QLabel(this);
    question->setObjectName(QStringLiteral("question"));
    question->setGeometry(66, 19, 52, 28);
    question->setPixmap(creatorPicture(QStringLiteral("question.svg"), question->size()));
    question->setAccessibleName(tr("Quit Quillary?"));

    // The 56-wide buttons start at x 40 and 88, so the pair ends at 144 and leaves 40 on both
    // sides of the 184-wide form.
    const QSize size(56, 32);
    const QPixmap yes = creatorPicture(QStringLiteral("yes.svg"), size);
    auto* yesButton =
        new PictureButton(QStringLiteral("yesButton"), QStringLiteral("yesButtonPressed"), yes, pressedPicture(yes),
                          QRect(QPoint(40, 50), size), this, PictureButton::PressRule::AllButRight, tr("Yes"));
    yesButton->setToolTip(tr("Quit Quillary"));
    connect(yesButton, &PictureButton::clicked, this, &QuitWindow::yesClicked);
    const QPixmap no = creatorPicture(QStringLiteral("no.svg"), size);
    auto* noButton =
        new PictureButton(QStringLiteral("noButton"), QStringLiteral("noButtonPressed"), no, pressedPicture(no),
                          QRect(QPoint(88, 50), size), this, PictureButton::PressRule::AllButRight, tr("No"));
    // Kept for showEvent(), which sets the focus anew at each show; otherwise a reused window
    // could open with it still on Yes.
    m_no = noButton;
    noButton->setToolTip(tr("Go on working"));
    connect(noButton, &PictureButton::clicked, this, &QuitWindow::noClicked);

    installKeyPreview(this, this);
    centreOnDesktop(this);
}

void QuitWindow::showEvent(QShowEvent* event) {
    // The keyboard starts on No: Enter on a question of quitting keeps the author's work.
    m_no->setFocus(Qt::OtherFocusReason);
    QWidget::showEvent(event);
}

void QuitWindow::yesClicked() {
    emit quitConfirmed();
}

void QuitWindow::noClicked() {
    hide();
}

bool QuitWindow::eventFilter(QObject* watched, QEvent* event) {
    // The type test must come first, since the cast is valid only for a key event.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        noClicked();
        // True stops the Escape here, so the watched widget does not get it too.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillary
