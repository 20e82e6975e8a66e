#pragma once
// MediaSession: one book's media device, free of widgets. It unpacks a book file to the temporary
// media file, opens it in the platform's media framework, plays, pauses, seeks and lets go again, and
// tells its observer (the media panel) through signals how far it got.
#include "viewer/media/media_kind.h"
#include "viewer/media/temp_media_file.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

class QAudioOutput;
class QMediaPlayer;

namespace quillary::container {
class BookIndex;
}

namespace quillary::viewer {

class FrameRelay;

class MediaSession : public QObject {
    Q_OBJECT
public:
    // Removes what books that ended without their clean-up left behind. The media framework is loaded
    // when the first file is opened.
    explicit MediaSession(QObject* parent = nullptr);
    ~MediaSession() override;

    // Where the video's pictures arrive; the session owns it.
    FrameRelay* frameRelay() const { return m_relay; }

    // Unpacks book file `index` and starts opening it; opened() or failed() follows from the event loop.
    // A device still open from an earlier file lets go of it first. False when the file could not be
    // unpacked: errorString() says why, and nothing is left behind.
    bool open(const quillary::container::BookIndex& book, int index, MediaKind kind);
    // Stops and closes the device, open or still opening.
    void release();
    // Closes the device, as release() does, and deletes the temporary file when it is ours.
    void close();
    // Deletes the temporary media file and this book's folder for it, ignoring failure.
    void removeTempFile() { m_tempFile.remove(); }
    // Tells the session the size of a picture the video showed; a video's size is known only so.
    void pictureShown(QSize frameSize);

    // Play: from the start again when the media has ended.
    void play();
    // Pauses while playing, resumes while paused; nothing otherwise.
    void togglePause();
    // Stops and rewinds to the start.
    void stop();
    // Goes to `position` milliseconds and plays from there.
    void seekAndPlay(qint64 position);
    // Moves `delta` milliseconds from the current position and plays; the device handles a target
    // before the start.
    void skip(qint64 delta);
    // Sets the output level, 0.0 .. 1.0; kept for later devices too.
    void setVolume(float level);

    // A device is open or being opened.
    bool isActive() const { return m_open || m_stage != Stage::Idle; }
    // A device is open: its controls work.
    bool isOpen() const { return m_open; }
    bool isPlaying() const;
    bool isPaused() const;
    qint64 position() const;
    qint64 duration() const;
    MediaKind kind() const { return m_kind; }
    // The video's own picture size; empty for sound, or when no picture came in time.
    QSize videoSize() const { return m_videoSize; }
    // Path of the temporary media file; empty until the first file.
    QString tempFilePath() const { return m_tempFile.path(); }
    QString errorString() const { return m_error; }

signals:
    // The device is open and playing.
    void opened();
    // The file could not be opened, or the open device reported an error; `detail` is the framework's
    // own words (may be empty).
    void failed(const QString& detail);
    // Some files tell their length only once they play.
    void durationChanged(qint64 length);

private:
    // Where an open stands: the file is loading, or a video plays its first frames to tell its size.
    enum class Stage { Idle, Loading, Sizing };

    void ensurePlayer();
    void startOpen();
    void statusChanged();
    void sized(QSize size);
    void openFailed(const QString& reason);
    void finishOpen();

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio = nullptr;
    FrameRelay* m_relay = nullptr;
    Stage m_stage = Stage::Idle;
    QTimer m_stageTimer; // how long the current stage may take
    TempMediaFile m_tempFile;
    MediaKind m_kind = MediaKind::None;
    bool m_open = false;
    float m_level = 1.0f;
    QSize m_videoSize;
    QSize m_frameSize; // of the newest picture of this file
    QString m_error;
};

} // namespace quillary::viewer
