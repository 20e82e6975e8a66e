// Where the eBook's window goes, for the size and position settings a book can carry.
#include "viewer/chrome/window_geometry.h"

#include <QTest>

using quillary::viewer::computeWindowGeometry;
using quillary::viewer::WindowSettings;

class TestWindowGeometry : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs the two slots by the _data suffix and runs geometry() once per row.
    void geometry_data();
    void geometry();
};

void TestWindowGeometry::geometry_data() {
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<bool>("centred");

    // Expected heights are 28 less than the settled height. For 800x600 that gives 572, then left
    // (1024 - 800) / 2 = 112 and top (768 - 572) / 2 = 98.
    const QSize xga(1024, 768);
    // One row per line reads as a table.
    // clang-format off
    QTest::newRow("800x600 centred") << "d" << "d" << "600" << "800" << xga << QRect(112, 98, 800, 572) << true;
    QTest::newRow("empty positions centre too") << "" << "" << "600" << "800" << xga << QRect(112, 98, 800, 572) << true;
    QTest::newRow("narrow width raised to 700") << "0" << "0" << "600" << "640" << xga << QRect(0, 0, 700, 572) << false;
    // The minimum applies before the allowance: 100 becomes 160, then 132.
    QTest::newRow("low height raised to 160") << "0" << "0" << "100" << "800" << xga << QRect(0, 0, 800, 132) << false;
    QTest::newRow("wider than the desktop") << "d" << "d" << "600" << "1280" << xga << QRect(0, 0, 1024, 740) << false;
    // 768 is not below 768, so both dimensions fill the desktop and the given position 10, 10 is
    // dropped.
    QTest::newRow("as high as the desktop") << "10" << "10" << "768" << "800" << xga << QRect(0, 0, 1024, 740) << false;
    QTest::newRow("top 0 left 40") << "0" << "40" << "600" << "800" << xga << QRect(40, 0, 800, 572) << false;
    // One open position is enough to centre; the given top of 30 gives way to 98.
    QTest::newRow("only top given still centres") << "30" << "d" << "600" << "800" << xga << QRect(112, 98, 800, 572)
                                                  << true;
    QTest::newRow("size not given") << "d" << "d" << " " << "" << xga << QRect(0, 0, 1024, 740) << false;
    QTest::newRow("no container at all") << "" << "" << "" << "" << QSize(1920, 1080) << QRect(0, 0, 1920, 1052)
                                         << false;
    // An unreadable height fills the width too, although 800 would fit.
    QTest::newRow("noise counts as not given") << "d" << "d" << "6x0" << "800" << xga << QRect(0, 0, 1024, 740)
                                               << false;
    // 500 passes the test against 640 and is then raised to 700, which rules out centring.
    QTest::newRow("raised width no longer below the desktop") << "d" << "d" << "400" << "500" << QSize(640, 480)
                                                              << QRect(0, 0, 700, 372) << false;
    // clang-format on
}

void TestWindowGeometry::geometry() {
    QFETCH(QString, top);
    QFETCH(QString, left);
    QFETCH(QString, height);
    QFETCH(QString, width);
    QFETCH(QSize, desktop);
    QFETCH(QRect, expected);
    QFETCH(bool, centred);
    // The fields are filled by position and are all QString, so a swapped pair would still
    // compile.
    const auto result = computeWindowGeometry(WindowSettings{top, left, height, width}, desktop);
    QCOMPARE(result.rect, expected);
    QCOMPARE(result.centred, centred);
}

QTEST_GUILESS_MAIN(TestWindowGeometry)
#include "test_window_geometry.moc"
