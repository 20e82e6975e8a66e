#pragma once
// PreviewSession: `quillary preview` at work. Serves a folder as the book made from it would serve it
// (PreviewSite on the content server, on the Qt event loop), watches the folder, and after each settled
// change rescans what moved, makes every open page reload, rebuilds the search page in the background
// and reports one line per change with the link check's findings for the pages that changed. The
// command line and the wizard's Preview button run the same session.
#include "container/result.h"
#include "creator/preview/preview_site.h"
#include "creator/scan/folder_scan.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace quillary {

class FolderWatch;
namespace server {
class ServerPump;
}

struct PreviewSetup {
    QString folder;      // absolute, as normalizeStartFolder gives it
    QString shownFolder; // the folder as the author named it, for the lines
    ScanFilters filters;
    bool everyFile = false; // --all
    bool search = true;
    bool linkCheck = true;
    int port = 0;                        // 0: a free one drawn as a book draws its port
    std::optional<QSet<QString>> ticked; // the wizard's ticked files, when it is the wizard's preview
};

class PreviewSession {
public:
    // `line` gets every line the session reports (changes, the search page, the watch's limit).
    using Lines = std::function<void(const QString&)>;
    PreviewSession(PreviewSetup setup, Lines line);
    ~PreviewSession();
    PreviewSession(const PreviewSession&) = delete;
    PreviewSession& operator=(const PreviewSession&) = delete;

    // Takes `scan` (the folder's first scan, as the command line made it) and starts serving and
    // watching. Fails, saying why, when the server cannot listen. A watch the system refuses or limits
    // is reported as a line: the preview then serves without reloading.
    Result<void, QString> start(ScanResult scan);
    std::uint16_t port() const;
    // "http://127.0.0.1:PORT" and the book path.
    QString address(const QString& bookPath) const;
    PreviewSite& site() { return m_site; }
    // Waits for a search page being built, e.g. before the session ends.
    void waitForSearch();
    // How long the folder must stay quiet before a change counts (FolderWatch::kSettleMs by default).
    void setSettleTime(int ms);

private:
    void settled(const QStringList& paths, bool shapeChanged);
    void rebuildSearch();

    PreviewSetup m_setup;
    Lines m_line;
    PreviewSite m_site;
    std::unique_ptr<server::ContentServer> m_server;
    std::unique_ptr<server::ServerPump> m_pump;
    std::unique_ptr<FolderWatch> m_watch;
    std::unique_ptr<QThread> m_searchThread;
    bool m_searchAgain = false;
    bool m_searchReported = false; // the first build's lines are printed, later ones only replace the page
    QObject m_context;             // ends the calls queued for the session with it
};

} // namespace quillary
