#include "media_panel.h"

#include "picture_button.h"
#include "server/http_request.h"
#include "video_frames.h"

#include "container/book_index.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSlider>

#include <array>
#include <cmath>
#include <functional>
#include <utility>

namespace bookview {

const QString MediaPanel::kFailureText =
    QStringLiteral("Sorry. I cannot play this kind of media file on this computer...");

namespace {

// How long opening a file may take before the device counts as failed.
constexpr int kOpenTimeoutMs = 15000;
// How long a video may take to report its picture size once it is open.
constexpr int kVideoSizeTimeoutMs = 3000;
constexpr int kControlsHeight = 44;
constexpr int kSkipMs = 5000;

QPixmap picture(const char* name, QSize size) {
    return QIcon(QStringLiteral(":/bookview/") + QLatin1String(name)).pixmap(size);
}

// A control's place in the control strip. A negative left counts from the strip's right edge.
struct ControlPlace {
    const char* name;
    int left;
    int top;
    int width;
    int height;
};

constexpr std::array<ControlPlace, 12> kControlPlaces{{
    {"Playimage", 6, 6, 36, 32},
    {"Pauseimage", 44, 6, 36, 32},
    {"Stopimage", 82, 6, 36, 32},
    {"mpleft", 128, 6, 36, 32},
    {"mpright", 166, 6, 36, 32},
    {"voltext", -376, 5, 64, 16},
    {"volsel", -374, 25, 60, 8},
    {"speakeron", -306, 6, 28, 32},
    {"speakeroff", -306, 6, 28, 32},
    {"vidsize", -270, 7, 96, 30},
    {"ClickToHideimg", -166, 7, 160, 30},
    {"tbar", 212, 12, -386, 20}, // a negative width ends that far from the right edge
}};

const ControlPlace& placeOf(const char* name) {
    for (const ControlPlace& place : kControlPlaces)
        if (qstrcmp(place.name, name) == 0)
            return place;
    Q_ASSERT_X(false, "placeOf", name);
    return kControlPlaces.front();
}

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
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Each picture taken, with the size of the frame it came from.
    std::function<void(QSize)> onPicture;
    // The first picture since the last clear is on the screen.
    std::function<void()> onFirstPaint;

    void setRelay(FrameRelay* relay) {
        m_relay = relay;
        m_relay->setTargetSize(size());
    }
    void takePicture() {
        QSize frameSize;
        QImage picture = m_relay->takePicture(&frameSize);
        if (picture.isNull())
            return;
        m_picture = std::move(picture);
        if (onPicture)
            onPicture(frameSize);
        update();
    }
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
        if (m_picture.isNull())
            return;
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
        if (!std::exchange(m_painted, true) && onFirstPaint)
            onFirstPaint();
    }

private:
    FrameRelay* m_relay = nullptr;
    QImage m_picture;
    bool m_painted = false;
};

int mediaKindOf(const QString& url) {
    // Tested in this order, anywhere in the address (a query or a longer name still counts).
    static const std::array<std::pair<const char*, int>, 8> kinds{{
        {".wav", 1},
        {".mp3", 2},
        {".avi", 3},
        {".mpe", 4},
        {".mpg", 5},
        {".asf", 7},
        {".wmv", 8},
        {".wma", 9},
    }};
    for (const auto& [text, kind] : kinds)
        if (url.contains(QLatin1String(text)))
            return kind;
    return 0;
}

bool isVideoKind(int kind) {
    return kind >= 3 && kind <= 8;
}

QString bookPathOfLink(const QString& url, const QString& serverAddress) {
    const QString& prefix = serverAddress;
    if (prefix.isEmpty() || !url.startsWith(prefix) || url.size() <= prefix.size() || url.at(prefix.size()) != u'/')
        return {};
    QString path = url.mid(prefix.size());
    // As the server does: a query or a fragment is no part of the file's name.
    const qsizetype end = path.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (end >= 0)
        path.truncate(end);
    return QString::fromStdString(quillary::server::UnescapeUrl(path.toStdString())).toLower();
}

QSize enlargedVideoSize(int w0, int h0, int areaWidth, int areaHeight) {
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

MediaPanel::MediaPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("MediaPanel"));
    setAutoFillBackground(true);
    setPalette(colours(this, Qt::white, Qt::black));
    setFocusPolicy(Qt::ClickFocus);

    VideoPanel = new QFrame(this);
    VideoPanel->setObjectName(QStringLiteral("VideoPanel"));
    VideoPanel->setAutoFillBackground(true);
    VideoPanel->setPalette(colours(VideoPanel, Qt::black, Qt::white));
    QFont panelFont = VideoPanel->font();
    panelFont.setPixelSize(16);
    VideoPanel->setFont(panelFont);

    // The panel's caption, drawn over the video area where it can be seen.
    m_captionLabel = new QLabel(VideoPanel);
    m_captionLabel->setObjectName(QStringLiteral("caption"));
    m_captionLabel->setAlignment(Qt::AlignCenter);
    m_captionLabel->setWordWrap(true);
    m_captionLabel->hide();

    VideoDisplay = new QLabel(VideoPanel);
    VideoDisplay->setObjectName(QStringLiteral("VideoDisplay"));
    VideoDisplay->setAutoFillBackground(true);
    VideoDisplay->setPalette(colours(VideoDisplay, Qt::black, Qt::white));
    QFont displayFont = VideoDisplay->font();
    displayFont.setPixelSize(13);
    VideoDisplay->setFont(displayFont);
    VideoDisplay->setAlignment(Qt::AlignCenter);
    VideoDisplay->setWordWrap(true);
    VideoDisplay->hide();
    m_relay = new FrameRelay;
    m_surface = new VideoSurface(VideoDisplay);
    m_surface->setRelay(m_relay);
    m_surface->hide();
    connect(m_relay, &FrameRelay::pictureReady, m_surface, [surface = m_surface] { surface->takePicture(); });
    m_surface->onPicture = [this](QSize frameSize) {
        m_frameSize = frameSize;
        if (m_stage == OpenStage::Sizing)
            videoSized(frameSize);
    };
    m_surface->onFirstPaint = [this] { emit firstFrameShown(); };
    m_openTimer.setSingleShot(true);
    connect(&m_openTimer, &QTimer::timeout, this, [this] {
        if (m_stage == OpenStage::Loading)
            openFailed(QStringLiteral("The media file did not open in time."));
        else if (m_stage == OpenStage::Sizing)
            videoSized(QSize()); // no picture yet: the video shows at the wait text's size
    });
    // Books that ended without their clean-up (killed, crashed, the power cut) left their media
    // behind; the next book to start takes it away.
    TempMediaFile::removeStaleFolders();
    // The media framework takes a good part of a second to start; it does so while the book
    // starts, not when the reader clicks the first film.
    QTimer::singleShot(0, this, [this] { ensurePlayer(); });

    MediaControlsPanel = new QFrame(this);
    MediaControlsPanel->setObjectName(QStringLiteral("MediaControlsPanel"));
    MediaControlsPanel->setAutoFillBackground(true);
    MediaControlsPanel->setPalette(colours(MediaControlsPanel, Qt::white, Qt::black));

    auto button = [this](const char* name, const char* file, QSize size, PictureButton::PressStyle style,
                         const QString& hint) {
        auto* b = new PictureButton(picture(file, size), placeOf(name).top, MediaControlsPanel);
        b->setObjectName(QLatin1String(name));
        b->setPressStyle(style);
        b->setToolTip(hint);
        return b;
    };
    using Style = PictureButton::PressStyle;
    Playimage = button("Playimage", "media_play.svg", {36, 32}, Style::Media, tr("Play"));
    Pauseimage = button("Pauseimage", "media_pause.svg", {36, 32}, Style::Media, tr("Pause or resume"));
    Stopimage = button("Stopimage", "media_stop.svg", {36, 32}, Style::Media, tr("Stop"));
    mpleft = button("mpleft", "media_rewind.svg", {36, 32}, Style::Media, QStringLiteral("Rewind 5 seconds"));
    mpright = button("mpright", "media_forward.svg", {36, 32}, Style::Media, QStringLiteral("Forward 5 seconds"));
    speakeron = button("speakeron", "speaker_on.svg", {28, 32}, Style::Still, QStringLiteral("mute on/off"));
    speakeroff = button("speakeroff", "speaker_off.svg", {28, 32}, Style::Still, QStringLiteral("mute on/off"));
    ClickToHideimg = button("ClickToHideimg", "media_hide.svg", {160, 30}, Style::Toolbar, tr("Close the player"));
    vidsize = button("vidsize", "media_screen.svg", {96, 30}, Style::Toolbar,
                     QStringLiteral("full window video or default size"));

    voltext = new QLabel(QStringLiteral("Volume"), MediaControlsPanel);
    voltext->setObjectName(QStringLiteral("voltext"));
    voltext->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    volsel = new QProgressBar(MediaControlsPanel);
    volsel->setObjectName(QStringLiteral("volsel"));
    volsel->setRange(1, 65535);
    volsel->setValue(65535);
    volsel->setTextVisible(false);
    volsel->setCursor(Qt::PointingHandCursor);
    volsel->setToolTip(QStringLiteral("Click to change sound volume"));
    volsel->installEventFilter(this);

    tbar = new QSlider(Qt::Horizontal, MediaControlsPanel);
    tbar->setObjectName(QStringLiteral("tbar"));
    tbar->setTickPosition(QSlider::NoTicks);
    tbar->setRange(0, 0);
    tbar->setValue(0);

    setPlayControls(false, true);
    speakeroff->hide();
    ClickToHideimg->hide();
    vidsize->hide();

    mediatimer.setInterval(3000);
    connect(&mediatimer, &QTimer::timeout, this, &MediaPanel::mediatimerTimer);
    connect(Playimage, &PictureButton::clicked, this, &MediaPanel::PlayimageClick);
    connect(Pauseimage, &PictureButton::clicked, this, &MediaPanel::PauseimageClick);
    connect(Stopimage, &PictureButton::clicked, this, &MediaPanel::StopimageClick);
    connect(mpleft, &PictureButton::clicked, this, &MediaPanel::mpleftClick);
    connect(mpright, &PictureButton::clicked, this, &MediaPanel::mprightClick);
    connect(ClickToHideimg, &PictureButton::clicked, this, &MediaPanel::ClickToHideimgClick);
    connect(vidsize, &PictureButton::clicked, this, &MediaPanel::vidsizeClick);
    connect(speakeron, &PictureButton::pressed, this, [this](Qt::MouseButton) { speakeronMouseDown(); });
    connect(speakeroff, &PictureButton::pressed, this, [this](Qt::MouseButton) { speakeroffMouseDown(); });
    connect(tbar, &QSlider::valueChanged, this, &MediaPanel::tbarChange);

    layOut();
    hide();
}

MediaPanel::~MediaPanel() {
    // The player lets go of the relay's sink before the relay and its thread go.
    if (mp) {
        mp->stop();
        mp->setSource(QUrl());
        delete mp;
        mp = nullptr;
    }
    delete m_relay;
}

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
    VideoPanel->setGeometry(0, 0, w, std::max(0, h - kControlsHeight));
    MediaControlsPanel->setGeometry(0, std::max(0, h - kControlsHeight), w, kControlsHeight);
    m_captionLabel->setGeometry(VideoPanel->rect().adjusted(8, 8, -8, -8));
    for (const ControlPlace& place : kControlPlaces) {
        auto* control = MediaControlsPanel->findChild<QWidget*>(QLatin1String(place.name));
        const int left = place.left >= 0 ? place.left : w + place.left;
        const int width = place.width >= 0 ? place.width : std::max(20, w + place.width - left);
        if (qobject_cast<PictureButton*>(control))
            control->move(left, control->y()); // a pressed picture keeps its pixel
        else
            control->setGeometry(left, place.top, width, place.height);
    }
    if (VideoDisplay->isVisible())
        fitVideoDisplay(VideoDisplay->size());
}

QString MediaPanel::caption() const {
    return m_captionLabel->text();
}

QString MediaPanel::displayText() const {
    return VideoDisplay->text();
}

bool MediaPanel::isPlaying() const {
    return mp && mp->playbackState() == QMediaPlayer::PlayingState;
}

bool MediaPanel::isPaused() const {
    return mp && mp->playbackState() == QMediaPlayer::PausedState;
}

qint64 MediaPanel::mediaPosition() const {
    return mp ? mp->position() : 0;
}

qint64 MediaPanel::mediaLength() const {
    return mp ? mp->duration() : 0;
}

DisplayRect MediaPanel::displayRect() const {
    if (!m_displayRect.isNull())
        return m_displayRect;
    return {0, 0, m_nativeSize.width(), m_nativeSize.height()};
}

void MediaPanel::setDisplayRect(DisplayRect rect) {
    m_displayRect = rect;
}

void MediaPanel::ensurePlayer() {
    // A player that failed keeps its error through the next file; a fresh one starts clean.
    if (mp && mp->error() != QMediaPlayer::NoError) {
        delete mp;
        delete m_audio;
        mp = nullptr;
    }
    if (mp)
        return;
    mp = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    mp->setAudioOutput(m_audio);
    mp->setVideoSink(m_relay->sink());
    m_volume.setSink([audio = m_audio](float level) { audio->setVolume(level); });
    connect(mp, &QMediaPlayer::mediaStatusChanged, this, &MediaPanel::mediaStatusChanged);
    connect(mp, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
        if (error == QMediaPlayer::NoError)
            return;
        if (m_stage == OpenStage::Loading || m_stage == OpenStage::Sizing)
            openFailed(text);
        else if (m_deviceOpen)
            deviceError(text);
    });
    // Some files tell their length only once they play.
    connect(mp, &QMediaPlayer::durationChanged, this, [this](qint64 length) {
        if (m_deviceOpen && length > 0)
            tbar->setMaximum(static_cast<int>(std::min<qint64>(length, INT_MAX)));
    });
}

void MediaPanel::showDisplayText(const QString& text) {
    const QSize area = VideoPanel->size();
    fitVideoDisplay(QSize(area.width() / 2, area.height() / 3));
    m_surface->hide();
    VideoDisplay->setText(text);
    VideoDisplay->show();
    VideoDisplay->raise();
}

void MediaPanel::fitVideoDisplay(QSize size) {
    size = size.expandedTo(QSize(0, 0)); // a video that never showed a frame has no size to grow from
    // Integer centring: left = (panel width − display width) div 2, top likewise.
    VideoDisplay->setGeometry((VideoPanel->width() - size.width()) / 2, (VideoPanel->height() - size.height()) / 2,
                              size.width(), size.height());
    m_surface->setGeometry(VideoDisplay->rect());
}

void MediaPanel::setPlayControls(bool enabled, bool withBar) {
    for (QWidget* control :
         {static_cast<QWidget*>(Playimage), static_cast<QWidget*>(Pauseimage), static_cast<QWidget*>(Stopimage)})
        control->setEnabled(enabled);
    if (withBar)
        tbar->setEnabled(enabled);
}

void MediaPanel::setVolumeBar(int value) {
    volsel->setValue(std::clamp(value, volsel->minimum(), volsel->maximum()));
}

void MediaPanel::PlayMedia(const QString& url, int kind) {
    const quint64 run = ++m_run;
    emit playRequested(url, kind);
    m_captionLabel->clear();
    m_captionLabel->hide();
    m_kind = kind;

    volsel->setMaximum(65535);
    setVolumeBar(m_volume.left());
    const QString path = bookPathOfLink(url, m_serverAddress ? m_serverAddress() : QString());
    tbar->setValue(0);

    showDisplayText(QStringLiteral("Please wait...loading multimedia"));
    QCoreApplication::processEvents();
    if (run != m_run)
        return;

    const int index = m_book && !path.isEmpty() ? m_book->find(path.toStdString()) : -1;
    if (index < 0) {
        ClickToHideimg->show();
        showDisplayText(QStringLiteral("Multimedia file not found"));
        setPlayControls(false, true);
        return;
    }

    // A device still open from an earlier play lets go of the file before it is written again.
    if (mp && !mp->source().isEmpty())
        releaseDevice();
    if (!m_tempFile.write(*m_book, index, kind)) {
        ClickToHideimg->show();
        showDisplayText(m_tempFile.errorString());
        emit failed(m_tempFile.errorString());
        return;
    }
    QCoreApplication::processEvents();
    if (run != m_run)
        return;
    VideoDisplay->hide();

    startOpen();
}

void MediaPanel::startOpen() {
    ensurePlayer();
    m_stage = OpenStage::Loading;
    m_openTimer.start(kOpenTimeoutMs);
    m_frameSize = QSize();
    mp->setSource(QUrl::fromLocalFile(m_tempFile.path()));
    // A video tells its size only with a picture, which comes once it plays: playing from the start
    // lets the framework open, start and size it in one go. The panel still shows it only once the
    // file is open and its size known.
    if (isVideoKind(m_kind))
        mp->play();
    mediaStatusChanged(); // a file the framework settles at once
}

void MediaPanel::mediaStatusChanged() {
    if (m_stage != OpenStage::Loading || !mp)
        return;
    const auto status = mp->mediaStatus();
    if (mp->error() != QMediaPlayer::NoError || status == QMediaPlayer::InvalidMedia) {
        openFailed(mp->errorString());
        return;
    }
    if (status != QMediaPlayer::LoadedMedia && status != QMediaPlayer::BufferedMedia)
        return;
    m_deviceOpen = true;
    // Rewind; a file just opened is at its start already, and a needless seek only unsettles the stream.
    if (mp->position() != 0)
        mp->setPosition(0);
    m_nativeSize = QSize();
    if (isVideoKind(m_kind) && mp->hasVideo()) {
        // The framework tells the picture size only with a frame, which comes once the video plays;
        // playback starts here, a moment early, rather than on a guess.
        m_stage = OpenStage::Sizing;
        m_openTimer.start(kVideoSizeTimeoutMs);
        if (!m_frameSize.isEmpty())
            videoSized(m_frameSize); // the first picture came with the file's opening
        return;
    }
    finishOpen();
}

void MediaPanel::videoSized(QSize size) {
    if (m_stage != OpenStage::Sizing)
        return;
    m_nativeSize = size;
    finishOpen();
}

void MediaPanel::openFailed(const QString& reason) {
    m_openTimer.stop();
    m_stage = OpenStage::Idle;
    m_deviceOpen = false;
    if (mp)
        mp->setSource(QUrl());
    deviceError(reason);
}

void MediaPanel::finishOpen() {
    m_openTimer.stop();
    m_stage = OpenStage::Idle;
    m_displayRect = {};
    const int areaHeight = VideoPanel->height();
    if (displayRect().height() > areaHeight)
        setDisplayRect({0, 4, (areaHeight / 3) * 4 - 4, areaHeight - 4});
    const DisplayRect shown = displayRect();
    fitVideoDisplay(QSize(shown.width(), shown.height()));
    VideoDisplay->update();
    VideoDisplay->show();
    m_fullWindowVideo = false;
    if (!m_deviceOpen) {
        hide();
        return;
    }

    mp->play();
    if (isVideoKind(m_kind)) {
        vidsize->show();
    } else {
        VideoDisplay->hide();
        vidsize->hide();
    }
    ClickToHideimg->show();
    VideoDisplay->setText(QString());
    m_surface->setVisible(isVideoKind(m_kind));

    tbar->setValue(static_cast<int>(mp->position()));
    setPlayControls(true, true);
    tbar->setMaximum(static_cast<int>(std::min<qint64>(mp->duration(), INT_MAX)));
    mediatimer.start();
    emit opened();
}

void MediaPanel::deviceError(const QString& detail) {
    mediatimer.stop();
    m_captionLabel->setText(kFailureText);
    m_captionLabel->show();
    m_captionLabel->raise();
    VideoDisplay->hide();
    emit failed(detail.isEmpty() ? kFailureText : detail);
}

void MediaPanel::ReleaseMedia() {
    ++m_run; // a play still unpacking stops at its next check
    releaseDevice();
}

void MediaPanel::releaseDevice() {
    m_openTimer.stop();
    m_stage = OpenStage::Idle;
    if (!mp)
        return;
    mp->stop();
    mp->setSource(QUrl());
    m_deviceOpen = false;
    m_surface->clear();
}

void MediaPanel::ClickToHideimgClick() {
    // A play still under way stops at its next check.
    ++m_run;
    mediatimer.stop();
    if (deviceOpen() || (mp && !mp->source().isEmpty()))
        releaseDevice();
    setPlayControls(false, false);
    tbar->setValue(0);
    tbar->setEnabled(false);
    if (m_tempFile.path().contains(QLatin1String("smedia")))
        m_tempFile.remove(); // a file in use or already gone is left as it is
    QCoreApplication::processEvents();
    VideoDisplay->setText(QString());
    ClickToHideimg->hide();
    vidsize->hide();
    VideoDisplay->hide();
    hide();
    emit closed();
}

void MediaPanel::showMessage(const QString& text) {
    ClickToHideimgClick();
    setPlayControls(false, true);
    show();
    raise();
    m_captionLabel->clear();
    m_captionLabel->hide();
    showDisplayText(text);
    ClickToHideimg->show();
}

// ---- controls -------------------------------------------------------------------------------

void MediaPanel::tbarChange() {
    if (m_deviceOpen) {
        if (tbar->value() < m_lastTrackPosition)
            seekAndPlay();
        if (m_deviceOpen && mp->position() < tbar->value())
            seekAndPlay();
    }
    setFocus();
    m_lastTrackPosition = tbar->value();
}

void MediaPanel::seekAndPlay() {
    ClickToHideimg->setEnabled(false);
    QCoreApplication::processEvents();
    if (m_deviceOpen) {
        mp->setPosition(tbar->value());
        mp->play();
    }
    ClickToHideimg->setEnabled(true);
    QCoreApplication::processEvents();
}

void MediaPanel::mediatimerTimer() {
    if (!m_deviceOpen)
        return;
    // The bar follows the media; having it follow never counts as the reader moving it.
    const int position = static_cast<int>(std::min<qint64>(mp->position(), INT_MAX));
    m_lastTrackPosition = std::min(position, tbar->maximum());
    tbar->setValue(position);
}

void MediaPanel::PlayimageClick() {
    if (!m_deviceOpen)
        return;
    if (mp->mediaStatus() == QMediaPlayer::EndOfMedia)
        mp->setPosition(0);
    mp->play();
}

void MediaPanel::PauseimageClick() {
    if (!m_deviceOpen)
        return;
    if (mp->playbackState() == QMediaPlayer::PlayingState)
        mp->pause();
    else if (mp->playbackState() == QMediaPlayer::PausedState)
        mp->play();
}

void MediaPanel::StopimageClick() {
    if (!m_deviceOpen || mp->position() == 0)
        return;
    m_lastTrackPosition = 0;
    tbar->setValue(0);
    mp->stop();
    mp->setPosition(0);
}

void MediaPanel::mpleftClick() {
    if (!m_deviceOpen)
        return;
    // No clamp of our own: a target before the start is the device's to handle.
    mp->setPosition(mp->position() - kSkipMs);
    tbar->setValue(static_cast<int>(mp->position()));
    mp->play();
}

void MediaPanel::mprightClick() {
    if (!m_deviceOpen)
        return;
    mp->setPosition(mp->position() + kSkipMs);
    tbar->setValue(static_cast<int>(std::min<qint64>(mp->position(), INT_MAX)));
    mp->play();
}

// ---- volume ---------------------------------------------------------------------------------

bool MediaPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == volsel) {
        if (event->type() == QEvent::MouseButtonPress) {
            volselMouseDown(static_cast<QMouseEvent*>(event)->position().toPoint().x());
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            volselMouseMove(mouse->buttons(), mouse->position().toPoint().x());
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void MediaPanel::volselMouseDown(int x) {
    const std::uint16_t level = WaveVolume::levelAt(volsel->width(), x, false);
    m_volume.setBoth(level);
    setVolumeBar(level);
    m_volume.setSaved(static_cast<std::uint32_t>(volsel->value()));
    speakeron->show();
    speakeroff->hide();
}

void MediaPanel::volselMouseMove(Qt::MouseButtons buttons, int x) {
    // A drag counts only while the left or the right button is held.
    if (!(buttons & (Qt::LeftButton | Qt::RightButton)))
        return;
    const std::uint16_t level = WaveVolume::levelAt(volsel->width(), x, true);
    m_volume.setBoth(level);
    setVolumeBar(level);
    m_volume.setSaved(static_cast<std::uint32_t>(volsel->value()));
    speakeron->show();
    speakeroff->hide();
}

void MediaPanel::speakeronMouseDown() {
    m_volume.mute();
    setVolumeBar(0);
    speakeroff->show();
    speakeron->hide();
}

void MediaPanel::speakeroffMouseDown() {
    m_volume.unmute();
    setVolumeBar(m_volume.left());
    speakeron->show();
    speakeroff->hide();
}

// ---- video size -----------------------------------------------------------------------------

void MediaPanel::vidsizeClick() {
    if (!m_fullWindowVideo) {
        const QSize grown =
            enlargedVideoSize(VideoDisplay->width(), VideoDisplay->height(), VideoPanel->width(), VideoPanel->height());
        setDisplayRect({0, 0, grown.width(), grown.height() - 5});
        m_fullWindowVideo = true;
    } else {
        setDisplayRect({});
        m_fullWindowVideo = false;
    }
    const DisplayRect shown = displayRect();
    fitVideoDisplay(QSize(shown.width(), shown.height()));
    VideoDisplay->update();
    if (m_deviceOpen)
        mp->play();
}

} // namespace bookview
