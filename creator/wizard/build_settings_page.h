#pragma once
// The build settings page, second and last page of the wizard.
#include "creator/core/book_choices.h"
#include "creator/core/display_editors.h"
#include "creator/wizard/wizard_model.h"

#include <QComboBox>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QTemporaryFile;
class QLabel;
class QLineEdit;

namespace quillary {

class DirectoryListBox;
class PictureButton;

// A drop-down list that reports when its open list closes, picked from or not.
class CloseUpComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void hidePopup() override;
signals:
    // Queued behind the pick that closed the list, so it runs after activated().
    void closedUp();
};

class BuildSettingsPage : public QWidget {
    Q_OBJECT
public:
    // Creates the controls with their defaults. Each show loads what the page shows from `model`, and
    // leaving the page (hidden, or Compile) saves the author's settings into it; `model` must outlive
    // the page.
    explicit BuildSettingsPage(WizardModel& model);
    ~BuildSettingsPage() override;

    // After a compile: the size editors show the size the compile wrote into the model for a fixed size
    // entry.
    void showCompiledSize();

    // How Preview starts the preview program with its arguments; returns false when it cannot. By default
    // a process of its own, which outlives the wizard; tests look at what it would start.
    using PreviewStarter = std::function<bool(const QString& program, const QStringList& args)>;
    void setPreviewStarter(PreviewStarter starter) { m_startPreview = std::move(starter); }

signals:
    void compileRequested();
    void previousRequested();
    // Escape anywhere on the page: the quit window.
    void quitRequested();
    // QUIT: the creator ends at once.
    void endRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Compile: saves the settings, stores WizardPosition and emits compileRequested(); checks nothing.
    void compileClicked();
    // Preview: saves the settings and shows the chosen files as their book, live from the folder, in
    // the book's own window (quillary preview).
    void previewClicked();
    // Previous: saves the settings, stores WizardPosition and emits previousRequested() (the shell shows
    // the project page).
    void previousClicked();

    void load();
    void save();
    void moveForward(QComboBox* box, PickRole role);
    // Shows the editors' texts and the two boxes' entries as the rules left them.
    void showEditors();
    bool editorKey(DisplayEditors::Editor editor, QKeyEvent* event);
    QLineEdit* editor(DisplayEditors::Editor editor) const;
    const DisplayEditors::Editor* editorOf(const QObject* object) const;

    WizardModel& m_model;
    DisplayEditors m_editors;
    bool m_showingOutputFolder = false; // the page itself is opening the output folder in the list
    bool m_outputFolderPicked = false;  // the author opened a folder in the list since the last save
    QString m_outputFolderNote;         // the note the output folder's hint carries

    QComboBox* m_startPageBox = nullptr;
    QComboBox* m_splashBox = nullptr;
    QComboBox* m_logoBox = nullptr;
    QComboBox* m_iconBox = nullptr;
    QComboBox* m_skinBox = nullptr;
    QComboBox* m_sizeBox = nullptr;
    CloseUpComboBox* m_positionBox = nullptr;
    QLineEdit* m_widthEdit = nullptr;
    QLineEdit* m_heightEdit = nullptr;
    QLineEdit* m_topEdit = nullptr;
    QLineEdit* m_leftEdit = nullptr;
    QComboBox* m_driveBox = nullptr;
    DirectoryListBox* m_folderList = nullptr;
    QLineEdit* m_outputFolderEdit = nullptr;
    QLineEdit* m_outputNameEdit = nullptr;
    QCheckBox* m_printCheck = nullptr;
    QCheckBox* m_quitWithEscCheck = nullptr;
    QCheckBox* m_searchCheck = nullptr;
    QCheckBox* m_compressCheck = nullptr;
    QComboBox* m_headBox = nullptr;
    PictureButton* m_previousButton = nullptr;
    PictureButton* m_compileButton = nullptr;
    PictureButton* m_previewButton = nullptr;
    PreviewStarter m_startPreview;
    std::unique_ptr<QTemporaryFile> m_previewList; // the chosen files' book paths, read by the preview
    PictureButton* m_quitButton = nullptr;
};

} // namespace quillary
