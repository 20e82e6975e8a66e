#pragma once
// The main window's controls as the window's tests reach them: by their object names. A control that
// is missing fails the test that wanted it, not the whole test program.
#include "viewer/tests/test_find_control.h"

#include "viewer/app/main_window.h"
#include "viewer/browser/browser_control.h"
#include "viewer/media/media_panel.h"
#include "viewer/media/media_session.h"
#include "viewer/reading/find_bar.h"
#include "viewer/reading/search_panel.h"
#include "viewer/widgets/clickable_picture.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QStringList>
#include <QTest>
#include <QTimer>

namespace windowtest {

struct WindowControls {
    quillary::viewer::BrowserControl* browser = nullptr;
    quillary::viewer::MediaPanel* media = nullptr;
    quillary::viewer::FindBar* findBar = nullptr;
    quillary::viewer::SearchPanel* searchPanel = nullptr;
    quillary::viewer::ClickablePicture* home = nullptr;
    quillary::viewer::ClickablePicture* back = nullptr;
    quillary::viewer::ClickablePicture* forward = nullptr;
    quillary::viewer::ClickablePicture* stop = nullptr;
    quillary::viewer::ClickablePicture* refresh = nullptr;
    quillary::viewer::ClickablePicture* print = nullptr;
    quillary::viewer::ClickablePicture* search = nullptr;
    quillary::viewer::ClickablePicture* about = nullptr;
    quillary::viewer::ClickablePicture* quit = nullptr;
    QLabel* logo = nullptr;
    QFrame* pageFrame = nullptr;
    QProgressBar* progress = nullptr;
    QTimer* buttonTimer = nullptr;

    // The page's own widget, where the reader's presses and keys land.
    QWidget* page() const { return browser->focusProxy() ? browser->focusProxy() : browser; }
};

template <typename T> void findControl(QObject& parent, T*& control, const char* name, QStringList& missing) {
    control = parent.findChild<T*>(QLatin1String(name));
    if (!control)
        missing.append(QLatin1String(name));
}

// Finds every control of `window`; the names of those that are missing, empty when none is.
inline QString findControls(quillary::viewer::MainWindow& window, WindowControls& ui) {
    QStringList missing;
    findControl(window, ui.browser, "browser", missing);
    findControl(window, ui.media, "mediaPanel", missing);
    findControl(window, ui.findBar, "findBar", missing);
    findControl(window, ui.searchPanel, "searchPanel", missing);
    findControl(window, ui.home, "homeButton", missing);
    findControl(window, ui.back, "backButton", missing);
    findControl(window, ui.forward, "forwardButton", missing);
    findControl(window, ui.stop, "stopButton", missing);
    findControl(window, ui.refresh, "refreshButton", missing);
    findControl(window, ui.print, "printButton", missing);
    findControl(window, ui.search, "searchButton", missing);
    findControl(window, ui.about, "aboutButton", missing);
    findControl(window, ui.quit, "quitButton", missing);
    findControl(window, ui.logo, "logo", missing);
    findControl(window, ui.pageFrame, "pageFrame", missing);
    findControl(window, ui.progress, "progressBar", missing);
    findControl(window, ui.buttonTimer, "buttonTimer", missing);
    return missing.join(QLatin1String(", "));
}

// The toolbar's timer runs out now, as it would a second later: the buttons come alive again.
inline bool runOutButtonTimer(const WindowControls& ui) {
    ui.buttonTimer->start(0);
    return QTest::qWaitFor([&] { return !ui.buttonTimer->isActive(); }, 5000);
}

} // namespace windowtest

// Declares `ui`, the controls of `window`, and fails the test when one of them is missing.
#define WINDOW_CONTROLS(window)                                                                                        \
    windowtest::WindowControls ui;                                                                                     \
    do {                                                                                                               \
        const QString missing = windowtest::findControls(window, ui);                                                  \
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no control named ") + missing));                        \
    } while (false)

namespace windowtest {

// The browser of a window whose controls a test has already found.
inline quillary::viewer::BrowserControl* browserOf(quillary::viewer::MainWindow& window) {
    return window.findChild<quillary::viewer::BrowserControl*>(QStringLiteral("browser"));
}

// Dialogs that answer without showing anything: the print dialog as `print` says (no function: the
// reader cancels), and message boxes counted in `messages` when given.
inline quillary::viewer::Dialogs answering(std::function<bool(QPrinter&)> print, QStringList* messages = nullptr) {
    quillary::viewer::Dialogs dialogs;
    dialogs.print = [print = std::move(print)](QPrinter& printer, QWidget*) { return print ? print(printer) : false; };
    dialogs.message = [messages](QWidget*, QMessageBox::Icon, const QString&, const QString& text) {
        if (messages)
            messages->append(text);
    };
    return dialogs;
}

} // namespace windowtest
