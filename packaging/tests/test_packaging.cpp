// The pack tool on small stand-in programs, and the real shipped quillary file of this build.
#include "container/constants.h"
#include "container/markers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace quillary::container;

namespace {

QByteArray filled(qsizetype size, char c) {
    return QByteArray(size, c);
}

QByteArray markerBytes(Section s) {
    return QByteArray::fromStdString(marker(s));
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The rules every stub must meet, checked on a whole quillary file.
void verifyStub(const QByteArray& shipped) {
    const qsizetype stubSize = shipped.size() - kStubOffset;
    QVERIFY(stubSize >= kScanStart);
    QCOMPARE(stubSize % 2, 0);
    for (Section s : {Section::Options, Section::FileList, Section::SizeTable})
        QCOMPARE(shipped.indexOf(markerBytes(s), kStubOffset + kScanStart), -1);
}

} // namespace

class TestPackaging : public QObject {
    Q_OBJECT

private slots:
    void packs_data();
    void packs();
    void twoPackingsAtOnce();
    void shippedFile();
};

void TestPackaging::packs_data() {
    QTest::addColumn<QByteArray>("creator");
    QTest::addColumn<QByteArray>("viewer");
    QTest::addColumn<qsizetype>("stubSize"); // 0: refused
    QTest::addColumn<QString>("reason");

    QTest::newRow("small viewer padded to 380000")
        << filled(1000, 'c') << filled(1001, 'v') << qsizetype(380000) << QString();
    QTest::newRow("odd viewer padded to even")
        << filled(1000, 'c') << filled(380001, 'v') << qsizetype(380002) << QString();
    QTest::newRow("creator of exactly 650000 bytes")
        << filled(650000, 'c') << filled(400000, 'v') << qsizetype(400000) << QString();
    QByteArray early = filled(400000, 'v');
    early.replace(379990, 7, markerBytes(Section::Options));
    QTest::newRow("marker before byte 380000 is harmless")
        << filled(10, 'c') << early << qsizetype(400000) << QString();

    QTest::newRow("creator too large") << filled(650001, 'c') << filled(1000, 'v') << qsizetype(0)
                                       << QStringLiteral("it must fit in the 650000 bytes");
    for (Section s : {Section::Options, Section::FileList, Section::SizeTable}) {
        QByteArray late = filled(400000, 'v');
        late.replace(390001, 7, markerBytes(s));
        QTest::newRow(qPrintable("marker " + markerBytes(s) + " behind byte 380000"))
            << filled(10, 'c') << late << qsizetype(0)
            << QString::fromLatin1("holds the marker text " + markerBytes(s) + " at byte 390001");
    }
    QTest::newRow("viewer too large for the window")
        << filled(10, 'c') << filled(1700000, 'v') << qsizetype(0) << QStringLiteral("bytes of the viewer's window");
}

void TestPackaging::packs() {
    QFETCH(QByteArray, creator);
    QFETCH(QByteArray, viewer);
    QFETCH(qsizetype, stubSize);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (auto [name, bytes] : {std::pair{"creator", creator}, std::pair{"viewer", viewer}}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QString out = dir.filePath(QStringLiteral("quillary"));
    QProcess pack;
    pack.start(QStringLiteral(QUILLARY_PACK_TOOL), {dir.filePath("creator"), dir.filePath("viewer"), out});
    QVERIFY(pack.waitForFinished());
    const QString errors = QString::fromLocal8Bit(pack.readAllStandardError());

    if (stubSize == 0) {
        QCOMPARE(pack.exitCode(), 1);
        QVERIFY2(errors.startsWith(QLatin1String("quillary packaging failed: ")) && errors.contains(reason),
                 qPrintable(errors));
        QVERIFY(!QFileInfo::exists(out));
        // No temporary file is left behind either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"creator", "viewer"}));
        return;
    }
    QCOMPARE(pack.exitCode(), 0);
    const QByteArray shipped = readAll(out);
    QCOMPARE(shipped.size(), kStubOffset + stubSize);
    QCOMPARE(shipped.left(creator.size()), creator);
    QCOMPARE(shipped.mid(creator.size(), kStubOffset - creator.size()), QByteArray(kStubOffset - creator.size(), '\0'));
    QCOMPARE(shipped.mid(kStubOffset, viewer.size()), viewer);
    QCOMPARE(shipped.mid(kStubOffset + viewer.size()), QByteArray(stubSize - viewer.size(), '\0'));
    QVERIFY(QFileInfo(out).isExecutable());
    verifyStub(shipped);
}

// Two builds of one tree may pack the same file at once: each finishes, and the file is whole.
void TestPackaging::twoPackingsAtOnce() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray creator = filled(300000, 'c');
    const QByteArray viewer = filled(390000, 'v');
    for (auto [name, bytes] : {std::pair{"creator", creator}, std::pair{"viewer", viewer}}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QString out = dir.filePath(QStringLiteral("quillary"));
    const QStringList arguments{dir.filePath("creator"), dir.filePath("viewer"), out};
    for (int round = 0; round < 20; ++round) {
        QProcess first, second;
        first.start(QStringLiteral(QUILLARY_PACK_TOOL), arguments);
        second.start(QStringLiteral(QUILLARY_PACK_TOOL), arguments);
        for (QProcess* pack : {&first, &second}) {
            QVERIFY(pack->waitForFinished());
            QVERIFY2(pack->exitCode() == 0, pack->readAllStandardError().constData());
        }
        QCOMPARE(QFileInfo(out).size(), kStubOffset + viewer.size());
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"creator", "quillary", "viewer"}));
}

void TestPackaging::shippedFile() {
#ifndef QUILLARY_SHIPPED_FILE
    QSKIP("this build packs no quillary file");
#else
    const QByteArray shipped = readAll(QStringLiteral(QUILLARY_SHIPPED_FILE));
    QVERIFY2(!shipped.isEmpty(), QUILLARY_SHIPPED_FILE);
    QVERIFY(QFileInfo(QStringLiteral(QUILLARY_SHIPPED_FILE)).isExecutable());
    verifyStub(shipped);
    // Both parts are programs: the creator at the head, the viewer from the stub offset.
    QVERIFY(shipped.startsWith("\x7f"
                               "ELF"));
    QVERIFY(shipped.mid(kStubOffset)
                .startsWith("\x7f"
                            "ELF"));
    const QByteArray launcher = readAll(QStringLiteral(QUILLARY_STRIPPED_VIEWER));
    QCOMPARE(shipped.mid(kStubOffset), launcher.leftJustified(shipped.size() - kStubOffset, '\0'));
    // The launcher with the window program it carries stays under 400,000 bytes, so a book's sections
    // keep nearly all of the viewer's window.
    QVERIFY2(launcher.size() < 400000, QByteArray::number(launcher.size()));
#endif
}

QTEST_GUILESS_MAIN(TestPackaging)
#include "test_packaging.moc"
