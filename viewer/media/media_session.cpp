#include "viewer/media/media_session.h"

#include "viewer/media/media_framework.h"
#include "viewer/media/video_frames.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

#include <climits>

namespace quillary::viewer {

namespace {

// How long opening a file may take before the device counts as failed.
constexpr int kOpenTimeoutMs = 15000;
// How long a video may take to report its picture size once it is open.
constexpr int kVideoSizeTimeoutMs = 3000;

} // namespace

MediaSession::MediaSession(QObject* parent) : QObject(parent), m_relay(new FrameRelay) {
    m_stageTimer.setSingleShot(true);
    connect(&m_stageTimer, &QTimer::timeout, this, [this] {
        if (m_stage == Stage::Loading)
            openFailed(QStringLiteral("The media file did not open in time."));
        else if (m_stage == Stage::Sizing)
            sized(QSize()); // no picture yet: the video shows at the wait text's size
    });
    // Books that ended without their clean-up (killed, crashed, the power cut) left their media
    // behind; the next book to start takes it away.
    TempMediaFile::removeStaleFolders();
    // The player is made when the first file plays: a book whose reader never plays one never loads
    // the media framework, and a framework that is missing or broken cannot stop the book.
}

MediaSession::~MediaSession() {
    // The player lets go of the relay's sink before the relay and its thread go.
    if (m_player) {
        m_player->stop();
        m_player->setSource(QUrl());
        delete m_player;
        m_player = nullptr;
    }
    delete m_relay;
}

void MediaSession::ensurePlayer() {
    // A player that failed keeps its error through the next file; a fresh one starts clean.
    if (m_player && m_player->error() != QMediaPlayer::NoError) {
        delete m_player;
        delete m_audio;
        m_player = nullptr;
    }
    if (m_player)
        return;
    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_audio->setVolume(m_level);
    m_player->setAudioOutput(m_audio);
    m_player->setVideoSink(m_relay->sink());
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &MediaSession::statusChanged);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
        if (error == QMediaPlayer::NoError)
            return;
        if (m_stage != Stage::Idle)
            openFailed(text);
        else if (m_open)
            emit failed(text);
    });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 length) {
        if (m_open && length > 0)
            emit durationChanged(length);
    });
}

bool MediaSession::open(const quillary::container::BookIndex& book, int index, MediaKind kind) {
    m_error.clear();
    // A device still open from an earlier play lets go of the file before it is written again.
    if (m_player && !m_player->source().isEmpty())
        release();
    m_kind = kind;
    if (!m_tempFile.write(book, index, kind)) {
        m_error = m_tempFile.errorString();
        return false;
    }
    startOpen();
    return true;
}

void MediaSession::startOpen() {
    m_stage = Stage::Loading;
    // A player made over a framework without its base parts would take the whole book down with it.
    const QStringList lacking = MediaFramework::missingForPlaying();
    if (!lacking.isEmpty()) {
        const QString reason = QStringLiteral("the media framework lacks ") + lacking.join(QStringLiteral(", "));
        QTimer::singleShot(0, this, [this, reason] {
            if (m_stage == Stage::Loading && !m_player)
                openFailed(reason);
        });
        return;
    }
    ensurePlayer();
    m_stageTimer.start(kOpenTimeoutMs);
    m_frameSize = QSize();
    m_videoSize = QSize();
    m_player->setSource(QUrl::fromLocalFile(m_tempFile.path()));
    // A video tells its size only with a picture, which comes once it plays: playing from the start
    // lets the framework open, start and size it in one go. The observer still shows it only once the
    // file is open and its size known.
    if (isVideoKind(m_kind))
        m_player->play();
    statusChanged(); // a file the framework settles at once
}

void MediaSession::statusChanged() {
    if (m_stage != Stage::Loading || !m_player)
        return;
    const auto status = m_player->mediaStatus();
    if (m_player->error() != QMediaPlayer::NoError || status == QMediaPlayer::InvalidMedia) {
        openFailed(m_player->errorString());
        return;
    }
    if (status != QMediaPlayer::LoadedMedia && status != QMediaPlayer::BufferedMedia)
        return;
    m_open = true;
    // Rewind; a file just opened is at its start already, and a needless seek only unsettles the stream.
    if (m_player->position() != 0)
        m_player->setPosition(0);
    if (isVideoKind(m_kind) && m_player->hasVideo()) {
        // The framework tells the picture size only with a frame, which comes once the video plays;
        // playback starts here, a moment early, rather than on a guess.
        m_stage = Stage::Sizing;
        m_stageTimer.start(kVideoSizeTimeoutMs);
        if (!m_frameSize.isEmpty())
            sized(m_frameSize); // the first picture came with the file's opening
        return;
    }
    finishOpen();
}

void MediaSession::pictureShown(QSize frameSize) {
    m_frameSize = frameSize;
    if (m_stage == Stage::Sizing)
        sized(frameSize);
}

void MediaSession::sized(QSize size) {
    if (m_stage != Stage::Sizing)
        return;
    m_videoSize = size;
    finishOpen();
}

void MediaSession::openFailed(const QString& reason) {
    m_stageTimer.stop();
    m_stage = Stage::Idle;
    m_open = false;
    if (m_player)
        m_player->setSource(QUrl());
    emit failed(reason);
}

void MediaSession::finishOpen() {
    m_stageTimer.stop();
    m_stage = Stage::Idle;
    m_player->play();
    emit opened();
}

void MediaSession::release() {
    m_stageTimer.stop();
    m_stage = Stage::Idle;
    if (!m_player)
        return;
    m_player->stop();
    m_player->setSource(QUrl());
    m_open = false;
    m_relay->clear();
}

void MediaSession::close() {
    if (isActive() || (m_player && !m_player->source().isEmpty()))
        release();
    if (m_tempFile.path().contains(QLatin1String("smedia")))
        m_tempFile.remove(); // a file in use or already gone is left as it is
}

bool MediaSession::isPlaying() const {
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

bool MediaSession::isPaused() const {
    return m_player && m_player->playbackState() == QMediaPlayer::PausedState;
}

qint64 MediaSession::position() const {
    return m_player ? m_player->position() : 0;
}

qint64 MediaSession::duration() const {
    return m_player ? m_player->duration() : 0;
}

void MediaSession::play() {
    if (!m_open)
        return;
    if (m_player->mediaStatus() == QMediaPlayer::EndOfMedia)
        m_player->setPosition(0);
    m_player->play();
}

void MediaSession::togglePause() {
    if (!m_open)
        return;
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    else if (m_player->playbackState() == QMediaPlayer::PausedState)
        m_player->play();
}

void MediaSession::stop() {
    if (!m_open)
        return;
    m_player->stop();
    m_player->setPosition(0);
}

void MediaSession::seekAndPlay(qint64 position) {
    if (!m_open)
        return;
    m_player->setPosition(position);
    m_player->play();
}

void MediaSession::skip(qint64 delta) {
    if (!m_open)
        return;
    // No clamp of our own: a target before the start is the device's to handle.
    m_player->setPosition(m_player->position() + delta);
    m_player->play();
}

void MediaSession::setVolume(float level) {
    m_level = level;
    if (m_audio)
        m_audio->setVolume(level);
}

} // namespace quillary::viewer
