#pragma once
// MediaPanel: the player laid over the browser area, where the book's audio and video links play.
#include "temp_media_file.h"
#include "wave_volume.h"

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

namespace bookview {

class FrameRelay;
class PictureButton;
class VideoSurface;

// The kind of a media link, chosen from its address; decides the temporary file's name.
enum class MediaKind { Wav = 1, Mp3, Avi, Mpe, Mpg, Mpeg, Asf, Wmv, Wma };

// The kind for a link, by the first of ".wav" ".mp3" ".avi" ".mpe" ".mpg" ".asf" ".wmv" ".wma" found
// anywhere in it; 0 when the link is no media link. ".mpe" also catches ".mpeg", so 6 never comes back.
int mediaKindOf(const QString& url);
// True for the kinds that carry pictures (3 to 8).
bool isVideoKind(int kind);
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
    // Unpacking happens here; opening the file goes on from the event loop, and opened() or failed()
    // tells when it is done. Every outcome shows on the panel: playing, "Multimedia file not found",
    // the reason the file could not be unpacked, or the failure text when this computer cannot play it.
    void PlayMedia(const QString& url, int kind);
    // Closes the player: releases the device, deletes the temporary file and hides the panel.
    void ClickToHideimgClick();
    // Stops and closes the media device, when one is open or opening; a play still opening its file
    // gives up.
    void ReleaseMedia();
    // Shows a short message on the panel, with only the close picture usable.
    void showMessage(const QString& text);
    // Deletes the temporary media file and this book's folder for it, ignoring failure.
    void removeTempMediaFile() { m_tempFile.remove(); }

    // The controls' handlers, named as the reader's documentation names them.
    void PlayimageClick();
    void PauseimageClick();
    void StopimageClick();
    void mpleftClick();
    void mprightClick();
    void tbarChange();
    void mediatimerTimer();
    void volselMouseDown(int x);
    void volselMouseMove(Qt::MouseButtons buttons, int x);
    void speakeronMouseDown();
    void speakeroffMouseDown();
    void vidsizeClick();

    // True while a media device is open or being opened.
    bool deviceOpen() const { return m_deviceOpen || m_stage != OpenStage::Idle; }
    // Path of the temporary media file; empty until the first play.
    QString TempMediaFile() const { return m_tempFile.path(); }
    // The panel's own caption: empty, or the failure text.
    QString caption() const;
    // The text shown in the video area ("Please wait...loading multimedia", "Multimedia file not found", …).
    QString displayText() const;
    bool isPlaying() const;
    bool isPaused() const;
    qint64 mediaPosition() const;
    qint64 mediaLength() const;
    int lastTrackPosition() const { return m_lastTrackPosition; }
    bool fullWindowVideo() const { return m_fullWindowVideo; }
    // The display rectangle as the device reports it: the set one, or the video's own size.
    DisplayRect displayRect() const;
    const WaveVolume& volume() const { return m_volume; }
    const QTimer& mediaTimer() const { return mediatimer; }

    static const QString kFailureText;

signals:
    // A play began (the link and its kind, as PlayMedia got them).
    void playRequested(const QString& url, int kind);
    // The device is open and playing, its controls usable.
    void opened();
    // The first picture of a video play is on the screen.
    void firstFrameShown();
    // The device reported an error; the panel shows `message`.
    void failed(const QString& message);
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where an open stands: the file is loading, or a video plays its first frames to tell its size.
    enum class OpenStage { Idle, Loading, Sizing };

    void layOut();
    void ensurePlayer();
    void releaseDevice();
    void startOpen();
    void mediaStatusChanged();
    void openFailed(const QString& reason);
    void videoSized(QSize size);
    void finishOpen();
    void setDisplayRect(DisplayRect rect);
    void showDisplayText(const QString& text);
    void fitVideoDisplay(QSize size);
    // Play, pause and stop, and the position bar with them when `withBar`.
    void setPlayControls(bool enabled, bool withBar);
    void setVolumeBar(int value);
    void seekAndPlay();
    void deviceError(const QString& detail);

    // Controls, found by their object names.
    QFrame* VideoPanel = nullptr;
    QLabel* VideoDisplay = nullptr;
    QFrame* MediaControlsPanel = nullptr;
    PictureButton* Playimage = nullptr;
    PictureButton* Pauseimage = nullptr;
    PictureButton* Stopimage = nullptr;
    PictureButton* mpleft = nullptr;
    PictureButton* mpright = nullptr;
    QLabel* voltext = nullptr;
    QProgressBar* volsel = nullptr;
    PictureButton* speakeron = nullptr;
    PictureButton* speakeroff = nullptr;
    PictureButton* ClickToHideimg = nullptr;
    PictureButton* vidsize = nullptr;
    QSlider* tbar = nullptr;
    QTimer mediatimer;
    QLabel* m_captionLabel = nullptr;

    // The media device: made as the panel starts (the framework takes a while to load), kept for the
    // panel's life; made again after a failure.
    QMediaPlayer* mp = nullptr;
    QAudioOutput* m_audio = nullptr;
    FrameRelay* m_relay = nullptr;
    VideoSurface* m_surface = nullptr;
    OpenStage m_stage = OpenStage::Idle;
    QTimer m_openTimer; // how long the current stage may take

    const quillary::container::BookIndex* m_book = nullptr;
    std::function<QString()> m_serverAddress;
    bookview::TempMediaFile m_tempFile;
    WaveVolume m_volume;
    int m_lastTrackPosition = 0;
    bool m_fullWindowVideo = false;
    bool m_deviceOpen = false;
    int m_kind = 0;
    DisplayRect m_displayRect; // null: the video's own size
    QSize m_nativeSize;
    QSize m_frameSize; // of the newest picture of this play
    // Counts plays and closes: a play that finds it changed after letting events run has been
    // overtaken (closed, or replaced by another play) and stops there.
    quint64 m_run = 0;
};

} // namespace bookview
