#include "serve_mode.h"

#include "book_loader.h"
#include "content_server.h"
#include "stop_signals.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bookview {

namespace {

// The book file named by the hidden "--book FILE" flag, which lets a test or a script serve a book
// without copying it behind a viewer; empty means the running file itself.
QString bookArgument(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--book") == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    return {};
}

// The hidden "--read-delay MS" flag: every read of the book waits that long, as on slow storage, so
// load runs can show how the server behaves on a USB stick or a network share. 0 when absent.
int readDelayArgument(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--read-delay") == 0)
            return std::max(0, std::atoi(argv[i + 1]));
    return 0;
}

} // namespace

int runServeMode(int argc, char** argv) {
    // Qt's own event loop costs fewer system calls per connection than the GLib one, and serve mode
    // has no window that would need GLib.
    qputenv("QT_NO_GLIB", "1");
    const QString bookFile = bookArgument(argc, argv);
    QCoreApplication app(argc, argv);

    auto loaded = loadBook(bookFile);
    if (!loaded) {
        std::fprintf(stderr, "This eBook cannot be opened: %s\n", loaded.error().c_str());
        return 1;
    }
    const quillary::container::BookIndex& book = *loaded;
    if (!book.hasContainer() || !book.problems().empty() || book.count() == 0) {
        std::fputs(book.hasContainer() ? "This eBook is damaged and cannot be served:\n"
                                       : "This file holds no book to serve:\n",
                   stderr);
        for (const std::string& problem : book.problems())
            std::fprintf(stderr, "  %s\n", problem.c_str());
        if (book.problems().empty())
            std::fputs("  the book has no files\n", stderr);
        return 1;
    }

    StopSignals stopSignals;
    if (!stopSignals.isWatching()) {
        std::fprintf(stderr, "This eBook cannot watch for its stop signals: %s\n",
                     qPrintable(stopSignals.errorString()));
        return 1;
    }
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app, &QCoreApplication::quit);

    ContentServer server(book);
    server.setReadDelay(std::chrono::milliseconds(readDelayArgument(argc, argv)));
    if (!server.start()) {
        std::fputs("Cannot create socket: I cannot create ebook winsocket port on your machine\n", stderr);
        return 1;
    }
    const QString startPage = QString::fromStdString(book.options().get(quillary::container::OptionField::StartPage));
    std::printf("%s\n", server.address(startPage).toUtf8().constData());
    std::fflush(stdout);

    const int code = app.exec();
    server.close();
    return code;
}

} // namespace bookview
