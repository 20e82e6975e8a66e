// From a click on a media link to the film's first picture on the screen, for a 100 MB film: the
// media panel (unpack, open, first frame, paint) beside the floor, a bare QMediaPlayer playing the
// already unpacked file into a video sink (open and first frame only). Both make their player when
// they start and play the first film a second later, as a reader would click it. Each child process
// plays four times: the first play of a process loads the framework's decoders, so first and later
// plays are counted apart.
//   bench_media_start [FILM]   (without FILM, ffmpeg makes a 100 MB film first)
#include "server/book_loader.h"
#include "viewer/media/media_panel.h"

#include "bench_book.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaPlayer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

using namespace quillary::container;

namespace {

constexpr int kPlaysPerProcess = 4;
constexpr int kProcesses = 5;
const QString kServer = QStringLiteral("http://127.0.0.1:23458");

bool writeBook(const QString& film, const QString& target) {
    QFile in(film);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    return benchbook::writeOneFileBook(
        target.toStdString(), "/book/film.avi", in.size(), [&](std::span<std::uint8_t> piece, std::int64_t) {
            return in.read(reinterpret_cast<char*>(piece.data()), static_cast<qint64>(piece.size())) ==
                   static_cast<qint64>(piece.size());
        });
}

// After a play: the next one a moment later, or the end of the child after the last.
void nextPlay(int& plays, const std::function<void()>& playOnce) {
    if (++plays == kPlaysPerProcess)
        qApp->quit();
    else
        QTimer::singleShot(200, playOnce);
}

// One child: plays the film kPlaysPerProcess times and prints one line of milliseconds per play.
int panelChild(const QString& bookFile) {
    auto book = quillary::server::loadBook(bookFile.toStdString());
    if (!book)
        return 1;
    QWidget window;
    window.resize(760, 500);
    auto* panel = new quillary::viewer::MediaPanel(&window);
    panel->setGeometry(0, 0, 760, 500);
    panel->setBook(&*book, [] { return kServer; });
    window.show();
    QElapsedTimer clock;
    qint64 unpacked = 0, loaded = 0;
    int plays = 0;
    bool failed = false;
    QObject::connect(panel, &quillary::viewer::MediaPanel::failed, [&](const QString& why) {
        std::printf("failed: %s\n", qPrintable(why));
        failed = true;
        qApp->exit(1);
    });
    std::function<void()> playOnce = [&] {
        unpacked = loaded = 0;
        panel->show();
        clock.start();
        panel->playMedia(kServer + QStringLiteral("/book/film.avi"), quillary::viewer::MediaKind::Avi);
        unpacked = clock.elapsed(); // playMedia now only sets the unpacking going, from the event loop
        auto* player = panel->findChild<QMediaPlayer*>();
        if (plays == 0 && player)
            QObject::connect(player, &QMediaPlayer::mediaStatusChanged, panel, [&](QMediaPlayer::MediaStatus status) {
                if (!loaded && (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia))
                    loaded = clock.elapsed();
            });
    };
    QObject::connect(panel, &quillary::viewer::MediaPanel::firstFrameShown, [&] {
        const qint64 shown = clock.elapsed();
        std::printf("panel %d unpack %lld open %lld first_frame %lld\n", plays == 0 ? 1 : 0,
                    static_cast<long long>(unpacked), static_cast<long long>(loaded), static_cast<long long>(shown));
        std::fflush(stdout);
        panel->closePlayer();
        nextPlay(plays, playOnce);
    });
    // The reader looks at the page a moment before clicking the first film.
    QTimer::singleShot(1000, playOnce);
    QTimer::singleShot(120000, [] { qApp->exit(2); });
    return qApp->exec() != 0 || failed ? 1 : 0;
}

int bareChild(const QString& film) {
    QMediaPlayer player;
    QVideoSink sink;
    player.setVideoSink(&sink);
    QElapsedTimer clock;
    qint64 loaded = 0;
    int plays = 0;
    bool waiting = false;
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, [&](QMediaPlayer::MediaStatus status) {
        if (!loaded && (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia))
            loaded = clock.elapsed();
    });
    std::function<void()> playOnce = [&] {
        loaded = 0;
        waiting = true;
        clock.start();
        player.setSource(QUrl::fromLocalFile(film));
        player.play();
    };
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&](const QVideoFrame& frame) {
        if (!waiting || !frame.isValid())
            return;
        waiting = false;
        std::printf("bare %d unpack 0 open %lld first_frame %lld\n", plays == 0 ? 1 : 0, static_cast<long long>(loaded),
                    static_cast<long long>(clock.elapsed()));
        std::fflush(stdout);
        QTimer::singleShot(0, [&] {
            player.stop();
            player.setSource(QUrl());
            nextPlay(plays, playOnce);
        });
    });
    QTimer::singleShot(1000, playOnce);
    QTimer::singleShot(120000, [] { qApp->exit(2); });
    return qApp->exec();
}

struct Figures {
    std::vector<double> first, later, unpack, open;
};

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool runChildren(const QString& mode, const QString& input, Figures& figures) {
    for (int i = 0; i < kProcesses; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode, input});
        if (!child.waitForFinished(180000) || child.exitCode() != 0) {
            std::fprintf(stderr, "bench_media_start: the %s child failed: %s\n", qPrintable(mode),
                         child.readAllStandardOutput().constData());
            return false;
        }
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            if (qEnvironmentVariableIsSet("BENCH_VERBOSE") && !line.isEmpty())
                std::printf("  %s\n", line.constData());
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 8)
                continue;
            (f[1] == "1" ? figures.first : figures.later).push_back(f[7].toDouble());
            figures.unpack.push_back(f[3].toDouble());
            figures.open.push_back(f[5].toDouble());
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--child"))
        return args[2] == QLatin1String("panel") ? panelChild(args[3]) : bareChild(args[3]);

    QTemporaryDir dir;
    QString film = args.size() > 1 ? args[1] : QString();
    if (film.isEmpty()) {
        film = dir.filePath(QStringLiteral("film.avi"));
        std::printf("making a 100 MB film with ffmpeg...\n");
        std::fflush(stdout);
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=size=1280x720:rate=25:duration=100"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=100"),
                      QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-b:v"), QStringLiteral("8M"),
                      QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), film});
        if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
            std::fprintf(stderr, "bench_media_start: ffmpeg could not make the film\n");
            return 1;
        }
    }
    const QString bookFile = dir.filePath(QStringLiteral("book.exe"));
    if (!writeBook(film, bookFile)) {
        std::fprintf(stderr, "bench_media_start: cannot write the book\n");
        return 1;
    }
    std::printf("film: %.1f MB; %d processes x %d plays each\n", QFile(film).size() / 1e6, kProcesses,
                kPlaysPerProcess);
    Figures panel, bare;
    if (!runChildren(QStringLiteral("bare"), film, bare) || !runChildren(QStringLiteral("panel"), bookFile, panel))
        return 1;
    std::printf("%-34s %10s %10s %10s %10s\n", "median ms", "unpack", "open", "1st play", "later");
    // The bare player plays as it loads: its first frame comes before it reports the file loaded.
    std::printf("%-34s %10s %10s %10.0f %10.0f\n", "bare QMediaPlayer (frame in sink)", "-", "-", median(bare.first),
                median(bare.later));
    std::printf("%-34s %10.0f %10.0f %10.0f %10.0f\n", "media panel (click to painted)", median(panel.unpack),
                median(panel.open), median(panel.first), median(panel.later));
    std::printf("ratio panel/bare: first play %.2f, later plays %.2f\n", median(panel.first) / median(bare.first),
                median(panel.later) / median(bare.later));
    return 0;
}
