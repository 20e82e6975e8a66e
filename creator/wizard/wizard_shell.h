#pragma once
// WizardShell: creates the creator's seven windows once, in their order, owns them and the wizard's
// model, and wires the ways between them (next, previous, quit, about, warning).
#include "creator/wizard/wizard_model.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

namespace quillary {

class TForm1;
class TForm2;
class TForm4;
class TForm5;
class TForm6;
class TForm9;
class TFormWarn1;

class WizardShell : public QObject {
    Q_OBJECT
public:
    // Creates every window, hidden: project page, directory picker, status window, build settings
    // page, quit window, about window, warning window. Needs a QApplication.
    WizardShell();
    ~WizardShell() override;

    // Shows the project page, the only window visible at start.
    void start();

    WizardModel& model() { return m_model; }
    TForm1* projectPage() const { return m_projectPage; }
    TForm2* directoryPicker() const { return m_picker; }
    TForm4* statusWindow() const { return m_statusWindow; }
    TForm5* buildSettingsPage() const { return m_buildSettingsPage; }
    TForm6* quitWindow() const { return m_quitWindow; }
    TForm9* aboutWindow() const { return m_aboutWindow; }
    TFormWarn1* warningWindow() const { return m_warningWindow; }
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

private:
    WizardModel m_model;
    TForm1* m_projectPage = nullptr;
    TForm2* m_picker = nullptr;
    TForm4* m_statusWindow = nullptr;
    TForm5* m_buildSettingsPage = nullptr;
    TForm6* m_quitWindow = nullptr;
    TForm9* m_aboutWindow = nullptr;
    TFormWarn1* m_warningWindow = nullptr;
    std::function<void()> m_endApplication;
};

} // namespace quillary
