#include "viewer/media/video_frames.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <algorithm>
#include <cstdint>

namespace quillary::viewer {

namespace {

// Integer YCbCr to RGB, factors in 1/256: limited ("video") or full range, BT.601 or BT.709.
struct YuvMatrix {
    int y;  // luma factor
    int y0; // luma offset
    int rv; // Cr into red
    int gu; // Cb into green (subtracted)
    int gv; // Cr into green (subtracted)
    int bu; // Cb into blue
};

YuvMatrix matrixFor(const QVideoFrameFormat& format) {
    const bool full = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
    // Pictures without a stated colour space follow the usual rule: HD is BT.709, smaller is BT.601.
    const QVideoFrameFormat::ColorSpace space = format.colorSpace();
    const bool bt709 = space == QVideoFrameFormat::ColorSpace_BT709 ||
                       (space == QVideoFrameFormat::ColorSpace_Undefined && format.frameHeight() > 576);
    if (bt709)
        return full ? YuvMatrix{256, 0, 403, 48, 120, 475} : YuvMatrix{298, 16, 459, 55, 136, 541};
    return full ? YuvMatrix{256, 0, 359, 88, 183, 454} : YuvMatrix{298, 16, 409, 100, 208, 516};
}

inline std::uint8_t clampByte(int v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

inline QRgb yuvToRgb(const YuvMatrix& m, int y, int u, int v) {
    const int c = (y - m.y0) * m.y;
    const int d = u - 128;
    const int e = v - 128;
    return qRgb(clampByte((c + m.rv * e + 128) >> 8), clampByte((c - m.gu * d - m.gv * e + 128) >> 8),
                clampByte((c + m.bu * d + 128) >> 8));
}

// Where the Y, Cb and Cr samples of a pixel sit: per row of the picture, a pointer to its luma row
// and to its chroma rows, with the distance between neighbouring samples.
struct PlaneWalk {
    const uchar* y;
    const uchar* u;
    const uchar* v;
    int yStep;      // bytes from one luma sample to the next
    int uvStep;     // bytes from one chroma pair to the next
    int uvPerPixel; // pixels sharing one chroma pair across (1 or 2)
};

QImage convertYuv(const QVideoFrame& frame, const YuvMatrix& m) {
    const int w = frame.width();
    const int h = frame.height();
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const auto format = frame.pixelFormat();
    for (int row = 0; row < h; ++row) {
        PlaneWalk walk{};
        const uchar* plane0 = frame.bits(0) + row * frame.bytesPerLine(0);
        switch (format) {
        case QVideoFrameFormat::Format_YUV420P:
        case QVideoFrameFormat::Format_YV12:
        case QVideoFrameFormat::Format_YUV422P: {
            const int chromaRow = format == QVideoFrameFormat::Format_YUV422P ? row : row / 2;
            const int uPlane = format == QVideoFrameFormat::Format_YV12 ? 2 : 1;
            const int vPlane = format == QVideoFrameFormat::Format_YV12 ? 1 : 2;
            walk = {plane0,
                    frame.bits(uPlane) + chromaRow * frame.bytesPerLine(uPlane),
                    frame.bits(vPlane) + chromaRow * frame.bytesPerLine(vPlane),
                    1,
                    1,
                    2};
            break;
        }
        case QVideoFrameFormat::Format_NV12:
        case QVideoFrameFormat::Format_NV21: {
            const uchar* uv = frame.bits(1) + (row / 2) * frame.bytesPerLine(1);
            const bool nv12 = format == QVideoFrameFormat::Format_NV12;
            walk = {plane0, nv12 ? uv : uv + 1, nv12 ? uv + 1 : uv, 1, 2, 2};
            break;
        }
        case QVideoFrameFormat::Format_UYVY:
            walk = {plane0 + 1, plane0, plane0 + 2, 2, 4, 2};
            break;
        case QVideoFrameFormat::Format_YUYV:
            walk = {plane0, plane0 + 1, plane0 + 3, 2, 4, 2};
            break;
        case QVideoFrameFormat::Format_AYUV:
        case QVideoFrameFormat::Format_AYUV_Premultiplied:
            walk = {plane0 + 1, plane0 + 2, plane0 + 3, 4, 4, 1};
            break;
        default:
            return {};
        }
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int x = 0; x < w; ++x) {
            const int pair = (x / walk.uvPerPixel) * walk.uvStep;
            out[x] = yuvToRgb(m, walk.y[x * walk.yStep], walk.u[pair], walk.v[pair]);
        }
    }
    return image;
}

} // namespace

QImage imageFromFrame(const QVideoFrame& source) {
    if (!source.isValid() || source.width() <= 0 || source.height() <= 0)
        return {};
    QVideoFrame frame(source);
    if (!frame.map(QVideoFrame::ReadOnly))
        return {};
    QImage image;
    const auto format = frame.pixelFormat();
    const QImage::Format rgb = QVideoFrameFormat::imageFormatFromPixelFormat(format);
    if (rgb != QImage::Format_Invalid) {
        // RGB and grey layouts: the mapped bytes are already a picture; copy them before the frame goes back.
        image = QImage(frame.bits(0), frame.width(), frame.height(), frame.bytesPerLine(0), rgb)
                    .convertToFormat(QImage::Format_RGB32);
    } else {
        image = convertYuv(frame, matrixFor(frame.surfaceFormat()));
    }
    frame.unmap();
    if (!image.isNull() && frame.mirrored())
        image = image.mirrored(true, false);
    return image;
}

FrameRelay::FrameRelay(QObject* parent) : QObject(parent) {
    m_thread.setObjectName(QStringLiteral("bookview video"));
    m_thread.start();
}

QVideoSink* FrameRelay::sink() {
    if (m_sink)
        return m_sink;
    auto* home = new QObject;
    home->moveToThread(&m_thread);
    // The framework ties the sink's frame hand-over to the thread the sink is made on.
    QMetaObject::invokeMethod(
        home,
        [this, home] {
            m_sink = new QVideoSink;
            connect(m_sink, &QVideoSink::videoFrameChanged, m_sink,
                    [this](const QVideoFrame& frame) { frameArrived(frame); });
            delete home;
        },
        Qt::BlockingQueuedConnection);
    return m_sink;
}

FrameRelay::~FrameRelay() {
    // The sink goes on its own thread, after the player has let go of it.
    if (m_sink)
        QMetaObject::invokeMethod(
            m_sink, [sink = m_sink] { delete sink; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void FrameRelay::setTargetSize(QSize size) {
    QMutexLocker lock(&m_mutex);
    m_target = size;
}

QImage FrameRelay::takePicture(QSize* frameSize) {
    QMutexLocker lock(&m_mutex);
    m_announced = false;
    if (frameSize)
        *frameSize = m_frameSize;
    return std::exchange(m_picture, QImage());
}

void FrameRelay::clear() {
    QMutexLocker lock(&m_mutex);
    m_picture = QImage();
    m_frameSize = QSize();
}

void FrameRelay::frameArrived(const QVideoFrame& frame) {
    if (!frame.isValid())
        return; // the framework's "nothing to show" after a stop: the last picture stays
    QImage picture = imageFromFrame(frame);
    if (picture.isNull())
        return;
    QSize target;
    {
        QMutexLocker lock(&m_mutex);
        target = m_target;
    }
    if (!target.isEmpty() && picture.size() != picture.size().scaled(target, Qt::KeepAspectRatio))
        picture = picture.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ++m_made;
    bool announce = false;
    {
        QMutexLocker lock(&m_mutex);
        m_picture = std::move(picture);
        m_frameSize = frame.size();
        announce = !std::exchange(m_announced, true);
    }
    if (announce)
        emit pictureReady();
}

} // namespace quillary::viewer
