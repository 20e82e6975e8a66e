#pragma once
// MediaPanel: the player laid over the browser area, where the book's audio and video links play. It
// shows a MediaSession (the device, the temporary file) and hands the reader's controls to it.
#include "viewer/media/media_kind.h"
#include "viewer/media/wave_volume.h"

#include <QFrame>
#include <QRect>
#include <QString>
#include <QTimer>

#include <functional>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QProgressBar;
class QSlider;

namespace quillary::container {
class BookIndex;
}

namespace quillary::viewer {

class MediaSession;
class ClickablePicture;
class VideoSurface;

// The book path a link to our own content server (`serverAddress`, "http://127.0.0.1:PORT") names:
// what follows the port, without a query or fragment, unescaped and in lower case. Empty for a link
// to anywhere else.
QString bookPathOfLink(const QString& url, const QString& serverAddress);

// The rectangle the video is drawn in, as the device takes it: left, top, right, bottom.
struct DisplayRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    friend bool operator==(const DisplayRect&, const DisplayRect&) = default;
};

// The size the screen-mode picture enlarges a video display of `w0` × `h0` to in a video area of
// `areaWidth` × `areaHeight`: the height grows by a hundredth of h0 (at least one pixel) per step,
// the width keeps the ratio, and the last step may pass the area's limit (its size less 10) by one.
QSize enlargedVideoSize(int w0, int h0, int areaWidth, int areaHeight);

class MediaPanel : public QFrame {
    Q_OBJECT
public:
    // Builds the panel hidden, with the controls in their starting states. No media device exists
    // until the first play.
    explicit MediaPanel(QWidget* parent = nullptr);
    ~MediaPanel() override;

    // The book the player unpacks from and the content server's own address ("http://127.0.0.1:PORT"),
    // which a link must start with. The book must outlive the panel or be replaced first.
    void setBook(const quillary::container::BookIndex* book, std::function<QString()> serverAddress);

    // Plays the book file a cancelled link pointed at. The panel is already visible when this is called.
    // The wait text shows at once; unpacking follows from the event loop, once it is on the screen,
    // and opened() or failed() tells how it went. Every outcome shows on the panel: playing,
    // "Multimedia file not found", the reason the file could not be unpacked, or the failure text when
    // this computer cannot play it.
    void playMedia(const QString& url, MediaKind kind);
    // Closes the player: releases the device, deletes the temporary file and hides the panel.
    void closePlayer();
    // Stops and closes the media device, when one is open or opening; a play still waiting to unpack
    // gives up.
    void releaseMedia();
    // Shows a short message on the panel, with only the close picture usable.
    void showMessage(const QString& text);
    // Deletes the temporary media file and this book's folder for it, ignoring failure.
    void removeTempMediaFile();

    // True while a media device is open or a play is under way.
    bool deviceOpen() const;
    // The device and its temporary file.
    const MediaSession& session() const { return *m_session; }
    // The panel's own caption: empty, or the failure text.
    QString caption() const;
    // Shown under the failure text when the media framework lacks what the file's kind needs: what to
    // install. Empty otherwise.
    QString installHint() const;
    // The text shown in the video area ("Please wait...loading multimedia", "Multimedia file not found", …).
    QString displayText() const;
    int lastTrackPosition() const { return m_lastTrackPosition; }
    bool fullWindowVideo() const { return m_fullWindowVideo; }
    // The display rectangle as the device reports it: the set one, or the video's own size.
    DisplayRect displayRect() const;
    const WaveVolume& volume() const { return m_volume; }

    static const QString kFailureText;

signals:
    // A play began (the link and its kind, as playMedia got them).
    void playRequested(const QString& url, quillary::viewer::MediaKind kind);
    // The device is open and playing, its controls usable.
    void opened();
    // The first picture of a video play is on the screen.
    void firstFrameShown();
    // The file could not be unpacked or played; the panel shows why.
    void failed(const QString& message);
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();
    void unpackAndOpen();
    void sessionOpened();
    void sessionFailed(const QString& detail);
    void setDisplayRect(DisplayRect rect);
    void showDisplayText(const QString& text);
    void fitVideoDisplay(QSize size);
    // Play, pause and stop, and the position bar with them when `withBar`.
    void setPlayControls(bool enabled, bool withBar);
    void setVolumeBar(int value);

    // The controls' handlers.
    void playClicked();
    void pauseClicked();
    void stopClicked();
    void rewindClicked();
    void skipForwardClicked();
    void positionBarMoved();
    void positionTimerFired();
    void volumeBarPressed(int x);
    void volumeBarDragged(Qt::MouseButtons buttons, int x);
    void muteClicked();
    void unmuteClicked();
    void screenModeClicked();

    QFrame* m_videoArea = nullptr;
    QLabel* m_videoDisplay = nullptr;
    QFrame* m_controlStrip = nullptr;
    ClickablePicture* m_playButton = nullptr;
    ClickablePicture* m_pauseButton = nullptr;
    ClickablePicture* m_stopButton = nullptr;
    ClickablePicture* m_rewindButton = nullptr;
    ClickablePicture* m_skipForwardButton = nullptr;
    QLabel* m_volumeLabel = nullptr;
    QProgressBar* m_volumeBar = nullptr;
    ClickablePicture* m_muteButton = nullptr;
    ClickablePicture* m_unmuteButton = nullptr;
    ClickablePicture* m_closeButton = nullptr;
    ClickablePicture* m_screenModeButton = nullptr;
    QSlider* m_positionBar = nullptr;
    QTimer* m_positionTimer = nullptr;
    QLabel* m_captionLabel = nullptr;
    QLabel* m_hintLabel = nullptr;
    VideoSurface* m_surface = nullptr;

    MediaSession* m_session = nullptr;
    // The play waiting for the wait text to reach the screen before it unpacks; closing stops it.
    QTimer m_pendingPlay;
    int m_pendingIndex = -1;

    const quillary::container::BookIndex* m_book = nullptr;
    std::function<QString()> m_serverAddress;
    WaveVolume m_volume;
    int m_lastTrackPosition = 0;
    bool m_fullWindowVideo = false;
    MediaKind m_kind = MediaKind::None;
    DisplayRect m_displayRect; // null: the video's own size
};

} // namespace quillary::viewer
