#pragma once
// The drive selector and directory list pair of the creator's pages: mount points stand in for drives,
// and the list shows the current folder's way down from its root and the folders inside it.
#include <QElapsedTimer>
#include <QListWidget>

class QComboBox;

namespace quillary {

class DirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirectoryListBox(QWidget* parent = nullptr);

    // The current folder: absolute and clean; empty before the first setDirectory().
    QString directory() const { return m_directory; }
    // Opens `folder`: lists its way down and its subfolders (hidden ones left out) and emits
    // directoryChanged() when it differs from the current folder. A folder that cannot be listed shows
    // no subfolders; a folder that does not exist is opened at its nearest existing parent.
    void setDirectory(const QString& folder);

    // Links `drives` to this list: fills it with the mount points, opens the chosen one's root, and
    // selects the mount point that holds the current folder whenever it changes.
    void linkDriveBox(QComboBox* drives);

signals:
    void directoryChanged(const QString& folder);

protected:
    // The keyboard's way through the folders: Space opens the highlighted folder, as a double click
    // does, and Backspace opens the folder above the current one.
    void keyPressEvent(QKeyEvent* event) override;
    // Typing a folder's first letters highlights it; the indent before each name does not count.
    void keyboardSearch(const QString& search) override;

private:
    void openItem(QListWidgetItem* item);
    void selectDrive();

    QString m_directory;
    QComboBox* m_drives = nullptr;
    QString m_typed;        // the letters typed so far for keyboardSearch()
    QElapsedTimer m_typing; // since the last of them
};

} // namespace quillary
