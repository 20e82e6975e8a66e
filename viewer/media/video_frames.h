#pragma once
// The road a video frame takes from the media framework to the screen, kept off the window's thread:
// the framework hands each frame to a sink that lives on a thread of its own, which turns it into a
// picture of the size it is shown at and passes only that picture on. The framework's decoding thread
// then never waits for the window (a wait that runs out ends the stream with an error), and the
// window never converts a frame itself.
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QThread>
#include <QVideoFrame>

#include <atomic>

class QVideoSink;

namespace quillary::viewer {

// The frame as an RGB picture, converted on the processor: planar and packed 4:2:0 and 4:2:2 YUV,
// AYUV, grey and the RGB layouts. A null picture for any other layout or a frame that cannot be read.
QImage imageFromFrame(const QVideoFrame& frame);

// Receives frames on its own thread and hands the window the newest picture. The window asks for
// the picture when told one is ready; pictures that come faster than the window takes them replace
// each other, so a busy window only skips pictures.
class FrameRelay : public QObject {
    Q_OBJECT
public:
    // Starts the relay's thread. Owns it and the sink; the thread ends with the relay.
    explicit FrameRelay(QObject* parent = nullptr);
    ~FrameRelay() override;

    // The sink to give the media player, made on the relay's thread at the first call (making one loads
    // the media framework, which a book that plays nothing never needs). It lives on that thread.
    QVideoSink* sink();
    // The size pictures are scaled to, keeping their proportions; an empty size keeps the frame's own.
    void setTargetSize(QSize size);
    // The newest picture (null when none came since the last clear), and the frame's own size.
    QImage takePicture(QSize* frameSize = nullptr);
    // Forgets the newest picture; a frame that arrives later is shown again.
    void clear();
    // How many frames have become pictures since the relay was made.
    int picturesMade() const { return m_made.load(); }

signals:
    // A new picture is ready (sent once until it is taken). Comes from the relay's thread.
    void pictureReady();

private:
    void frameArrived(const QVideoFrame& frame);

    QThread m_thread;
    QVideoSink* m_sink = nullptr;
    QMutex m_mutex;
    QImage m_picture;
    QSize m_frameSize;
    QSize m_target;
    bool m_announced = false;
    std::atomic<int> m_made{0};
};

} // namespace quillary::viewer
