#pragma once
// The build settings page, second and last page of the wizard.
#include "creator/book_choices.h"
#include "creator/compile_runner.h"
#include "creator/display_editors.h"
#include "creator/wizard/wizard_model.h"

#include <QComboBox>
#include <QWidget>

#include <memory>

class QCheckBox;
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
    // FormCreate: the controls with their defaults, and the compiler's working state (this run's key
    // seed and key table). Reads and writes `model`, which must outlive the page.
    explicit BuildSettingsPage(WizardModel& model);
    ~BuildSettingsPage() override;

    // The compiler of this creator run and the runner that runs it off the window's thread.
    EbookCompiler& compiler() { return *m_compiler; }
    CompileRunner& runner() { return *m_runner; }

    // What the compiler reads from this page's controls: the settings, the output folder and name.
    void saveTo(CompileJob& job) const;
    // After a compile: the size editors show the size the compiler wrote for a fixed size entry.
    void showCompiledSize(const container::BookSettings& settings);

    // Compile: sets CompileRequested, stores WizardPosition and emits compileRequested(); checks nothing.
    void Image9Click();
    // Previous: stores WizardPosition and emits previousRequested() (the shell shows the project page).
    void Image1Click();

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
    void changeEvent(QEvent* event) override;

private:
    void FormShow();
    void moveForward(QComboBox* box, PickRole role);
    // Shows the editors' texts and the two boxes' entries as the rules left them.
    void showEditors();
    bool editorKey(DisplayEditors::Editor editor, QKeyEvent* event);
    QLineEdit* editor(DisplayEditors::Editor editor) const;
    const DisplayEditors::Editor* editorOf(const QObject* object) const;

    WizardModel& m_model;
    std::unique_ptr<EbookCompiler> m_compiler;
    CompileRunner* m_runner = nullptr;
    DisplayEditors m_editors;
    QStringList m_imageFileList; // ImageFileList, rebuilt on every show
    bool m_showingOutputFolder = false; // the page itself is opening the output folder in the list
    QString m_outputFolderNote;         // the note the output folder's hint carries

    QComboBox* ComboBox4 = nullptr;
    QComboBox* ComboBox5 = nullptr;
    QComboBox* ComboBox6 = nullptr;
    QComboBox* ComboBox7 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    CloseUpComboBox* ComboBox3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QComboBox* DriveComboBox1 = nullptr;
    DirectoryListBox* DirectoryListBox1 = nullptr;
    QLineEdit* DeployEdit = nullptr;
    QLineEdit* OutNameEdit1 = nullptr;
    QCheckBox* PrintCheck = nullptr;
    QCheckBox* QuitESCcheck = nullptr;
    PictureButton* Image1 = nullptr;
    PictureButton* Image9 = nullptr;
    PictureButton* Image2 = nullptr;
};

} // namespace quillary
