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
    question->setObjectName(QStringLiteral("Image1"));
    question->setGeometry(66, 19, 52, 28);
    question->setPixmap(creatorPicture(QStringLiteral("question.svg"), question->size()));
    question->setAccessibleName(tr("Quit Quillary?"));

    const QSize size(56, 32);
    const QPixmap yes = creatorPicture(QStringLiteral("yes.svg"), size);
    auto* yesup = new PictureButton(QStringLiteral("yesup"), QStringLiteral("yesdown"), yes, pressedPicture(yes),
                                    QRect(QPoint(40, 50), size), this, PictureButton::PressRule::AllButRight,
                                    tr("Yes"));
    yesup->setToolTip(tr("Quit Quillary"));
    connect(yesup, &PictureButton::clicked, this, &QuitWindow::yesupClick);
    const QPixmap no = creatorPicture(QStringLiteral("no.svg"), size);
    auto* noup = new PictureButton(QStringLiteral("noup"), QStringLiteral("nodown"), no, pressedPicture(no),
                                   QRect(QPoint(88, 50), size), this, PictureButton::PressRule::AllButRight,
                                   tr("No"));
    m_no = noup;
    noup->setToolTip(tr("Go on working"));
    connect(noup, &PictureButton::clicked, this, &QuitWindow::noupClick);

    installKeyPreview(this, this);
    centreOnDesktop(this);
}

void QuitWindow::showEvent(QShowEvent* event) {
    // The keyboard starts on No: Enter on a question of quitting keeps the author's work.
    m_no->setFocus(Qt::OtherFocusReason);
    QWidget::showEvent(event);
}

void QuitWindow::yesupClick() {
    emit quitConfirmed();
}

void QuitWindow::noupClick() {
    hide();
}

bool QuitWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        noupClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillary
