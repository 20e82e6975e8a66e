/*
 * Ties a folder on disk, the server that shows it and the pages open on it into one running
 * preview. start() hands the scan to the site, starts the server that answers from that site, then
 * sets a watch whose callback is settled(). From there a settled change takes one path: rescan if
 * the tree's shape moved, raise the change count, compare the book before and after for the report
 * line, then ask for a new search page. That page is built on a worker thread from a copy of the
 * file list, and its result returns through m_context before it touches the site.
 */
#include "creator/preview/preview_session.h"

#include "container/book_index.h"
#include "creator/cli/build_report.h"
#include "creator/core/ebook_compiler.h"
#include "creator/core/search_file.h"
#include "creator/linkcheck/link_check.h"
#include "creator/preview/folder_watch.h"
#include "creator/search/search_index.h"
#include "server/qt/server_pump.h"

#include <QFile>
#include <QThread>
#include <QTime>
#include <QTimer>

namespace quillary {

namespace {

// Lines naming more files than this say how many more.
constexpr int kNamedPerLine = 3;

// The search page's lines, kept for the session to print.
class SearchLines final : public CompileObserver {
public:
    void statusLine(const QString& line) override { lines << line; }
    void progressStep() override {}
    void compileEnded(CompileOutcome) override {}
    QStringList lines;
};

// Names at most three paths and counts the rest: five paths give "a, b, c, 2 more", three give no
// count.
QString named(const QStringList& paths) {
    QStringList shown = paths.mid(0, kNamedPerLine);
    if (paths.size() > kNamedPerLine)
        shown << QStringLiteral("%1 more").arg(paths.size() - kNamedPerLine);
    return shown.join(QStringLiteral(", "));
}

// The empty book that stands in for the server's own: the replies come from the site.
const container::BookIndex& noBook() {
    static const container::BookIndex book;
    return book;
}

} // namespace

// m_site takes its filters from m_setup, so m_setup has to stay declared before it. The ticks go
// in here because setScan() applies them, and start() calls it with the first scan.
PreviewSession::PreviewSession(PreviewSetup setup, Lines line)
    : m_setup(std::move(setup)), m_line(std::move(line)), m_site(m_setup.filters) {
    if (m_setup.ticked)
        m_site.setTicked(*m_setup.ticked);
}

// A QThread destroyed while it still runs ends the program, so the worker is waited for first. Its
// finish may still be queued then; m_context, the last member, is destroyed first and drops that
// call before the members it uses are gone.
PreviewSession::~PreviewSession() {
    waitForSearch();
}

Result<void, QString> PreviewSession::start(ScanResult scan) {
    m_site.setScan(std::move(scan));
    m_server = std::make_unique<server::ContentServer>(noBook(), &m_site);
    const Result<void> listening =
        m_setup.port ? m_server->startOn(static_cast<std::uint16_t>(m_setup.port)) : m_server->start();
    if (!listening)
        return Error{m_server->portAttempts() >= server::ContentServer::kMaxPortAttempts
                         ? QStringLiteral("no free port to serve the preview on")
                         : QString::fromStdString(listening.error())};
    m_pump = std::make_unique<server::ServerPump>(*m_server);

    m_watch = std::make_unique<FolderWatch>(
        [this](const FolderWatch::Change& change) { settled(change.paths, change.shapeChanged); });
    if (const Result<void, QString> watching = m_watch->watch(m_setup.folder); !watching)
        m_line(QStringLiteral("Cannot watch the folder: %1; the preview serves it, but pages do not reload on a save.")
                   .arg(watching.error()));
    else if (m_watch->limitReached())
        m_line(QStringLiteral("The folder has more folders than the system lets a program watch "
                              "(fs.inotify.max_user_watches = %1, %2 watched); raise it, e.g. "
                              "sudo sysctl fs.inotify.max_user_watches=524288, and start the preview again. "
                              "Until then it serves every file, but saves in the other folders do not reload pages.")
                   .arg(FolderWatch::systemWatchLimit())
                   .arg(m_watch->watchedFolders()));
    rebuildSearch();
    return {};
}

std::uint16_t PreviewSession::port() const {
    return m_server ? m_server->port() : 0;
}

QString PreviewSession::address(const QString& bookPath) const {
    return m_server ? QString::fromStdString(m_server->address(bookPath.toStdString())) : QString();
}

// Works only once start() has made the watch; an earlier call is dropped, not kept.
void PreviewSession::setSettleTime(int ms) {
    if (m_watch)
        m_watch->setSettleTime(ms);
}

void PreviewSession::settled(const QStringList& paths, bool shapeChanged) {
    // A reference into the site's scan, so after rescan() it reads the new scan's folder. The
    // entries are copied into `before` instead, as the comparison below needs the old ones.
    const QString& start = m_site.scan().startFolder;
    QHash<QString, QString> before;
    for (const ScanEntry& e : m_site.scan().entries)
        before.insert(e.bookPath, e.sourcePath);
    if (shapeChanged)
        m_site.rescan(m_setup.folder);
    // The pages reload first; the report and the search page follow.
    m_site.changed();

    // What moved is what the book holds now beside what it held; a folder made or renamed brings its
    // files without an event of their own.
    QStringList changed, added, removed, leftOut;
    QList<ScanEntry> pages;
    const auto check = [&](const QString& bookPath, const QString& source) {
        if (isLinkCheckedPage(bookPath) || isLinkCheckedStyleSheet(bookPath))
            pages << ScanEntry{bookPath, source};
    };
    for (const ScanEntry& e : m_site.scan().entries) {
        if (!before.contains(e.bookPath) && !added.contains(e.bookPath)) {
            added << e.bookPath;
            check(e.bookPath, e.sourcePath);
        }
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (m_site.sourceOf(it.key()).isEmpty())
            removed << it.key();
    removed.sort();
    for (const QString& path : paths) {
        if (path.endsWith(u'/') || !path.startsWith(start))
            continue;
        // With the folder at /home/a/book/, a save of /home/a/book/Ch/One.html becomes
        // /ch/one.html, the form that keys the site's files.
        const QString bookPath = u'/' + path.mid(start.size()).toLower();
        const QString now = m_site.sourceOf(bookPath);
        // Held before and now means changed. A path new to the book passes both branches, as
        // `added` has it already, and so does one that was removed. The second branch takes what
        // exists on disk but was and is outside the book; a temporary file already gone gets no
        // mention.
        if (!now.isEmpty() && before.contains(bookPath)) {
            changed << bookPath;
            check(bookPath, now);
        } else if (now.isEmpty() && !before.contains(bookPath) && QFile::exists(path)) {
            if (const Result<void, QString> held = m_site.checkHeld(bookPath); !held)
                leftOut << QStringLiteral("%1 (not in the book: %2)").arg(bookPath, held.error());
        }
    }
    QStringList parts;
    for (const auto& [label, list] : {std::pair{"changed", &changed}, std::pair{"new", &added},
                                      std::pair{"removed", &removed}, std::pair{"left out", &leftOut}})
        if (!list->isEmpty())
            parts << QStringLiteral("%1 %2").arg(QLatin1String(label), named(*list));
    if (parts.isEmpty())
        parts << (shapeChanged ? QStringLiteral("folders changed") : QStringLiteral("nothing the book holds changed"));
    QString line = QTime::currentTime().toString(QStringLiteral("HH:mm:ss  ")) + parts.join(QStringLiteral("; "));
    QStringList findings;
    if (m_setup.linkCheck && !pages.isEmpty()) {
        const LinkReportText text = describeLinks(checkLinksOf(start, m_site.scan().entries, pages), start,
                                                  m_setup.shownFolder, m_setup.everyFile);
        line += QStringLiteral("; ") + text.summary;
        findings = text.broken + text.unreadable + text.unchecked;
    }
    m_line(line);
    for (const QString& finding : findings)
        m_line(QStringLiteral("  ") + finding);
    rebuildSearch();
}

void PreviewSession::rebuildSearch() {
    if (!m_setup.search)
        return;
    // One build at a time: however many changes settle while it runs, they set one flag and cost
    // one further build.
    if (m_searchThread) {
        m_searchAgain = true; // once this build is in, the next one reads what changed meanwhile
        return;
    }
    auto result = std::make_shared<std::pair<QByteArray, QStringList>>();
    QList<BookFile> files;
    for (const ScanEntry& e : m_site.scan().entries)
        files << BookFile{e.bookPath, e.sourcePath};
    m_searchThread.reset(QThread::create([files, result] {
        CompileJob job;
        job.chosenFiles = files;
        job.searchIndex = true;
        SearchLines lines;
        SearchFile search(job, lines);
        // A list longer than the one put in is the sign that SearchFile added its page, as the
        // last entry. Otherwise the bytes stay empty, which is how the site knows there is no
        // search page.
        if (job.chosenFiles.size() > files.size()) {
            QFile page(job.chosenFiles.last().sourcePath);
            if (page.open(QIODevice::ReadOnly))
                result->first = page.readAll();
        }
        result->second = lines.lines;
    }));
    // With m_context as receiver this runs on the session's thread, not the worker's, so m_site
    // needs no lock. The thread pointer is cleared first because rebuildSearch() takes a set one
    // for a build still running and would merely set the flag again.
    QObject::connect(m_searchThread.get(), &QThread::finished, &m_context, [this, result] {
        m_searchThread.reset();
        m_site.setSearchPage(result->first);
        if (!std::exchange(m_searchReported, true))
            for (const QString& line : result->second)
                m_line(line);
        if (std::exchange(m_searchAgain, false))
            rebuildSearch();
    });
    m_searchThread->start();
}

void PreviewSession::waitForSearch() {
    if (m_searchThread)
        m_searchThread->wait();
}

} // namespace quillary
