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

    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->setGeometry(8, 12, 209, 24);
    DriveComboBox1->setToolTip(tr("Mounted file systems"));
    limitOpenList(DriveComboBox1);

    // A double click opens a folder; the last one opened is the start folder.
    DirectoryListBox1 = new DirectoryListBox(this);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setGeometry(8, 40, 209, 233);
    DirectoryListBox1->setToolTip(tr("Double click your eBook directory"));
    DirectoryListBox1->linkDriveBox(DriveComboBox1);
    DirectoryListBox1->setAccessibleDescription(
        tr("Double click a folder or press Space to open it, Backspace opens the folder above; Enter accepts "
           "the opened folder."));
    connect(DirectoryListBox1, &DirectoryListBox::directoryChanged, this, &DirectoryPicker::currentFolderChanged);

    auto* decoration = new QLabel(this);
    decoration->setObjectName(QStringLiteral("Image2"));
    decoration->setGeometry(251, 30, 120, 80);
    decoration->setPixmap(creatorPicture(QStringLiteral("folders.svg"), decoration->size()));

    const QSize acceptSize(120, 38);
    const QPixmap up = creatorPicture(QStringLiteral("accept.svg"), acceptSize);
    Image1 = new PictureButton(QStringLiteral("Image1"), QStringLiteral("Image3"), up, pressedPicture(up),
                               QRect(QPoint(251, 128), acceptSize), this, PictureButton::PressRule::AllButRight,
                               tr("Accept"));
    Image1->setToolTip(tr("Accept selected directory"));
    connect(Image1, &PictureButton::clicked, this, &DirectoryPicker::Image1Click);

    installKeyPreview(this, this);
    centreOnDesktop(this);
    setCurrentFolder(QDir::rootPath());
}

QString DirectoryPicker::currentFolder() const {
    return DirectoryListBox1->directory();
}

void DirectoryPicker::setCurrentFolder(const QString& folder) {
    DirectoryListBox1->setDirectory(folder.isEmpty() ? QDir::rootPath() : folder);
}

void DirectoryPicker::showEvent(QShowEvent* event) {
    // The keyboard starts in the folder list: arrows move, Space opens, Enter accepts.
    DirectoryListBox1->setFocus(Qt::OtherFocusReason);
    QWidget::showEvent(event);
}

void DirectoryPicker::Image1Click() {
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
            Image1Click();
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
