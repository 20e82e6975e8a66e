#pragma once
// The project page, first page of the wizard and the creator's main window.
#include "creator/scan/folder_scan.h"
#include "creator/wizard/wizard_model.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;

namespace quillary {

class PictureButton;
class DirectoryPicker;

class ProjectPage : public QWidget {
    Q_OBJECT
public:
    // The page reads and writes `model`, which must outlive it. Creates its controls; the
    // check list starts empty and nothing is scanned until Refresh or the picker's accept.
    explicit ProjectPage(WizardModel& model);
    ~ProjectPage() override;

    // The directory picker whose current folder the scan reads and the page names (set once by the shell).
    void setDirectoryPicker(DirectoryPicker* picker);

    // The picker accepted a folder: scan, tick every entry, let pending events run, show the page.
    void acceptFolder();

    // The last scan (extension lists, folder list, entries); empty before the first one.
    const ScanResult& lastScan() const { return m_scan; }

signals:
    // Next chose at least one page: the shell shows the build settings page at WizardPosition.
    void nextAccepted();
    // Next found no page among the ticked files: the shell shows the warning window.
    void noPageChosen();
    // Escape on the page.
    void quitRequested();
    // Browse: the shell shows the directory picker.
    void browseRequested();
    // The about button: the shell shows the about window.
    void aboutRequested();
    // The main window was closed: the program ends.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Refresh: scans the picker's current folder with the three filter fields; every entry unticked.
    void refreshClicked();
    // Select all / deselect all.
    void selectAllClicked();
    void deselectAllClicked();
    // Next: ChosenFiles, ContentFileList and the ticked entries into the model, from the tick marks and
    // the content extensions of the last scan. With at least one page: WizardPosition := the page's
    // place and nextAccepted(). With none: the page is disabled and noPageChosen() asks for the warning.
    void nextClicked();

    void browseClicked();
    void helpClicked();
    void whatsNewClicked();
    void scan(bool tickAll);
    void showStartFolder(const QString& folder);
    void showProductTextFull(QLineEdit* edit, const QString& hint, bool tellNow);
    // The folder that holds the creator: its program's, or the creator file the model names.
    QString creatorFolder() const;
    // The output folder's start, unless the author has picked one: see defaultOutputFolder().
    void updateOutputFolder(const QString& startFolder);
    void activated();
    void deactivated();
    void reportLeftOut();

    WizardModel& m_model;
    DirectoryPicker* m_picker = nullptr;
    ScanResult m_scan;
    bool m_firstActivation = true;

    QLineEdit* m_titleEdit = nullptr;
    QLineEdit* m_authorEdit = nullptr;
    QLineEdit* m_homePageEdit = nullptr;
    QLineEdit* m_emailEdit = nullptr;
    QLineEdit* m_documentsEdit = nullptr;  // document extensions
    QLineEdit* m_imagesEdit = nullptr;     // image extensions
    QLineEdit* m_multimediaEdit = nullptr; // multimedia extensions
    QCheckBox* m_includeMultimedia = nullptr;
    QCheckBox* m_followOutsideLinks = nullptr;
    QListWidget* m_folderList = nullptr; // FolderList, never shown
    QListWidget* m_fileList = nullptr;   // the file check list
    QProgressBar* m_scanProgress = nullptr;
    QLabel* m_startFolder = nullptr; // names the chosen start folder
    QLabel* m_emptyList = nullptr;   // in the file list's place when a scan found nothing
};

} // namespace quillary
