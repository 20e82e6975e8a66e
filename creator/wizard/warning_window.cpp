#include "creator/wizard/warning_window.h"

#include "creator/wizard/form_basics.h"
#include "creator/wizard/picture_button.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>

namespace quillary {

WarningWindow::WarningWindow()
    : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setUpForm(this, QStringLiteral("WarningWindow"), tr("Warning"), QSize(253, 148), kFormBackground);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    const QString hint = tr("Click OK and select at least one file.");
    setToolTip(hint);

    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("warningText"));
    text->setGeometry(12, 10, 229, 80);
    text->setPixmap(creatorPicture(QStringLiteral("warning.svg"), text->size()));
    text->setToolTip(hint);
    text->setAccessibleName(tr("No page is ticked: tick at least one page of the book."));

    const QSize size(80, 34);
    const QPixmap ok = creatorPicture(QStringLiteral("ok.svg"), size);
    auto* button =
        new PictureButton(QStringLiteral("okButton"), QStringLiteral("okButtonPressed"), ok, pressedPicture(ok),
                          QRect(QPoint(86, 102), size), this, PictureButton::PressRule::AnyButton, tr("OK"));
    button->setToolTip(hint);
    connect(button, &PictureButton::clicked, this, &WarningWindow::okClicked);
    m_ok = button;

    installKeyPreview(this, this);
}

void WarningWindow::okClicked() {
    close();
}

void WarningWindow::showEvent(QShowEvent* event) {
    // Enter or Space answers at once.
    m_ok->setFocus(Qt::OtherFocusReason);
    QWidget::showEvent(event);
}

void WarningWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    emit acknowledged();
}

bool WarningWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillary
