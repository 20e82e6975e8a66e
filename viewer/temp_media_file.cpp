#include "temp_media_file.h"

#include "server/http_request.h"

#include "container/book_index.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <memory>
#include <span>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace bookview {

QString TempMediaFile::nameFor(int kind) {
    static const std::array<const char*, 9> names{"smedia.wav",  "smedia.mp3", "smedia.avi", "smedia.mpe", "smedia.mpg",
                                                  "smedia.mpeg", "smedia.asf", "smedia.wmv", "smedia.wma"};
    if (kind < 1 || kind > static_cast<int>(names.size()))
        return {};
    return QString::fromLatin1(names[static_cast<std::size_t>(kind - 1)]);
}

QString TempMediaFile::privateFolder(QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QString();
    };
    // The runtime folder is the user's own (0700); Qt makes one in the temporary folder when the
    // session has none.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return fail(QStringLiteral("The user has no private runtime folder."));
    const QString folder = QDir(runtime).filePath(QStringLiteral("bookview"));
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return fail(
            QStringLiteral("Cannot make the folder %1: %2").arg(folder, QString::fromLocal8Bit(strerror(errno))));
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 0077) != 0)
        return fail(QStringLiteral("The folder %1 is not this user's private folder.").arg(folder));
    return folder;
}

bool TempMediaFile::write(const quillary::container::BookIndex& book, int index, int kind) {
    m_error.clear();
    const QString name = nameFor(kind);
    if (name.isEmpty()) {
        m_error = QStringLiteral("Unknown media kind %1.").arg(kind);
        return false;
    }
    const QString folder = privateFolder(&m_error);
    if (folder.isEmpty())
        return false;
    m_path = QDir(folder).filePath(name);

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
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::size_t chunk = static_cast<std::size_t>(std::clamp<std::int64_t>(size, 1, quillary::server::kSmallFileLimit));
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
            m_error = QStringLiteral("Cannot write %1: %2").arg(m_path, file.errorString());
            file.remove();
            return false;
        }
        at += static_cast<std::int64_t>(want);
    }
    if (!file.flush()) {
        m_error = QStringLiteral("Cannot write %1: %2").arg(m_path, file.errorString());
        file.remove();
        return false;
    }
    return true;
}

bool TempMediaFile::remove() {
    return !m_path.isEmpty() && QFile::remove(m_path);
}

} // namespace bookview
