// checkLibraries on real programs and libraries of this machine, against what ld.so would do.
#include "launcher/library_check.h"
#include "old_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillary::launcher;

namespace {

constexpr const char* kQtProgram = "/usr/lib/qt6/libexec/QtWebEngineProcess";
constexpr const char* kMaskedChild = "--masked-library-child";

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

LibraryCheck check(const QByteArray& program) {
    return checkLibraries({reinterpret_cast<const std::uint8_t*>(program.constData()), std::size_t(program.size())});
}

QStringList missingOf(const LibraryCheck& result) {
    QStringList names;
    for (const std::string& name : result.missing)
        names << QString::fromStdString(name);
    return names;
}

// `program` asking for `to` (no longer than `from`) where it asked for the library `from`.
QByteArray programNeeding(const QString& program, const QByteArray& from, const QByteArray& to) {
    QByteArray bytes = fileBytes(program);
    const QByteArray name = '\0' + from + '\0';
    const qsizetype at = bytes.indexOf(name);
    if (at < 0 || bytes.indexOf(name, at + 1) >= 0 || to.size() > from.size())
        qFatal("%s does not name %s exactly once", qPrintable(program), from.constData());
    bytes.replace(at + 1, from.size(), to.leftJustified(from.size(), '\0'));
    return bytes;
}

// /bin/true asking for `name` (at most 9 bytes) instead of libc.so.6: its only library.
QByteArray trueNeeding(const QByteArray& name) {
    return programNeeding("/bin/true", "libc.so.6", name);
}

struct CacheEntry {
    QByteArray name;
    bool ours; // built for x86-64
    QString path;
};

// ld.so.cache as ldconfig lists it: "\tlibz.so.1 (libc6,x86-64) => /lib/x86_64-linux-gnu/libz.so.1".
QList<CacheEntry> cacheEntries() {
    QProcess ldconfig;
    ldconfig.start("ldconfig", {"-p"});
    QList<CacheEntry> entries;
    if (!ldconfig.waitForFinished(30000))
        return entries;
    for (const QByteArray& line : ldconfig.readAllStandardOutput().split('\n')) {
        const qsizetype open = line.indexOf(" ("), arrow = line.indexOf(") => ");
        if (line.startsWith('\t') && open > 0 && arrow > open)
            entries.append({line.mid(1, open - 1), line.mid(open, arrow - open).contains("x86-64"),
                            QString::fromLocal8Bit(line.mid(arrow + 5))});
    }
    return entries;
}

bool inDefaultFolder(const QString& path) {
    const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath(); // the link, not its target
    for (const char* known :
         {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64", "/usr/lib64", "/lib", "/usr/lib"})
        if (folder == QFileInfo(known).canonicalFilePath())
            return true;
    return false;
}

// The real libc with one header field changed.
QByteArray libcWith(qsizetype offset, QByteArray bytes) {
    QByteArray library = fileBytes(QFileInfo("/lib/x86_64-linux-gnu/libc.so.6").canonicalFilePath());
    library.replace(offset, bytes.size(), bytes);
    return library;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Where the default folders hold `soname`, as a real file (a bind mount over a symlink would follow it).
QString systemLibrary(const QString& soname) {
    for (const char* folder : {"/lib/x86_64-linux-gnu/", "/usr/lib/x86_64-linux-gnu/", "/lib64/", "/usr/lib64/"}) {
        const QFileInfo info(folder + soname);
        if (info.exists())
            return info.canonicalFilePath();
    }
    return {};
}

// Runs in the child mount namespace, where a library has an empty file mounted over it.
int reportOnQtProgram() {
    const LibraryCheck result = check(fileBytes(kQtProgram));
    std::printf("ok=%d\n", int(result.ok));
    for (const std::string& name : result.missing)
        std::printf("missing=%s\n", name.c_str());
    return 0;
}

} // namespace

class TestLibraryCheck : public QObject {
    Q_OBJECT
private slots:
    void programs_data();
    void programs();
    void searchOrder_data();
    void searchOrder();
    void searchPaths_data();
    void searchPaths();
    void versionsOfOwnLibraries_data();
    void versionsOfOwnLibraries();
    void cache_data();
    void cache();
    void corruptProgramsNeverCrash();
    void maskedLibrary_data();
    void maskedLibrary();
    void symbolVersions_data();
    void symbolVersions();
    void describeTooOld_data();
    void describeTooOld();
};

void TestLibraryCheck::programs_data() {
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("missing");
    const QByteArray bin = fileBytes("/bin/true");
    QTest::newRow("/bin/true") << bin << true << QStringList();
    QTest::newRow("Qt WebEngine program") << fileBytes(kQtProgram) << true << QStringList();
    QTest::newRow("needs a library nowhere") << trueNeeding("libqy.so") << false << QStringList{"libqy.so"};
    QTest::newRow("needs a path that does not exist") << trueNeeding("/nx/l.so") << false << QStringList{"/nx/l.so"};
    // A system without glibc's loader (musl's, say) cannot start the program at all.
    QTest::newRow("its loader missing") << QByteArray(bin).replace("/lib64/ld-linux-x86-64.so.2",
                                                                   "/lib64/ld-linux-x86-64.so.9")
                                        << false << QStringList{"/lib64/ld-linux-x86-64.so.9"};
    QTest::newRow("cut inside the program headers") << bin.left(100) << false << QStringList();
    QTest::newRow("cut before its dynamic section") << bin.left(4096) << false << QStringList();
    QTest::newRow("cut before its last byte") << bin.chopped(1) << true << QStringList();
    QTest::newRow("32-bit class byte") << QByteArray(bin).replace(EI_CLASS, 1, "\x01") << false << QStringList();
    QTest::newRow("another machine") << QByteArray(bin).replace(18, 1, "\xB7") << false << QStringList();
    QTest::newRow("empty") << QByteArray() << false << QStringList();
    QByteArray noise(65536, Qt::Uninitialized);
    QRandomGenerator random(42);
    random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    QTest::newRow("random bytes") << noise << false << QStringList();
    QTest::newRow("random bytes after an ELF magic") << noise.replace(0, 4,
                                                                      "\x7F"
                                                                      "ELF")
                                                     << false << QStringList();
}

void TestLibraryCheck::programs() {
    QFETCH(QByteArray, program);
    QFETCH(bool, ok);
    QFETCH(QStringList, missing);
    const LibraryCheck result = check(program);
    QCOMPARE(missingOf(result), missing);
    QCOMPARE(result.ok, ok);
}

// /bin/true made to need "libqy.so", offered through LD_LIBRARY_PATH in two folders. Two texts stand
// for what cannot be written as bytes: a named pipe and a device.
const QByteArray kFifo("<named pipe>");
const QByteArray kDevice("<device>");
void TestLibraryCheck::searchOrder_data() {
    QTest::addColumn<QByteArray>("first");  // libqy.so in the first folder (none when null)
    QTest::addColumn<QByteArray>("second"); // and in the second
    QTest::addColumn<bool>("ok");
    const QByteArray libc = libcWith(0, {});
    QTest::newRow("real library") << libc << QByteArray() << true;
    // ld.so stops at a file it cannot use as ELF ("file too short") but passes over other classes/machines.
    QTest::newRow("empty file, real one later") << QByteArray("") << libc << false;
    QTest::newRow("text file, real one later") << QByteArray("not a library\n") << libc << false;
    QTest::newRow("empty file only") << QByteArray("") << QByteArray() << false;
    QTest::newRow("text file only") << QByteArray("not a library\n") << QByteArray() << false;
    QTest::newRow("32-bit library only") << libcWith(EI_CLASS, "\x01") << QByteArray() << false;
    QTest::newRow("32-bit library, real one later") << libcWith(EI_CLASS, "\x01") << libc << true;
    QTest::newRow("other machine only") << libcWith(18, "\xB7") << QByteArray() << false;
    QTest::newRow("other machine, real one later") << libcWith(18, "\xB7") << libc << true;
    QTest::newRow("ELF header only") << libc.left(64) << QByteArray() << false;
    // A pipe or a device planted in a library folder is no library: passed over, never waited on.
    QTest::newRow("named pipe, real one later") << kFifo << libc << true;
    QTest::newRow("named pipe only") << kFifo << QByteArray() << false;
    QTest::newRow("device, real one later") << kDevice << libc << true;
}

void TestLibraryCheck::searchOrder() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, ok);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("one") && QDir(dir.path()).mkpath("two"));
    if (first == kFifo)
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("one/libqy.so")).constData(), 0600), 0);
    else if (first == kDevice)
        QVERIFY(QFile::link("/dev/zero", dir.filePath("one/libqy.so")));
    else if (!first.isNull())
        writeFile(dir.filePath("one/libqy.so"), first);
    if (!second.isNull())
        writeFile(dir.filePath("two/libqy.so"), second);
    const QByteArray saved = qgetenv("LD_LIBRARY_PATH");
    qputenv("LD_LIBRARY_PATH", QFile::encodeName(dir.filePath("one") + ":" + dir.filePath("two")));
    const LibraryCheck result = check(trueNeeding("libqy.so"));
    if (saved.isNull())
        qunsetenv("LD_LIBRARY_PATH");
    else
        qputenv("LD_LIBRARY_PATH", saved);
    QCOMPARE(missingOf(result), ok ? QStringList() : QStringList{"libqy.so"});
    QCOMPARE(result.ok, ok);
}

namespace {

// Runs the C compiler once per list of `steps` in `folder` and says what went wrong, or nothing.
QString compile(const QString& cc, const QString& folder, const QList<QStringList>& steps) {
    for (const QStringList& arguments : steps) {
        QProcess process;
        process.setWorkingDirectory(folder);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(cc, arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return cc + " " + arguments.join(u' ') + ": " + QString::fromLocal8Bit(process.readAll());
    }
    return {};
}

// Whether ld.so starts `program` and it ends well, with LD_LIBRARY_PATH `libraryPath` (none when empty).
bool startsUnderLdSo(const QString& program, const QString& libraryPath = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("LD_LIBRARY_PATH");
    if (!libraryPath.isEmpty())
        environment.insert("LD_LIBRARY_PATH", libraryPath);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, {});
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Turns the program's DT_DEBUG entry into a DT_RUNPATH naming its RPATH text from `skip` bytes on, so
// the program carries both tags, as some linkers leave them.
bool addRunpath(QByteArray& program, qsizetype skip) {
    Elf64_Ehdr header;
    std::memcpy(&header, program.constData(), sizeof header);
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, program.constData() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type != PT_DYNAMIC)
            continue;
        Elf64_Dyn* entries = reinterpret_cast<Elf64_Dyn*>(program.data() + segment.p_offset);
        Elf64_Dyn *rpath = nullptr, *debug = nullptr;
        for (Elf64_Dyn* entry = entries; entry->d_tag != DT_NULL; ++entry) {
            if (entry->d_tag == DT_RPATH)
                rpath = entry;
            else if (entry->d_tag == DT_DEBUG)
                debug = entry;
        }
        if (!rpath || !debug)
            return false;
        debug->d_tag = DT_RUNPATH;
        debug->d_un.d_val = rpath->d_un.d_val + Elf64_Xword(skip);
        return true;
    }
    return false;
}

} // namespace

// A program that needs liba.so, which needs libb.so: each in a folder of its own (a/, b/) beside the
// program, found through the program's RPATH or RUNPATH and LD_LIBRARY_PATH. Every row is also run as it
// stands, so ld.so itself says whether the program starts.
void TestLibraryCheck::searchPaths_data() {
    QTest::addColumn<QString>("tags");        // the program's link options for its search path
    QTest::addColumn<QString>("libraryPath"); // LD_LIBRARY_PATH ({dir}: the folder of the row)
    QTest::addColumn<QStringList>("missing");
    const QString rpath = QStringLiteral("-Wl,--disable-new-dtags,-rpath,$ORIGIN/a:$ORIGIN/b");
    const QString runpath = QStringLiteral("-Wl,--enable-new-dtags,-rpath,$ORIGIN/a:$ORIGIN/b");
    // An RPATH serves the libraries' own needs too; a RUNPATH only the program's.
    QTest::newRow("RPATH, for the libraries' libraries too") << rpath << "" << QStringList();
    QTest::newRow("RUNPATH, for the program's own libraries only") << runpath << "" << QStringList{"libb.so"};
    // broken/ holds an empty liba.so: where LD_LIBRARY_PATH comes first, the search ends there.
    QTest::newRow("RPATH before LD_LIBRARY_PATH") << rpath << "{dir}/broken" << QStringList();
    QTest::newRow("LD_LIBRARY_PATH before RUNPATH") << runpath << "{dir}/broken:{dir}/b" << QStringList{"liba.so"};
    QTest::newRow("LD_LIBRARY_PATH parted by semicolons") << runpath << "{dir}/none;{dir}/b" << QStringList();
    // A program with both: its RPATH does not count, for it nor for its libraries.
    QTest::newRow("RUNPATH beside an RPATH") << "-Wl,--disable-new-dtags,-rpath,$ORIGIN/b:$ORIGIN/a +runpath"
                                             << "" << QStringList{"libb.so"};
    // No system folder: not even the C library is found.
    QTest::newRow("no default folders") << runpath + ",-z,nodefaultlib"
                                        << "" << QStringList{"libb.so", "libc.so.6"};
}

void TestLibraryCheck::searchPaths() {
    QFETCH(QString, tags);
    QFETCH(QString, libraryPath);
    QFETCH(QStringList, missing);
    const QString cc = QStandardPaths::findExecutable(QStringLiteral("cc"));
    if (cc.isEmpty())
        QSKIP("no C compiler to make the programs with");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* folder : {"a", "b", "broken"})
        QVERIFY(QDir(dir.path()).mkpath(folder));
    writeFile(dir.filePath("b.c"), "int b(void) { return 2; }\n");
    writeFile(dir.filePath("a.c"), "int b(void);\nint a(void) { return b(); }\n");
    writeFile(dir.filePath("main.c"), "int a(void);\nint main(void) { return a() == 2 ? 0 : 1; }\n");
    writeFile(dir.filePath("broken/liba.so"), {});
    const bool runpathToo = tags.endsWith(QLatin1String(" +runpath"));
    if (runpathToo)
        tags.chop(9);
    const QString failed = compile(cc, dir.path(),
                                   {{"-shared", "-fPIC", "-o", "b/libb.so", "-Wl,-soname,libb.so", "b.c"},
                                    {"-shared", "-fPIC", "-o", "a/liba.so", "-Wl,-soname,liba.so", "a.c", "-Lb", "-lb"},
                                    {"-o", "book", "main.c", "-La", "-la", "-Wl,-rpath-link,b", tags}});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QByteArray program = fileBytes(dir.filePath("book"));
    if (runpathToo) {
        QVERIFY(addRunpath(program, qsizetype(std::strlen("$ORIGIN/b:"))));
        writeFile(dir.filePath("book"), program);
    }
    libraryPath.replace("{dir}", dir.path());

    QCOMPARE(startsUnderLdSo(dir.filePath("book"), libraryPath), missing.isEmpty());

    const QByteArray saved = qgetenv("LD_LIBRARY_PATH");
    if (libraryPath.isEmpty())
        qunsetenv("LD_LIBRARY_PATH");
    else
        qputenv("LD_LIBRARY_PATH", QFile::encodeName(libraryPath));
    const LibraryCheck result =
        checkLibraries({reinterpret_cast<const std::uint8_t*>(program.constData()), std::size_t(program.size())},
                       QFile::encodeName(dir.path()).toStdString());
    if (saved.isNull())
        qunsetenv("LD_LIBRARY_PATH");
    else
        qputenv("LD_LIBRARY_PATH", saved);
    QStringList said = missingOf(result);
    said.sort();
    QCOMPARE(said, missing);
    QCOMPARE(result.ok, missing.isEmpty());
}

namespace {

// Marks every version `program` needs of other libraries as weak, as a program does whose references to
// them are all weak: ld.so then only warns where one is missing.
bool markNeedsWeak(QByteArray& program) {
    Elf64_Ehdr header;
    std::memcpy(&header, program.constData(), sizeof header);
    for (int i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        std::memcpy(&section, program.constData() + header.e_shoff + i * sizeof section, sizeof section);
        if (section.sh_type != SHT_GNU_verneed)
            continue;
        qsizetype at = qsizetype(section.sh_offset);
        for (;;) {
            Elf64_Verneed need;
            std::memcpy(&need, program.constData() + at, sizeof need);
            qsizetype auxAt = at + need.vn_aux;
            for (int k = 0; k < need.vn_cnt; ++k) {
                Elf64_Vernaux aux;
                std::memcpy(&aux, program.constData() + auxAt, sizeof aux);
                aux.vna_flags |= VER_FLG_WEAK;
                std::memcpy(program.data() + auxAt, &aux, sizeof aux);
                auxAt += aux.vna_next;
            }
            if (!need.vn_next)
                return true;
            at += need.vn_next;
        }
    }
    return false;
}

} // namespace

// A program built against libb.so with the versions B_1 and B_2, started beside an older libb.so: one
// without B_2, or one that versions nothing. Every row is also run, so ld.so itself says whether the
// program starts.
void TestLibraryCheck::versionsOfOwnLibraries_data() {
    QTest::addColumn<QString>("library"); // the libb.so the program meets: "new", "old" or "unversioned"
    QTest::addColumn<bool>("weak");       // the program's needs marked weak
    QTest::addColumn<QStringList>("tooOld");
    QTest::newRow("every version there") << "new" << false << QStringList();
    QTest::newRow("a version the library lacks") << "old" << false << QStringList{"B_2 of libb.so (newest B_1)"};
    QTest::newRow("a weak version the library lacks") << "old" << true << QStringList();
    // ld.so lets such a library pass its version check, then stops at the first versioned lookup.
    QTest::newRow("a library that versions nothing")
        << "unversioned" << false << QStringList{"B_2 of libb.so (newest )", "B_1 of libb.so (newest )"};
}

void TestLibraryCheck::versionsOfOwnLibraries() {
    QFETCH(QString, library);
    QFETCH(bool, weak);
    QFETCH(QStringList, tooOld);
    const QString cc = QStandardPaths::findExecutable(QStringLiteral("cc"));
    if (cc.isEmpty())
        QSKIP("no C compiler to make the programs with");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("b") && QDir(dir.path()).mkpath("built"));
    writeFile(dir.filePath("new.c"), "int b(void) { return 2; }\nint c(void) { return 3; }\n");
    writeFile(dir.filePath("new.map"), "B_1 { global: b; local: *; };\nB_2 { global: c; } B_1;\n");
    writeFile(dir.filePath("old.c"), "int b(void) { return 2; }\n");
    writeFile(dir.filePath("old.map"), "B_1 { global: b; local: *; };\n");
    writeFile(dir.filePath("main.c"), "int b(void);\nint c(void) __attribute__((weak));\n"
                                      "int main(void) { return b() == 2 && (!c || c() == 3) ? 0 : 1; }\n");
    const QStringList shared{"-shared", "-fPIC", "-Wl,-soname,libb.so", "-o", "b/libb.so"};
    const QStringList met = library == "new"   ? QStringList{"new.c", "-Wl,--version-script,new.map"}
                            : library == "old" ? QStringList{"old.c", "-Wl,--version-script,old.map"}
                                               : QStringList{"new.c"};
    const QString failed = compile(
        cc, dir.path(),
        {{"-shared", "-fPIC", "-Wl,-soname,libb.so", "-o", "built/libb.so", "new.c", "-Wl,--version-script,new.map"},
         {"-o", "book", "main.c", "-Lbuilt", "-lb", "-Wl,-rpath,$ORIGIN/b"},
         shared + met});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QByteArray program = fileBytes(dir.filePath("book"));
    if (weak) {
        QVERIFY(markNeedsWeak(program));
        writeFile(dir.filePath("book"), program);
    }
    QCOMPARE(startsUnderLdSo(dir.filePath("book")), tooOld.isEmpty());

    const LibraryCheck result =
        checkLibraries({reinterpret_cast<const std::uint8_t*>(program.constData()), std::size_t(program.size())},
                       QFile::encodeName(dir.path()).toStdString());
    QStringList said;
    for (const VersionNeed& need : result.tooOld)
        said << QString::fromStdString(need.version + " of " + need.library + " (newest " + need.newest + ")");
    QCOMPARE(said, tooOld);
    QVERIFY(result.missing.empty());
    QCOMPARE(result.ok, tooOld.isEmpty());
}

// The Qt program with libQt6WebEngineCore.so.6 swapped for a name ld.so.cache knows (or knows only for
// another ABI). Rows are chosen from what this machine's cache holds.
void TestLibraryCheck::cache_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("ok");
    const QList<CacheEntry> entries = cacheEntries();
    const qsizetype room = qsizetype(std::strlen("libQt6WebEngineCore.so.6"));
    QByteArray cacheOnly, otherAbiOnly;
    for (const CacheEntry& entry : entries) {
        if (entry.name.size() > room)
            continue;
        if (cacheOnly.isEmpty() && entry.ours && !inDefaultFolder(entry.path))
            cacheOnly = entry.name;
        const bool anyOurs = std::any_of(entries.begin(), entries.end(), [&](const CacheEntry& other) {
            return other.name == entry.name && other.ours;
        });
        if (otherAbiOnly.isEmpty() && !entry.ours && !anyOurs && systemLibrary(entry.name).isEmpty())
            otherAbiOnly = entry.name;
    }
    QTest::newRow("in a folder only the cache lists") << cacheOnly << true;
    QTest::newRow("cached for another ABI only") << otherAbiOnly << false;
}

void TestLibraryCheck::cache() {
    QFETCH(QByteArray, name);
    QFETCH(bool, ok);
    if (name.isEmpty())
        QSKIP("this machine's ld.so.cache has no such library");
    const LibraryCheck result = check(programNeeding(kQtProgram, "libQt6WebEngineCore.so.6", name));
    QCOMPARE(missingOf(result), ok ? QStringList() : QStringList{QString::fromUtf8(name)});
    QCOMPARE(result.ok, ok);
}

// Random damage to the headers and the dynamic section of a real program: any answer, but no crash or hang
// (most telling under the sanitizers).
void TestLibraryCheck::corruptProgramsNeverCrash() {
    const QByteArray original = fileBytes("/bin/true");
    QRandomGenerator random(7);
    for (int round = 0; round < 3000; ++round) {
        QByteArray program = original;
        const int flips = 1 + random.bounded(8);
        for (int k = 0; k < flips; ++k) {
            // Mostly the first page (headers, dynamic section, names), sometimes anywhere.
            const qsizetype at = random.bounded(4) ? random.bounded(4096) : random.bounded(int(program.size()));
            program[at] = char(random.bounded(256));
        }
        if (round % 5 == 0)
            program.truncate(random.bounded(int(program.size())));
        check(program);
    }
}

void TestLibraryCheck::maskedLibrary_data() {
    QTest::addColumn<QString>("masked");      // the file an empty file is mounted over
    QTest::addColumn<QByteArray>("expected"); // what the check says in there
    QTest::newRow("library the program needs")
        << systemLibrary("libQt6WebEngineCore.so.6") << QByteArray("ok=0\nmissing=libQt6WebEngineCore.so.6\n");
    QTest::newRow("library one of its libraries needs")
        << systemLibrary("libnss3.so") << QByteArray("ok=0\nmissing=libnss3.so\n");
    QTest::newRow("ld.so.cache: default folders alone") << QString("/etc/ld.so.cache") << QByteArray("ok=1\n");
}

// Mounts an empty file over `masked` in a private mount namespace and runs this test program there.
void TestLibraryCheck::maskedLibrary() {
    QFETCH(QString, masked);
    QFETCH(QByteArray, expected);
    if (::geteuid() != 0)
        QSKIP("needs root to mount in a private namespace");
    QVERIFY2(QFileInfo::exists(masked), qPrintable(masked));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFile(dir.filePath("empty"), {});
    QProcess child;
    child.start("unshare", {"-m", "--propagation", "private", "sh", "-c",
                            "mount --bind \"$1\" \"$2\" || exit 99; exec \"$3\" " + QString(kMaskedChild), "sh",
                            dir.filePath("empty"), masked, QCoreApplication::applicationFilePath()});
    if (!child.waitForStarted())
        QSKIP("unshare is not installed");
    QVERIFY(child.waitForFinished(60000));
    if (child.exitCode() == 99 || child.readAllStandardError().contains("unshare failed"))
        QSKIP("this machine does not allow a private mount namespace here");
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput(), expected);
}

// A real library of this machine as an older release of it would be.
QByteArray libraryWithout(const QString& soname, const QList<QByteArray>& versions) {
    const QByteArray bytes = oldlibrary::withoutVersions(fileBytes(systemLibrary(soname)), versions);
    if (bytes.isEmpty())
        qFatal("%s: cannot take its versions away", qPrintable(soname));
    return bytes;
}

// The Qt program against a library of this machine that lacks versions, offered through LD_LIBRARY_PATH.
void TestLibraryCheck::symbolVersions_data() {
    QTest::addColumn<QString>("soname");
    QTest::addColumn<QList<QByteArray>>("renamed");
    QTest::addColumn<QString>("tooOld"); // "VERSION of LIBRARY (newest NEWEST)", or empty
    QTest::newRow("every version there") << "libQt6Core.so.6" << QList<QByteArray>{} << "";
    // Qt 6.2, as Ubuntu 22.04 ships it: the names are all there, the program cannot start.
    QTest::newRow("Qt older than the program's")
        << "libQt6Core.so.6" << QList<QByteArray>{"Qt_6.3", "Qt_6.4"} << "Qt_6.4 of libQt6Core.so.6 (newest Qt_6.2)";
    // A version no one asks for is no loss.
    QTest::newRow("a version nothing needs") << "libQt6Core.so.6" << QList<QByteArray>{"Qt_6.1"} << "";
    // The C library of an older system: libstdc++ and more need what it lacks.
    QTest::newRow("glibc older than its libraries'")
        << "libc.so.6" << QList<QByteArray>{"GLIBC_2.36"} << "GLIBC_2.36 of libc.so.6 (newest GLIBC_2.35)";
}

void TestLibraryCheck::symbolVersions() {
    QFETCH(QString, soname);
    QFETCH(QList<QByteArray>, renamed);
    QFETCH(QString, tooOld);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFile(dir.filePath(soname), libraryWithout(soname, renamed));
    const QByteArray saved = qgetenv("LD_LIBRARY_PATH");
    qputenv("LD_LIBRARY_PATH", QFile::encodeName(dir.path()));
    const QByteArray program = fileBytes(kQtProgram);
    const LibraryCheck result = check(program);
    const LibraryCheck namesOnly =
        checkLibraries({reinterpret_cast<const std::uint8_t*>(program.constData()), std::size_t(program.size())}, {},
                       CheckDepth::Names);
    if (saved.isNull())
        qunsetenv("LD_LIBRARY_PATH");
    else
        qputenv("LD_LIBRARY_PATH", saved);
    QStringList said;
    for (const VersionNeed& need : result.tooOld)
        said << QString::fromStdString(need.version + " of " + need.library + " (newest " + need.newest + ")");
    // One library needed by several objects is named once.
    QCOMPARE(said.join(u'|'), tooOld);
    QVERIFY(result.missing.empty());
    QCOMPARE(result.ok, tooOld.isEmpty());
    // By names alone, the program would have been started.
    QVERIFY(namesOnly.ok);
    const auto where = std::find_if(result.found.begin(), result.found.end(),
                                    [&](const auto& found) { return found.first == soname.toStdString(); });
    QVERIFY(where != result.found.end());
    QCOMPARE(QString::fromStdString(where->second), dir.filePath(soname));
}

void TestLibraryCheck::describeTooOld_data() {
    QTest::addColumn<QStringList>("needs"); // "VERSION LIBRARY NEWEST" (NEWEST "-" for none)
    QTest::addColumn<QString>("said");
    QTest::newRow("Qt") << QStringList{"Qt_6.4 libQt6Core.so.6 Qt_6.2"}
                        << "needs Qt 6.4 or newer; this computer has 6.2";
    QTest::newRow("newest need of a series")
        << QStringList{"GLIBC_2.34 libc.so.6 GLIBC_2.31", "GLIBC_2.35 libc.so.6 GLIBC_2.31",
                       "GLIBC_2.4 libc.so.6 GLIBC_2.31"}
        << "needs glibc 2.35 or newer; this computer has 2.31";
    QTest::newRow("two series") << QStringList{"Qt_6.4 libQt6Core.so.6 Qt_6.2",
                                               "GLIBCXX_3.4.30 libstdc++.so.6 GLIBCXX_3.4.28"}
                                << "needs Qt 6.4 or newer and libstdc++ 3.4.30 or newer; this computer has Qt 6.2 and "
                                   "libstdc++ 3.4.28";
    QTest::newRow("a library's own series, none there")
        << QStringList{"LIBFOO_1.2 libfoo.so.1 -"} << "needs libfoo.so.1 1.2 or newer; this computer has an older one";
    QTest::newRow("a version without a number")
        << QStringList{"Qt_6_PRIVATE_API libQt6Core.so.6 Qt_6.4"} << "needs Qt Qt_6_PRIVATE_API; this computer has 6.4";
}

void TestLibraryCheck::describeTooOld() {
    QFETCH(QStringList, needs);
    QFETCH(QString, said);
    std::vector<VersionNeed> tooOld;
    for (const QString& need : needs) {
        const QStringList words = need.split(u' ');
        tooOld.push_back({words[0].toStdString(),
                          words[1].toStdString(),
                          {},
                          words[2] == u'-' ? std::string() : words[2].toStdString()});
    }
    QCOMPARE(QString::fromStdString(quillary::launcher::describeTooOld(tooOld)), said);
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], kMaskedChild) == 0)
        return reportOnQtProgram();
    QCoreApplication app(argc, argv);
    TestLibraryCheck test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_library_check.moc"
