/*
 * Tests the container format in both directions: books made by ContainerWriter, and byte strings
 * put together by hand, are written to a temporary directory and opened again with BookIndex.
 * Tests that need files create their own Fixture, so they share nothing on disk. The checks cover
 * exact offsets, the payload bytes that come back, and the problems and refused reads a damaged
 * book leads to. locateSections() and parseFileList() are also called directly, on bytes in
 * memory.
 */
#include "container/book_index.h"
#include "container/container_writer.h"
#include "container/markers.h"

#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <random>

using namespace quillary::container;

namespace {

struct BookFile {
    std::string path;
    std::vector<std::uint8_t> bytes;
};

// The C++ standard fixes the mt19937 sequence, so the same size and seed give the same bytes on
// every run, and a test can call this again to get the contents it expects.
std::vector<std::uint8_t> noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// A stand-in for the viewer program: random bytes that hold no marker.
std::vector<std::uint8_t> fakeStub(std::size_t size) {
    // Every marker starts with '<', so replacing that one byte value is enough to rule out a
    // chance match ahead of the real container.
    auto stub = noise(size, 7);
    for (auto& b : stub)
        if (b == '<')
            b = '(';
    return stub;
}

std::string bytesOf(const std::vector<std::uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

class Fixture {
public:
    Fixture() { QVERIFY(m_dir.isValid()); }
    std::string path(const char* name) const { return m_dir.filePath(name).toStdString(); }

    // Writes stub + container of `files` with the given seed; returns the eBook's path.
    std::string writeBook(const std::vector<std::uint8_t>& stub, const std::vector<BookFile>& files, int seed = 17,
                          const char* name = "book.exe") {
        const std::string out = path(name);
        // The sink and the writer hold references, so the stream has to be declared before them.
        // It is closed when the function returns, before the caller opens the book.
        std::ofstream file(out, std::ios::binary);
        file.write(reinterpret_cast<const char*>(stub.data()), static_cast<std::streamsize>(stub.size()));
        StreamSink sink(file);
        const KeyTable keys(seed, kCreatorKeyCount);
        ContainerWriter writer(sink, keys);
        BookSettings settings;
        settings.title = "Round trip";
        settings.startPage = files.empty() ? "" : files.front().path;
        std::vector<std::string> paths;
        std::vector<std::int64_t> sizes;
        for (const auto& f : files) {
            paths.push_back(f.path);
            sizes.push_back(static_cast<std::int64_t>(f.bytes.size()));
        }
        if (!writer.writeSections(OptionsRecord::fromSettings(settings), paths, sizes))
            return {};
        for (const auto& f : files) {
            // Odd piece sizes: the key index must run on across pieces.
            writer.beginPayload();
            // For a 4001-byte file the pieces start at 0, 777, 1554, 2331, 3108 and 3885: the
            // third runs across the key cycle's end at 2000, and the last holds 116 bytes. An
            // empty file makes no piece at all.
            for (std::size_t at = 0; at < f.bytes.size(); at += 777)
                writer.writePayloadPiece(
                    std::span(f.bytes).subspan(at, std::min<std::size_t>(777, f.bytes.size() - at)));
        }
        writer.writeTrailer(1700000000);
        return out;
    }

    // Writes raw bytes behind a stub, for containers the writer would never make.
    std::string writeRaw(const std::string& container, const char* name = "raw.exe") {
        const std::string out = path(name);
        std::ofstream file(out, std::ios::binary);
        // The stub ends at 380000, the offset from which payloadOrigin() is counted, so the
        // container comes first in the scanned window.
        const auto stub = fakeStub(380000);
        file.write(reinterpret_cast<const char*>(stub.data()), static_cast<std::streamsize>(stub.size()));
        file << container;
        return out;
    }

private:
    QTemporaryDir m_dir;
};

std::string section(Section s, const std::string& content) {
    return marker(s) + content + marker(s);
}

// Builds the entry without encodeSize(), which gives that function an independent result to be
// checked against and allows texts such as "3a" that are no size.
std::string sizeEntry(const std::string& text) {
    std::string entry = text;
    entry.resize(kSizeEntryLength, '\0');
    return entry;
}

// The seed must equal the last two digits of the trailer the test appends, or the fields are
// unscrambled with other keys. The section takes 7 + 2775 + 7 = 2789 bytes.
std::string rawOptions(int seed) {
    BookSettings s;
    const auto bytes = OptionsRecord::fromSettings(s).toScrambled(KeyTable(seed, kCreatorKeyCount));
    return section(Section::Options, std::string(bytes.begin(), bytes.end()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// Qt Test runs each private slot as a test, except that one ending in _data fills a table and its
// partner runs once for each row.
class TestContainer : public QObject {
    Q_OBJECT
private slots:
    void markersAreSevenBytes();
    void roundTrip();
    void layoutOffsets();
    void oddStubHidesContainer();
    void plainMarkerInStubIsTakenForOptions();
    void notAnEbook_data();
    void notAnEbook();
    void damagedContainers_data();
    void damagedContainers();
    void truncatedBookNeverReadsPastEnd();
    void piecesStayInsideTheirFile();
    void fileListLineEnds_data();
    void fileListLineEnds();
    void findIgnoresCaseAndBackslashes();
};

void TestContainer::markersAreSevenBytes() {
    QCOMPARE(QByteArray::fromStdString(marker(Section::Options)), QByteArray("<?#dbo>"));
    QCOMPARE(QByteArray::fromStdString(marker(Section::FileList)), QByteArray("<?#dbf>"));
    QCOMPARE(QByteArray::fromStdString(marker(Section::SizeTable)), QByteArray("<?#dbs>"));
}

void TestContainer::roundTrip() {
    Fixture fx;
    // The two empty neighbours check that positions may repeat, and big.bin runs through many key
    // cycles. The 4001 zeros cover two cycles and one byte, and show that data mode scrambles
    // zeros instead of stopping at them as option fields do.
    const std::vector<BookFile> files = {
        {"/book/index.html", {'<', 'p', '>', 'h', 'i'}},
        {"/book/empty-a.txt", {}},
        {"/book/empty-b.txt", {}},
        {"/book/big.bin", noise(1234567, 1)},
        {"/book/zeros.dat", std::vector<std::uint8_t>(4001, 0)},
    };
    const std::string book = fx.writeBook(fakeStub(396288), files, 23);
    QVERIFY(!book.empty());

    auto index = BookIndex::load(book);
    QVERIFY2(index.ok(), index.error().c_str());
    QVERIFY(index->hasContainer());
    QVERIFY2(index->problems().empty(), index->problems().empty() ? "" : index->problems().front().c_str());
    QCOMPARE(index->keySeed(), std::optional<int>(23));
    QCOMPARE(index->options().get(OptionField::BookTitle), std::string("Round trip"));
    QCOMPARE(index->options().get(OptionField::StartPage), std::string("/book/index.html"));
    QCOMPARE(index->count(), files.size());
    // Counted from offset 380000: 16288 bytes of stub, 2789 of options section, 7 + 88 + 7 of file
    // list and 7 + 60 + 7 of size table make 19253.
    QCOMPARE(index->payloadOrigin(),
             std::int64_t(396288 - 380000 + 2789 + 7 + 7 + 7 + 5 * 12 + 7 +
                          encodeFileList({"/book/index.html", "/book/empty-a.txt", "/book/empty-b.txt", "/book/big.bin",
                                          "/book/zeros.dat"})
                              .size()));
    for (std::size_t i = 0; i < files.size(); ++i) {
        QCOMPARE(index->entry(i).path, files[i].path);
        auto bytes = index->read(i);
        QVERIFY2(bytes.ok(), bytes.error().c_str());
        QVERIFY(*bytes == files[i].bytes);
    }
    QCOMPARE(index->entry(3).sizeText, std::string("1234567"));
    // Two consecutive empty files start where the next one starts.
    QCOMPARE(index->position(1), index->position(2));
    QCOMPARE(index->position(2), index->position(3));

    // Piecewise reads across the 2000-byte key cycle equal the whole file.
    std::vector<std::uint8_t> pieces(files[3].bytes.size());
    std::int64_t at = 0;
    // Pieces start at 0, 1500, 3000 and so on, so the second one already crosses the cycle's end;
    // the last starts at 1234500 and holds 67 bytes.
    while (at < std::int64_t(pieces.size())) {
        auto got =
            index->readPiece(3, at, std::span(pieces).subspan(at, std::min<std::size_t>(1500, pieces.size() - at)));
        QVERIFY(got.ok());
        at += std::int64_t(*got);
    }
    QVERIFY(pieces == files[3].bytes);

    // The trailer: three numbers in 10..98, then the seed.
    const std::string all = readFile(book);
    const std::string trailer = all.substr(all.size() - 8);
    for (int k = 0; k < 3; ++k) {
        const int value = std::stoi(trailer.substr(k * 2, 2));
        QVERIFY(value >= 10 && value <= 98);
    }
    QCOMPARE(trailer.substr(6), std::string("23"));
    // position() counts from the start of the book file, so the last payload's position, its 4001
    // bytes and the 8 trailer digits must add up to the whole file.
    QCOMPARE(all.size(), std::size_t(index->position(4) + 4001 + 8));
}

void TestContainer::layoutOffsets() {
    Fixture fx;
    const std::string book = fx.writeBook(fakeStub(380000), {{"/a.htm", {}}});
    const std::string all = readFile(book);
    QCOMPARE(all.substr(380000, 7), std::string("<?#dbo>"));
    QCOMPARE(all.substr(380000 + 2782, 7), std::string("<?#dbo>"));
    QCOMPARE(all.substr(380000 + 2789, 7), std::string("<?#dbf>"));
    // One empty file: size "0" and eleven zero bytes, then the closing marker and the trailer directly.
    const std::size_t sizes = 380000 + 2789 + 7 + 8 + 7 + 7;
    // "/a.htm" with CR LF takes 8 bytes, so the file list section is 7 + 8 + 7 and the first size
    // entry lies at 382818, just behind the table's opening marker.
    QCOMPARE(all.substr(sizes, 12), sizeEntry("0"));
    QCOMPARE(all.substr(sizes + 12, 7), std::string("<?#dbs>"));
    QCOMPARE(all.size(), sizes + 12 + 7 + 8);

    // Seven digits leave five zero bytes; ten digits, the longest a valid size gets, leave two.
    for (std::int64_t size : {std::int64_t(1234567), std::int64_t(2147483647)}) {
        const auto entry = encodeSize(size);
        QCOMPARE(std::string(entry.begin(), entry.end()), sizeEntry(std::to_string(size)));
    }
}

void TestContainer::oddStubHidesContainer() {
    Fixture fx;
    // One byte more than the stub in roundTrip puts the container at an odd offset. Loading still
    // succeeds, but no container is recognised and a problem is recorded, so the stub's length
    // matters to whoever builds a book.
    const std::string book = fx.writeBook(fakeStub(396289), {{"/a.htm", {'x'}}});
    auto index = BookIndex::load(book);
    QVERIFY(index.ok());
    QVERIFY(!index->hasContainer());
    QCOMPARE(index->count(), std::size_t(0));
    QVERIFY(!index->problems().empty());
}

void TestContainer::plainMarkerInStubIsTakenForOptions() {
    Fixture fx;
    auto stub = fakeStub(400000);
    const std::string fake = "<?#dbo>stub's own strings<?#dbo>";
    std::copy(fake.begin(), fake.end(), stub.begin() + 390000);
    const std::string book = fx.writeBook(stub, {{"/a.htm", {'x'}}});
    // In this window the fake pair lies at 10000 and the real options section at 20000, because
    // the fake text overwrote stub bytes without changing the stub's length. The earlier pair
    // wins.
    const std::string window = readFile(book).substr(380000);
    const LocatedSections found =
        locateSections(std::span(reinterpret_cast<const std::uint8_t*>(window.data()), window.size()));
    QVERIFY(found.hasOptions);
    QCOMPARE(found.options, std::string("stub's own strings"));
    QVERIFY(!found.hasFileList); // the real options section is taken for the file list's place
}

void TestContainer::notAnEbook_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("empty file") << 0;
    QTest::newRow("one byte") << 1;
    QTest::newRow("shorter than the scan start") << 200000;
    QTest::newRow("bare stub") << 396288;
}

void TestContainer::notAnEbook() {
    QFETCH(int, size);
    Fixture fx;
    const std::string path = fx.path("stub");
    std::ofstream(path, std::ios::binary) << bytesOf(fakeStub(std::size_t(size)));
    auto index = BookIndex::load(path);
    QVERIFY(index.ok());
    QVERIFY(!index->hasContainer());
    QCOMPARE(index->count(), std::size_t(0));
    QCOMPARE(index->options().get(OptionField::BookTitle), std::string());
    QCOMPARE(index->problems().size(), std::size_t(1));

    // A path that does not exist makes load() itself fail, unlike a readable file that merely
    // holds no container.
    QVERIFY(!BookIndex::load(fx.path("does-not-exist")).ok());
}

void TestContainer::damagedContainers_data() {
    QTest::addColumn<QByteArray>("container");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<bool>>("readable");
    QTest::addColumn<QString>("problem"); // words of the first problem named; empty for a sound book

    const std::string opts = rawOptions(12);
    const std::string files = section(Section::FileList, "/a.htm\r\n/b.htm\r\n");
    // Sizes 3 and 5 split this into "abc" and "defgh". It is left unscrambled, since the rows test
    // which files can be read, not what they contain.
    const std::string payload = "abcdefgh";
    auto sizes = [](std::initializer_list<const char*> texts) {
        std::string content;
        for (const char* t : texts)
            content += sizeEntry(t);
        return section(Section::SizeTable, content);
    };
    // Appends the trailer 10, 20, 30 and seed 12, the seed given to rawOptions above. The row with
    // a letter in its seed needs a trailer of its own and therefore does not go through this
    // helper.
    auto row = [&](const char* name, const std::string& c, int count, QList<bool> readable, const char* problem) {
        QTest::newRow(name) << QByteArray::fromStdString(c + "10203012") << count << readable
                            << QString::fromUtf8(problem);
    };
    row("sound", opts + files + sizes({"3", "5"}) + payload, 2, {true, true}, "");
    row("size not a number", opts + files + sizes({"3a", "5"}) + payload, 2, {false, true}, "not a number");
    row("negative size", opts + files + sizes({"-3", "5"}) + payload, 2, {false, true}, "not a number");
    row("huge size", opts + files + sizes({"99999999999", "5"}) + payload, 2, {false, true}, "not a number");
    // Ten digits are a size (whose file here runs past the end, and takes the next one's place along);
    // 2^31 and more are not, as no book file is that large.
    row("ten-digit size", opts + files + sizes({"1234567890", "5"}) + payload, 2, {false, false}, "runs past the end");
    row("size of 2 GiB", opts + files + sizes({"2147483648", "5"}) + payload, 2, {false, true}, "not a number");
    row("runs past the end", opts + files + sizes({"3", "500"}) + payload, 2, {true, false}, "runs past the end");
    // One byte into the trailer is past the end too: the trailer is no book file's.
    row("runs into the trailer", opts + files + sizes({"3", "6"}) + payload, 2, {true, false}, "runs past the end");
    // Names and sizes are paired only as far as the shorter list goes: two names with one size
    // give one file, and so do one name with two sizes in the next row.
    row("more names than sizes", opts + files + sizes({"3"}) + payload, 1, {true}, "names 2 files but");
    row("more sizes than names", opts + section(Section::FileList, "/a.htm\r\n") + sizes({"3", "5"}) + payload, 1,
        {true}, "names 1 files but");
    row("size table not closed", opts + files + marker(Section::SizeTable) + sizeEntry("3") + payload, 0, {},
        "size table section is missing");
    row("file list not closed", opts + marker(Section::FileList) + "/a.htm\r\n", 0, {}, "file list section is missing");
    row("no size table", opts + files, 0, {}, "size table section is missing");
    QTest::newRow("key seed with a letter")
        << QByteArray::fromStdString(opts + files + sizes({"3", "5"}) + payload + "102030x5") << 0 << QList<bool>{}
        << QStringLiteral("key seed");

    // One entry more than the viewer's offset table holds: the first 50000 are indexed, the rest named.
    std::string manyNames;
    std::string manySizes;
    // The <= makes one entry more than the limit. All sizes are zero, so no payload is needed and
    // every indexed file counts as readable.
    for (std::size_t i = 0; i <= kMaxIndexedFiles; ++i) {
        manyNames.append(1, '/').append(std::to_string(i)).append("\r\n");
        manySizes += sizeEntry("0");
    }
    row("one entry over the index's limit",
        opts + section(Section::FileList, manyNames) + section(Section::SizeTable, manySizes), int(kMaxIndexedFiles),
        QList<bool>(qsizetype(kMaxIndexedFiles), true), "more than 50000 files");
}

void TestContainer::damagedContainers() {
    QFETCH(QByteArray, container);
    QFETCH(int, count);
    QFETCH(QList<bool>, readable);
    QFETCH(QString, problem);
    Fixture fx;
    auto index = BookIndex::load(fx.writeRaw(container.toStdString()));
    QVERIFY(index.ok());
    QCOMPARE(int(index->count()), count);
    const bool sound = problem.isEmpty();
    QCOMPARE(index->problems().empty(), sound);
    // Only the first problem is compared, so a row has to name the one that is recorded first.
    if (!sound)
        QVERIFY2(QString::fromStdString(index->problems().front()).contains(problem),
                 index->problems().front().c_str());
    for (int i = 0; i < count; ++i) {
        auto bytes = index->read(std::size_t(i));
        QCOMPARE(bytes.ok(), readable[i]);
        if (!bytes.ok())
            QVERIFY(!bytes.error().empty());
    }
    if (sound) {
        QCOMPARE(bytesOf(*index->read(0)).size(), std::size_t(3));
        // rawOptions() starts from default settings, whose empty width text becomes "1024";
        // reading it back shows that the trailer's seed unscrambled the record.
        QVERIFY(index->options().get(OptionField::WindowWidth) == "1024");
    }
}

void TestContainer::truncatedBookNeverReadsPastEnd() {
    Fixture fx;
    const std::string book = fx.writeBook(fakeStub(380000), {{"/a.bin", noise(5000, 2)}, {"/b.bin", noise(5000, 3)}});
    std::string all = readFile(book);
    // Cut inside the second payload and end in two digits so the seed still reads.
    all.resize(all.size() - 3000);
    // The 3000 bytes cut off were the 8-byte trailer and 2992 bytes of the second payload. 2008 of
    // its bytes remain while the size table still says 5000. "17" is the default seed of
    // writeBook().
    all.replace(all.size() - 2, 2, "17");
    const std::string cut = fx.path("cut.exe");
    std::ofstream(cut, std::ios::binary) << all;
    auto index = BookIndex::load(cut);
    QVERIFY(index.ok());
    QCOMPARE(index->count(), std::size_t(2));
    QVERIFY(index->read(0).ok());
    QVERIFY(!index->read(1).ok());
    QVERIFY(!index->problems().empty());
}

void TestContainer::fileListLineEnds_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("lines");
    // Rows with different line ends expect the same two names. Blank lines have to vanish, since
    // one counted as a name would put the list out of step with the size table.
    const QStringList ab{QStringLiteral("/a.htm"), QStringLiteral("/b.htm")};
    QTest::newRow("CR LF") << QByteArray("/a.htm\r\n/b.htm\r\n") << ab;
    QTest::newRow("lone CR") << QByteArray("/a.htm\r/b.htm\r") << ab;
    QTest::newRow("lone LF") << QByteArray("/a.htm\n/b.htm\n") << ab;
    QTest::newRow("LF CR is one blank line") << QByteArray("/a.htm\n\r/b.htm") << ab;
    QTest::newRow("blank lines") << QByteArray("\r\n\r\n/a.htm\r\n\r\n\n\r/b.htm\r\n\r\n") << ab;
    QTest::newRow("no final line end") << QByteArray("/a.htm\r\n/b.htm") << ab;
    QTest::newRow("one line without an end") << QByteArray("/a.htm") << QStringList{QStringLiteral("/a.htm")};
    QTest::newRow("only line ends") << QByteArray("\r\n\n\r") << QStringList{};
    QTest::newRow("empty") << QByteArray() << QStringList{};
    QTest::newRow("blanks inside a name are kept")
        << QByteArray(" /a b.htm \r\n") << QStringList{QStringLiteral(" /a b.htm ")};
}

void TestContainer::fileListLineEnds() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, lines);
    QStringList got;
    for (const std::string& line : parseFileList(text.toStdString()))
        got << QString::fromStdString(line);
    QCOMPARE(got, lines);
}

void TestContainer::findIgnoresCaseAndBackslashes() {
    Fixture fx;
    auto index =
        BookIndex::load(fx.writeRaw(rawOptions(14) + section(Section::FileList, "\\Book\\Page.htm\r\n/b.htm\r\n") +
                                    section(Section::SizeTable, sizeEntry("0") + sizeEntry("0")) + "10203014"));
    QVERIFY(index.ok());
    // Indexing turns backslashes into slashes but keeps the letter case. find() ignores case and
    // findExact() does not, hence the -1 for the lower-case path.
    QCOMPARE(index->entry(0).path, std::string("/Book/Page.htm"));
    QCOMPARE(index->find("/book/PAGE.HTM"), 0);
    QCOMPARE(index->findExact("/book/page.htm"), -1);
    QCOMPARE(index->findExact("/b.htm"), 1);
    QCOMPARE(index->find("Default"), -1);
}

// A piece asked for before a file's start or past its end is refused, never taken from the file beside it.
void TestContainer::piecesStayInsideTheirFile() {
    Fixture fx;
    const std::string book = fx.writeBook(fakeStub(380000), {{"/a.bin", noise(100, 2)}, {"/b.bin", noise(100, 3)}});
    auto index = BookIndex::load(book);
    QVERIFY(index.ok());
    std::vector<std::uint8_t> piece(10);
    // Offset -1 of /b.bin would be the last byte of /a.bin, and offset 101 of /a.bin the second
    // byte of /b.bin.
    QVERIFY(!index->readPiece(1, -1, piece).ok());
    QVERIFY(!index->readPiece(0, 101, piece).ok());
    // An offset equal to the file's length is allowed and yields zero bytes, not an error.
    const auto atEnd = index->readPiece(0, 100, piece);
    QVERIFY(atEnd.ok());
    QCOMPARE(*atEnd, std::size_t(0));
    // Ten bytes are asked for with five left, so the count is 5 and only the front of the buffer
    // is compared.
    const auto last = index->readPiece(1, 95, piece);
    QVERIFY(last.ok());
    QCOMPARE(*last, std::size_t(5));
    QVERIFY(std::equal(piece.begin(), piece.begin() + 5, noise(100, 3).begin() + 95));
}

QTEST_GUILESS_MAIN(TestContainer)
#include "test_container.moc"
