#include "viewer/app/window_mode.h"

#include "server/book_loader.h"
#include "server/qt/stop_signal_pump.h"
#include "server/start_trace.h"
#include "viewer/app/main_window.h"
#include "viewer/app/splash_window.h"
#include "viewer/chrome/info_box.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace quillary::viewer {

ViewerWindows::ViewerWindows(quillary::container::BookIndex book, RestrictionStore restrictions, Dialogs dialogs) {
    m_main = std::make_unique<MainWindow>(std::move(book), std::move(restrictions), std::move(dialogs));
    m_infoBox = std::make_unique<InfoBox>(m_main->book().options(), m_main.get());
    m_splash = std::make_unique<SplashWindow>(m_main.get());
    m_main->attach(m_infoBox.get(), m_splash.get());
}

ViewerWindows::~ViewerWindows() {
    m_main->attach(nullptr, nullptr);
    m_splash.reset();
    m_infoBox.reset();
    m_main.reset();
}

namespace {

// Chromium's sandbox cannot run for the superuser; the browser refuses to start unless it is off.
void allowRunningAsRoot() {
    if (geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::fputs("bookview: running as root, so the browser's sandbox is turned off.\n", stderr);
}

// The eBook file, as the launcher names it: a descriptor it left open across the exec. Empty when this
// program was started on its own, with the book behind it in its own file.
std::string g_launcherBook;
std::string g_programName;
bool g_windowShown = false;
bool g_preview = false;
QtMessageHandler g_standardHandler = nullptr;

std::string takeLauncherBook() {
    const char* named = std::getenv(quillary::server::kBookVariable);
    if (!named)
        return {};
    std::string book = named;
    // Neither the variable nor the descriptor belongs to the browser's helper processes.
    ::unsetenv(quillary::server::kBookVariable);
    constexpr std::string_view prefix = "/proc/self/fd/";
    if (book.starts_with(prefix))
        ::fcntl(std::atoi(book.c_str() + prefix.size()), F_SETFD, FD_CLOEXEC);
    return book;
}

// A window that cannot start (no connection to the display, a platform plugin that cannot load) must
// not leave the reader with nothing: the launcher is started again to open the book in the browser.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (g_standardHandler)
        g_standardHandler(type, context, message);
    // A preview's creator sees the window end and says what to do.
    if (type != QtFatalMsg || g_launcherBook.empty() || g_windowShown || g_preview)
        return;
    std::fputs("bookview: the window cannot open here; opening the book in the web browser instead.\n", stderr);
    char* arguments[] = {g_programName.data(), const_cast<char*>("--browser"), nullptr};
    ::execv(g_launcherBook.c_str(), arguments);
}

} // namespace

// The port of a creator's preview server, given as "--preview-port N" by the creator that starts this
// program itself; 0 otherwise. An eBook's head never passes an argument to its window program, so no book
// (nor a link, a desktop file or a reader's command) can give one, and the value names a port of this
// computer's loopback, never an address elsewhere.
namespace {

std::uint16_t previewPort(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--preview-port") != 0)
            continue;
        char* end = nullptr;
        const long port = std::strtol(argv[i + 1], &end, 10);
        if (end && *end == '\0' && port > 0 && port < 65536)
            return static_cast<std::uint16_t>(port);
    }
    return 0;
}

} // namespace

int runWindow(int argc, char** argv) {
    quillary::server::traceStart("window", "started");
    const std::uint16_t preview = previewPort(argc, argv);
    g_preview = preview != 0;
    g_launcherBook = takeLauncherBook();
    g_programName = argc > 0 ? argv[0] : "bookview";
    g_standardHandler = qInstallMessageHandler(onQtMessage);
    allowRunningAsRoot();
    QApplication app(argc, argv);
    quillary::server::traceStart("window", "application made");
    QApplication::setApplicationName(QStringLiteral("bookview"));
    QApplication::setOrganizationName(QStringLiteral("Quillary"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/bookview/logo.svg")));

    auto book = quillary::server::loadBook(g_launcherBook);
    if (!book) {
        QMessageBox::critical(nullptr, QStringLiteral("bookview"), QString::fromStdString(book.error()));
        return 1;
    }
    quillary::server::traceStart("window", "book loaded");
    for (const std::string& problem : book->problems())
        std::fprintf(stderr, "bookview: %s\n", problem.c_str());

    ViewerWindows windows(std::move(*book), RestrictionStore::forCurrentUser());
    quillary::server::traceStart("window", "windows made");
    if (windows.main().startFailed())
        return 1;
    // A logout, Ctrl+C or a closed terminal ends the book like its close box does.
    quillary::server::StopSignalPump stopSignals([&windows](int) { windows.main().stopSignalReceived(); });
    if (const auto watching = stopSignals.start(); !watching)
        std::fprintf(stderr, "bookview: cannot watch for stop signals: %s\n", qPrintable(watching.error()));
    if (preview)
        windows.main().setPreviewPort(preview);
    windows.main().show();
    g_windowShown = true;
    quillary::server::traceStart("window", "shown");
    return app.exec();
}

} // namespace quillary::viewer
