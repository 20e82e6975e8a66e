#pragma once
// The compilation status window, which stands over the build settings page while a book is made.
#include "creator/ebook_compiler.h"
#include "creator/wizard/wizard_model.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTimer;

namespace quillary {

class PictureButton;
class BuildSettingsPage;

class StatusWindow : public QWidget, public CompileObserver {
    Q_OBJECT
public:
    // Reads CompileRequested, the chosen files and the product information from `model`, which must
    // outlive the window.
    explicit StatusWindow(WizardModel& model);
    ~StatusWindow() override;

    // The page this window disables while it is up, whose controls and compiler the compile uses.
    void setBuildSettingsPage(BuildSettingsPage* page) { m_page = page; }

    // DONE: enables the build settings page and hides the window; the lines stay until the next compile.
    void Image1Click();

    // The compiler's reports, delivered on the window's thread.
    void statusLine(const QString& line) override;
    void progressStep() override;
    void compileEnded(CompileOutcome outcome) override;

signals:
    // After a compile has ended and DONE is shown.
    void compileFinished(quillary::CompileOutcome outcome);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void Timer1Timer();

    WizardModel& m_model;
    BuildSettingsPage* m_page = nullptr;

    QPlainTextEdit* CompileMemo1 = nullptr;
    QProgressBar* CompileProgress1 = nullptr;
    QLabel* Image3 = nullptr;
    QLabel* Image4 = nullptr;
    PictureButton* Image1 = nullptr;
    QTimer* Timer1 = nullptr;
};

} // namespace quillary
