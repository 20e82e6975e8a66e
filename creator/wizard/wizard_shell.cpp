#include "creator/wizard/wizard_shell.h"

#include "creator/wizard/about_window.h"
#include "creator/wizard/build_settings_page.h"
#include "creator/wizard/directory_picker.h"
#include "creator/wizard/form_basics.h"
#include "creator/wizard/project_page.h"
#include "creator/wizard/quit_window.h"
#include "creator/wizard/status_window.h"
#include "creator/wizard/warning_window.h"
#include "creator/wizard/wizard_settings.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>

namespace quillary {

WizardShell::WizardShell() : m_endApplication([] { QCoreApplication::exit(0); }) {
    WizardModel& model = m_session.model();
    // The system the last book was made for, as the author left it.
    model.job.headFor = keptHeadChoice();
    m_projectPage = new ProjectPage(model);
    m_picker = new DirectoryPicker;
    m_statusWindow = new StatusWindow(m_session);
    m_buildSettingsPage = new BuildSettingsPage(model);
    connect(m_buildSettingsPage, &BuildSettingsPage::previousRequested, this, &WizardShell::showProjectPage);
    connect(m_buildSettingsPage, &BuildSettingsPage::quitRequested, this, &WizardShell::showQuitWindow);
    connect(m_buildSettingsPage, &BuildSettingsPage::endRequested, this, &WizardShell::endApplication);
    connect(m_buildSettingsPage, &BuildSettingsPage::compileRequested, &m_session, &CompileSession::request);
    connect(&m_session, &CompileSession::compileRequested, this, [this] {
        m_statusWindow->show();
        m_statusWindow->raise();
        // The page below is disabled now: the keyboard goes to the status window and its DONE.
        m_statusWindow->activateWindow();
    });
    connect(m_statusWindow, &StatusWindow::holdingPage, this, [this](bool held) {
        m_buildSettingsPage->setEnabled(!held);
        // The keyboard goes back to the page, to the control it was on.
        if (!held)
            m_buildSettingsPage->activateWindow();
    });
    m_buildSettingsPage->installEventFilter(this);
    // The size editors show what the compiler wrote for a fixed size entry.
    connect(&m_session, &CompileSession::compileFinished, m_buildSettingsPage, &BuildSettingsPage::showCompiledSize);
    m_quitWindow = new QuitWindow;
    m_aboutWindow = new AboutWindow(model, m_projectPage);
    m_warningWindow = new WarningWindow;

    m_projectPage->setDirectoryPicker(m_picker);
    connect(m_projectPage, &ProjectPage::nextAccepted, this, &WizardShell::showBuildSettingsPage);
    connect(m_projectPage, &ProjectPage::noPageChosen, this, [this] {
        centreOver(m_warningWindow, m_projectPage);
        m_warningWindow->show();
        m_warningWindow->raise();
        m_warningWindow->activateWindow();
    });
    connect(m_projectPage, &ProjectPage::quitRequested, this, &WizardShell::showQuitWindow);
    connect(m_projectPage, &ProjectPage::closed, this, &WizardShell::endApplication);
    connect(m_projectPage, &ProjectPage::browseRequested, this, [this] {
        m_picker->show();
        m_picker->activateWindow();
    });
    connect(m_projectPage, &ProjectPage::aboutRequested, this, [this] {
        m_aboutWindow->show();
        m_aboutWindow->activateWindow();
    });
    connect(m_picker, &DirectoryPicker::accepted, m_projectPage, &ProjectPage::acceptFolder);
    // However the warning went away, the page takes input again, the keyboard included.
    connect(m_warningWindow, &WarningWindow::acknowledged, m_projectPage, [this] {
        m_projectPage->setEnabled(true);
        if (m_projectPage->isVisible())
            m_projectPage->activateWindow();
    });
    connect(m_quitWindow, &QuitWindow::quitConfirmed, this, &WizardShell::endApplication);
    connect(m_aboutWindow, &AboutWindow::dismissed, this, [this](bool toPage) {
        m_projectPage->show();
        if (toPage)
            m_projectPage->activateWindow();
    });
}

WizardShell::~WizardShell() {
    // Each window belongs to the shell; the last created goes first.
    const QList<QWidget*> all = windows();
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        delete *it;
}

QList<QWidget*> WizardShell::windows() const {
    return {m_projectPage, m_picker, m_statusWindow, m_buildSettingsPage, m_quitWindow, m_aboutWindow, m_warningWindow};
}

void WizardShell::start() {
    m_projectPage->show();
}

void WizardShell::showBuildSettingsPage() {
    m_buildSettingsPage->move(model().wizardPosition);
    QCoreApplication::processEvents();
    m_buildSettingsPage->show();
    m_buildSettingsPage->activateWindow();
    m_projectPage->hide();
}

void WizardShell::showProjectPage() {
    m_projectPage->move(model().wizardPosition);
    QCoreApplication::processEvents();
    m_projectPage->show();
    m_projectPage->activateWindow();
    m_buildSettingsPage->hide();
}

void WizardShell::showQuitWindow() {
    m_quitWindow->show();
    m_quitWindow->raise();
    m_quitWindow->activateWindow();
}

void WizardShell::endApplication() {
    m_endApplication();
}

bool WizardShell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_buildSettingsPage && event->type() == QEvent::Close && m_session.isRunning()) {
        event->ignore();
        askToStopAndClose();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void WizardShell::askToStopAndClose() {
    if (!m_stopQuestion) {
        m_stopQuestion = new QMessageBox(QMessageBox::Question, tr("Quillary"),
                                         tr("An eBook is being compiled. Stop the compile and close Quillary?"),
                                         QMessageBox::Yes | QMessageBox::No, m_statusWindow);
        m_stopQuestion->setObjectName(QStringLiteral("stopQuestion"));
        m_stopQuestion->setDefaultButton(QMessageBox::No);
        m_stopQuestion->setEscapeButton(QMessageBox::No);
        connect(m_stopQuestion, &QMessageBox::finished, this, [this](int answer) {
            if (answer != QMessageBox::Yes)
                return;
            if (!m_session.isRunning()) {
                endApplication();
                return;
            }
            // Ended within a piece of a file: the program goes once the compile has cleaned up.
            connect(&m_session, &CompileSession::compileFinished, this, &WizardShell::endApplication,
                    Qt::SingleShotConnection);
            m_session.stop();
        });
    }
    m_stopQuestion->open();
}

} // namespace quillary
