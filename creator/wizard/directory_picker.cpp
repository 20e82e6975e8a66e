#include "creator/wizard/directory_picker.h"

#include "creator/wizard/folder_list.h"
#include "creator/wizard/form_basics.h"
#include "creator/wizard/picture_button.h"

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>

namespace quillary {

DirectoryPicker::DirectoryPicker()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setUpForm(this, QStringLiteral("DirectoryPicker"), tr("eBook Directory"), QSize(398, 279), kPickerBackground);

    m_driveBox = new QComboBox(this);
    m_driveBox->setObjectName(QStringLiteral("driveBox"));
    m_driveBox->setGeometry(8, 12, 209, 24);
    m_driveBox->setToolTip(tr("Mounted file systems"));
    limitOpenList(m_driveBox);

    // A double click opens a folder; the last one opened is the start folder.
    m_folderList = new DirectoryListBox(this);
    m_folderList->setObjectName(QStringLiteral("folderList"));
    m_folderList->setGeometry(8, 40, 209, 233);
    m_folderList->setToolTip(tr("Double click your eBook directory"));
    m_folderList->linkDriveBox(m_driveBox);
    m_folderList->setAccessibleDescription(
        tr("Double click a folder or press Space to open it, Backspace opens the folder above; Enter accepts "
           "the opened folder."));
    connect(m_folderList, &DirectoryListBox::directoryChanged, this, &DirectoryPicker::currentFolderChanged);

    auto* decoration = new QLabel(this);
    decoration->setObjectName(QStringLiteral("folderPicture"));
    decoration->setGeometry(251, 30, 120, 80);
    decoration->setPixmap(creatorPicture(QStringLiteral("folders.svg"), decoration->size()));

    const QSize acceptSize(120, 38);
    const QPixmap up = creatorPicture(QStringLiteral("accept.svg"), acceptSize);
    auto* accept = new PictureButton(QStringLiteral("acceptButton"), QStringLiteral("acceptButtonPressed"), up,
                                     pressedPicture(up), QRect(QPoint(251, 128), acceptSize), this,
                                     PictureButton::PressRule::AllButRight, tr("Accept"));
    accept->setToolTip(tr("Accept selected directory"));
    connect(accept, &PictureButton::clicked, this, &DirectoryPicker::acceptClicked);

    installKeyPreview(this, this);
    centreOnDesktop(this);
    setCurrentFolder(QDir::rootPath());
}

QString DirectoryPicker::currentFolder() const {
    return m_folderList->directory();
}

void DirectoryPicker::setCurrentFolder(const QString& folder) {
    m_folderList->setDirectory(folder.isEmpty() ? QDir::rootPath() : folder);
}

void DirectoryPicker::showEvent(QShowEvent* event) {
    // The keyboard starts in the folder list: arrows move, Space opens, Enter accepts.
    m_folderList->setFocus(Qt::OtherFocusReason);
    QWidget::showEvent(event);
}

void DirectoryPicker::acceptClicked() {
    emit accepted();
    hide();
}

bool DirectoryPicker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            hide();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            acceptClicked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DirectoryPicker::mousePressEvent(QMouseEvent* event) {
    // A click on the picker's background closes it, as a click anywhere outside does.
    QWidget::mousePressEvent(event);
    hide();
}

void DirectoryPicker::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        hide();
    QWidget::changeEvent(event);
}

} // namespace quillary
