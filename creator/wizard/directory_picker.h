#pragma once
// TForm2: the directory picker, where the author chooses the start folder of the book.
#include <QWidget>

class QComboBox;
class QListWidget;

namespace quillary {

class PictureButton;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    TForm2();

    // The picker's current folder: the start folder the project page scans.
    QString currentFolder() const { return m_folder; }
    // Opens `folder` (lists its subfolders). Never fails: an unreadable folder lists nothing.
    void setCurrentFolder(const QString& folder);

    // Accept: emits accepted() (the project page scans and ticks every entry), then hides.
    void Image1Click();

signals:
    void accepted();

private:
    QString m_folder;
};

} // namespace quillary
