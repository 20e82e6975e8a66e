#pragma once
// WizardShell: creates the creator's seven windows once, in their order, owns them and the wizard's
// compile session (the model, the compiler, the runner), and wires the ways between them (next,
// previous, quit, about, warning, compile).
#include "creator/wizard/compile_session.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace quillary {

class ProjectPage;
class DirectoryPicker;
class StatusWindow;
class BuildSettingsPage;
class QuitWindow;
class AboutWindow;
class WarningWindow;

class WizardShell : public QObject {
    Q_OBJECT
public:
    // Creates every window, hidden: project page, directory picker, status window, build settings
    // page, quit window, about window, warning window. Needs a QApplication.
    WizardShell();
    ~WizardShell() override;

    // Shows the project page, the only window visible at start.
    void start();

    CompileSession& session() { return m_session; }
    WizardModel& model() { return m_session.model(); }
    ProjectPage* projectPage() const { return m_projectPage; }
    DirectoryPicker* directoryPicker() const { return m_picker; }
    StatusWindow* statusWindow() const { return m_statusWindow; }
    BuildSettingsPage* buildSettingsPage() const { return m_buildSettingsPage; }
    QuitWindow* quitWindow() const { return m_quitWindow; }
    AboutWindow* aboutWindow() const { return m_aboutWindow; }
    WarningWindow* warningWindow() const { return m_warningWindow; }
    // Every window in creation order.
    QList<QWidget*> windows() const;

    // What ending the program does; by default QCoreApplication::exit(0). Tests replace it.
    void setEndApplication(std::function<void()> end) { m_endApplication = std::move(end); }

    // The hand-over from the project page's Next to the build settings page: moves that page to
    // WizardPosition, lets pending events run once, shows it and hides the project page.
    void showBuildSettingsPage();
    // Back to the project page from any other page, at WizardPosition.
    void showProjectPage();
    // Escape on a page: shows the quit window (the one window, shown again if it is already up).
    void showQuitWindow();
    // Yes in the quit window, closing the main window: ends the program at once.
    void endApplication();

protected:
    // Closing the build settings page while a compile runs asks first (stopQuestion); Yes stops the
    // compile and ends the program once it has ended, No leaves both as they were.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void askToStopAndClose();

    CompileSession m_session;
    ProjectPage* m_projectPage = nullptr;
    DirectoryPicker* m_picker = nullptr;
    StatusWindow* m_statusWindow = nullptr;
    BuildSettingsPage* m_buildSettingsPage = nullptr;
    QuitWindow* m_quitWindow = nullptr;
    AboutWindow* m_aboutWindow = nullptr;
    WarningWindow* m_warningWindow = nullptr;
    QMessageBox* m_stopQuestion = nullptr;
    std::function<void()> m_endApplication;
};

} // namespace quillary
