#pragma once
// The directory picker, where the author chooses the start folder of the book.
#include <QWidget>

class QComboBox;
class QLabel;

namespace quillary {

class DirectoryListBox;
class PictureButton;

class DirectoryPicker : public QWidget {
    Q_OBJECT
public:
    DirectoryPicker();

    // The picker's current folder: the start folder the project page scans.
    QString currentFolder() const;
    // Opens `folder`: the folder list shows the way down to it and its subfolders, the mount box the
    // mount point that holds it. Never fails: a folder that cannot be read lists no subfolders, and one
    // that does not exist opens at its nearest existing parent.
    void setCurrentFolder(const QString& folder);

signals:
    void accepted();
    // The current folder changed: a folder was opened here or set from outside.
    void currentFolderChanged(const QString& folder);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Accept: emits accepted() (the project page scans, ticks every entry and shows itself), then hides.
    void acceptClicked();

    QComboBox* m_driveBox = nullptr;
    DirectoryListBox* m_folderList = nullptr;
};

} // namespace quillary
