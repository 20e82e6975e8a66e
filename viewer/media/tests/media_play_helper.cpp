// A second book for the media panel's test of two books playing at once: plays one file of a book
// through its own panel, in its own process, until the file ends.
//   media_play_helper BOOK PATH KIND
// Prints "file TEMPORARY-FILE" once the file plays, then "ended POSITION LENGTH" at its end (exit 0),
// or "failed: WHY" with the panel's "caption: TEXT" and "hint: TEXT" (exit 1). Nothing in 60 seconds counts as
// a failure.
#include "server/book_loader.h"
#include "viewer/media/media_panel.h"
#include "viewer/media/media_session.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

using namespace quillary::viewer;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: media_play_helper BOOK PATH KIND\n");
        return 2;
    }
    auto book = quillary::server::loadBook(argv[1]);
    if (!book) {
        std::printf("failed: %s\n", book.error().c_str());
        return 1;
    }
    const QString server = QStringLiteral("http://127.0.0.1:23457");
    QWidget host;
    host.resize(748, 449);
    auto* panel = new MediaPanel(&host);
    panel->setGeometry(0, 0, 748, 449);
    panel->setBook(&*book, [server] { return server; });
    host.show();

    auto finish = [&](int code, const QString& line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
        app.exit(code);
    };
    QObject::connect(panel, &MediaPanel::failed, &app, [&](const QString& why) {
        finish(1, QStringLiteral("failed: ") + why + QStringLiteral("\ncaption: ") + panel->caption() +
                      QStringLiteral("\nhint: ") + panel->installHint());
    });
    QObject::connect(panel, &MediaPanel::opened, &app, [&] {
        std::printf("file %s\n", qPrintable(panel->session().tempFilePath()));
        std::fflush(stdout);
    });
    qint64 furthest = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        furthest = std::max(furthest, panel->session().position());
        const qint64 length = panel->session().duration();
        if (panel->deviceOpen() && !panel->session().isPlaying() && length > 0 && furthest >= length - 400)
            finish(0, QStringLiteral("ended %1 %2").arg(furthest).arg(length));
    });
    watch.start(50);
    QTimer::singleShot(60000, &app,
                       [&] { finish(1, QStringLiteral("failed: no end in 60 seconds, at %1").arg(furthest)); });

    panel->show();
    panel->playMedia(server + QString::fromLocal8Bit(argv[2]), static_cast<MediaKind>(QByteArray(argv[3]).toInt()));
    return app.exec();
}
