/*
 * Copies a media file out of a book in pieces to a folder private to the user and the process,
 * deletes it again, and sweeps away folders whose process has ended. write() takes the file name
 * from the kind and the folder from processFolder(), which itself starts from privateFolder();
 * both folders pass the same ownership check. A folder's name joins the process number and start
 * time, and the sweep computes that name afresh to tell whether its owner still runs. write()
 * records the path that remove() later works from.
 */
#include "viewer/media/temp_media_file.h"

#include "server/http_request.h"

#include "container/book_index.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <span>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace quillary::viewer {

QString TempMediaFile::nameFor(MediaKind kind) {
    // Ordered by kind number, starting at 1: kind 1 gives smedia.wav and kind 9 smedia.wma.
    // Reordering either side alone would give files the wrong extension.
    static const std::array<const char*, 9> names{"smedia.wav",  "smedia.mp3", "smedia.avi", "smedia.mpe", "smedia.mpg",
                                                  "smedia.mpeg", "smedia.asf", "smedia.wmv", "smedia.wma"};
    const int number = static_cast<int>(kind);
    if (number < 1 || number > static_cast<int>(names.size()))
        return {};
    return QString::fromLatin1(names[static_cast<std::size_t>(number - 1)]);
}

namespace {

// Makes `folder` 0700 when missing and checks that it is a real folder of this user that nobody else
// may enter.
bool ownPrivateFolder(const QString& folder, QString* error) {
    const QByteArray native = QFile::encodeName(folder);
    // EEXIST is the usual case after the first run, so it is no error here; the check below
    // decides whether the existing folder will do.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error =
                QStringLiteral("Cannot make the folder %1: %2").arg(folder, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    struct stat info {};
    // lstat() looks at the path itself, so a link to a folder fails S_ISDIR. The mask 0077 covers
    // every group and other bit: mode 0750 leaves 0050 and is refused, not tightened, while 0700
    // leaves 0.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 0077) != 0) {
        if (error)
            *error = QStringLiteral("The folder %1 is not this user's private folder.").arg(folder);
        return false;
    }
    return true;
}

// The start time of process `pid` in clock ticks after boot (field 22 of its stat file); empty when
// the process does not run.
QByteArray processStartTime(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The command name in parentheses may hold spaces and parentheses: count fields after the last ')'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    // Skipping the parenthesis and the space after it makes field 3 the list's index 0, so field
    // 22 is at index 19.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    constexpr int kStartTimeField = 22 - 3; // fields 1 and 2 are the number and the name
    return fields.size() > kStartTimeField ? fields.at(kStartTimeField) : QByteArray();
}

} // namespace

QString TempMediaFile::privateFolder(QString* error) {
    // The runtime folder is the user's own (0700); Qt makes one in the temporary folder when the
    // session has none.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        if (error)
            *error = QStringLiteral("The user has no private runtime folder.");
        return {};
    }
    const QString folder = QDir(runtime).filePath(QStringLiteral("bookview"));
    return ownPrivateFolder(folder, error) ? folder : QString();
}

QString TempMediaFile::processFolderName(pid_t pid) {
    const QByteArray started = processStartTime(pid);
    return started.isEmpty() ? QString() : QStringLiteral("%1-%2").arg(pid).arg(QString::fromLatin1(started));
}

QString TempMediaFile::processFolder(QString* error) {
    const QString parent = privateFolder(error);
    if (parent.isEmpty())
        return {};
    // The parent must come first: mkdir() makes one level only, and the inner folder is private
    // only inside a checked parent.
    const QString name = processFolderName(::getpid());
    if (name.isEmpty()) {
        if (error)
            *error = QStringLiteral("This process cannot read its own start time.");
        return {};
    }
    const QString folder = QDir(parent).filePath(name);
    return ownPrivateFolder(folder, error) ? folder : QString();
}

int TempMediaFile::removeStaleFolders() {
    const QString parent = privateFolder();
    if (parent.isEmpty())
        return 0;
    static const QRegularExpression bookFolder(QStringLiteral("^([0-9]{1,10})-([0-9]{1,20})$"));
    int removed = 0;
    const QStringList names = QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = bookFolder.match(name);
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const qlonglong pid = match.captured(1).toLongLong(&ok);
        // Ten digits can exceed pid_t, so the range is checked before the cast; otherwise the
        // number could wrap to another process.
        if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
            continue;
        // The whole name is compared: if process 1234 now has start time 900, the folder 1234-500
        // is stale. An ended process gives an empty name, which matches no folder.
        if (processFolderName(static_cast<pid_t>(pid)) == name)
            continue; // that book still runs
        const QString folder = QDir(parent).filePath(name);
        struct stat info {};
        if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue; // a link named like a folder is not followed
        if (QDir(folder).removeRecursively())
            ++removed;
    }
    return removed;
}

bool TempMediaFile::write(const quillary::container::BookIndex& book, int index, MediaKind kind) {
    m_error.clear();
    const QString name = nameFor(kind);
    if (name.isEmpty()) {
        m_error = QStringLiteral("Unknown media kind %1.").arg(static_cast<int>(kind));
        return false;
    }
    const QString folder = processFolder(&m_error);
    if (folder.isEmpty())
        return false;
    // Set before the book is read, so path() is known even if the copy fails. remove() knows only
    // this newest path, so a file of another kind must be removed before the next write().
    m_path = QDir(folder).filePath(name);

    // The order matters: entry() is reached only with an index in range, and the size must be
    // present before it is dereferenced below.
    if (index < 0 || static_cast<std::size_t>(index) >= book.count() || !book.entry(index).size) {
        m_error = QStringLiteral("The book's copy of this file cannot be read.");
        return false;
    }
    const std::int64_t size = *book.entry(static_cast<std::size_t>(index)).size;

    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("Cannot write %1: %2").arg(m_path, file.errorString());
        return false;
    }
    // Narrowed while the file is still empty, before any of the book's content is in it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The lower bound 1 serves an empty file, which skips the loop and succeeds. With the limit of
    // 1,500,000, a file of 3,100,001 bytes takes three pieces, the last of 100,001.
    const std::size_t chunk =
        static_cast<std::size_t>(std::clamp<std::int64_t>(size, 1, quillary::server::kSmallFileLimit));
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[chunk]);
    for (std::int64_t at = 0; at < size;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(chunk), size - at));
        auto got = book.readPiece(static_cast<std::size_t>(index), at, std::span(buffer.get(), want));
        if (!got || *got != want) {
            m_error = got ? QStringLiteral("The book file ends before this media file does.")
                          : QStringLiteral("Cannot read the book: %1").arg(QString::fromStdString(got.error()));
            file.remove();
            return false;
        }
        if (file.write(reinterpret_cast<const char*>(buffer.get()), static_cast<qint64>(want)) !=
            static_cast<qint64>(want)) {
            // The error text is taken before file.remove(), which can reset it.
            m_error = QStringLiteral("Cannot write %1: %2").arg(m_path, file.errorString());
            file.remove();
            return false;
        }
        at += static_cast<std::int64_t>(want);
    }
    // QFile buffers writes, so a full disk may show only here; without this check a cut file could
    // count as complete.
    if (!file.flush()) {
        m_error = QStringLiteral("Cannot write %1: %2").arg(m_path, file.errorString());
        file.remove();
        return false;
    }
    return true;
}

bool TempMediaFile::remove() {
    if (m_path.isEmpty())
        return false;
    // The result speaks for the file alone, not the folder. m_path stays set, so a second call
    // finds no file and returns false.
    const bool removed = QFile::remove(m_path);
    // The folder goes with its last file; one still holding something stays.
    ::rmdir(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData());
    return removed;
}

} // namespace quillary::viewer
