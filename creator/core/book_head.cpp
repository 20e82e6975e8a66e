#include "creator/core/book_head.h"

#include "container/constants.h"
#include "container/markers.h"
#include "creator/core/ebook_compiler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace quillary {

namespace {

using namespace container;

// The words for each platform, in HeadPlatform's order.
struct PlatformWords {
    const char* name;
    const char* key;
    const char* program;
};
constexpr PlatformWords kWords[] = {{"Linux", "linux", "bookview"}, {"Windows", "windows", kWindowsHeadName}};

const PlatformWords& words(HeadPlatform platform) {
    return kWords[static_cast<int>(platform)];
}

// The name messages give `path`: the program's real file rather than the link that reaches it.
QString shownPath(const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : path;
}

// Checks that `head` can head a book, failing with what keeps it from that: its length (at least 380000 bytes and
// even), a Windows program's signature, and a section marker behind byte 380000, which a reader would take
// for the book. Reads at most the reader's window of it: past that the compile stops with the sizes.
Result<void, QString> checkHead(const BookHead& head) {
    QFile file(head.file);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(head.offset))
        return Error{QStringLiteral("it cannot be read")};
    if (head.size < kScanStart)
        return Error{QStringLiteral("it is shorter than 380000 bytes")};
    if (head.size % 2 != 0)
        return Error{QStringLiteral("its length is odd")};
    if (head.platform == HeadPlatform::Windows && !file.read(2).startsWith("MZ"))
        return Error{QStringLiteral("it does not start with \"MZ\", so it is no Windows program")};
    file.seek(head.offset + kScanStart);
    const QByteArray behind = file.read(std::min(head.size - kScanStart, qint64{kScanWindow}));
    for (Section section : {Section::Options, Section::FileList, Section::SizeTable})
        if (behind.contains(QByteArray(marker(section).data(), kMarkerLength)))
            return Error{
                QStringLiteral("it holds a section marker behind byte 380000, where a reader looks for the book")};
    return {};
}

} // namespace

QString ownProgramFile() {
    // Keeps naming the running file even when its path has since been replaced by a new build.
    return QStringLiteral("/proc/self/exe");
}

QString BookHead::summary() const {
    const PlatformWords& w = words(platform);
    return QStringLiteral("eBook for %1: head %2, %3 bytes, from %4")
        .arg(QLatin1String(w.name), QLatin1String(w.program))
        .arg(size)
        .arg(shownPath(file));
}

QString platformKey(HeadPlatform platform) {
    return QLatin1String(words(platform).key);
}

bool platformFromKey(const QString& key, HeadPlatform* platform) {
    for (HeadPlatform p : {HeadPlatform::Linux, HeadPlatform::Windows}) {
        if (key.compare(platformKey(p), Qt::CaseInsensitive) == 0) {
            *platform = p;
            return true;
        }
    }
    return false;
}

Result<BookHead, QString> findBookHead(HeadPlatform platform, const QString& creatorFile) {
    BookHead head;
    head.platform = platform;
    // Opened through the path given: /proc/self/exe keeps naming the running file even when a new
    // build has since replaced it.
    const QString creatorPath = creatorFile.isEmpty() ? ownProgramFile() : creatorFile;
    QString beside;
    QString installed;
    if (platform == HeadPlatform::Linux) {
        head.file = creatorPath;
        head.offset = kStubOffset;
    } else {
        // Beside the program's real file (the running program's link resolved), else in the installed
        // data folder found from there.
        const QString canonical = QFileInfo(creatorPath).canonicalFilePath();
        const QString folder = QFileInfo(canonical.isEmpty() ? creatorPath : canonical).absolutePath();
        beside = folder + QStringLiteral("/bookview.exe");
        installed = QDir::cleanPath(folder + QStringLiteral("/" QUILLARY_INSTALLED_HELP_DIR "/bookview.exe"));
        head.file = QFileInfo::exists(beside) ? beside : installed;
    }
    head.size = QFileInfo(head.file).size() - head.offset;
    const Result<void, QString> fit = checkHead(head);
    if (fit)
        return head;
    if (platform == HeadPlatform::Linux)
        return Error{QStringLiteral("No viewer stub in %1: the program was not packaged with its viewer (%2).")
                         .arg(shownPath(creatorPath), fit.error())};
    const QString linuxStill = QStringLiteral(" eBooks for Linux are made as before (--for linux).");
    if (!QFileInfo::exists(head.file))
        return Error{QStringLiteral("No Windows head: bookview.exe is neither beside quillary (%1) nor installed "
                                    "(%2); build or install Quillary with its Windows head.")
                         .arg(beside, installed) +
                     linuxStill};
    return Error{QStringLiteral("The Windows head %1 cannot be used: %2.").arg(head.file, fit.error()) + linuxStill};
}

QString outputNameFor(const QString& name, HeadPlatform platform) {
    // A name without a dot has no extension.
    if (platform != HeadPlatform::Windows || name.isEmpty() || name.contains(u'.'))
        return name;
    return name + QStringLiteral(".exe");
}

} // namespace quillary
