// `quillary preview`: the book live from its folder while the author writes.
#include "creator/cli/cli_build.h"
#include "creator/cli/cli_left_out.h"
#include "creator/cli/cli_output.h"
#include "creator/cli/cli_request.h"
#include "creator/cli/printable.h"
#include "creator/core/book_choices.h"
#include "creator/preview/preview_session.h"
#include "creator/preview/preview_window.h"
#include "server/qt/stop_signal_pump.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace quillary {

namespace {

// A screen the author looks at: an X or a Wayland display. Unlike the wizard's check, a platform named in
// QT_QPA_PLATFORM does not count: "offscreen" would draw the preview where nobody sees it, and the
// address in the terminal serves the author better there.
bool screenAvailable() {
    const auto set = [](const char* name) { return !qEnvironmentVariableIsEmpty(name); };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

} // namespace

int runPreview(const QStringList& args, CliOutput& output, const QString& creatorFile) {
    BuildRequest request;
    request.command = QStringLiteral("preview");
    if (auto exitCode = readRequest(args, request, output))
        return *exitCode;
    const QString folder = normalizeStartFolder(QFileInfo(request.folder).absoluteFilePath());
    ScanResult scan = scanWithProgress(folder, request.filters, {}, output);
    chooseUnderTheLimit(scan, request, output);
    LeftOutLog log(output, scan.startFolder, request.verbose, request.verbose || request.all);
    logScanLeftOut(scan, log, output);
    log.close();
    // From the wizard: the files ticked in its list are the book's.
    std::optional<QSet<QString>> ticked;
    if (!request.onlyFile.isEmpty()) {
        QFile list(request.onlyFile);
        if (!list.open(QIODevice::ReadOnly))
            return output.cannotRun(
                QStringLiteral("--only: cannot read %1: %2").arg(printable(request.onlyFile), list.errorString()));
        const QStringList paths = QString::fromUtf8(list.readAll()).split(u'\n', Qt::SkipEmptyParts);
        ticked = QSet<QString>(paths.cbegin(), paths.cend());
        keepTicked(scan, *ticked);
    }
    ChosenBook book;
    container::BookSettings& settings = request.settings;
    if (auto exitCode = chooseBook(request, scan, book, settings, output))
        return *exitCode;

    PreviewSetup setup;
    setup.folder = folder;
    setup.shownFolder = request.folder;
    setup.filters = request.filters;
    setup.everyFile = request.all;
    setup.search = request.search;
    setup.linkCheck = request.linkCheck;
    setup.port = request.port;
    setup.ticked = ticked;
    PreviewSession session(setup, [&output](const QString& line) { output.line(printable(line)); });
    if (const Result<void, QString> serving = session.start(std::move(scan)); !serving)
        return output.cannotRun(QStringLiteral("cannot serve the preview: %1").arg(serving.error()));
    const QString startPage = QString::fromStdString(settings.startPage);
    const QString address = session.address(startPage);
    output.line(QStringLiteral("Start page: %1").arg(printable(startPage)));
    output.line(QStringLiteral("Preview of %1 at %2 (Ctrl+C ends it)").arg(printable(request.folder), address));

    server::StopSignalPump stops([](int) { QCoreApplication::quit(); });
    // Where they cannot be watched, Ctrl+C ends the preview at once, as it always would.
    static_cast<void>(stops.start());
    std::unique_ptr<PreviewWindow> window;
    if (request.browser) {
        if (!QProcess::startDetached(QStringLiteral("xdg-open"), {address}))
            output.error(QStringLiteral("no browser could be opened (xdg-open); open %1 yourself").arg(address));
    } else if (screenAvailable()) {
        window = std::make_unique<PreviewWindow>(creatorFile);
        // Closing the book's window ends the preview; a window that cannot start leaves it serving.
        window->setEnded([&](const Result<void, QString>& ended) {
            if (ended) {
                QCoreApplication::quit();
                return;
            }
            output.error(QStringLiteral("%1; the preview goes on at %2").arg(ended.error(), address));
        });
        if (const auto opened = window->open(settings, session.site().scan().entries, session.port(), request.search);
            !opened) {
            output.error(
                QStringLiteral("%1; the preview goes on at %2 (or use --browser)").arg(opened.error(), address));
            window.reset();
        }
    } else {
        output.line(QStringLiteral("No display: open the address in a browser."));
    }
    const int exitCode = QCoreApplication::exec();
    output.line(QStringLiteral("Preview ended."));
    return exitCode;
}

} // namespace quillary
