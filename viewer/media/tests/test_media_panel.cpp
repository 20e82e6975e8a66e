// The media panel over a real book, playing real files through the platform's media framework.
#include "viewer/tests/test_window_book.h"

#include "server/book_loader.h"
#include "viewer/media/media_panel.h"
#include "viewer/media/media_session.h"
#include "viewer/media/temp_media_file.h"
#include "viewer/widgets/clickable_picture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using namespace quillary::viewer;

namespace {

constexpr int kPlayTimeout = 20000; // generous: CI machines are small and shared
const QString kServer = QStringLiteral("http://127.0.0.1:23456");

QByteArray sampleBookFile(const char* path) {
    QFile file(QStringLiteral(QUILLARY_SAMPLE_BOOK) + QLatin1Char('/') + QLatin1String(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small file made by ffmpeg from its test sources: `seconds` of a test picture (for a video) and
// a tone, in the container and codecs the arguments name. Empty, with `error` set, on failure.
QByteArray ffmpegFile(const QString& folder, const QString& name, const QStringList& codecs, bool video, int seconds,
                      QString* error) {
    const QString out = QDir(folder).filePath(name);
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                          QStringLiteral("-y")};
    if (video)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("testsrc=size=160x120:rate=25:duration=%1").arg(seconds);
    arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
              << QStringLiteral("sine=frequency=440:duration=%1").arg(seconds);
    arguments << codecs << out;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        *error = QStringLiteral("ffmpeg (from scripts/install-deps) could not make %1: %2 %3")
                     .arg(name, ffmpeg.errorString(), QString::fromLocal8Bit(ffmpeg.readAllStandardError()));
        return {};
    }
    QFile file(out);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The kinds a book may hold, each as ffmpeg makes it: container and codecs.
struct KindSample {
    const char* path;
    int kind;
    bool video;
    QStringList codecs;
};

const std::vector<KindSample>& kindSamples() {
    static const std::vector<KindSample> samples{
        {"/book/kinds/tone.wav", 1, false, {}},
        {"/book/kinds/tone.mp3", 2, false, {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}},
        {"/book/kinds/film.avi", 3, true, {QStringLiteral("-c:v"), QStringLiteral("mpeg4")}},
        {"/book/kinds/film.mpe",
         4,
         true,
         {QStringLiteral("-c:v"), QStringLiteral("mpeg1video"), QStringLiteral("-c:a"), QStringLiteral("mp2"),
          QStringLiteral("-f"), QStringLiteral("mpeg")}},
        {"/book/kinds/film.mpeg",
         4,
         true,
         {QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-c:a"), QStringLiteral("mp2"),
          QStringLiteral("-f"), QStringLiteral("vob")}},
        {"/book/kinds/film.mpg",
         5,
         true,
         {QStringLiteral("-c:v"), QStringLiteral("mpeg1video"), QStringLiteral("-c:a"), QStringLiteral("mp2"),
          QStringLiteral("-f"), QStringLiteral("mpeg")}},
        {"/book/kinds/film.asf",
         7,
         true,
         {QStringLiteral("-c:v"), QStringLiteral("msmpeg4"), QStringLiteral("-c:a"), QStringLiteral("wmav2"),
          QStringLiteral("-f"), QStringLiteral("asf")}},
        {"/book/kinds/film.wmv",
         8,
         true,
         {QStringLiteral("-c:v"), QStringLiteral("wmv2"), QStringLiteral("-c:a"), QStringLiteral("wmav2"),
          QStringLiteral("-f"), QStringLiteral("asf")}},
        {"/book/kinds/tone.wma",
         9,
         false,
         {QStringLiteral("-c:a"), QStringLiteral("wmav2"), QStringLiteral("-f"), QStringLiteral("asf")}},
    };
    return samples;
}

} // namespace

class TestMediaPanel : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_runtime; // the user's private runtime folder, as the session would give it
    quillary::container::BookIndex m_book;
    QByteArray m_tone;
    QByteArray m_clip;
    QString m_kindsError; // why the files of every kind could not be made
    QByteArray m_filmA;   // the second book's film, and this book's, for two books at once
    QByteArray m_filmB;
    std::unique_ptr<QWidget> m_host;
    MediaPanel* m_panel = nullptr;
    // The panel's controls, found by their names in init(); a missing one fails the test there.
    struct {
        ClickablePicture* play = nullptr;
        ClickablePicture* pause = nullptr;
        ClickablePicture* stop = nullptr;
        ClickablePicture* rewind = nullptr;
        ClickablePicture* skipForward = nullptr;
        ClickablePicture* mute = nullptr;
        ClickablePicture* unmute = nullptr;
        ClickablePicture* close = nullptr;
        ClickablePicture* screenMode = nullptr;
        QProgressBar* volumeBar = nullptr;
        QSlider* positionBar = nullptr;
        QTimer* positionTimer = nullptr;
        QLabel* videoDisplay = nullptr;
        QLabel* caption = nullptr;
        QWidget* videoArea = nullptr;
    } m_ui;

    // Plays a book path through the panel as the window hands it over: visible first.
    void play(const QString& path, int kind) {
        m_panel->show();
        m_panel->playMedia(kServer + path, static_cast<MediaKind>(kind));
    }
    const MediaSession& session() const { return m_panel->session(); }
    void waitUntilPast(qint64 position) { QTRY_VERIFY_WITH_TIMEOUT(session().position() > position, kPlayTimeout); }
    // The bar's next tick of its own, every three seconds while a file plays.
    bool waitForTick() {
        QSignalSpy tick(m_ui.positionTimer, &QTimer::timeout);
        return tick.wait(kPlayTimeout);
    }
    static void click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }
    // Plays and waits until the device is open and playing, or the panel has failed.
    bool playAndWait(const QString& path, int kind) {
        QSignalSpy opened(m_panel, &MediaPanel::opened);
        QSignalSpy failed(m_panel, &MediaPanel::failed);
        play(path, kind);
        return QTest::qWaitFor([&] { return !opened.isEmpty() || !failed.isEmpty(); }, kPlayTimeout) &&
               failed.isEmpty();
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void playsAudioFromAPrivateFile();
    void sessionPlaysWithoutWidgets();
    void closingBeforeUnpackingLeavesNothing();
    void linksFindTheirBookFile_data();
    void linksFindTheirBookFile();
    void unplayableFileShowsTheFailureText();
    void stopRewindsOnlyAwayFromTheStart();
    void barSeeksBackAndTheTimerFollows();
    void skipMovesFiveSeconds();
    void pauseResumesAndPlayRestartsAtTheEnd();
    void volumeBarAndMute();
    void playsVideoAndTogglesScreenMode();
    void tallVideoFitsTheArea();
    void enlargedVideoSize_data();
    void enlargedVideoSize();
    void picturePressRule();
    void temporaryFileNames_data();
    void temporaryFileNames();
    void largeFileIsUnpackedExactly();
    void unreadableFileLeavesNothingBehind_data();
    void unreadableFileLeavesNothingBehind();
    void everyKindPlays_data();
    void everyKindPlays();
    void staleFoldersOfEndedBooksGo();
    void sharedFolderIsNeverUsed_data();
    void sharedFolderIsNeverUsed();
    void twoBooksPlayTheirOwnFiles();
    void frameworkLackingStopsNothing_data();
    void frameworkLackingStopsNothing();
};

void TestMediaPanel::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    m_tone = windowtest::wav(12000);
    m_clip = sampleBookFile("films/clip.avi");
    QVERIFY(!m_clip.isEmpty());
    std::vector<windowtest::BookFile> files{
        {"/book/index.html", "<html><body>media</body></html>"},
        {"/book/sound/tone.wav", m_tone},
        {"/book/sound/my song.wav", windowtest::wav(1500)},
        {"/book/sound/broken.wav", QByteArray("RIFF, but nothing a player could use")},
        {"/book/film/clip.avi", m_clip}};
    // One small file of every kind, made now; a machine without ffmpeg fails only the kinds' rows.
    for (const KindSample& sample : kindSamples()) {
        const QString name = QFileInfo(QLatin1String(sample.path)).fileName();
        const QByteArray bytes = ffmpegFile(m_dir.path(), name, sample.codecs, sample.video, 2, &m_kindsError);
        if (bytes.isEmpty())
            break;
        files.push_back({sample.path, bytes});
    }
    QString error;
    m_filmA = ffmpegFile(m_dir.path(), QStringLiteral("a.avi"), {QStringLiteral("-c:v"), QStringLiteral("mpeg4")}, true,
                         4, &error);
    m_filmB = ffmpegFile(m_dir.path(), QStringLiteral("b.avi"), {QStringLiteral("-c:v"), QStringLiteral("mjpeg")}, true,
                         3, &error);
    if (!m_filmB.isEmpty())
        files.push_back({"/book/film/b.avi", m_filmB});
    const QString file = m_dir.filePath(QStringLiteral("media.exe"));
    quillary::container::BookSettings settings;
    settings.startPage = "/book/index.html";
    QVERIFY(windowtest::writeBook(file, settings, files));
    auto book = quillary::server::loadBook(file.toStdString());
    QVERIFY(book);
    m_book = std::move(*book);
}

void TestMediaPanel::init() {
    m_host = std::make_unique<QWidget>();
    m_host->resize(748, 449);
    m_panel = new MediaPanel(m_host.get());
    m_panel->setGeometry(0, 0, 748, 449);
    m_panel->setBook(&m_book, [] { return kServer; });
    m_host->show();
    const auto find = [this](auto*& control, const char* name) {
        control = m_panel->findChild<std::remove_reference_t<decltype(*control)>*>(QLatin1String(name));
        return control != nullptr;
    };
    QVERIFY(find(m_ui.play, "playButton"));
    QVERIFY(find(m_ui.pause, "pauseButton"));
    QVERIFY(find(m_ui.stop, "stopButton"));
    QVERIFY(find(m_ui.rewind, "rewindButton"));
    QVERIFY(find(m_ui.skipForward, "skipForwardButton"));
    QVERIFY(find(m_ui.mute, "muteButton"));
    QVERIFY(find(m_ui.unmute, "unmuteButton"));
    QVERIFY(find(m_ui.close, "closeButton"));
    QVERIFY(find(m_ui.screenMode, "screenModeButton"));
    QVERIFY(find(m_ui.volumeBar, "volumeBar"));
    QVERIFY(find(m_ui.positionBar, "positionBar"));
    QVERIFY(find(m_ui.positionTimer, "positionTimer"));
    QVERIFY(find(m_ui.videoDisplay, "videoDisplay"));
    QVERIFY(find(m_ui.caption, "caption"));
    QVERIFY(find(m_ui.videoArea, "videoArea"));
}

void TestMediaPanel::cleanup() {
    m_panel->closePlayer();
    m_host.reset();
    m_panel = nullptr;
}

void TestMediaPanel::playsAudioFromAPrivateFile() {
    QSignalSpy failed(m_panel, &MediaPanel::failed);
    QSignalSpy opened(m_panel, &MediaPanel::opened);
    play(QStringLiteral("/book/sound/tone.wav"), 1);
    // What the reader sees until the file is unpacked and open: the wait text alone, without the
    // close picture. Unpacking waits for the event loop, which draws that first.
    QCOMPARE(m_panel->displayText(), QStringLiteral("Please wait...loading multimedia"));
    QVERIFY(m_ui.videoDisplay->isVisible());
    QVERIFY(!m_ui.close->isVisible());
    QVERIFY(!session().isActive());
    QVERIFY(m_panel->deviceOpen());
    QVERIFY(opened.wait(kPlayTimeout));
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(0).toString()));
    QVERIFY(m_panel->deviceOpen());
    QTRY_VERIFY_WITH_TIMEOUT(session().isPlaying(), kPlayTimeout);

    // The file is the book's, unpacked whole, under the kind's name in a folder only this user enters.
    const QString temp = session().tempFilePath();
    QCOMPARE(QFileInfo(temp).fileName(), QStringLiteral("smedia.wav"));
    // The folder is this book's own, named for its process, inside the user's folder for every book.
    const QString folder = QFileInfo(temp).absolutePath();
    QCOMPARE(QFileInfo(folder).fileName(), TempMediaFile::processFolderName(::getpid()));
    QCOMPARE(QFileInfo(folder).absolutePath(), QDir(m_runtime.path()).filePath(QStringLiteral("bookview")));
    for (const QString& privateFolder : {folder, QFileInfo(folder).absolutePath()})
        QCOMPARE(QFileInfo(privateFolder).permissions() & 0x0077, QFileDevice::Permissions());
    QFile unpacked(temp);
    QVERIFY(unpacked.open(QIODevice::ReadOnly));
    QCOMPARE(unpacked.readAll(), m_tone);

    // Sound only: no video surface and no screen-mode picture; every control usable.
    QVERIFY(!m_ui.videoDisplay->isVisible());
    QVERIFY(!m_ui.screenMode->isVisible());
    QVERIFY(m_ui.close->isVisible());
    for (ClickablePicture* button : {m_ui.play, m_ui.pause, m_ui.stop})
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
    auto* bar = m_ui.positionBar;
    QVERIFY(bar->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(bar->maximum(), 12000, kPlayTimeout);
    QCOMPARE(m_panel->displayText(), QString());

    // The bar follows the media every three seconds; one tick, called here, moves it on.
    QCOMPARE(m_ui.positionTimer->interval(), 3000);
    QVERIFY(m_ui.positionTimer->isActive());
    waitUntilPast(300);
    QVERIFY(waitForTick());
    QVERIFY(bar->value() >= 300);
    QCOMPARE(m_panel->lastTrackPosition(), bar->value());

    // Closing releases the device, deletes the file and hides the panel.
    QSignalSpy closed(m_panel, &MediaPanel::closed);
    click(m_ui.close);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!m_panel->deviceOpen());
    QVERIFY(!m_panel->isVisible());
    QVERIFY(!QFile::exists(temp));
    QVERIFY(!QFileInfo::exists(folder)); // the emptied folder goes too
    QVERIFY(!m_ui.positionTimer->isActive());
    QVERIFY(!bar->isEnabled());
    QCOMPARE(bar->value(), 0);
}

void TestMediaPanel::sessionPlaysWithoutWidgets() {
    // The device and its file need no panel: a session alone unpacks, opens, plays and cleans up.
    MediaSession session;
    QSignalSpy opened(&session, &MediaSession::opened);
    QSignalSpy failed(&session, &MediaSession::failed);
    QVERIFY2(session.open(m_book, m_book.find("/book/sound/tone.wav"), MediaKind::Wav),
             qPrintable(session.errorString()));
    QVERIFY(session.isActive());
    QVERIFY(opened.wait(kPlayTimeout));
    QVERIFY(failed.isEmpty());
    QVERIFY(session.isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(session.position() > 200, kPlayTimeout);
    const QString temp = session.tempFilePath();
    QVERIFY(QFile::exists(temp));
    session.close();
    QVERIFY(!session.isActive());
    QVERIFY(!QFile::exists(temp));
}

void TestMediaPanel::closingBeforeUnpackingLeavesNothing() {
    // A play closed before the event loop came round to unpacking it (a navigation in between): no
    // file is written and the device never opens, also later.
    QSignalSpy opened(m_panel, &MediaPanel::opened);
    QSignalSpy failed(m_panel, &MediaPanel::failed);
    play(QStringLiteral("/book/sound/tone.wav"), 1);
    QVERIFY(m_panel->deviceOpen());
    m_panel->closePlayer();
    QVERIFY(!m_panel->deviceOpen());
    // A step queued now runs after the unpacking would have: by then nothing was written.
    bool passed = false;
    QTimer::singleShot(0, m_panel, [&] { passed = true; });
    QTRY_VERIFY(passed);
    QVERIFY(!session().isActive());
    QCOMPARE(session().tempFilePath(), QString()); // this panel's session never named a file
    QVERIFY(opened.isEmpty());
    QVERIFY(failed.isEmpty());
}

void TestMediaPanel::linksFindTheirBookFile_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("found");
    QTest::newRow("escaped space") << kServer + "/book/sound/my%20song.wav" << true;
    QTest::newRow("upper case") << kServer + "/BOOK/SOUND/MY%20SONG.WAV" << true;
    QTest::newRow("query dropped") << kServer + "/book/sound/my%20song.wav?x=1" << true;
    QTest::newRow("not in the book") << kServer + "/book/sound/missing.wav" << false;
    QTest::newRow("another server") << "http://127.0.0.1:1/book/sound/my%20song.wav" << false;
    QTest::newRow("another site") << "https://example.org/book/sound/my%20song.wav" << false;
    QTest::newRow("prefix only") << kServer << false;
}

void TestMediaPanel::linksFindTheirBookFile() {
    QFETCH(QString, link);
    QFETCH(bool, found);
    m_panel->show();
    QSignalSpy opened(m_panel, &MediaPanel::opened);
    m_panel->playMedia(link, MediaKind::Wav);
    if (found) {
        QVERIFY(m_panel->deviceOpen());
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, kPlayTimeout);
        QCOMPARE(m_panel->displayText(), QString());
        return;
    }
    // Only the close picture is usable, and the text sits in the middle of the video area.
    QVERIFY(!m_panel->deviceOpen());
    auto* display = m_ui.videoDisplay;
    QCOMPARE(display->text(), QStringLiteral("Multimedia file not found"));
    QVERIFY(display->isVisible());
    const QWidget* area = m_ui.videoArea;
    QCOMPARE(display->geometry(),
             QRect((748 - 374) / 2, (area->height() - area->height() / 3) / 2, 374, area->height() / 3));
    QVERIFY(m_ui.close->isVisible());
    for (ClickablePicture* button : {m_ui.play, m_ui.pause, m_ui.stop})
        QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
    QVERIFY(!m_ui.positionBar->isEnabled());
    QCOMPARE(session().tempFilePath(), QString());
}

void TestMediaPanel::unplayableFileShowsTheFailureText() {
    QSignalSpy failed(m_panel, &MediaPanel::failed);
    play(QStringLiteral("/book/sound/broken.wav"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kPlayTimeout);
    QCOMPARE(m_panel->caption(), MediaPanel::kFailureText);
    QVERIFY(m_ui.caption->isVisible());
    QVERIFY(!m_panel->deviceOpen());
    QVERIFY(m_panel->isVisible());
    // A good file afterwards plays, and the old failure text goes.
    play(QStringLiteral("/book/sound/tone.wav"), 1);
    QVERIFY(m_panel->deviceOpen());
    QCOMPARE(m_panel->caption(), QString());
}

void TestMediaPanel::stopRewindsOnlyAwayFromTheStart() {
    QVERIFY(playAndWait(QStringLiteral("/book/sound/tone.wav"), 1));
    click(m_ui.pause);
    QTRY_VERIFY_WITH_TIMEOUT(session().isPaused(), kPlayTimeout);
    click(m_ui.stop); // paused at 0: nothing to do
    QVERIFY(session().isPaused());

    click(m_ui.pause);
    waitUntilPast(600);
    auto* bar = m_ui.positionBar;
    QVERIFY(waitForTick());
    QVERIFY(bar->value() > 0);
    click(m_ui.stop);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(m_panel->lastTrackPosition(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!session().isPlaying() && !session().isPaused(), kPlayTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(session().position(), 0, kPlayTimeout);
    // Play starts again from the start.
    click(m_ui.play);
    QTRY_VERIFY_WITH_TIMEOUT(session().isPlaying(), kPlayTimeout);
}

void TestMediaPanel::barSeeksBackAndTheTimerFollows() {
    QVERIFY(playAndWait(QStringLiteral("/book/sound/tone.wav"), 1));
    waitUntilPast(2500);
    auto* bar = m_ui.positionBar;
    QVERIFY(waitForTick());
    const int at = bar->value();
    QVERIFY(at >= 2500);
    // Dragging back seeks and plays from there.
    bar->setValue(500);
    QTRY_VERIFY_WITH_TIMEOUT(session().position() < 2000, kPlayTimeout);
    QVERIFY(session().isPlaying());
    QCOMPARE(m_panel->lastTrackPosition(), 500);
    // Ahead of the media: seek forward.
    bar->setValue(9000);
    QTRY_VERIFY_WITH_TIMEOUT(session().position() >= 9000, kPlayTimeout);
    // Ticks afterwards move the bar without seeking.
    const qint64 before = session().position();
    QVERIFY(waitForTick());
    QVERIFY(bar->value() >= before);
    QVERIFY(session().position() >= before);
}

void TestMediaPanel::skipMovesFiveSeconds() {
    QVERIFY(playAndWait(QStringLiteral("/book/sound/tone.wav"), 1));
    waitUntilPast(200);
    click(m_ui.skipForward);
    QTRY_VERIFY_WITH_TIMEOUT(session().position() >= 5000, kPlayTimeout);
    QVERIFY(session().position() < 9000);
    QVERIFY(m_ui.positionBar->value() >= 5000);
    // Back before the start: the device keeps it at the start.
    click(m_ui.pause);
    QTRY_VERIFY_WITH_TIMEOUT(session().isPaused(), kPlayTimeout);
    click(m_ui.rewind);
    click(m_ui.rewind);
    QTRY_VERIFY_WITH_TIMEOUT(session().position() < 1000, kPlayTimeout);
    QVERIFY(session().isPlaying());
}

void TestMediaPanel::pauseResumesAndPlayRestartsAtTheEnd() {
    QVERIFY(playAndWait(QStringLiteral("/book/sound/my%20song.wav"), 1));
    click(m_ui.pause);
    QTRY_VERIFY_WITH_TIMEOUT(session().isPaused(), kPlayTimeout);
    click(m_ui.pause);
    QTRY_VERIFY_WITH_TIMEOUT(session().isPlaying(), kPlayTimeout);
    // The one-and-a-half-second song ends; play then starts it from the start.
    QTRY_VERIFY_WITH_TIMEOUT(!session().isPlaying(), kPlayTimeout);
    QVERIFY(m_panel->deviceOpen());
    click(m_ui.pause); // neither playing nor paused: nothing
    QVERIFY(!session().isPlaying());
    click(m_ui.play);
    QTRY_VERIFY_WITH_TIMEOUT(session().isPlaying(), kPlayTimeout);
    QVERIFY(session().position() < 1400);
}

void TestMediaPanel::volumeBarAndMute() {
    m_panel->show();
    auto* bar = m_ui.volumeBar;
    auto* on = m_ui.mute;
    auto* off = m_ui.unmute;
    QCOMPARE(bar->width(), 60);
    QCOMPARE(bar->toolTip(), QStringLiteral("Click to change sound volume"));
    // A click at the right end of the 60-pixel bar: 1092 × 59 on both channels.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(59, 4));
    QCOMPARE(m_panel->volume().value(), (64428u << 16) | 64428u);
    QCOMPARE(bar->value(), 64428);
    // Dragging past the end clamps to the width: 1092 × 60.
    QMouseEvent drag(QEvent::MouseMove, QPointF(90, 4), bar->mapToGlobal(QPointF(90, 4)), Qt::NoButton, Qt::LeftButton,
                     {});
    QApplication::sendEvent(bar, &drag);
    QCOMPARE(m_panel->volume().left(), 65520);
    // A move without a button held is no drag.
    QMouseEvent hover(QEvent::MouseMove, QPointF(10, 4), bar->mapToGlobal(QPointF(10, 4)), Qt::NoButton, Qt::NoButton,
                      {});
    QApplication::sendEvent(bar, &hover);
    QCOMPARE(m_panel->volume().left(), 65520);

    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(30, 4));
    QCOMPARE(m_panel->volume().left(), 1092 * 30);
    QTest::mousePress(on, Qt::LeftButton);
    QCOMPARE(m_panel->volume().value(), 0u);
    QVERIFY(off->isVisible());
    QVERIFY(!on->isVisible());
    QCOMPARE(bar->value(), bar->minimum());
    QTest::mousePress(off, Qt::LeftButton);
    QCOMPARE(m_panel->volume().left(), 1092 * 30);
    QCOMPARE(m_panel->volume().right(), 1092 * 30);
    QCOMPARE(bar->value(), 1092 * 30);
    QVERIFY(on->isVisible());

    // Any volume change ends a mute.
    QTest::mousePress(on, Qt::LeftButton);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(6, 4));
    QVERIFY(on->isVisible());
    QVERIFY(!off->isVisible());
    QCOMPARE(m_panel->volume().left(), 1092 * 6);
}

void TestMediaPanel::playsVideoAndTogglesScreenMode() {
    QVERIFY(playAndWait(QStringLiteral("/book/film/clip.avi"), 3));
    QVERIFY(m_panel->deviceOpen());
    QTRY_VERIFY_WITH_TIMEOUT(session().isPlaying(), kPlayTimeout);
    QCOMPARE(QFileInfo(session().tempFilePath()).fileName(), QStringLiteral("smedia.avi"));
    // The video at its own size, in the middle of the video area.
    auto* display = m_ui.videoDisplay;
    const QWidget* area = m_ui.videoArea;
    QVERIFY(display->isVisible());
    QCOMPARE(m_panel->displayRect(), (DisplayRect{0, 0, 240, 180}));
    QCOMPARE(display->geometry(), QRect((area->width() - 240) / 2, (area->height() - 180) / 2, 240, 180));
    QVERIFY(m_ui.screenMode->isVisible());
    QVERIFY(!m_panel->fullWindowVideo());

    // Frames reach the surface: the test picture is not black all over.
    QWidget* surface = display->findChild<QWidget*>(QStringLiteral("videoSurface"));
    QVERIFY(surface && surface->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QImage shot = surface->grab().toImage();
            return shot.pixelColor(shot.width() / 2, shot.height() / 2) != QColor(Qt::black) ||
                   shot.pixelColor(shot.width() / 4, shot.height() / 4) != QColor(Qt::black);
        }(),
        kPlayTimeout);
    const QString file = QDir::current().filePath(QStringLiteral("media_panel_video.png"));
    QVERIFY(m_host->grab().save(file));
    qInfo("The media panel playing a video: %s", qPrintable(file));

    // Screen mode fills the area; a second press returns the video to its own size.
    click(m_ui.screenMode);
    QVERIFY(m_panel->fullWindowVideo());
    const QSize grown = quillary::viewer::enlargedVideoSize(240, 180, area->width(), area->height());
    QCOMPARE(display->size(), QSize(grown.width(), grown.height() - 5));
    QVERIFY(display->width() > 240);
    click(m_ui.screenMode);
    QVERIFY(!m_panel->fullWindowVideo());
    QCOMPARE(display->size(), QSize(240, 180));
    QVERIFY(session().isPlaying());
}

void TestMediaPanel::tallVideoFitsTheArea() {
    // A video area 150 pixels high: the 180-pixel video gets 0, 4, (150 div 3) × 4 − 4, 150 − 4.
    m_panel->setGeometry(0, 0, 400, 150 + 44);
    QVERIFY(playAndWait(QStringLiteral("/book/film/clip.avi"), 3));
    QVERIFY(m_panel->deviceOpen());
    QCOMPARE(m_ui.videoArea->height(), 150);
    QCOMPARE(m_panel->displayRect(), (DisplayRect{0, 4, 196, 146}));
    QCOMPARE(m_ui.videoDisplay->size(), QSize(196, 142));
}

void TestMediaPanel::enlargedVideoSize_data() {
    QTest::addColumn<QSize>("start");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QSize>("grown");
    // 320 × 240 grows by 2 pixels a step until it passes 740 − 10 wide or 400 − 10 high.
    QTest::newRow("by a hundredth") << QSize(320, 240) << QSize(740, 400) << QSize(522, 392);
    QTest::newRow("width limits") << QSize(200, 100) << QSize(300, 400) << QSize(292, 146);
    // Under 100 pixels high a hundredth is 0; the step is one pixel, and the loop ends.
    QTest::newRow("small video") << QSize(40, 30) << QSize(100, 100) << QSize(92, 69);
    QTest::newRow("already larger") << QSize(800, 600) << QSize(300, 200) << QSize(800, 600);
    QTest::newRow("no picture") << QSize(0, 0) << QSize(300, 200) << QSize(0, 0);
}

void TestMediaPanel::enlargedVideoSize() {
    QFETCH(QSize, start);
    QFETCH(QSize, area);
    QFETCH(QSize, grown);
    QCOMPARE(quillary::viewer::enlargedVideoSize(start.width(), start.height(), area.width(), area.height()), grown);
}

void TestMediaPanel::picturePressRule() {
    // Media pictures sink a pixel while a button other than the right one is down, and rise again only
    // on a release with such a button.
    m_panel->show();
    auto* skip = m_ui.skipForward;
    const int rest = skip->y();
    QTest::mousePress(skip, Qt::RightButton);
    QCOMPARE(skip->y(), rest);
    QTest::mousePress(skip, Qt::MiddleButton);
    QCOMPARE(skip->y(), rest + 1);
    QTest::mouseRelease(skip, Qt::RightButton);
    QCOMPARE(skip->y(), rest + 1);
    QTest::mouseRelease(skip, Qt::MiddleButton);
    QCOMPARE(skip->y(), rest);
    QCOMPARE(skip->toolTip(), QStringLiteral("Forward 5 seconds"));
    QCOMPARE(m_ui.rewind->toolTip(), QStringLiteral("Rewind 5 seconds"));
}

void TestMediaPanel::temporaryFileNames_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    const char* names[] = {"smedia.wav",  "smedia.mp3", "smedia.avi", "smedia.mpe", "smedia.mpg",
                           "smedia.mpeg", "smedia.asf", "smedia.wmv", "smedia.wma"};
    for (int kind = 1; kind <= 9; ++kind)
        QTest::addRow("kind %d", kind) << kind << QString::fromLatin1(names[kind - 1]);
    QTest::newRow("kind 0") << 0 << QString();
    QTest::newRow("kind 10") << 10 << QString();
}

void TestMediaPanel::temporaryFileNames() {
    QFETCH(int, kind);
    QFETCH(QString, name);
    QCOMPARE(quillary::viewer::TempMediaFile::nameFor(static_cast<MediaKind>(kind)), name);
}

void TestMediaPanel::largeFileIsUnpackedExactly() {
    // Over twice the 1,500,000-byte buffer and of an odd size: the key index runs on across the pieces.
    const QByteArray film = testbook::noise(3100001, 7);
    const QString file = m_dir.filePath(QStringLiteral("large.exe"));
    quillary::container::BookSettings settings;
    settings.startPage = "/book/index.html";
    QVERIFY(windowtest::writeBook(file, settings, {{"/book/index.html", "<html></html>"}, {"/book/big.mpg", film}}));
    auto book = quillary::server::loadBook(file.toStdString());
    QVERIFY(book);
    quillary::viewer::TempMediaFile temp;
    QVERIFY2(temp.write(*book, book->find("/book/big.mpg"), MediaKind::Mpg), qPrintable(temp.errorString()));
    QCOMPARE(QFileInfo(temp.path()).fileName(), QStringLiteral("smedia.mpg"));
    QCOMPARE(QFileInfo(temp.path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    QFile unpacked(temp.path());
    QVERIFY(unpacked.open(QIODevice::ReadOnly));
    QVERIFY(unpacked.readAll() == film);
    unpacked.close();
    QVERIFY(temp.remove());
    QVERIFY(!QFile::exists(temp.path()));
    QVERIFY(!temp.remove()); // already gone: reported, and harmless
}

void TestMediaPanel::unreadableFileLeavesNothingBehind_data() {
    QTest::addColumn<bool>("cutWhileOpen");
    QTest::newRow("a book file cut before it is opened") << false;
    // The book's file shrinks under the open book (a stick pulled, a download replaced): the copy
    // stops half way.
    QTest::newRow("a book file cut while it is open") << true;
}

void TestMediaPanel::unreadableFileLeavesNothingBehind() {
    QFETCH(bool, cutWhileOpen);
    // A book cut inside its last file, trailer kept: that file runs past the end of the eBook.
    const QString whole = m_dir.filePath(QStringLiteral("whole.exe"));
    quillary::container::BookSettings settings;
    settings.startPage = "/book/index.html";
    QVERIFY(windowtest::writeBook(whole, settings,
                                  {{"/book/index.html", "<html></html>"}, {"/book/cut.wav", windowtest::wav(3000)}}));
    QFile source(whole);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const QString cutFile = m_dir.filePath(QStringLiteral("cut.exe"));
    QFile cut(cutFile);
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(cutWhileOpen ? bytes : bytes.first(bytes.size() - 10000) + bytes.last(8));
    cut.close();
    auto book = quillary::server::loadBook(cutFile.toStdString());
    QVERIFY(book);
    if (cutWhileOpen)
        QVERIFY(cut.resize(bytes.size() - 4000));
    m_panel->setBook(&*book, [] { return kServer; });
    QSignalSpy failed(m_panel, &MediaPanel::failed);
    play(QStringLiteral("/book/cut.wav"), 1);
    // The reader learns why, the close picture is there, and no partial file is left.
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kPlayTimeout);
    QVERIFY(!m_panel->displayText().isEmpty());
    QVERIFY(m_panel->displayText() != QStringLiteral("Please wait...loading multimedia"));
    QVERIFY(m_ui.close->isVisible());
    QVERIFY(!m_panel->deviceOpen());
    QVERIFY(!QFile::exists(session().tempFilePath()));
    m_panel->closePlayer();
    m_panel->setBook(&m_book, [] { return kServer; });
}

void TestMediaPanel::everyKindPlays_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("video");
    for (const KindSample& sample : kindSamples())
        QTest::newRow(sample.path) << QString::fromLatin1(sample.path) << sample.kind << sample.video;
}

void TestMediaPanel::everyKindPlays() {
    QFETCH(QString, path);
    QFETCH(int, kind);
    QFETCH(bool, video);
    QVERIFY2(m_kindsError.isEmpty(), qPrintable(m_kindsError));
    QSignalSpy failed(m_panel, &MediaPanel::failed);
    QVERIFY2(playAndWait(path, kind), failed.isEmpty() ? "no answer" : qPrintable(failed.at(0).at(0).toString()));
    QCOMPARE(QFileInfo(session().tempFilePath()).fileName(), TempMediaFile::nameFor(static_cast<MediaKind>(kind)));
    QTRY_VERIFY_WITH_TIMEOUT(session().position() > 300, kPlayTimeout);
    QCOMPARE(m_panel->caption(), QString());
    QCOMPARE(m_ui.screenMode->isVisible(), video);
    if (video) {
        // The test picture reaches the screen, at the film's own size.
        QCOMPARE(m_panel->displayRect(), (DisplayRect{0, 0, 160, 120}));
        QWidget* surface = m_ui.videoDisplay->findChild<QWidget*>(QStringLiteral("videoSurface"));
        QTRY_VERIFY_WITH_TIMEOUT(surface->grab().toImage().pixelColor(80, 30) != QColor(Qt::black), kPlayTimeout);
    }
    QVERIFY(failed.isEmpty());
}

void TestMediaPanel::staleFoldersOfEndedBooksGo() {
    const QString parent = TempMediaFile::privateFolder();
    QVERIFY(!parent.isEmpty());
    // A book that ended: a process that ran and is gone.
    QProcess ended;
    ended.start(QStringLiteral("sleep"), {QStringLiteral("0.2")});
    QVERIFY(ended.waitForStarted());
    const QString endedName = TempMediaFile::processFolderName(static_cast<pid_t>(ended.processId()));
    QVERIFY(!endedName.isEmpty());
    QVERIFY(ended.waitForFinished());
    QVERIFY(TempMediaFile::processFolderName(static_cast<pid_t>(ended.processId())).isEmpty());
    // A running process's number with another start time: a book that ended before that process began.
    QProcess running;
    running.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(running.waitForStarted());
    const QString reusedName = QStringLiteral("%1-1").arg(running.processId());
    const QString runningName = TempMediaFile::processFolderName(static_cast<pid_t>(running.processId()));

    QDir folders(parent);
    for (const QString& name : {endedName, reusedName, runningName, QStringLiteral("notes")}) {
        QVERIFY(folders.mkpath(name + QStringLiteral("/inner")));
        QFile left(folders.filePath(name + QStringLiteral("/smedia.avi")));
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.write("a film, unscrambled");
    }
    // A link named like an ended book's folder is not followed.
    QTemporaryDir outside;
    QFile kept(QDir(outside.path()).filePath(QStringLiteral("kept")));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.close();
    QVERIFY(QFile::link(outside.path(), folders.filePath(QStringLiteral("7-7"))));

    // A book starting (its media panel made) takes away what ended books left, and only that.
    auto* panel = new MediaPanel(m_host.get());
    delete panel;
    QVERIFY(!folders.exists(endedName));
    QVERIFY(!folders.exists(reusedName));
    QVERIFY(QFile::exists(folders.filePath(runningName + QStringLiteral("/smedia.avi"))));
    QVERIFY(QFile::exists(folders.filePath(QStringLiteral("notes/smedia.avi"))));
    QVERIFY(QFile::exists(kept.fileName()));
    running.kill();
    running.waitForFinished();
    QCOMPARE(TempMediaFile::removeStaleFolders(), 1); // the running one, now ended
    QVERIFY(!folders.exists(runningName));
    QVERIFY(folders.exists(QStringLiteral("notes")));
    QVERIFY(QFile::remove(folders.filePath(QStringLiteral("7-7"))));
    QVERIFY(QDir(folders.filePath(QStringLiteral("notes"))).removeRecursively());
}

// The folder for every book's media must be this user's alone: a "bookview" folder that others may
// enter, a link to another folder, or another user's folder in its place is refused, and nothing is
// written into it.
void TestMediaPanel::sharedFolderIsNeverUsed_data() {
    QTest::addColumn<QString>("made"); // how the "bookview" folder is there before the book starts
    QTest::newRow("open to the group") << "mode 0750";
    QTest::newRow("open to everyone") << "mode 0705";
    QTest::newRow("a link to a private folder") << "link";
    QTest::newRow("another user's") << "owner";
}

void TestMediaPanel::sharedFolderIsNeverUsed() {
    QFETCH(QString, made);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QString folder = QDir(runtime.path()).filePath(QStringLiteral("bookview"));
    QTemporaryDir elsewhere;
    if (made == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere.path(), folder)); // QTemporaryDir's own folder is 0700
    } else {
        QVERIFY(QDir().mkdir(folder));
        const mode_t mode = made == QLatin1String("mode 0750")   ? 0750
                            : made == QLatin1String("mode 0705") ? 0705
                                                                 : 0700;
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode), 0);
        if (made == QLatin1String("owner")) {
            if (::geteuid() != 0)
                QSKIP("giving a folder to another user needs root");
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        }
    }
    const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QString error;
    const QString chosen = TempMediaFile::processFolder(&error);
    qputenv("XDG_RUNTIME_DIR", before);
    QCOMPARE(chosen, QString());
    QCOMPARE(error, QStringLiteral("The folder %1 is not this user's private folder.").arg(folder));
    QCOMPARE(QDir(made == QLatin1String("link") ? elsewhere.path() : folder)
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestMediaPanel::twoBooksPlayTheirOwnFiles() {
    QVERIFY2(!m_filmA.isEmpty() && !m_filmB.isEmpty(), "ffmpeg (from scripts/install-deps) made no films");
    // The other book: the same kind of file under the same name, different content.
    const QString otherBook = m_dir.filePath(QStringLiteral("other.exe"));
    quillary::container::BookSettings settings;
    settings.startPage = "/book/index.html";
    QVERIFY(windowtest::writeBook(otherBook, settings,
                                  {{"/book/index.html", "<html></html>"}, {"/book/film/a.avi", m_filmA}}));
    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QStringLiteral(MEDIA_PLAY_HELPER),
                {otherBook, QStringLiteral("/book/film/a.avi"), QStringLiteral("3")});
    QVERIFY(other.waitForStarted());
    QVERIFY(
        QTest::qWaitFor([&] { return other.canReadLine() || other.state() == QProcess::NotRunning; }, kPlayTimeout));
    const QString first = QString::fromLocal8Bit(other.readLine()).trimmed();
    QVERIFY2(first.startsWith(QStringLiteral("file ")), qPrintable(first));
    const QString otherFile = first.mid(5);

    // This book plays, closes and plays again while the other plays on.
    for (int round = 0; round < 3; ++round) {
        QVERIFY(playAndWait(QStringLiteral("/book/film/b.avi"), 3));
        QCOMPARE(QFileInfo(session().tempFilePath()).fileName(), QFileInfo(otherFile).fileName());
        QVERIFY(session().tempFilePath() != otherFile);
        waitUntilPast(300);
        QFile theirs(otherFile);
        QVERIFY2(theirs.open(QIODevice::ReadOnly), "the other book's file went away");
        QVERIFY(theirs.readAll() == m_filmA);
        m_panel->closePlayer();
    }
    QVERIFY(QFile::exists(otherFile));
    // The other book played its film to the end, with no error.
    QVERIFY(other.waitForFinished(kPlayTimeout * 2));
    const QString last = QString::fromLocal8Bit(other.readAll()).trimmed();
    QVERIFY2(other.exitCode() == 0 && last.startsWith(QStringLiteral("ended")), qPrintable(last));
}

void TestMediaPanel::frameworkLackingStopsNothing_data() {
    QTest::addColumn<QStringList>("plugins"); // files of GStreamer's own folder the framework finds
    QTest::addColumn<QString>("named");       // a package the hint must name
    QTest::addColumn<QString>("notNamed");    // and one it must not
    QTest::addColumn<bool>("hideBackend");    // Qt Multimedia's own plug-in folder empty
    // Qt's player, made over a GStreamer without its base set, used to crash the whole book.
    QTest::newRow("no plug-ins at all") << QStringList() << "gstreamer1.0-plugins-base"
                                        << "gstreamer1.0-plugins-bad" << false;
    // Without a backend Qt Multimedia ends the program as soon as anything of it is made.
    QTest::newRow("no backend for Qt Multimedia") << QStringList() << "libqt6multimedia6"
                                                  << "gstreamer1.0-plugins-base" << true;
    // Base and core sets (an install without recommended packages): the player is made, the sound lacks
    // its parser and the sink.
    QTest::newRow("the base set alone") << QStringList{"libgstcoreelements.so",      "libgstplayback.so",
                                                       "libgstvideoconvertscale.so", "libgstvideoconvert.so",
                                                       "libgstvideoscale.so",        "libgstaudioconvert.so",
                                                       "libgstaudioresample.so",     "libgstvolume.so",
                                                       "libgsttypefindfunctions.so", "libgstapp.so"}
                                        << "gstreamer1.0-plugins-good"
                                        << "gstreamer1.0-plugins-base" << false;
}

// A book whose reader's GStreamer lacks parts: playing a sound gives the panel's failure text and what to
// install, never a crash. The book plays in a process of its own, with a plug-in folder made for it and a
// fresh plug-in registry.
void TestMediaPanel::frameworkLackingStopsNothing() {
    QFETCH(QStringList, plugins);
    QFETCH(QString, named);
    QFETCH(QString, notNamed);
    QFETCH(bool, hideBackend);
    const QDir system(QStringLiteral("/usr/lib/x86_64-linux-gnu/gstreamer-1.0"));
    if (!system.exists())
        QSKIP("GStreamer's plug-in folder is elsewhere on this machine");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("plugins")));
    for (const QString& plugin : plugins)
        if (system.exists(plugin))
            QVERIFY(QFile::link(system.filePath(plugin), folder.filePath(QStringLiteral("plugins/") + plugin)));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GST_PLUGIN_SYSTEM_PATH"), folder.filePath(QStringLiteral("plugins")));
    environment.insert(QStringLiteral("GST_REGISTRY"), folder.filePath(QStringLiteral("registry.bin")));
    environment.remove(QStringLiteral("GST_PLUGIN_PATH"));
    environment.remove(QStringLiteral("QT_MEDIA_BACKEND"));
    QString program = QStringLiteral(MEDIA_PLAY_HELPER);
    QStringList arguments{m_dir.filePath(QStringLiteral("media.exe")), QStringLiteral("/book/sound/tone.wav"),
                          QStringLiteral("1")};
    if (hideBackend) {
        // An empty folder over Qt's own, in a mount namespace of the book's own.
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            QSKIP("hiding Qt's plug-ins needs root and unshare");
        const QString backends = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/multimedia");
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("nothing")));
        arguments = QStringList{QStringLiteral("-m"),
                                QStringLiteral("--propagation"),
                                QStringLiteral("private"),
                                QStringLiteral("sh"),
                                QStringLiteral("-c"),
                                QStringLiteral("mount --bind \"$1\" \"$2\" || exit 99; shift 2; exec \"$@\""),
                                QStringLiteral("sh"),
                                folder.filePath(QStringLiteral("nothing")),
                                backends,
                                program} +
                    arguments;
        program = QStringLiteral("unshare");
    }
    QProcess book;
    book.setProcessEnvironment(environment);
    book.start(program, arguments);
    QVERIFY(book.waitForFinished(kPlayTimeout * 2));
    if (hideBackend && book.exitCode() == 99)
        QSKIP("this machine refuses a private mount namespace");
    const QString output = QString::fromUtf8(book.readAllStandardOutput());
    QCOMPARE(book.exitStatus(), QProcess::NormalExit); // no crash
    QVERIFY2(book.exitCode() == 1 && output.startsWith(QStringLiteral("failed: ")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("\ncaption: ") + MediaPanel::kFailureText + u'\n'), qPrintable(output));
    const QString hint = output.section(QStringLiteral("\nhint: "), 1).trimmed();
    QVERIFY2(hint.contains(QStringLiteral("sudo apt install")) && hint.contains(named) && !hint.contains(notNamed),
             qPrintable(output));
    QVERIFY2(hint.contains(QStringLiteral("sudo dnf install")), qPrintable(hint));
}

QTEST_MAIN(TestMediaPanel)
#include "test_media_panel.moc"
