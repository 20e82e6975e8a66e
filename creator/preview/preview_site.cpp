/*
 * Answers requests for the book straight from the author's files, and puts a refusal into words.
 * setScan() turns a scan into lookups from book path to real path or to a reason; reply() tries
 * the preview's own two addresses, then the book's files, then the built search page, and ends at
 * checkHeld() for the reason. HTML pages and bytes held in memory go out inside the reply's head,
 * while other files get a body id that read() turns back into a path. The change and search
 * counts, written into pages and sent as the state, make open pages reload.
 */
#include "creator/preview/preview_site.h"

#include "container/constants.h"
#include "creator/scan/source_file.h"
#include "creator/search/search_index.h"
#include "server/http_request.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace quillary {

namespace {

// The reload hook: asks for the change count twenty times a second and reloads the page when it moves,
// keeping the reader's place where the page still reaches it. Plain ES5, so any window runs it.
constexpr char kReloadScript[] = R"JS((function () {
  var me = document.currentScript, seen = me ? me.getAttribute('data-version') : null;
  var key = 'quillary-preview-place:' + location.pathname;
  try {
    var place = JSON.parse(sessionStorage.getItem(key) || 'null');
    if (place) {
      sessionStorage.removeItem(key);
      var back = function () { window.scrollTo(place[0], place[1]); };
      if (document.readyState === 'complete') back(); else window.addEventListener('load', back);
    }
  } catch (e) {}
  var next = null;
  function later(ms) { clearTimeout(next); next = setTimeout(ask, ms); }
  function ask() {
    fetch('/.quillary-preview/state', {cache: 'no-store'}).then(function (r) { return r.text(); }).then(function (state) {
      // "CHANGES SEARCHES": a page follows the changes, the search page the search page's builds too.
      var now = seen !== null && seen.indexOf(' ') < 0 ? state.split(' ')[0] : state;
      if (seen !== null && now !== seen) {
        try { sessionStorage.setItem(key, JSON.stringify([window.scrollX, window.scrollY])); } catch (e) {}
        location.reload();
        return;
      }
      seen = now;
      later(50);
    }, function () { later(1000); });
  }
  // A browser slows the timers of a tab in the background; coming back to it asks at once.
  document.addEventListener('visibilitychange', function () { if (!document.hidden) later(0); });
  ask();
})();
)JS";

// Counts on startFolder ending in "/": below /home/a/book/, the folder /home/a/book/Ch/ gives
// /ch/, and setScan() knows folders by that closing slash.
QString bookPathOf(const QString& startFolder, QString realPath) {
    return u'/' + realPath.mid(startFolder.size()).toLower();
}

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// The real path of `bookPath` below `folder`, found whatever the letter case of its names, or empty.
QString findOnDisk(const QString& folder, const QString& bookPath) {
    // Goes down one name at a time, since the disk may hold Ch/One.html for /ch/one.html.
    // `bookPath` must be lower case already, as only the disk's names are lowered here. System
    // entries are listed too, so that something present but no regular file is still found and
    // gets its own reason.
    QString at = folder;
    for (const QString& part : bookPath.split(u'/', Qt::SkipEmptyParts)) {
        const QDir dir(at);
        QString match;
        for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            if (name.toLower() == part)
                match = name;
        if (match.isEmpty())
            return {};
        at = dir.filePath(match);
    }
    return at;
}

} // namespace

QStringList keepTicked(ScanResult& scan, const QSet<QString>& ticked) {
    QStringList left;
    QList<ScanEntry> kept;
    for (const ScanEntry& e : std::as_const(scan.entries)) {
        if (ticked.contains(e.bookPath))
            kept << e;
        else
            left << e.bookPath;
    }
    scan.entries = kept;
    return left;
}

// The match minds letter case, so it needs a lower-case book path. /a.xhtml does not match: its
// last five letters are "xhtml", not ".html".
bool takesReloadHook(const QString& bookPath) {
    return bookPath.endsWith(QLatin1String(".html")) || bookPath.endsWith(QLatin1String(".htm"));
}

QByteArray withReloadHook(const QByteArray& page, const QByteArray& version) {
    return page + "\n<script src=\"" + kPreviewScriptPath + "\" data-version=\"" + version + "\"></script>\n";
}

PreviewSite::PreviewSite(ScanFilters filters) : m_filters(std::move(filters)) {}

void PreviewSite::rescan(const QString& folder) {
    setScan(scanFolder(folder, m_filters, {}, {}, 4 * int(container::kMaxIndexedFiles)));
}

// Rebuilds the path lookups but neither raises the change count, which is left to the caller, nor
// drops body ids, which responses under way still use. Ticks count only if set before this call. A
// path noted twice keeps the later reason, as the insert overwrites.
void PreviewSite::setScan(ScanResult scan) {
    m_scan = std::move(scan);
    m_sources.clear();
    m_leftOut.clear();
    m_leftOutTrees.clear();
    if (m_ticked)
        for (const QString& bookPath : keepTicked(m_scan, *m_ticked))
            m_leftOut.insert(bookPath, QStringLiteral("it is not ticked in the wizard's file list"));
    for (const ScanEntry& e : m_scan.entries)
        m_sources.insert(e.bookPath, e.sourcePath);
    const QString& start = m_scan.startFolder;
    // Each list the scan keeps of what it left out, with the words the page says it in.
    const auto note = [&](const QString& realPath, const QString& why) {
        const QString bookPath = bookPathOf(start, realPath);
        if (bookPath.endsWith(u'/'))
            m_leftOutTrees.append({bookPath, why});
        else
            m_leftOut.insert(bookPath, why);
    };
    for (const QString& path : m_scan.excluded)
        note(path, QStringLiteral("an --exclude pattern leaves it out"));
    for (const QString& line : m_scan.linksOutside)
        note(line.left(line.indexOf(QStringLiteral(" -> "))),
             QStringLiteral("it is reached through a link leading out of the book's folder (%1); "
                            "--follow-outside-links takes such links in")
                 .arg(line));
    for (const QString& path : m_scan.rejected)
        note(path, QStringLiteral("its name cannot be stored in an eBook (a line break, a backslash or a name that is "
                                  "not valid text)"));
    for (const QString& path : m_scan.collisions)
        note(path, QStringLiteral("another file has the same book path: book paths are lower case"));
    for (const QString& path : m_scan.overCapFiles)
        note(path, QStringLiteral("the book's %1 files are reached").arg(container::kMaxIndexedFiles));
    for (const QString& line : m_scan.passedBy) {
        // The last ": " parts path from reason, so a name holding one itself stays whole: "/b/a:
        // x.html: why" splits into "/b/a: x.html" and "why".
        const qsizetype colon = line.lastIndexOf(QStringLiteral(": "));
        note(line.left(colon), line.mid(colon + 2));
    }
    // A book path counts once; the first of the files behind it is the one the book holds.
    for (auto it = m_sources.begin(); it != m_sources.end(); ++it)
        m_leftOut.remove(it.key());
}

QString PreviewSite::sourceOf(const QString& bookPath) const {
    return m_sources.value(bookPath);
}

// Goes from the most exact reason to the most general: what the scan noted for this path, then for
// a folder above it, then the hidden-folder rule, then the disk. The filters are blamed last, once
// nothing else explains a file that is there, so a new check belongs before that one.
Result<void, QString> PreviewSite::checkHeld(const QString& bookPath) const {
    if (m_sources.contains(bookPath))
        return {};
    if (const auto found = m_leftOut.constFind(bookPath); found != m_leftOut.cend())
        return Error{*found};
    // The closing slash keeps /ab/x out of the tree /a/, and adding one to the path lets /a itself
    // match.
    for (const auto& [tree, why] : m_leftOutTrees)
        if (bookPath.startsWith(tree) || bookPath + u'/' == tree)
            return Error{why};
    if (bookPath.contains(QLatin1String("/.")))
        return Error{
            QStringLiteral("it lies in a hidden folder (a name starting with \".\"), which a book never takes")};
    const QString real = m_scan.startFolder.isEmpty() ? QString() : findOnDisk(m_scan.startFolder, bookPath);
    const QFileInfo info(real);
    if (real.isEmpty() || !info.exists())
        return Error{QStringLiteral("the folder has no file of that name")};
    if (info.isDir())
        return Error{QStringLiteral("it is a folder; a book serves files only, so link to a page in it")};
    if (m_filters.documents == QLatin1String("*.*"))
        return Error{QStringLiteral("it is no regular file a book can hold")};
    return Error{QStringLiteral("the filters leave it out: its kind is none of the documents (%1), pictures (%2)%3; "
                                "add it to --docs, or take every file with --all")
                     .arg(m_filters.documents, m_filters.images,
                          m_filters.includeMultimedia ? QStringLiteral(" or multimedia (%1)").arg(m_filters.multimedia)
                                                      : QString())};
}

// replyForFile() writes the head and settles the range: with from 200 and size 100, bytes 200 to
// 299 of the body are put behind the head. As they travel in the head string, size and from go
// back to zero, so that no file body is announced on top.
void PreviewSite::replyFromMemory(server::Reply& reply, const server::ParsedRequest& request, int kind,
                                  const QByteArray& body) const {
    if (server::replyForFile(reply, request.range, kind, body.size()))
        reply.head.append(body.constData() + reply.from, static_cast<std::size_t>(reply.size));
    reply.size = 0;
    reply.from = 0;
}

void PreviewSite::replyWhy(server::Reply& reply, const QString& bookPath, const QString& why) const {
    // Both texts are escaped, as the path comes from the request. One arg() call fills them in a
    // single pass; chained calls would take a "%2" inside the path for a place to fill.
    const QByteArray page =
        withReloadHook(QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Not in the book: "
                                      "%1</title></head>\n<body style=\"font-family: sans-serif; margin: 2em\">\n"
                                      "<h1>Not in the book</h1>\n<p><code>%1</code> is not in the book: %2.</p>\n"
                                      "<p>This page comes from <code>quillary preview</code>; the book itself "
                                      "answers such a path with a bare 404.</p>\n</body></html>")
                           .arg(escaped(bookPath), escaped(why))
                           .toUtf8(),
                       QByteArray::number(m_version));
    // The book's own 404, with the page as its body.
    std::string head = server::notFoundResponse();
    // Relies on the 404 ending in the empty line that closes its head: dropping the last newline
    // leaves room for two more fields, and the pair of newlines closes it anew. The length counts
    // UTF-8 bytes, not characters.
    head.pop_back();
    head += "Content-Type: text/html; charset=utf-8\nContent-Length: " + std::to_string(page.size()) + "\n\n";
    reply.head = head + page.toStdString();
}

server::Reply PreviewSite::reply(std::string_view received, std::uint16_t port) {
    server::Reply reply;
    const std::optional<server::ParsedRequest> request = server::servableRequest(received, port, reply);
    if (!request)
        return reply;
    const QString bookPath = QString::fromStdString(request->path);
    const int kind = server::contentKindOf(request->path);
    if (bookPath == QLatin1String(kPreviewStatePath)) {
        // The state path has no extension to take a kind from, so a .txt name is used for it.
        replyFromMemory(reply, *request, server::contentKindOf("/state.txt"), searchVersion());
        return reply;
    }
    if (bookPath == QLatin1String(kPreviewScriptPath)) {
        replyFromMemory(reply, *request, kind, QByteArray(kReloadScript));
        return reply;
    }
    const QString source = sourceOf(bookPath);
    if (source.isEmpty()) {
        if (bookPath == QLatin1String(kSearchBookPath) && !m_searchPage.isEmpty())
            replyFromMemory(reply, *request, kind, withReloadHook(m_searchPage, searchVersion()));
        else if (const Result<void, QString> held = checkHeld(bookPath); !held)
            replyWhy(reply, bookPath, held.error());
        return reply;
    }
    if (takesReloadHook(bookPath)) {
        // Read whole at each request, so a save shows without a rescan, and the hook is counted
        // into the length and the range.
        QFile page(source);
        if (!page.open(QIODevice::ReadOnly)) {
            replyWhy(reply, bookPath, QStringLiteral("its file cannot be read (%1)").arg(page.errorString()));
            return reply;
        }
        replyFromMemory(reply, *request, kind, withReloadHook(page.readAll(), QByteArray::number(m_version)));
        return reply;
    }
    // Opened to learn the size and whether it can be served; the descriptor is closed at once, and
    // read() opens the file again by its id.
    const Result<OpenedSource, SourceRefusal> opened = openSourceFile(source);
    if (!opened) {
        // Removed or replaced since the last scan: the next scan says what became of it.
        server::replyNotFound(reply, received);
        return reply;
    }
    ::close(opened->fd);
    if (server::replyForFile(reply, request->range, kind, opened->size))
        reply.fileIndex = bodyId(source);
    return reply;
}

// When a search build moves the state from "3 1" to "3 2", a page served at "3" compares the first
// number alone and stays, while the search page, served at "3 1", compares both and reloads.
QByteArray PreviewSite::searchVersion() const {
    return QByteArray::number(m_version) + ' ' + QByteArray::number(m_searchVersion);
}

// An id is the path's index in m_bodyPaths, which is only appended to; removing or reordering
// entries would point a running response at another file.
int PreviewSite::bodyId(const QString& sourcePath) {
    const auto found = m_bodyIds.constFind(sourcePath);
    if (found != m_bodyIds.cend())
        return *found;
    const int id = static_cast<int>(m_bodyPaths.size());
    m_bodyPaths.push_back(sourcePath.toStdString());
    m_bodyIds.insert(sourcePath, id);
    return id;
}

// Opens the file afresh for each call and reads at an explicit offset, so calls share no file
// position. pread() may give fewer bytes than asked, hence the loop until `out` is full or the
// file ends: 60 bytes left for 100 asked return 60. An unknown id, a refused file or a failed read
// gives -1.
std::int64_t PreviewSite::read(int fileIndex, std::int64_t from, std::span<std::uint8_t> out) {
    if (fileIndex < 0 || static_cast<std::size_t>(fileIndex) >= m_bodyPaths.size())
        return -1;
    const Result<OpenedSource, SourceRefusal> opened =
        openSourceFile(QString::fromStdString(m_bodyPaths[static_cast<std::size_t>(fileIndex)]));
    if (!opened)
        return -1;
    const int fd = opened->fd;
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::pread(fd, out.data() + done, out.size() - done, from + std::int64_t(done));
        if (got < 0) {
            ::close(fd);
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return static_cast<std::int64_t>(done);
}

} // namespace quillary
