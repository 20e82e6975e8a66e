#pragma once
// The link check: reads the pages and style sheets that go into a book and names every reference to a
// local file the book will not hold, with the page, line and column where it is written. Runs before a
// book is made (`quillary check`) and within `quillary build`, where its reading of the pages serves the
// book's search too (PageListener). No widgets; the markup reading stays inside.
#include "creator/scan/folder_scan.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace quillary {

enum class LinkKind {
    Missing,     // no file of that name exists
    Outside,     // the file lies outside the book's folder (or is a file: address), so no book can hold it
    LeftOut,     // the file exists in the folder but the filters (or a hidden folder) leave it out
    Excluded,    // the file exists in the folder but an --exclude pattern leaves it out
    OverLimit,   // the file exists in the folder but the book's file limit leaves it out
    LetterCase,  // written in another letter case than the file's name: the book finds it (it ignores
                 // case), a case-sensitive web server does not
    CaseTwin,    // written exactly as a file's name, but another file whose name differs only in letter
                 // case holds the book path, so the book serves that one
    Folder,      // names a folder; the book serves files only
    WebAddress,  // http:, https:, ftp: or //host: not checked, listed on request
    MailAddress, // mailto:, listed on request
};

// One reference. `line` and `column` count from 1, columns in characters, a tab as one.
struct LinkFinding {
    QString file; // the page or style sheet, as a real path
    int line = 0;
    int column = 0;
    LinkKind kind = LinkKind::Missing;
    QString reference; // as written in the page, entities decoded
    QString target;    // the real path it names (for LetterCase: the file that exists); the address itself
                       // for web and mail addresses
    QString served;    // for CaseTwin: the real path of the file the book serves instead
};

// A page or style sheet the check read no further, and why ("nested more than 1000 elements deep").
struct UncheckedFile {
    QString file;
    QString reason;
};

// Bounds on the work one page or style sheet may cause, far above real pages (the largest pages on the
// web are some 15 MB, nest some 50 elements deep and give an element a few dozen attributes). A file
// past one is not checked, with the reason; the check goes on with the next. A page is read as a
// stream of tags, without a tree, so peak memory stays near the largest file read and its text.
struct LinkCheckLimits {
    qint64 maxFileBytes = qint64(64) << 20; // larger files are not read
    int maxNesting = 1000;    // elements open inside each other, as the markup nests them (browsers stop at 512)
    int maxAttributes = 500;  // attributes of one element (a browser's work grows with their square)
    int maxSeconds = 30;      // for reading one file
    int listedPerFile = 1000; // broken links listed per file; any further ones are counted
    int listedInAll = 20000;  // the same over the whole check
    // Web and mail addresses have allowances of their own: a page with thousands of them never hides a
    // broken link.
    int addressesPerFile = 1000;
    int addressesInAll = 20000;
};

struct LinkReport {
    QList<LinkFinding> broken;      // local references the book cannot serve as written, in page and line order
    QList<LinkFinding> external;    // web and mail addresses, in the same order
    QSet<QString> reached;          // book paths of the book's files that some reference finds
    int filesChecked = 0;           // pages and style sheets read
    int referencesChecked = 0;      // local references followed, the sound ones included
    QStringList unreadable;         // pages or style sheets that could not be read
    QList<UncheckedFile> unchecked; // pages or style sheets past a limit
    // Findings past the listing limits, counted by kind and not listed.
    QMap<LinkKind, int> notListed;

    int brokenCount() const;   // listed and counted
    int externalCount() const; // listed and counted
};

// True for the book paths the check reads as pages (.htm, .html, .xhtml, .shtml) or as style sheets (.css).
bool isLinkCheckedPage(const QString& bookPath);
bool isLinkCheckedStyleSheet(const QString& bookPath);

// A reader of the book's pages beside the check (the book's search, search_file.h), served by the
// check's own reading, so that a build reads and decodes each page once.
class PageListener {
public:
    virtual ~PageListener() = default;
    // For each page among the book files (style sheets aside) that could be read within the check's
    // size limit, whether or not the check goes on to check it: `index` is its place among the book
    // files, `bytes` the file as read and `utf8` its text (utf8PageText). Called on the check's threads,
    // several pages at once.
    virtual void read(qsizetype index, const QByteArray& bytes, const QByteArray& utf8) = 0;
    // Then for every page among the book files, in book order, on the thread that runs the check, once
    // `read` (if it came) has returned.
    virtual void take(qsizetype index) = 0;
};

// Checks every page and style sheet among `bookFiles` (the files the book will hold) against that same
// list. `startFolder` is the folder the book is made from (absolute, as normalizeStartFolder gives it):
// the book's site root, so "/"-rooted references resolve inside it. References are resolved as the
// book's window resolves them: against the page's own address (or its <base href>), with "?query" and
// "#fragment" dropped, percent escapes decoded, backslashes read as "/" and ".." stopping at the root;
// one that climbs above the root and finds no file there is Outside. `leftOutWhy` names files of the
// folder the build leaves out on purpose (real path -> Excluded or OverLimit; a folder, ending in "/",
// stands for every file below it); other existing files missing from `bookFiles` are LeftOut. <link>
// elements count only where a browser loads them (style sheets, icons, preloads, manifests), never for
// rel="canonical", "alternate" and the like. Pages are read in the character set a browser reads them
// in (page_encoding.h). Never fails: a file that cannot be read is listed in `unreadable` and skipped, a
// file past one of `limits` is listed in `unchecked` with the reason, and neither adds any finding.
// `listener`, when given, is handed every page as it is read (see PageListener); a page that two book
// paths name is checked once but handed to it under each.
LinkReport checkLinks(const QString& startFolder, const QList<ScanEntry>& bookFiles, const LinkCheckLimits& limits = {},
                      const QHash<QString, LinkKind>& leftOutWhy = {}, PageListener* listener = nullptr);

// A link check that a compile runs along with the book's search (CompileJob::linkCheck), so that a
// build reads each page once. The compile checks its chosen files, the search page aside, and leaves
// the report here; it stays empty when the compile read no pages for the search (no search, or it
// stopped before).
struct LinkCheckRun {
    QString startFolder;
    QHash<QString, LinkKind> leftOutWhy;
    LinkCheckLimits limits;
    std::optional<LinkReport> report;
};

// The same check for `pages` alone (pages and style sheets, e.g. those just saved), against all of
// `bookFiles`: what the check of the whole book would report for them.
LinkReport checkLinksOf(const QString& startFolder, const QList<ScanEntry>& bookFiles, const QList<ScanEntry>& pages,
                        const QHash<QString, LinkKind>& leftOutWhy = {});

// A short description of a kind for reports, e.g. "missing" or "left out by the filters".
QString linkKindText(LinkKind kind);

} // namespace quillary
