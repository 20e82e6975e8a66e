// The window program inside the launcher's file: what unpacking gives back for sound and damaged
// packings, and a start that fails returns its reason with the process as it was.
#include "launcher/carried_program.h"
#include "server/book_loader.h"

#include <QTest>

#include <zlib.h>

#include <cstdlib>

using quillary::launcher::startWindowProgram;
using quillary::launcher::unpackProgram;

namespace {

using Bytes = std::vector<std::uint8_t>;

// `program` packed as the build packs it: its size in four little-endian bytes (or `claimedSize`), then
// its zlib stream.
Bytes packed(const Bytes& program, std::uint32_t claimedSize) {
    uLongf length = compressBound(static_cast<uLong>(program.size()));
    Bytes out(4 + length);
    for (int i = 0; i < 4; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(claimedSize >> (8 * i));
    if (compress(out.data() + 4, &length, program.data(), static_cast<uLong>(program.size())) != Z_OK)
        return {};
    out.resize(4 + length);
    return out;
}

Bytes packed(const Bytes& program) {
    return packed(program, static_cast<std::uint32_t>(program.size()));
}

Bytes programBytes() {
    Bytes program(200000);
    for (std::size_t i = 0; i < program.size(); ++i)
        program[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    return program;
}

} // namespace

Q_DECLARE_METATYPE(Bytes)

class TestCarriedProgram : public QObject {
    Q_OBJECT
private slots:
    void unpacking_data();
    void unpacking();
    void failedStartLeavesTheProcessAsItWas();
};

void TestCarriedProgram::unpacking_data() {
    QTest::addColumn<Bytes>("packing");
    QTest::addColumn<QString>("reason"); // empty: unpacks to programBytes()
    const Bytes sound = packed(programBytes());
    QTest::newRow("sound") << sound << "";
    QTest::newRow("nothing") << Bytes() << "the window program is missing from this eBook";
    QTest::newRow("a size alone") << Bytes(sound.begin(), sound.begin() + 4)
                                  << "the window program is missing from this eBook";
    QTest::newRow("size zero") << packed(programBytes(), 0) << "the window program in this eBook is damaged";
    QTest::newRow("larger than any window program")
        << packed(programBytes(), (64u << 20) + 1) << "the window program in this eBook is damaged";
    Bytes scribbled = sound;
    for (std::size_t i = 4; i < 40; ++i)
        scribbled[i] ^= 0x5A;
    QTest::newRow("not zlib") << scribbled << "the window program in this eBook is damaged (zlib error -3)";
    QTest::newRow("cut short") << Bytes(sound.begin(), sound.end() - 1000)
                               << "the window program in this eBook is damaged (zlib error -3)";
    QTest::newRow("smaller than its size says")
        << packed(programBytes(), 200001) << "the window program in this eBook is damaged (zlib error 0)";
    QTest::newRow("larger than its size says")
        << packed(programBytes(), 199999) << "the window program in this eBook is damaged (zlib error -5)";
}

void TestCarriedProgram::unpacking() {
    QFETCH(Bytes, packing);
    QFETCH(QString, reason);
    const auto unpacked = unpackProgram(packing);
    if (reason.isEmpty()) {
        QVERIFY2(unpacked, unpacked.error().c_str());
        QVERIFY(*unpacked == programBytes());
        return;
    }
    QVERIFY(!unpacked);
    QCOMPARE(QString::fromStdString(unpacked.error()), reason);
}

// Bytes the system cannot run: the start fails with the system's words, and the book's variable it set
// for the window program is gone again.
void TestCarriedProgram::failedStartLeavesTheProcessAsItWas() {
    ::unsetenv(quillary::server::kBookVariable);
    char name[] = "bookview";
    char* arguments[] = {name, nullptr};
    const auto started = startWindowProgram(Bytes(4096, 0x01), arguments);
    QVERIFY(!started);
    QCOMPARE(QString::fromStdString(started.error()),
             QStringLiteral("cannot start the window program: Exec format error"));
    QVERIFY(!std::getenv(quillary::server::kBookVariable));
}

QTEST_GUILESS_MAIN(TestCarriedProgram)
#include "test_carried_program.moc"
