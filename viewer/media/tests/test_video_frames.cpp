// Frames of every layout the media framework hands over, turned into pictures without the window's help.
#include "viewer/media/video_frames.h"

#include <QGuiApplication>
#include <QMediaPlayer>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <cstring>

using namespace quillary::viewer;

namespace {

// A frame of `size` in layout `format`, every pixel the colour Y, Cb, Cr (or R, G, B for RGB layouts).
QVideoFrame filledFrame(QVideoFrameFormat::PixelFormat format, QSize size, int c0, int c1, int c2) {
    QVideoFrame frame(QVideoFrameFormat(size, format));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    const int w = size.width();
    const int h = size.height();
    auto rows = [&](int plane, int count, auto fill) {
        for (int row = 0; row < count; ++row)
            fill(frame.bits(plane) + row * frame.bytesPerLine(plane));
    };
    using F = QVideoFrameFormat;
    switch (format) {
    case F::Format_YUV420P:
    case F::Format_YV12: {
        const int chromaRows = h / 2;
        const bool swapped = format == F::Format_YV12;
        rows(0, h, [&](uchar* p) { std::memset(p, c0, w); });
        rows(1, chromaRows, [&](uchar* p) { std::memset(p, swapped ? c2 : c1, w / 2); });
        rows(2, chromaRows, [&](uchar* p) { std::memset(p, swapped ? c1 : c2, w / 2); });
        break;
    }
    case F::Format_NV12:
    case F::Format_NV21:
        rows(0, h, [&](uchar* p) { std::memset(p, c0, w); });
        rows(1, h / 2, [&](uchar* p) {
            for (int x = 0; x < w / 2; ++x) {
                p[2 * x] = static_cast<uchar>(format == F::Format_NV12 ? c1 : c2);
                p[2 * x + 1] = static_cast<uchar>(format == F::Format_NV12 ? c2 : c1);
            }
        });
        break;
    case F::Format_UYVY:
    case F::Format_YUYV:
        rows(0, h, [&](uchar* p) {
            for (int x = 0; x < w / 2; ++x) {
                const uchar uyvy[4] = {uchar(c1), uchar(c0), uchar(c2), uchar(c0)};
                const uchar yuyv[4] = {uchar(c0), uchar(c1), uchar(c0), uchar(c2)};
                std::memcpy(p + 4 * x, format == F::Format_UYVY ? uyvy : yuyv, 4);
            }
        });
        break;
    case F::Format_AYUV:
        rows(0, h, [&](uchar* p) {
            for (int x = 0; x < w; ++x) {
                const uchar ayuv[4] = {255, uchar(c0), uchar(c1), uchar(c2)};
                std::memcpy(p + 4 * x, ayuv, 4);
            }
        });
        break;
    case F::Format_Y8:
        rows(0, h, [&](uchar* p) { std::memset(p, c0, w); });
        break;
    case F::Format_BGRA8888:
        rows(0, h, [&](uchar* p) {
            for (int x = 0; x < w; ++x) {
                const uchar bgra[4] = {uchar(c2), uchar(c1), uchar(c0), 255};
                std::memcpy(p + 4 * x, bgra, 4);
            }
        });
        break;
    default:
        break;
    }
    frame.unmap();
    return frame;
}

} // namespace

class TestVideoFrames : public QObject {
    Q_OBJECT
private slots:
    void framesBecomePictures_data();
    void framesBecomePictures();
    void unknownLayoutGivesNoPicture();
    void framesKeepComingWhileTheWindowIsBusy();
};

void TestVideoFrames::framesBecomePictures_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QColor>("expected");
    using F = QVideoFrameFormat;
    // Video-range BT.601: Y 81, Cb 90, Cr 240 is pure red; a swapped Cb and Cr would show blue.
    for (auto [name, format] : {std::pair{"I420", F::Format_YUV420P},
                                {"YV12", F::Format_YV12},
                                {"NV12", F::Format_NV12},
                                {"NV21", F::Format_NV21},
                                {"UYVY", F::Format_UYVY},
                                {"YUY2", F::Format_YUYV},
                                {"AYUV", F::Format_AYUV}})
        QTest::newRow(name) << int(format) << QColor(255, 0, 0);
    QTest::newRow("grey") << int(F::Format_Y8) << QColor(235, 235, 235); // full range, as grey pictures are
    QTest::newRow("BGRA") << int(F::Format_BGRA8888) << QColor(255, 0, 0);
}

void TestVideoFrames::framesBecomePictures() {
    QFETCH(int, format);
    QFETCH(QColor, expected);
    const auto pixelFormat = static_cast<QVideoFrameFormat::PixelFormat>(format);
    const bool rgb = pixelFormat == QVideoFrameFormat::Format_BGRA8888;
    const QSize size(32, 16);
    const QVideoFrame frame =
        rgb ? filledFrame(pixelFormat, size, 255, 0, 0)
            : filledFrame(pixelFormat, size, pixelFormat == QVideoFrameFormat::Format_Y8 ? 235 : 81, 90, 240);
    QVERIFY(frame.isValid());
    const QImage picture = imageFromFrame(frame);
    QCOMPARE(picture.size(), size);
    for (QPoint at : {QPoint(0, 0), QPoint(31, 15), QPoint(17, 9)}) {
        const QColor got = picture.pixelColor(at);
        QVERIFY2(qAbs(got.red() - expected.red()) <= 3 && qAbs(got.green() - expected.green()) <= 3 &&
                     qAbs(got.blue() - expected.blue()) <= 3,
                 qPrintable(got.name()));
    }
}

void TestVideoFrames::unknownLayoutGivesNoPicture() {
    QVERIFY(imageFromFrame(QVideoFrame()).isNull());
    QVideoFrame tenBit(QVideoFrameFormat(QSize(16, 16), QVideoFrameFormat::Format_P010));
    QVERIFY(imageFromFrame(tenBit).isNull());
}

void TestVideoFrames::framesKeepComingWhileTheWindowIsBusy() {
    // A film of 6 pictures a second. The framework hands each frame over to the sink's thread and
    // waits for it there: were that the window's thread, a busy window would stop the film.
    FrameRelay relay;
    QMediaPlayer player;
    player.setVideoSink(relay.sink());
    player.setSource(QUrl::fromLocalFile(QStringLiteral(QUILLARY_SAMPLE_BOOK "/films/clip.avi")));
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(relay.picturesMade() > 2, 20000);
    const int before = relay.picturesMade();
    QThread::msleep(1000); // the window's thread, busy: no event of its own runs
    const int during = relay.picturesMade() - before;
    QVERIFY2(during >= 3, qPrintable(QStringLiteral("%1 pictures in a busy second").arg(during)));
    // The window takes the newest picture, already in the size it asked for.
    relay.setTargetSize(QSize(120, 120));
    const int asked = relay.picturesMade();
    QTRY_VERIFY_WITH_TIMEOUT(relay.picturesMade() > asked, 20000);
    QSize frameSize;
    const QImage picture = relay.takePicture(&frameSize);
    QCOMPARE(picture.size(), QSize(120, 90));
    QCOMPARE(frameSize, QSize(240, 180));
    player.stop();
    player.setSource(QUrl());
    player.setVideoSink(nullptr);
}

QTEST_MAIN(TestVideoFrames)
#include "test_video_frames.moc"
