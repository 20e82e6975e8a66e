#pragma once
// The project page's folder scan: walks the start folder's tree, turns the three filter fields into
// extension tokens, lists the matching files as book paths, and picks the chosen and content files.
// No widgets: the project page and the command line run the same code.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace quillary {

// The three filter fields of the project page and its multimedia switch, with the page's defaults.
struct ScanFilters {
    QString documents = QStringLiteral("*.htm*,*.txt,*.doc,*.pdf,*.js,*.swf,*.xml,*.css,*.ppt");
    QString images = QStringLiteral("*.jpg,*.jpeg,*.gif,*.png,*.ico");
    QString multimedia = QStringLiteral("*.wav,*.mp3,*.wma,*.wmv,*.mpg,*.mpeg,*.avi,*.asf,*.mov,*.qt,*.rm,*.ra");
    bool includeMultimedia = true;
    // Glob patterns over the path below the start folder that leave files and whole folders out
    // (the command line's --exclude): "*" and "?" within a name, "**" across folders.
    QStringList excludes;
    // Links that lead out of the start folder are left out unless the author takes them in on purpose
    // (the command line's --follow-outside-links, the project page's switch): a downloaded site template
    // may link "theme -> ~/.ssh".
    bool followOutsideLinks = false;
};

// The five-character tokens that each field keeps whole; every other extension is cut to three letters.
inline const QString kDocumentLongToken = QStringLiteral(".html");
inline const QString kImageLongToken = QStringLiteral(".jpeg");
inline const QString kMultimediaLongToken = QStringLiteral(".mpeg");

// The wizard's check list never holds more entries than this; further matches are counted.
inline constexpr int kMaxScanEntries = 2000;
// Level lists of the breadth-first walk. Folders down to one level below the last list are searched
// for files; deeper folders are never visited.
inline constexpr int kScanLevelLists = 30;

struct ScanEntry {
    QString bookPath;   // "/" + the path below the start folder, lower-cased (QString::toLower), "/" separators:
                        // the FileList entry. The start folder is the book's site root.
    QString sourcePath; // the real path on disk, opened by the compiler (file systems are case-sensitive)
};

struct ScanResult {
    QString startFolder;           // the normalised start folder: absolute, ending in "/"; empty when none given
    QStringList folders;           // FolderList: every folder found, start folder first, each ending in "/"
    QStringList searchExtensions;  // SearchExtensions
    QStringList contentExtensions; // ContentExtensions
    QList<ScanEntry> entries;      // the check list, in bookPathLess() order, at most the scan's limit
    QStringList collisions;        // real paths left out because their book path was already listed
    // Real paths left out because a book cannot hold them: a line break or a backslash in the path, or a
    // file or folder (ending in "/") whose name is not valid text in the file system's encoding.
    QStringList rejected;
    // Entries the walk passes by, each "PATH: why": matching names that are no regular file (pipes,
    // sockets, devices, broken or looping links), links back to a folder the walk already holds, and
    // folders below the deepest level the walk visits (ending in "/"). `--all` names them.
    QStringList passedBy;
    QStringList excluded; // real paths an exclude pattern leaves out; folders end in "/" and stand for their tree
    // "PATH -> TARGET" for each link that leads out of the start folder (a folder's PATH ends in "/"): left
    // out with its whole tree, or followed when outsideLinksFollowed.
    QStringList linksOutside;
    bool outsideLinksFollowed = false;
    int overCap = 0;          // matching files left out because the check list was full
    QStringList overCapFiles; // their real paths, in path order
    QString excludedFile;     // the real path of the excluded file (the eBook being made), when found
};

// The check list's order, the same on every machine whatever the user's locale, so one folder always
// gives the same book (and the same default start page): paths are compared by their simple Unicode
// case folding (QString::toCaseFolded()) code point by code point; paths that fold alike are ordered
// by their own code points. No locale rule takes part: "z" comes before "ä", "ß" stays one letter.
bool bookPathLess(const QString& a, const QString& b);
void sortBookPaths(QList<ScanEntry>& entries);

// Normalises a start folder text: made absolute against the current folder, cleaned of "." and "..",
// ending in exactly one "/" ("/" itself for the root, so names join without a doubled separator).
// An empty text gives an empty string, which scans nothing.
QString normalizeStartFolder(const QString& startFolder);

// Extension tokens of one filter field with its five-character token (".html", ".jpeg" or ".mpeg").
// Every "*." in the field starts a token: the field's five-character token when it follows whole, else
// up to four characters (the dot and three letters), where a comma and the character after it are
// dropped. A field that ends in "*." adds nothing there. Never fails; text without "*." gives no tokens.
QStringList tokenizeFilter(const QString& field, const QString& fiveCharToken);

// True when a file called `fileName` is found by the search pattern "*" + `token`. Case-insensitive.
// ".*" finds every file. A pattern ending in a dot and three characters also finds longer extensions
// that begin with them ("*.htm" finds "page.html" and "page.htmx"), as Windows file search does through
// 8.3 short names, so the default filters find the same files there and here. Every other pattern
// matches the end of the name exactly ("*.js" finds "app.js" but not "app.jsx" or "data.json"; "*.jpeg"
// does not find "x.jpegs").
// "*" and "?" inside a token are wildcards.
bool matchesExtensionToken(const QString& fileName, const QString& token);

// Walks `startFolder` breadth first, builds the extension lists from `filters` and lists every match.
// `progress` (optional) gets the progress bar's position 0..100 as it advances, and 0 at the end.
// Never fails: a folder that cannot be listed contributes nothing, so a missing or unreadable start
// folder gives an empty check list. Hidden folders (names starting with ".") are skipped; hidden files
// are listed. Links within the start folder are followed and their files stored under the link's own
// path; a link that leads out of it is named in linksOutside and left out, or followed the same way with
// `filters.followOutsideLinks`. A link to a hidden folder, or to a file in one, is passed by as a hidden
// folder is. A folder met a second time (same device and inode: a link that loops) is named in passedBy
// and not entered again. A file found by two tokens is listed twice.
// Each folder is read once; paths are kept whole, however long. `excludedFile` (optional), the eBook
// the scan is for, is never listed: it is recognised as a file (device and inode), not by its name.
// `maxEntries` caps the check list: the wizard's 2000, or the viewer's index for the command line.
ScanResult scanFolder(const QString& startFolder, const ScanFilters& filters,
                      const std::function<void(int)>& progress = {}, const QString& excludedFile = {},
                      int maxEntries = kMaxScanEntries);

// Where a limit forces a choice: keeps at most `maxEntries` of `scan`'s entries, those `preferred` first
// (files the book's pages link to), then the rest, each group in check-list order; the entries keep
// that order. The others move to overCapFiles and overCap. Returns how many preferred entries were kept.
int keepPreferredFirst(ScanResult& scan, int maxEntries, const std::function<bool(const ScanEntry&)>& preferred);

struct ChosenBook {
    QList<ScanEntry> chosenFiles; // ChosenFiles, in check-list order
    QStringList contentFileList;  // ContentFileList (book paths)
};

// The 17 tokens that make a file count as a page when the content tokens are ".*" (a "*.*" filter).
QStringList anyContentTokens();

// What the page's Next button makes of the ticked entries (in check-list order): every one becomes a
// chosen file, and those that count as pages form the content file list (with ".*", through the 17
// tokens of anyContentTokens()). An empty contentFileList is what makes the page show its warning.
// A token counts when it occurs anywhere in the book path (case-sensitive), so an image inside a
// folder called "x.htm" counts as a page.
ChosenBook chooseFiles(const QList<ScanEntry>& ticked, const QStringList& contentExtensions);

} // namespace quillary
