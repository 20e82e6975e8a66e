#pragma once
// FolderWatch: tells when the files of a folder's tree have changed and the change has settled. One
// inotify watch per folder (hidden folders aside, as a book never holds them); folders made, renamed or
// removed while it runs are taken in or let go, and a tree replaced whole (a generator's rebuild, the
// folder itself removed and made again) is watched afresh once it has settled.
#include "container/result.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

class QSocketNotifier;

namespace quillary {

class FolderWatch {
public:
    // What settled: the real paths of files written, made or removed (folders end in "/"), and whether
    // the tree's shape changed (anything made, removed or renamed), which asks for a new scan.
    struct Change {
        QStringList paths;
        bool shapeChanged = false;
    };
    using Settled = std::function<void(const Change&)>;

    // How long the tree must stay quiet before a change counts as settled.
    static constexpr int kSettleMs = 100;

    explicit FolderWatch(Settled settled);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches `folder` (absolute, ending in "/") and every folder below it. Fails, saying why, when the
    // system gives no watch at all. A tree larger than the system's watch limit is watched in part:
    // limitReached() is true then, and its folders beyond the limit report nothing.
    Result<void, QString> watch(const QString& folder);
    bool limitReached() const { return m_limitReached; }
    // The system's watch limit (fs.inotify.max_user_watches), or -1 when it cannot be read.
    static int systemWatchLimit();
    int watchedFolders() const { return static_cast<int>(m_folders.size()); }
    void setSettleTime(int ms) { m_settle.setInterval(ms); }

private:
    void readEvents();
    // Adds a watch on `folder` and each folder below it not watched yet.
    void addTree(const QString& folder);
    // Lets every watch go and watches the tree from its root again.
    void watchAfresh();
    void settle();

    Settled m_settled;
    int m_inotify = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QString m_root;
    QHash<int, QString> m_folders; // watch descriptor -> folder, ending in "/"
    QSet<std::pair<quint64, quint64>> m_seen;
    QTimer m_settle;
    QSet<QString> m_changed;
    bool m_shapeChanged = false;
    bool m_watchAfresh = false;
    bool m_limitReached = false;
};

} // namespace quillary
