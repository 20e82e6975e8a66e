// Plays one film of a book through the media panel again and again, in a window, for the media
// stress run (stress/media_plays.sh). Each play opens the film, lets it play for PLAY_MS, watches
// that its position keeps moving, and closes it.
//   media_play_stress BOOK PATH KIND PLAYS PLAY_MS
// Prints one line per play: "play N ok first_frame_ms=F" or "play N error: WHY", and at the end the
// framework's warnings that name a stream or a blocked thread; exit 0 when every play was sound.
// Besides an error, a play fails when no picture comes or the film stands still for 3 seconds.
#include "server/book_loader.h"
#include "viewer/media/media_panel.h"
#include "viewer/media/media_session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

using namespace quillary::viewer;

namespace {

// A film whose position has not moved for this long after its first picture has stopped.
constexpr qint64 kStillMs = 3000;

QStringList g_warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg &&
        (text.contains(QLatin1String("stream"), Qt::CaseInsensitive) ||
         text.contains(QLatin1String("blocked"), Qt::CaseInsensitive)))
        g_warnings << text;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr, "usage: media_play_stress BOOK PATH KIND PLAYS PLAY_MS\n");
        return 2;
    }
    qInstallMessageHandler(collectWarnings);
    auto book = quillary::server::loadBook(argv[1]);
    if (!book) {
        std::printf("play 0 error: %s\n", book.error().c_str());
        return 1;
    }
    const QString server = QStringLiteral("http://127.0.0.1:23459");
    const QString link = server + QString::fromLocal8Bit(argv[2]);
    const auto kind = static_cast<MediaKind>(QByteArray(argv[3]).toInt());
    const int plays = QByteArray(argv[4]).toInt();
    const int playMs = QByteArray(argv[5]).toInt();

    QWidget window;
    window.resize(760, 500);
    auto* panel = new MediaPanel(&window);
    panel->setGeometry(0, 0, 760, 500);
    panel->setBook(&*book, [server] { return server; });
    window.show();

    int play = 0;
    int errors = 0;
    qint64 firstFrame = -1;
    bool playing = false;
    QString failure;
    QElapsedTimer clock;
    QTimer watch; // while a play runs: its position must move, and its time is up at PLAY_MS
    qint64 lastPosition = -1;
    qint64 lastMove = 0;
    std::function<void()> next;
    auto endPlay = [&](const QString& why) {
        if (!playing)
            return;
        playing = false;
        watch.stop();
        const QString error = why.isEmpty() && firstFrame < 0 ? QStringLiteral("no picture came") : why;
        if (error.isEmpty()) {
            std::printf("play %d ok first_frame_ms=%lld\n", play, static_cast<long long>(firstFrame));
        } else {
            ++errors;
            std::printf("play %d error: %s\n", play, qPrintable(error));
        }
        std::fflush(stdout);
        panel->closePlayer();
        QTimer::singleShot(50, next);
    };
    QObject::connect(panel, &MediaPanel::failed, &app, [&](const QString& why) { endPlay(why); });
    QObject::connect(panel, &MediaPanel::firstFrameShown, &app, [&] {
        if (firstFrame < 0)
            firstFrame = clock.elapsed();
    });
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        const qint64 now = clock.elapsed();
        const qint64 position = panel->session().position();
        if (position != lastPosition) {
            lastPosition = position;
            lastMove = now;
        }
        if (panel->deviceOpen() && !panel->caption().isEmpty())
            endPlay(panel->caption());
        else if (firstFrame >= 0 && now - std::max(lastMove, firstFrame) > kStillMs)
            endPlay(QStringLiteral("the film stood still at %1 ms").arg(position));
        else if (now > playMs + 15000)
            endPlay(QStringLiteral("the film did not open in time"));
        else if (firstFrame >= 0 && now - firstFrame >= playMs)
            endPlay(QString());
    });
    next = [&] {
        if (play == plays) {
            for (const QString& warning : std::as_const(g_warnings))
                std::printf("warning: %s\n", qPrintable(warning));
            std::fflush(stdout);
            app.exit(errors || !g_warnings.isEmpty() ? 1 : 0);
            return;
        }
        ++play;
        firstFrame = -1;
        lastPosition = -1;
        playing = true;
        clock.start();
        lastMove = 0;
        panel->show();
        panel->playMedia(link, kind);
        watch.start(50);
    };
    QTimer::singleShot(0, next);
    return app.exec();
}
