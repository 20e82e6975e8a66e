/*
 * Plays the book's media files in a panel with a black video area above a strip of controls.
 * playMedia looks the file up and starts a zero-length timer; unpackAndOpen then hands it to the
 * session, whose opened or failed signal sets up the display or shows the failure text. Pictures
 * come from the session's relay to the VideoSurface, which paints them and reports the size of the
 * source frame back. The position slider both shows and sets the position, so m_lastTrackPosition
 * serves to tell moves made by the code from moves made by the reader.
 */
#include "viewer/media/media_panel.h"

#include "server/http_request.h"
#include "viewer/media/media_framework.h"
#include "viewer/media/media_session.h"
#include "viewer/media/video_frames.h"
#include "viewer/widgets/clickable_picture.h"

#include "container/book_index.h"

#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSlider>

#include <array>
#include <cmath>
#include <functional>
#include <utility>

namespace quillary::viewer {

const QString MediaPanel::kFailureText =
    QStringLiteral("Sorry. I cannot play this kind of media file on this computer...");

namespace {

constexpr int kControlsHeight = 44;
constexpr int kSkipMs = 5000;

// A control's place in the control strip. A negative left counts from the strip's right edge.
struct ControlPlace {
    // Also the widget's object name: layOut finds the control by it, so both must stay the same.
    const char* name;
    int left;
    int top;
    int width;
    int height;
};

// The mute and unmute buttons share one place because the handlers show one as they hide the
// other.
constexpr std::array<ControlPlace, 12> kControlPlaces{{
    {"playButton", 6, 6, 36, 32},
    {"pauseButton", 44, 6, 36, 32},
    {"stopButton", 82, 6, 36, 32},
    {"rewindButton", 128, 6, 36, 32},
    {"skipForwardButton", 166, 6, 36, 32},
    {"volumeLabel", -376, 5, 64, 16},
    {"volumeBar", -374, 25, 60, 8},
    {"muteButton", -306, 6, 28, 32},
    {"unmuteButton", -306, 6, 28, 32},
    {"screenModeButton", -270, 7, 96, 30},
    {"closeButton", -166, 7, 160, 30},
    {"positionBar", 212, 12, -386, 20}, // a negative width ends that far from the right edge
}};

// The name must be in the table. A debug build stops at the assertion; a release build falls back
// to the first entry, the play button's.
const ControlPlace& placeOf(const char* name) {
    for (const ControlPlace& place : kControlPlaces)
        if (qstrcmp(place.name, name) == 0)
            return place;
    Q_ASSERT_X(false, "placeOf", name);
    return kControlPlaces.front();
}

// Starts from the widget's own palette, so the roles other than Window and WindowText keep their
// colours.
QPalette colours(QWidget* widget, const QColor& background, const QColor& text) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

} // namespace

// The surface the device draws on: the newest picture from the frame relay, already at the size it
// is shown at, in the middle of the widget.
class VideoSurface : public QWidget {
public:
    explicit VideoSurface(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("videoSurface"));
        // paintEvent fills the whole rectangle itself, so Qt need not erase the background before
        // each frame.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Each picture taken, with the size of the frame it came from.
    std::function<void(QSize)> onPicture;
    // The first picture since the last clear is on the screen.
    std::function<void()> onFirstPaint;

    // Must come before the surface is first resized, cleared or asked to take a picture, since all
    // three use the relay without a null check. The size is passed on at once because the relay
    // delivers pictures for that size.
    void setRelay(FrameRelay* relay) {
        m_relay = relay;
        m_relay->setTargetSize(size());
    }
    void takePicture() {
        QSize frameSize;
        // A null image means there is nothing to take: the picture on screen stays and onPicture
        // is not called. frameSize is the size of the source frame, which can differ from that of
        // the scaled picture.
        QImage picture = m_relay->takePicture(&frameSize);
        if (picture.isNull())
            return;
        m_picture = std::move(picture);
        if (onPicture)
            onPicture(frameSize);
        update();
    }
    // Empties the relay together with the surface and resets m_painted, so that onFirstPaint runs
    // once more for the next film. Until a new picture comes the surface is plain black.
    void clear() {
        m_relay->clear();
        m_picture = QImage();
        m_painted = false;
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { m_relay->setTargetSize(size()); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        // Returning here leaves m_painted alone, so painting an empty surface never counts as the
        // first picture.
        if (m_picture.isNull())
            return;
        // A 640x480 picture in an 800x480 surface fits as it is and is drawn unscaled with 80
        // black pixels on either side. If the surface shrinks to 400x480, the same picture is
        // drawn at 400x300.
        const QSize fitted = m_picture.size().scaled(size(), Qt::KeepAspectRatio);
        QRect place(QPoint(), fitted);
        place.moveCenter(rect().center());
        if (fitted == m_picture.size()) {
            painter.drawImage(place.topLeft(), m_picture);
        } else {
            // Only until the next picture comes at the new size.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(place, m_picture);
        }
        // The exchange sets the flag and returns its old value, so the callback runs only for the
        // first paint with a picture after a clear.
        if (!std::exchange(m_painted, true) && onFirstPaint)
            onFirstPaint();
    }

private:
    FrameRelay* m_relay = nullptr;
    QImage m_picture;
    bool m_painted = false;
};

// Gives the lower-case book path of a link to our own server, with its leading slash, or an empty
// string for any other link. The character after the prefix must be a slash; otherwise a server on
// port 80 would also claim links to port 8080.
QString bookPathOfLink(const QString& url, const QString& serverAddress) {
    const QString& prefix = serverAddress;
    if (prefix.isEmpty() || !url.startsWith(prefix) || url.size() <= prefix.size() || url.at(prefix.size()) != u'/')
        return {};
    QString path = url.mid(prefix.size());
    // As the server does: a query or a fragment is no part of the file's name.
    const qsizetype end = path.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    // Cut before unescaping, so that an escaped question mark or hash stays part of the name.
    // "/Film/Clip.AVI?x=1" ends up as "/film/clip.avi".
    if (end >= 0)
        path.truncate(end);
    return QString::fromStdString(quillary::server::UnescapeUrl(path.toStdString())).toLower();
}

// Grows a display in equal steps of height, keeping its ratio, until it passes the area less 10
// pixels in height or width. For 320x240 in 800x600 the step is 2 and the limits are 790 and 590;
// the loop stops at 789x592, so the result may pass a limit by up to one step. A display already
// past a limit does not grow.
QSize enlargedVideoSize(int w0, int h0, int areaWidth, int areaHeight) {
    // A size with no extent has no ratio: it goes back unchanged, which also avoids a division by
    // zero.
    if (w0 <= 0 || h0 <= 0)
        return {w0, h0};
    const double ratio = static_cast<double>(w0) / h0;
    // A display under 100 pixels high would never grow by a hundredth of its height.
    const int step = std::max(1, h0 / 100);
    int w = w0;
    int h = h0;
    for (int a = 0; h < areaHeight - 10 || w < areaWidth - 10; ++a) {
        h = h0 + step * a;
        w = static_cast<int>(std::trunc(h * ratio));
        if (h > areaHeight - 10 || w > areaWidth - 10)
            break;
    }
    return {w, h};
}

MediaPanel::MediaPanel(QWidget* parent) : QFrame(parent), m_session(new MediaSession(this)) {
    setObjectName(QStringLiteral("mediaPanel"));
    setAutoFillBackground(true);
    setPalette(colours(this, Qt::white, Qt::black));
    setFocusPolicy(Qt::ClickFocus);

    m_videoArea = new QFrame(this);
    m_videoArea->setObjectName(QStringLiteral("videoArea"));
    m_videoArea->setAutoFillBackground(true);
    m_videoArea->setPalette(colours(m_videoArea, Qt::black, Qt::white));
    QFont panelFont = m_videoArea->font();
    panelFont.setPixelSize(16);
    m_videoArea->setFont(panelFont);

    // The panel's caption, drawn over the video area where it can be seen.
    m_captionLabel = new QLabel(m_videoArea);
    m_captionLabel->setObjectName(QStringLiteral("caption"));
    m_captionLabel->setAlignment(Qt::AlignCenter);
    m_captionLabel->setWordWrap(true);
    m_captionLabel->hide();
    m_hintLabel = new QLabel(m_videoArea);
    m_hintLabel->setObjectName(QStringLiteral("installHint"));
    m_hintLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_hintLabel->setWordWrap(true);
    m_hintLabel->setTextInteractionFlags(Qt::TextSelectableByMouse); // the reader copies the command
    QFont hintFont = m_hintLabel->font();
    hintFont.setPixelSize(13);
    m_hintLabel->setFont(hintFont);
    m_hintLabel->hide();

    m_videoDisplay = new QLabel(m_videoArea);
    m_videoDisplay->setObjectName(QStringLiteral("videoDisplay"));
    m_videoDisplay->setAutoFillBackground(true);
    m_videoDisplay->setPalette(colours(m_videoDisplay, Qt::black, Qt::white));
    QFont displayFont = m_videoDisplay->font();
    displayFont.setPixelSize(13);
    m_videoDisplay->setFont(displayFont);
    m_videoDisplay->setAlignment(Qt::AlignCenter);
    m_videoDisplay->setWordWrap(true);
    m_videoDisplay->hide();
    // A child of the display label: it is hidden whenever the label is, and it covers the label's
    // text while it is shown.
    m_surface = new VideoSurface(m_videoDisplay);
    m_surface->setRelay(m_session->frameRelay());
    m_surface->hide();
    // The surface is the connection's context object, so the lambda runs in the surface's thread
    // even if the relay signals from another, and the connection ends with the surface.
    connect(m_session->frameRelay(), &FrameRelay::pictureReady, m_surface,
            [surface = m_surface] { surface->takePicture(); });
    m_surface->onPicture = [session = m_session](QSize frameSize) { session->pictureShown(frameSize); };
    m_surface->onFirstPaint = [this] { emit firstFrameShown(); };

    connect(m_session, &MediaSession::opened, this, &MediaPanel::sessionOpened);
    connect(m_session, &MediaSession::failed, this, &MediaPanel::sessionFailed);
    // The slider counts in int while lengths are 64-bit milliseconds, so anything beyond INT_MAX,
    // about 24.8 days, is cut to it.
    connect(m_session, &MediaSession::durationChanged, this,
            [this](qint64 length) { m_positionBar->setMaximum(static_cast<int>(std::min<qint64>(length, INT_MAX))); });
    m_volume.setSink([session = m_session](float level) { session->setVolume(level); });
    // One request leads to one unpacking, and stopping the timer before it fires cancels the
    // request. A zero interval means it fires as soon as the event loop has handled what is
    // waiting.
    m_pendingPlay.setSingleShot(true);
    m_pendingPlay.setInterval(0);
    connect(&m_pendingPlay, &QTimer::timeout, this, &MediaPanel::unpackAndOpen);

    m_controlStrip = new QFrame(this);
    m_controlStrip->setObjectName(QStringLiteral("controlStrip"));
    m_controlStrip->setAutoFillBackground(true);
    m_controlStrip->setPalette(colours(m_controlStrip, Qt::white, Qt::black));

    auto button = [this](const char* name, const char* file, QSize size, ClickablePicture::PressStyle style,
                         const QString& hint) {
        // The top is fixed here once; layOut later changes only the left edge of these pictures.
        auto* b = new ClickablePicture(file, size, placeOf(name).top, m_controlStrip);
        b->setObjectName(QLatin1String(name));
        b->setPressStyle(style);
        b->setToolTip(hint);
        return b;
    };
    using Style = ClickablePicture::PressStyle;
    m_playButton = button("playButton", "media_play.svg", {36, 32}, Style::Media, tr("Play"));
    m_pauseButton = button("pauseButton", "media_pause.svg", {36, 32}, Style::Media, tr("Pause or resume"));
    m_stopButton = button("stopButton", "media_stop.svg", {36, 32}, Style::Media, tr("Stop"));
    m_rewindButton =
        button("rewindButton", "media_rewind.svg", {36, 32}, Style::Media, QStringLiteral("Rewind 5 seconds"));
    m_skipForwardButton =
        button("skipForwardButton", "media_forward.svg", {36, 32}, Style::Media, QStringLiteral("Forward 5 seconds"));
    m_muteButton = button("muteButton", "speaker_on.svg", {28, 32}, Style::Still, QStringLiteral("mute on/off"));
    m_unmuteButton = button("unmuteButton", "speaker_off.svg", {28, 32}, Style::Still, QStringLiteral("mute on/off"));
    m_closeButton = button("closeButton", "media_hide.svg", {160, 30}, Style::Toolbar, tr("Close the player"));
    m_screenModeButton = button("screenModeButton", "media_screen.svg", {96, 30}, Style::Toolbar,
                                QStringLiteral("full window video or default size"));

    m_volumeLabel = new QLabel(QStringLiteral("Volume"), m_controlStrip);
    m_volumeLabel->setObjectName(QStringLiteral("volumeLabel"));
    m_volumeLabel->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    m_volumeBar = new QProgressBar(m_controlStrip);
    m_volumeBar->setObjectName(QStringLiteral("volumeBar"));
    // The lowest value is 1, not 0, so a muted bar stands at 1; see setVolumeBar.
    m_volumeBar->setRange(1, 65535);
    m_volumeBar->setValue(65535);
    m_volumeBar->setTextVisible(false);
    m_volumeBar->setCursor(Qt::PointingHandCursor);
    m_volumeBar->setToolTip(QStringLiteral("Click to change sound volume"));
    // A progress bar takes no input of its own, so its presses and moves are caught in
    // eventFilter.
    m_volumeBar->installEventFilter(this);

    m_positionBar = new QSlider(Qt::Horizontal, m_controlStrip);
    m_positionBar->setObjectName(QStringLiteral("positionBar"));
    m_positionBar->setTickPosition(QSlider::NoTicks);
    m_positionBar->setRange(0, 0);
    m_positionBar->setValue(0);

    // Nothing is open yet, so play, pause, stop and the slider start disabled. sessionOpened
    // enables them.
    setPlayControls(false, true);
    m_unmuteButton->hide();
    m_closeButton->hide();
    m_screenModeButton->hide();

    m_positionTimer = new QTimer(this);
    m_positionTimer->setObjectName(QStringLiteral("positionTimer"));
    m_positionTimer->setInterval(3000);
    connect(m_positionTimer, &QTimer::timeout, this, &MediaPanel::positionTimerFired);
    connect(m_playButton, &ClickablePicture::clicked, this, &MediaPanel::playClicked);
    connect(m_pauseButton, &ClickablePicture::clicked, this, &MediaPanel::pauseClicked);
    connect(m_stopButton, &ClickablePicture::clicked, this, &MediaPanel::stopClicked);
    connect(m_rewindButton, &ClickablePicture::clicked, this, &MediaPanel::rewindClicked);
    connect(m_skipForwardButton, &ClickablePicture::clicked, this, &MediaPanel::skipForwardClicked);
    connect(m_closeButton, &ClickablePicture::clicked, this, &MediaPanel::closePlayer);
    connect(m_screenModeButton, &ClickablePicture::clicked, this, &MediaPanel::screenModeClicked);
    // The mute pair acts on the press, with whichever button the signal reports, while the other
    // controls wait for a click.
    connect(m_muteButton, &ClickablePicture::pressed, this, [this](Qt::MouseButton) { muteClicked(); });
    connect(m_unmuteButton, &ClickablePicture::pressed, this, [this](Qt::MouseButton) { unmuteClicked(); });
    // valueChanged also fires when the code sets the slider, so positionBarMoved has to find out
    // who moved it.
    connect(m_positionBar, &QSlider::valueChanged, this, &MediaPanel::positionBarMoved);

    layOut();
    hide();
}

// Left to Qt, the session would be deleted as a child in the base class's destructor, when members
// such as m_volume are already gone.
MediaPanel::~MediaPanel() {
    // The session's device draws on the surface until it is gone.
    delete m_session;
    m_session = nullptr;
}

// The book is kept as a plain pointer and not owned, so it must stay alive while the panel may use
// it. The address is a function asked at each play, so it need not be known yet when this is
// called.
void MediaPanel::setBook(const quillary::container::BookIndex* book, std::function<QString()> serverAddress) {
    m_book = book;
    m_serverAddress = std::move(serverAddress);
}

void MediaPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    layOut();
}

void MediaPanel::layOut() {
    const int w = width();
    const int h = height();
    m_videoArea->setGeometry(0, 0, w, std::max(0, h - kControlsHeight));
    m_controlStrip->setGeometry(0, std::max(0, h - kControlsHeight), w, kControlsHeight);
    m_captionLabel->setGeometry(m_videoArea->rect().adjusted(8, 8, -8, -8));
    const int areaHeight = m_videoArea->height();
    m_hintLabel->setGeometry(16, areaHeight / 2 + 24, std::max(0, w - 32), std::max(0, areaHeight / 2 - 32));
    for (const ControlPlace& place : kControlPlaces) {
        auto* control = m_controlStrip->findChild<QWidget*>(QLatin1String(place.name));
        const int left = place.left >= 0 ? place.left : w + place.left;
        // In a strip 800 wide the position bar starts at 212 and gets 800 - 386 - 212 = 202
        // pixels, ending at 414, just before the volume label at 424. Below a width of 618 it
        // keeps the minimum of 20.
        const int width = place.width >= 0 ? place.width : std::max(20, w + place.width - left);
        if (qobject_cast<ClickablePicture*>(control))
            control->move(left, control->y()); // a pressed picture keeps its pixel
        else
            control->setGeometry(left, place.top, width, place.height);
    }
    // Keeps the display's size and only centres it again. A hidden display can wait, because
    // showDisplayText and sessionOpened fit it before they show it.
    if (m_videoDisplay->isVisible())
        fitVideoDisplay(m_videoDisplay->size());
}

// A play still waiting for its timer counts as open, although the session has not been given the
// file yet.
bool MediaPanel::deviceOpen() const {
    return m_pendingPlay.isActive() || m_session->isActive();
}

void MediaPanel::removeTempMediaFile() {
    m_session->removeTempFile();
}

QString MediaPanel::caption() const {
    return m_captionLabel->text();
}

QString MediaPanel::installHint() const {
    return m_hintLabel->text();
}

QString MediaPanel::displayText() const {
    return m_videoDisplay->text();
}

// A rectangle that was set wins; while m_displayRect is null the film's own size applies. Setting
// an empty rectangle therefore means going back to that size.
DisplayRect MediaPanel::displayRect() const {
    if (!m_displayRect.isNull())
        return m_displayRect;
    const QSize own = m_session->videoSize();
    return {0, 0, own.width(), own.height()};
}

void MediaPanel::setDisplayRect(DisplayRect rect) {
    m_displayRect = rect;
}

// The text is the label's own, so the surface lying over it has to be hidden. The label takes half
// the area's width and a third of its height: 400x185 in an area of 800x556.
void MediaPanel::showDisplayText(const QString& text) {
    const QSize area = m_videoArea->size();
    fitVideoDisplay(QSize(area.width() / 2, area.height() / 3));
    m_surface->hide();
    m_videoDisplay->setText(text);
    m_videoDisplay->show();
    m_videoDisplay->raise();
}

void MediaPanel::fitVideoDisplay(QSize size) {
    size = size.expandedTo(QSize(0, 0)); // a video that never showed a frame has no size to grow from
    // Integer centring: left = (panel width − display width) div 2, top likewise.
    m_videoDisplay->setGeometry((m_videoArea->width() - size.width()) / 2, (m_videoArea->height() - size.height()) / 2,
                                size.width(), size.height());
    // The surface fills the display, and its resize event passes the new size on to the relay.
    m_surface->setGeometry(m_videoDisplay->rect());
}

// With withBar false the slider keeps the state it has.
void MediaPanel::setPlayControls(bool enabled, bool withBar) {
    for (QWidget* control : {static_cast<QWidget*>(m_playButton), static_cast<QWidget*>(m_pauseButton),
                             static_cast<QWidget*>(m_stopButton)})
        control->setEnabled(enabled);
    if (withBar)
        m_positionBar->setEnabled(enabled);
}

void MediaPanel::setVolumeBar(int value) {
    // QProgressBar ignores a value outside its range. Without the clamp, muting with 0 would leave
    // the old level showing; with it the bar drops to 1.
    m_volumeBar->setValue(std::clamp(value, m_volumeBar->minimum(), m_volumeBar->maximum()));
}

void MediaPanel::playMedia(const QString& url, MediaKind kind) {
    // Drops an earlier request that has not been unpacked yet, so only the latest one opens.
    m_pendingPlay.stop();
    // Sent before the file is looked up, so listeners also hear of links that turn out not to be
    // in the book.
    emit playRequested(url, kind);
    m_captionLabel->clear();
    m_captionLabel->hide();
    m_hintLabel->clear();
    m_hintLabel->hide();
    m_kind = kind;

    m_volumeBar->setMaximum(65535);
    setVolumeBar(m_volume.left());
    const QString path = bookPathOfLink(url, m_serverAddress ? m_serverAddress() : QString());
    m_positionBar->setValue(0);

    // A missing book, a link outside our server and a path the book does not hold all end as a
    // negative index and get the same message.
    const int index = m_book && !path.isEmpty() ? m_book->find(path.toStdString()) : -1;
    if (index < 0) {
        m_closeButton->show();
        showDisplayText(QStringLiteral("Multimedia file not found"));
        setPlayControls(false, true);
        return;
    }
    // The reader sees the wait text while a large file unpacks: unpacking waits for the event loop,
    // which draws the text first.
    showDisplayText(QStringLiteral("Please wait...loading multimedia"));
    m_pendingIndex = index;
    m_pendingPlay.start();
}

void MediaPanel::unpackAndOpen() {
    if (!m_book || m_pendingIndex < 0)
        return;
    // A picture of an earlier film is not this one's first.
    m_surface->clear();
    // The index is reset to -1 as it is handed over, so a second call stops at the guard above. A
    // false result is reported here in the display label; failures signalled by the session go to
    // sessionFailed and its caption instead.
    if (!m_session->open(*m_book, std::exchange(m_pendingIndex, -1), m_kind)) {
        m_closeButton->show();
        showDisplayText(m_session->errorString());
        emit failed(m_session->errorString());
        return;
    }
    // The wait text goes away now; sessionOpened shows the display again if the kind has pictures.
    m_videoDisplay->hide();
}

void MediaPanel::sessionOpened() {
    // Forgets the rectangle of the previous film, so that displayRect below gives this one's own
    // size.
    m_displayRect = {};
    const int areaHeight = m_videoArea->height();
    // A film higher than the area gets a 4:3 rectangle instead. With an area 556 high, a film of
    // 800x600 is shown at (556 / 3) * 4 - 4 = 736 by 552. Only the height is tested, and a film of
    // another shape gets black bars from the surface.
    if (displayRect().height() > areaHeight)
        setDisplayRect({0, 4, (areaHeight / 3) * 4 - 4, areaHeight - 4});
    const DisplayRect shown = displayRect();
    fitVideoDisplay(QSize(shown.width(), shown.height()));
    m_videoDisplay->update();
    m_videoDisplay->show();
    m_fullWindowVideo = false;

    // Decided from the link's extension, not from what the file holds. For sound the display, the
    // surface and the screen mode button stay hidden.
    const bool video = isVideoKind(m_kind);
    if (!video)
        m_videoDisplay->hide();
    m_screenModeButton->setVisible(video);
    m_closeButton->show();
    m_videoDisplay->setText(QString());
    m_surface->setVisible(video);

    m_positionBar->setValue(static_cast<int>(m_session->position()));
    setPlayControls(true, true);
    // Should the length change after this, the durationChanged connection sets the maximum anew.
    m_positionBar->setMaximum(static_cast<int>(std::min<qint64>(m_session->duration(), INT_MAX)));
    m_positionTimer->start();
    emit opened();
}

// Works for a failure before or after opening: the timer stops and the caption takes the place of
// the display. The hint is empty when no package is missing, and then the signal carries the
// reason alone.
void MediaPanel::sessionFailed(const QString& detail) {
    m_positionTimer->stop();
    m_captionLabel->setText(kFailureText);
    m_captionLabel->show();
    m_captionLabel->raise();
    // Whether the framework lacks what this kind needs is asked only now: a file that plays never asks.
    const QString hint = MediaFramework::installHint(m_kind);
    m_hintLabel->setText(hint);
    m_hintLabel->setVisible(!hint.isEmpty());
    m_hintLabel->raise();
    m_videoDisplay->hide();
    const QString reason = detail.isEmpty() ? kFailureText : detail;
    emit failed(hint.isEmpty() ? reason : reason + QStringLiteral(". ") + hint);
}

// Lets go of the media without closing the player: unlike closePlayer it hides nothing, leaves the
// controls as they are and does not emit closed.
void MediaPanel::releaseMedia() {
    m_pendingPlay.stop(); // a play still waiting to unpack gives up
    m_session->release();
    m_surface->clear();
}

void MediaPanel::closePlayer() {
    m_pendingPlay.stop();
    m_positionTimer->stop();
    // Comes before the slider goes back to 0, because that move runs positionBarMoved, which may
    // seek as long as the session is open.
    m_session->close();
    m_surface->clear();
    setPlayControls(false, false);
    m_positionBar->setValue(0);
    m_positionBar->setEnabled(false);
    m_videoDisplay->setText(QString());
    m_closeButton->hide();
    m_screenModeButton->hide();
    m_videoDisplay->hide();
    hide();
    emit closed();
}

void MediaPanel::showMessage(const QString& text) {
    // Ends whatever is playing or waiting to play. This also hides the panel and emits closed, so
    // the panel has to be shown again afterwards.
    closePlayer();
    setPlayControls(false, true);
    show();
    raise();
    m_captionLabel->clear();
    m_captionLabel->hide();
    m_hintLabel->clear();
    m_hintLabel->hide();
    showDisplayText(text);
    m_closeButton->show();
}

// ---- controls -------------------------------------------------------------------------------

void MediaPanel::positionBarMoved() {
    // With m_lastTrackPosition at 6000, a bar at 4000 lies behind it and the media goes back to
    // 4000; a bar at 9000 with the media at 6500 lies ahead and the media jumps there. If the bar
    // was merely set to the media's position, neither test holds.
    if (m_session->isOpen()) {
        // Back of where the bar was, or ahead of the media: the reader moved it, and the media follows.
        if (m_positionBar->value() < m_lastTrackPosition || m_session->position() < m_positionBar->value())
            m_session->seekAndPlay(m_positionBar->value());
    }
    setFocus();
    m_lastTrackPosition = m_positionBar->value();
}

void MediaPanel::positionTimerFired() {
    if (!m_session->isOpen())
        return;
    // The bar follows the media; having it follow never counts as the reader moving it.
    const int position = static_cast<int>(std::min<qint64>(m_session->position(), INT_MAX));
    // Set before the slider, whose signal arrives during setValue. The slider cuts the value at
    // its maximum: for position 10050 and maximum 10000 both numbers become 10000, whereas an
    // uncut 10050 would look like a move back by the reader.
    m_lastTrackPosition = std::min(position, m_positionBar->maximum());
    m_positionBar->setValue(position);
}

void MediaPanel::playClicked() {
    m_session->play();
}

void MediaPanel::pauseClicked() {
    m_session->togglePause();
}

void MediaPanel::stopClicked() {
    // At position 0 there is nothing to rewind, so the session is not told to stop.
    if (!m_session->isOpen() || m_session->position() == 0)
        return;
    // The bar goes back first, so that its move is no seek of the reader's.
    m_lastTrackPosition = 0;
    m_positionBar->setValue(0);
    m_session->stop();
}

void MediaPanel::rewindClicked() {
    if (!m_session->isOpen())
        return;
    m_session->skip(-kSkipMs);
    // If this puts the bar behind m_lastTrackPosition, positionBarMoved takes it for a move back
    // and calls seekAndPlay with the same position.
    m_positionBar->setValue(static_cast<int>(m_session->position()));
}

void MediaPanel::skipForwardClicked() {
    if (!m_session->isOpen())
        return;
    m_session->skip(kSkipMs);
    // The bar lands on the media's own position, so unlike a rewind this normally causes no second
    // seek.
    m_positionBar->setValue(static_cast<int>(std::min<qint64>(m_session->position(), INT_MAX)));
}

// ---- volume ---------------------------------------------------------------------------------

bool MediaPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_volumeBar) {
        if (event->type() == QEvent::MouseButtonPress) {
            volumeBarPressed(static_cast<QMouseEvent*>(event)->position().toPoint().x());
            // Returning true keeps the event from the bar. Other events, and those of other
            // widgets, go on to the base class.
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            volumeBarDragged(mouse->buttons(), mouse->position().toPoint().x());
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Sets both channels from the place of the press, counted from the bar's left edge. Choosing a
// level also ends muting, so the mute button comes back.
void MediaPanel::volumeBarPressed(int x) {
    const std::uint16_t level = WaveVolume::levelAt(m_volumeBar->width(), x, false);
    m_volume.setBoth(level);
    setVolumeBar(level);
    // Saved from the bar rather than from level, so the clamp applies: a level of 0 is saved as 1.
    m_volume.setSaved(static_cast<std::uint32_t>(m_volumeBar->value()));
    m_muteButton->show();
    m_unmuteButton->hide();
}

void MediaPanel::volumeBarDragged(Qt::MouseButtons buttons, int x) {
    // A drag counts only while the left or the right button is held.
    if (!(buttons & (Qt::LeftButton | Qt::RightButton)))
        return;
    // Takes the same steps as a press, except that levelAt is told this is a drag.
    const std::uint16_t level = WaveVolume::levelAt(m_volumeBar->width(), x, true);
    m_volume.setBoth(level);
    setVolumeBar(level);
    m_volume.setSaved(static_cast<std::uint32_t>(m_volumeBar->value()));
    m_muteButton->show();
    m_unmuteButton->hide();
}

void MediaPanel::muteClicked() {
    m_volume.mute();
    // The bar shows its minimum, but the saved level is not written here.
    setVolumeBar(0);
    m_unmuteButton->show();
    m_muteButton->hide();
}

void MediaPanel::unmuteClicked() {
    // Must come before left() is read, so that the bar shows the level after unmuting.
    m_volume.unmute();
    setVolumeBar(m_volume.left());
    m_muteButton->show();
    m_unmuteButton->hide();
}

// ---- video size -----------------------------------------------------------------------------

void MediaPanel::screenModeClicked() {
    // Growing starts from the display's present size. A display of 320x240 in an area of 800x600
    // grows to 789x592 and is set to 789x587, five pixels less in height.
    if (!m_fullWindowVideo) {
        const QSize grown = enlargedVideoSize(m_videoDisplay->width(), m_videoDisplay->height(), m_videoArea->width(),
                                              m_videoArea->height());
        setDisplayRect({0, 0, grown.width(), grown.height() - 5});
        m_fullWindowVideo = true;
    } else {
        // The empty rectangle makes displayRect fall back to the film's own size.
        setDisplayRect({});
        m_fullWindowVideo = false;
    }
    const DisplayRect shown = displayRect();
    fitVideoDisplay(QSize(shown.width(), shown.height()));
    m_videoDisplay->update();
    m_session->play();
}

} // namespace quillary::viewer
