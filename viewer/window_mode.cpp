/*
 * Runs the book as a desktop program: it prepares the environment, loads the book, builds the
 * windows and enters the event loop. The order of the locals in runWindow matters, since they are
 * destroyed in reverse: the signal watcher, then the windows, then the application they need.
 */
#include "window_mode.h"

#include "info_box.h"
#include "main_window.h"
#include "server/book_loader.h"
#include "splash_window.h"
#include "server/stop_signals.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <cstdio>
#include <unistd.h>

namespace bookview {

ViewerWindows::ViewerWindows(quillary::container::BookIndex book, RestrictionStore restrictions) {
    m_main = std::make_unique<TForm1>(std::move(book), std::move(restrictions));
    // `book` has been moved from by now, so the options are read from the main window's own copy.
    m_infoBox = std::make_unique<TForm2>(m_main->book().options(), m_main.get());
    m_splash = std::make_unique<TForm5>(m_main.get());
    m_main->attach(m_infoBox.get(), m_splash.get());
}

ViewerWindows::~ViewerWindows() {
    // The main window holds plain pointers to the other two, so they are withdrawn before their
    // objects go.
    m_main->attach(nullptr, nullptr);
    m_splash.reset();
    m_infoBox.reset();
    m_main.reset();
}

namespace {

// Chromium's sandbox cannot run for the superuser; the browser refuses to start unless it is off.
void allowRunningAsRoot() {
    // A variable already set, even to an empty value, is left as it is.
    if (geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::fputs("bookview: running as root, so the browser's sandbox is turned off.\n", stderr);
}

} // namespace

int runWindow(int argc, char** argv) {
    allowRunningAsRoot();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bookview"));
    QApplication::setOrganizationName(QStringLiteral("Quillary"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/bookview/logo.svg")));

    auto book = loadBook();
    if (!book) {
        QMessageBox::critical(nullptr, QStringLiteral("bookview"), QString::fromStdString(book.error()));
        return 1;
    }
    // Read before the book is moved into the windows below.
    for (const std::string& problem : book->problems())
        std::fprintf(stderr, "bookview: %s\n", problem.c_str());

    ViewerWindows windows(std::move(*book), RestrictionStore::forCurrentUser());
    if (windows.main().startFailed())
        return 1;
    // A logout, Ctrl+C or a closed terminal ends the book like its close box does.
    StopSignals stopSignals;
    // Not fatal: the window still opens, only without a watch for stop signals.
    if (!stopSignals.isWatching())
        std::fprintf(stderr, "bookview: cannot watch for stop signals: %s\n", qPrintable(stopSignals.errorString()));
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &windows.main(), &TForm1::StopSignalReceived);
    windows.main().show();
    return app.exec();
}

} // namespace bookview
