/*
 * Puts the logo, the licence text and a close button in a small dialog that stays on top. The
 * close button, a background click, Escape, Enter and a close request go through dismiss(), which
 * emits dismissed(true) and hides the window; losing activation emits dismissed(false) and hides
 * it in changeEvent(). On gaining activation it records the project page's position in the model,
 * where the wizard's pages look for their place.
 */
#include "creator/wizard/about_window.h"

#include "creator/wizard/form_basics.h"
#include "creator/wizard/picture_button.h"

#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QTextBrowser>

namespace quillary {

AboutWindow::AboutWindow(WizardModel& model, QWidget* projectPage)
    : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_model(model), m_projectPage(projectPage) {
    setUpForm(this, QStringLiteral("AboutWindow"), tr("Quillary"), QSize(375, 512), kFormBackground);

    auto* logo = new LinkPicture(QStringLiteral("logo"), QStringLiteral("logo.svg"), QRect(74, 24, 228, 66),
                                 makerSiteUrl(), this);
    logo->setCursor(Qt::PointingHandCursor);
    logo->setToolTip(tr("Visit the Quillary web site"));

    m_licence = new QTextBrowser(this);
    m_licence->setObjectName(QStringLiteral("licenceText"));
    m_licence->setGeometry(24, 96, 327, 369);
    m_licence->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Otherwise a clicked link would make the browser load its target in place of the licence.
    m_licence->setOpenLinks(false);
    m_licence->setTabChangesFocus(true);
    m_licence->setAccessibleName(tr("Licence agreement"));
    loadCreatorResources();
    QFile licence(QStringLiteral(":/creator/licence.txt"));
    // If the resource cannot be opened, the text stays empty and the window still works.
    if (licence.open(QIODevice::ReadOnly))
        m_licence->setPlainText(QString::fromUtf8(licence.readAll()));

    const QSize size(79, 34);
    const QPixmap close = creatorPicture(QStringLiteral("close.svg"), size);
    auto* closeButton = new PictureButton(QStringLiteral("closeButton"), QStringLiteral("closeButtonPressed"), close,
                                          pressedPicture(close), QRect(QPoint(148, 472), size), this,
                                          PictureButton::PressRule::AllButRight, tr("Close"));
    closeButton->setToolTip(tr("Close"));
    connect(closeButton, &PictureButton::clicked, this, &AboutWindow::dismiss);

    installKeyPreview(this, this);
    centreOnDesktop(this);
}

void AboutWindow::dismiss() {
    emit dismissed(true);
    hide();
}

bool AboutWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            dismiss();
            // Taken here, so the control with the focus does not act on the same key as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Reached by presses on the bare window and by those a child widget leaves unhandled, which Qt
// passes on to the parent.
void AboutWindow::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    dismiss();
}

void AboutWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        // The project page's position, not this window's: the build settings page moves to this
        // point when it is activated.
        if (isActiveWindow())
            m_model.wizardPosition = m_projectPage->pos();
        else if (isVisible()) {
            // A window that dismiss() has already hidden fails the visibility test above, so
            // losing activation afterwards announces nothing more.
            emit dismissed(false);
            hide();
        }
    }
    QWidget::changeEvent(event);
}

void AboutWindow::closeEvent(QCloseEvent* event) {
    // Closed from the frame or the system: hidden like every other way out, never destroyed.
    event->ignore();
    dismiss();
}

} // namespace quillary
