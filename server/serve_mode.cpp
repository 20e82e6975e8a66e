#include "serve_mode.h"

#include "book_loader.h"
#include "content_server.h"
#include "stop_signals.h"

#include <algorithm>
#include <cstdio>

namespace quillary::server {

namespace {

// Says why a loaded book cannot be served, or nothing when it can.
bool reportUnservable(const container::BookIndex& book) {
    if (book.hasContainer() && book.problems().empty() && book.count() > 0)
        return false;
    std::fputs(book.hasContainer() ? "This eBook is damaged and cannot be served:\n"
                                   : "This file holds no book to serve:\n",
               stderr);
    for (const std::string& problem : book.problems())
        std::fprintf(stderr, "  %s\n", problem.c_str());
    if (book.problems().empty())
        std::fputs("  the book has no files\n", stderr);
    return true;
}

} // namespace

std::string describeDuration(std::chrono::milliseconds duration) {
    using namespace std::chrono;
    const auto count = [](long long n, const char* unit) {
        return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
    };
    if (duration >= hours(1) && duration % hours(1) == milliseconds(0))
        return count(duration_cast<hours>(duration).count(), "hour");
    if (duration >= minutes(1) && duration % minutes(1) == milliseconds(0))
        return count(duration_cast<minutes>(duration).count(), "minute");
    if (duration % seconds(1) == milliseconds(0))
        return count(duration_cast<seconds>(duration).count(), "second");
    return count(duration.count(), "millisecond");
}

int runServeMode(const ServeOptions& options) {
    auto loaded = loadBook(options.bookFile);
    if (!loaded) {
        std::fprintf(stderr, "This eBook cannot be opened: %s\n", loaded.error().c_str());
        return 1;
    }
    const container::BookIndex& book = *loaded;
    if (reportUnservable(book))
        return 1;

    StopSignals stopSignals;
    if (const auto watching = stopSignals.start(); !watching) {
        std::fprintf(stderr, "This eBook cannot watch for its stop signals: %s\n", watching.error().c_str());
        return 1;
    }
    ContentServer server(book);
    server.setBookReader(options.bookReader);
    if (options.port) {
        if (const auto listening = server.startOn(options.port); !listening) {
            std::fprintf(stderr, "bookview: cannot serve the book on %s.\n", listening.error().c_str());
            return 2;
        }
    } else if (const auto listening = server.start(); !listening) {
        std::fputs("Cannot create socket: I cannot create ebook winsocket port on your machine\n", stderr);
        // Every port taken: the line above says it all. A server that could not be set up adds why.
        if (server.portAttempts() < ContentServer::kMaxPortAttempts)
            std::fprintf(stderr, "  %s\n", listening.error().c_str());
        return 1;
    }
    const std::string start = server.address(book.options().get(container::OptionField::StartPage));
    if (options.announce) {
        options.announce(start);
    } else {
        std::printf("%s\n", start.c_str());
    }
    std::fflush(stdout);

    using Clock = ContentServer::Clock;
    auto nextSecond = Clock::now() + std::chrono::seconds(1);
    for (;;) {
        int timeout = server.nextTimeout();
        const auto untilSecond = std::chrono::duration_cast<std::chrono::milliseconds>(nextSecond - Clock::now());
        if (options.everySecond || options.quietLimit.count() > 0)
            timeout = timeout < 0 ? static_cast<int>(std::max<long long>(0, untilSecond.count()))
                                  : std::min(timeout, static_cast<int>(std::max<long long>(0, untilSecond.count())));
        server.waitForEvents(timeout, stopSignals.descriptor());
        if (!stopSignals.take().empty())
            break;
        server.processEvents();
        if (Clock::now() < nextSecond)
            continue;
        nextSecond = Clock::now() + std::chrono::seconds(1);
        if (options.everySecond)
            options.everySecond();
        if (options.quietLimit.count() > 0 && server.connectionCount() == 0 &&
            Clock::now() - server.quietSince() >= options.quietLimit) {
            std::printf("No page of this eBook was asked for in %s, so it has closed. Start the eBook again to "
                        "read on.\n",
                        describeDuration(options.quietLimit).c_str());
            std::fflush(stdout);
            break;
        }
    }
    server.close();
    return 0;
}

} // namespace quillary::server
