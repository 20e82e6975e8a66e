#pragma once
// PreviewSite: the book a folder would make, answered from the folder itself while the author writes.
// The files, their book paths and what is left out come from the same folder scan as `quillary build`;
// every reply's head comes from the content server's own functions, so a file goes out with the bytes
// and headers the book would send. Two things differ, both for the author: each HTML page gets one
// script appended at its end (the reload hook, never part of a book), and a path the book would not
// hold answers with a small page that says why instead of a bare 404.
#include "container/result.h"
#include "creator/scan/folder_scan.h"
#include "server/content_server.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillary {

// The preview's own addresses live in a hidden folder, which no book ever holds.
inline constexpr char kPreviewFolder[] = "/.quillary-preview/";
// The reload hook's script and the change counter it asks for.
inline constexpr char kPreviewScriptPath[] = "/.quillary-preview/live.js";
inline constexpr char kPreviewStatePath[] = "/.quillary-preview/state";

// Whether the preview appends its reload hook to a file of this book path: pages a browser reads as
// HTML (.htm, .html). XHTML is left alone: anything behind its root element breaks it.
bool takesReloadHook(const QString& bookPath);
// `page` with the reload hook appended: one <script> element at the very end, so every byte before it
// is the file's own. `version` is the change count the page was served at ("CHANGES", or for the search
// page "CHANGES SEARCHES", which also follows the search page's builds).
QByteArray withReloadHook(const QByteArray& page, const QByteArray& version);

// Keeps of `scan` only the files whose book paths `ticked` holds (the wizard's file list), and returns the
// book paths of those it left out.
QStringList keepTicked(ScanResult& scan, const QSet<QString>& ticked);

class PreviewSite final : public server::ReplySource {
public:
    explicit PreviewSite(ScanFilters filters);

    // Scans `folder` (absolute) as `quillary build` would and takes what it finds as the book's files.
    // Never fails: a folder that cannot be read gives an empty book, whose every path says why.
    void rescan(const QString& folder);
    // The wizard's preview: of the files found, only these book paths are the book's.
    void setTicked(QSet<QString> ticked) { m_ticked = std::move(ticked); }
    // Takes `scan` (a scan of the folder with this site's filters) as the book's files.
    void setScan(ScanResult scan);
    const ScanResult& scan() const { return m_scan; }
    // The search page's bytes, or empty when the book would have none.
    // A new one reloads an open search page, and no other page.
    void setSearchPage(QByteArray page) {
        m_searchPage = std::move(page);
        ++m_searchVersion;
    }
    // Counts one settled change: every open page reloads when it sees a new count.
    void changed() { ++m_version; }
    int version() const { return m_version; }

    // The real path of the book file at `bookPath`, or empty when the book holds none.
    QString sourceOf(const QString& bookPath) const;
    // Checks that the book would hold a file at `bookPath` (a decoded, lower-cased book path); fails with
    // why not, in words for the author. Looks on disk only when it is not held.
    Result<void, QString> checkHeld(const QString& bookPath) const;

    server::Reply reply(std::string_view received, std::uint16_t port) override;
    std::int64_t read(int fileIndex, std::int64_t from, std::span<std::uint8_t> out) override;

private:
    // The reply for bytes held here (a page with its hook, the search page, the preview's own files).
    void replyFromMemory(server::Reply& reply, const server::ParsedRequest& request, int kind,
                         const QByteArray& body) const;
    // The preview's 404 page for `bookPath`, saying `why` the book holds nothing there.
    void replyWhy(server::Reply& reply, const QString& bookPath, const QString& why) const;
    // The body id of a real path: ids only ever grow, so a response streaming while the book changes
    // keeps reading the file it began with.
    int bodyId(const QString& sourcePath);
    QByteArray searchVersion() const;

    ScanFilters m_filters;
    std::optional<QSet<QString>> m_ticked;
    ScanResult m_scan;
    QHash<QString, QString> m_sources;             // book path -> real path
    QHash<QString, QString> m_leftOut;             // book path -> why the book leaves it out
    QList<QPair<QString, QString>> m_leftOutTrees; // book path of a folder ("/a/") -> why
    QByteArray m_searchPage;
    int m_version = 0;
    int m_searchVersion = 0;
    QHash<QString, int> m_bodyIds;
    std::vector<std::string> m_bodyPaths;
};

} // namespace quillary
