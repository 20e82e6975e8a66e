// The player's volume value and the volume bar's rule, without widgets or devices.
#include "viewer/media/wave_volume.h"

#include <QTest>

using quillary::viewer::WaveVolume;

class TestWaveVolume : public QObject {
    Q_OBJECT
private slots:
    void levelAt_data();
    void levelAt();
    void muteRestoresBothChannels_data();
    void muteRestoresBothChannels();
    void sinkGetsTheLouderChannel();
};

void TestWaveVolume::levelAt_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("drag");
    QTest::addColumn<int>("level");
    QTest::newRow("click at the right end") << 60 << 59 << false << 1092 * 59;
    QTest::newRow("drag past the end") << 60 << 90 << true << 1092 * 60;
    QTest::newRow("drag at the end") << 60 << 60 << true << 65520;
    QTest::newRow("drag before the start") << 60 << -7 << true << 0;
    QTest::newRow("drag at 0") << 60 << 0 << true << 0;
    QTest::newRow("drag at 1") << 60 << 1 << true << 1092;
    QTest::newRow("click in the middle") << 60 << 30 << false << 32760;
    QTest::newRow("one-pixel bar") << 1 << 1 << false << 65535;
    // A click is taken as it comes: past the end of a wide bar the level wraps within 16 bits.
    QTest::newRow("click past the end wraps") << 2 << 3 << false << 32765; // 98301 kept to 16 bits
    QTest::newRow("bar without width") << 0 << 10 << false << 0;
}

void TestWaveVolume::levelAt() {
    QFETCH(int, width);
    QFETCH(int, x);
    QFETCH(bool, drag);
    QFETCH(int, level);
    QCOMPARE(int(WaveVolume::levelAt(width, x, drag)), level);
}

void TestWaveVolume::muteRestoresBothChannels_data() {
    QTest::addColumn<quint32>("value");
    QTest::newRow("full") << quint32(0xFFFFFFFFu);
    QTest::newRow("left louder") << quint32((0x1000u << 16) | 0xF000u);
    QTest::newRow("right louder") << quint32((0xF000u << 16) | 0x0010u);
    QTest::newRow("silent") << quint32(0);
}

void TestWaveVolume::muteRestoresBothChannels() {
    QFETCH(quint32, value);
    WaveVolume volume(value);
    volume.mute();
    QCOMPARE(volume.value(), 0u);
    QCOMPARE(volume.saved(), value);
    volume.unmute();
    QCOMPARE(volume.value(), value);
    QCOMPARE(volume.left(), quint16(value & 0xFFFF));
    QCOMPARE(volume.right(), quint16(value >> 16));
}

void TestWaveVolume::sinkGetsTheLouderChannel() {
    QList<float> levels;
    WaveVolume volume((0x8000u << 16) | 0x4000u);
    volume.setSink([&](float level) { levels.append(level); });
    volume.setBoth(0);
    volume.setValue(0xFFFFu);
    QCOMPARE(levels.size(), 3);
    QVERIFY(qAbs(levels[0] - 0x8000 / 65535.0f) < 1e-6f);
    QCOMPARE(levels[1], 0.0f);
    QCOMPARE(levels[2], 1.0f);
}

QTEST_GUILESS_MAIN(TestWaveVolume)
#include "test_wave_volume.moc"
