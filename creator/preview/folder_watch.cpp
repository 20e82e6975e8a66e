/*
 * Watches a folder tree through inotify and reports its changes in batches. watch() opens the
 * descriptor and addTree() sets the watches; from then on the Qt event loop drives the work.
 * readEvents() gathers changed paths and two flags, then restarts a single-shot timer, so settle()
 * hands over one sorted batch once events have paused. Event paths are built from m_folders, which
 * maps each watch descriptor to a folder path ending in a slash. After lost events or a moved
 * folder, the watches are rebuilt from the root before the batch goes out.
 */
#include "creator/preview/folder_watch.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillary {

namespace {

// IN_MODIFY arrives during a long write and so keeps postponing the batch. IN_Q_OVERFLOW is not
// asked for here, since the kernel sends it unasked.
constexpr std::uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                        IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// Events that change the tree's shape.
constexpr std::uint32_t kShapeEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW;

// Reads errno, so call it before another system call can overwrite it.
QString systemText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

FolderWatch::FolderWatch(Settled settled) : m_settled(std::move(settled)) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    QObject::connect(&m_settle, &QTimer::timeout, [this] { settle(); });
}

// The notifier goes first, as it must not outlive the descriptor it listens on. Closing that
// descriptor drops its watches too.
FolderWatch::~FolderWatch() {
    m_notifier.reset();
    if (m_inotify >= 0)
        ::close(m_inotify);
}

// Gives -1 when the file cannot be read or holds no number.
int FolderWatch::systemWatchLimit() {
    QFile file(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    bool ok = false;
    const int limit = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt(&ok) : -1;
    return ok ? limit : -1;
}

Result<void, QString> FolderWatch::watch(const QString& folder) {
    // addTree() and readEvents() append names directly, so folder paths must end in a slash.
    m_root = folder.endsWith(u'/') ? folder : folder + u'/';
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0)
        return Error{QStringLiteral("the system gives no folder watch (%1)").arg(systemText())};
    m_notifier = std::make_unique<QSocketNotifier>(m_inotify, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    addTree(m_root);
    return {};
}

void FolderWatch::addTree(const QString& top) {
    QStringList pending{top};
    while (!pending.isEmpty() && !m_limitReached) {
        const QString folder = pending.takeLast();
        const QByteArray native = QFile::encodeName(folder);
        struct stat info {};
        if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        // A link that loops back to a folder above it would be walked without end.
        const std::pair<quint64, quint64> identity{quint64(info.st_dev), quint64(info.st_ino)};
        // A folder reachable by two paths is watched only under the first one reached; inotify
        // would return the same descriptor again and the second path would replace the first in
        // m_folders.
        if (m_seen.contains(identity))
            continue;
        m_seen.insert(identity);
        // The watch is set before the listing, so a subfolder made in between is not missed.
        const int descriptor = ::inotify_add_watch(m_inotify, native.constData(), kFolderEvents);
        if (descriptor < 0) {
            // ENOSPC means the watch limit is used up, which ends the walk; other errors skip just
            // this folder.
            if (errno == ENOSPC)
                m_limitReached = true;
            continue;
        }
        m_folders.insert(descriptor, folder);
        DIR* dir = ::opendir(native.constData());
        if (!dir)
            continue;
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue; // ".", ".." and hidden folders, which no book holds
            if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
                continue;
            const QString path = folder + QFile::decodeName(entry->d_name) + u'/';
            // stat() follows links and settles the type where the file system reports none.
            if (entry->d_type != DT_DIR) {
                struct stat target {};
                if (::stat(QFile::encodeName(path).constData(), &target) != 0 || !S_ISDIR(target.st_mode))
                    continue;
            }
            pending << path;
        }
        ::closedir(dir);
    }
}

void FolderWatch::watchAfresh() {
    for (auto it = m_folders.cbegin(); it != m_folders.cend(); ++it)
        ::inotify_rm_watch(m_inotify, it.key());
    m_folders.clear();
    m_seen.clear();
    m_limitReached = false;
    addTree(m_root);
}

void FolderWatch::readEvents() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(m_inotify, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Names vary in length: a 16-byte header with len 16 moves on by 32.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: only a fresh look at the whole tree is sure.
                m_shapeChanged = m_watchAfresh = true;
                continue;
            }
            const QString folder = m_folders.value(event->wd);
            // Also arrives for watches that watchAfresh() removed; those are already out of the
            // map, so removing them again does nothing.
            if (event->mask & IN_IGNORED) {
                m_folders.remove(event->wd);
                continue;
            }
            if (folder.isEmpty())
                continue;
            const QString name = event->len ? QFile::decodeName(event->name) : QString();
            if (name.startsWith(u'.') && (event->mask & IN_ISDIR))
                continue;
            const bool isFolder = event->mask & IN_ISDIR;
            // In "/b/", a folder "c" gives "/b/c/"; an event on the folder itself has no name and
            // gives "/b/".
            const QString path = folder + name + (isFolder && !name.isEmpty() ? QStringLiteral("/") : QString());
            m_changed.insert(path);
            if (event->mask & kShapeEvents)
                m_shapeChanged = true;
            // A folder made or moved in is watched at once, so what is written into it next is seen.
            if (isFolder && (event->mask & (IN_CREATE | IN_MOVED_TO)))
                addTree(path);
            // A folder moved away keeps its watch under its old name; the root itself gone means a
            // tree replaced whole.
            if ((isFolder && (event->mask & IN_MOVED_FROM)) || (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)))
                m_watchAfresh = true;
        }
    }
    m_settle.start();
}

void FolderWatch::settle() {
    if (m_watchAfresh) {
        watchAfresh();
        // The flag and the gathered changes stay, so the retry still reports them.
        if (m_folders.isEmpty()) {
            // The folder itself is gone for now (a generator rebuilding it): look again shortly.
            m_settle.start(4 * kSettleMs);
            return;
        }
        m_watchAfresh = false;
    }
    Change change;
    change.paths = QStringList(m_changed.cbegin(), m_changed.cend());
    change.paths.sort();
    change.shapeChanged = m_shapeChanged;
    // Cleared before the callback runs, so anything gathered from here on belongs to the next
    // batch.
    m_changed.clear();
    m_shapeChanged = false;
    m_settled(change);
}

} // namespace quillary
