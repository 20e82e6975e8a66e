#include "creator/scan/folder_scan.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPair>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace quillary {

namespace {

// The page's progress bar: positions are clamped to its range, and only real moves are reported.
class ProgressBar {
public:
    explicit ProgressBar(const std::function<void(int)>& report) : m_report(report) {}
    void set(int position) {
        position = std::clamp(position, 0, 100);
        if (position == m_position)
            return;
        m_position = position;
        if (m_report)
            m_report(position);
    }
    void advance(int step) { set(m_position + step); }

private:
    const std::function<void(int)>& m_report;
    int m_position = 0;
};

// "*" and "?" wildcards over texts that are already case-folded.
bool wildcardMatch(QStringView pattern, QStringView text) {
    qsizetype p = 0;
    qsizetype t = 0;
    qsizetype starP = -1;
    qsizetype starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// A file name case-folded once, with the length of its short form: the name up to the first three
// characters of its last extension, or -1 when the extension is not longer than that.
struct FoldedName {
    QString text;
    qsizetype shortLength = -1;
};

FoldedName foldName(const QString& fileName) {
    FoldedName folded{fileName.toCaseFolded()};
    const qsizetype dot = folded.text.lastIndexOf(u'.');
    if (dot >= 0 && folded.text.size() - dot - 1 > 3)
        folded.shortLength = dot + 4;
    return folded;
}

// The search pattern "*" + token, folded once for the whole scan.
class TokenPattern {
public:
    explicit TokenPattern(const QString& token)
        : m_any(token == QStringLiteral(".*")), m_pattern((u'*' + token).toCaseFolded()) {}
    bool matches(const FoldedName& name) const {
        if (m_any)
            return true;
        if (wildcardMatch(m_pattern, name.text))
            return true;
        return name.shortLength >= 0 && wildcardMatch(m_pattern, QStringView(name.text).left(name.shortLength));
    }

private:
    bool m_any;
    QString m_pattern;
};

bool matchesAny(const FoldedName& name, const std::vector<TokenPattern>& patterns) {
    return std::any_of(patterns.cbegin(), patterns.cend(),
                       [&](const TokenPattern& pattern) { return pattern.matches(name); });
}

struct ListedFile {
    QString name;
    FoldedName folded;
};

// A file recognised by device and inode; `set` is false when there is none to look for.
struct FileIdentity {
    bool set = false;
    dev_t device = 0;
    ino_t inode = 0;
};

FileIdentity identityOf(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino};
}

bool isFile(int folderFd, const dirent* entry, const FileIdentity& file) {
    if (!file.set)
        return false;
    // A link's own inode says nothing about the file it points to.
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN && entry->d_ino != file.inode)
        return false;
    struct stat st {};
    return fstatat(folderFd, entry->d_name, &st, 0) == 0 && st.st_dev == file.device && st.st_ino == file.inode;
}

using FolderId = QPair<quint64, quint64>; // device and inode

struct FolderListing {
    QStringList subfolders;        // names of the folders the walk goes into
    QList<FolderId> subfolderIds;  // and their identities
    std::vector<ListedFile> files; // the files that at least one search token finds
    QStringList unnamable;         // such files, and folders (ending in "/"), whose name is not valid text in the
                                   // file system's encoding: they could not be opened again from the decoded name
    QString excluded;              // the name of the excluded file, when it is in this folder
    QStringList passedBy;          // "NAME: why" for matching entries that are no file or folder to take,
                                   // and for the subfolders when they are not wanted
    QStringList excludedByPattern; // names an --exclude pattern leaves out (folders ending in "/")
    QStringList linksOutside;      // "NAME -> TARGET" for links that lead out of the book's folder (folders
                                   // end in "/"), whether the walk follows them or not
};

// What every listing of one scan shares: the exclude patterns and the book's folder as the file system
// resolves it.
struct WalkContext {
    QString startFolder;  // as normalised, ending in "/"
    QByteArray realStart; // the same with every link resolved, ending in "/"
    std::vector<QRegularExpression> excludes;
    FileIdentity excludedFile;
    bool followOutsideLinks = false;
};

enum class Kind { Folder, File, Other };

// Links are followed, as a web server and a file: address follow them: a link counts as what it points
// at. Everything else (fifos, sockets, devices, broken links) counts as Other.
Kind kindOf(int folderFd, const dirent* entry, bool* isLink) {
    struct stat st {};
    *isLink = false;
    switch (entry->d_type) {
    case DT_DIR:
        return Kind::Folder;
    case DT_REG:
        return Kind::File;
    case DT_LNK:
    case DT_UNKNOWN:
        if (fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return Kind::Other;
        if (S_ISDIR(st.st_mode))
            return Kind::Folder;
        if (S_ISREG(st.st_mode))
            return Kind::File;
        if (!S_ISLNK(st.st_mode) || fstatat(folderFd, entry->d_name, &st, 0) != 0)
            return Kind::Other;
        *isLink = true;
        return S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
    default:
        return Kind::Other;
    }
}

// Where a link found in `folder` leads, as the file system resolves it.
struct LinkTarget {
    QString outside;     // the target, when it lies outside the book's folder; else empty
    bool hidden = false; // the target is a hidden folder or lies in one (a file's own name may start with ".")
};

// A link is judged by its target: one that leads out of the book's folder may reach private files
// (a site template's "theme -> ~/.ssh"), and a hidden folder reached through a link is still a hidden
// folder. Only the part of the target below what it shares with the book's folder counts as hidden, so
// a book kept in "~/.local/share/site/" may still link "~/.local/share/javascript/".
LinkTarget followLink(const QString& folder, const QByteArray& rawName, const QByteArray& realStart, bool isFolder) {
    char resolved[PATH_MAX];
    if (!::realpath((QFile::encodeName(folder) + rawName).constData(), resolved))
        return {};
    const QByteArray target(resolved);
    LinkTarget link;
    qsizetype shared = 0; // the length of the folders the target shares with the book's folder
    if ((target + '/').startsWith(realStart)) {
        shared = std::min(realStart.size(), target.size());
    } else {
        link.outside = QFile::decodeName(target);
        for (qsizetype i = 0; i < std::min(target.size(), realStart.size()) && target[i] == realStart[i]; ++i)
            if (target[i] == '/')
                shared = i + 1;
    }
    const QList<QByteArray> names = target.mid(shared).split('/');
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].startsWith('.') && (isFolder || i + 1 < names.size()))
            link.hidden = true;
    return link;
}

// The identity of a folder, to recognise it when a link leads back to it.
FolderId folderIdentity(const struct stat& st) {
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

// Why an entry that is neither a file nor a folder to walk into is passed by.
QString whyPassedBy(int folderFd, const dirent* entry) {
    struct stat st {};
    if (fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return QStringLiteral("it cannot be read");
    if (S_ISLNK(st.st_mode)) {
        if (fstatat(folderFd, entry->d_name, &st, 0) != 0)
            return errno == ELOOP ? QStringLiteral("a link that loops") : QStringLiteral("a broken link");
        return QStringLiteral("a link to something that is no regular file");
    }
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("a device");
    return QStringLiteral("no regular file");
}

// An --exclude pattern as an expression over a path below the book's folder (folders end in "/"): "*"
// and "?" stay within one name, "**" crosses folders. A pattern without "/" (but a trailing one) names
// a file or folder at any depth, one that starts with "/" only below the book's folder itself; one that ends in "/"
// names folders only; a folder that matches leaves its whole tree out.
QRegularExpression excludePattern(QString pattern) {
    const bool folderOnly = pattern.endsWith(u'/');
    while (pattern.endsWith(u'/'))
        pattern.chop(1);
    const bool rooted = pattern.startsWith(u'/') || pattern.startsWith(QLatin1String("./"));
    while (pattern.startsWith(QLatin1String("./")))
        pattern.remove(0, 2);
    while (pattern.startsWith(u'/'))
        pattern.remove(0, 1);
    QString re = rooted || pattern.contains(u'/') ? QStringLiteral("^") : QStringLiteral("^(?:.*/)?");
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'*' && i + 1 < pattern.size() && pattern[i + 1] == u'*') {
            const bool slash = i + 2 < pattern.size() && pattern[i + 2] == u'/';
            re += slash ? QStringLiteral("(?:.*/)?") : QStringLiteral(".*");
            i += slash ? 2 : 1;
        } else if (c == u'*') {
            re += QStringLiteral("[^/]*");
        } else if (c == u'?') {
            re += QStringLiteral("[^/]");
        } else {
            re += QRegularExpression::escape(QString(c));
        }
    }
    re += folderOnly ? QStringLiteral("/$") : QStringLiteral("/?$");
    return QRegularExpression(re);
}

bool excludedBy(const std::vector<QRegularExpression>& excludes, const QString& relativePath) {
    return std::any_of(excludes.cbegin(), excludes.cend(),
                       [&](const QRegularExpression& re) { return re.match(relativePath).hasMatch(); });
}

// Whether the walk takes the link `name` in `folder` (a folder when `isFolder`): not when it leads to a
// hidden folder (passed by), nor when it leads out of the book's folder unless the author follows such
// links (named either way).
bool takeLink(const QString& folder, const QString& name, const QByteArray& raw, bool isFolder, const WalkContext& walk,
              FolderListing& listing) {
    const LinkTarget link = followLink(folder, raw, walk.realStart, isFolder);
    const QString shown = isFolder ? name + u'/' : name;
    if (link.hidden) {
        listing.passedBy << shown + (isFolder ? QStringLiteral(": a link to a hidden folder")
                                              : QStringLiteral(": a link into a hidden folder"));
        return false;
    }
    if (link.outside.isEmpty())
        return true;
    listing.linksOutside << shown + QStringLiteral(" -> ") + link.outside;
    return walk.followOutsideLinks;
}

// One listing per folder, in name order so that a scan of the same tree always gives the same lists
// (and the same winner when the entry cap or a book-path collision has to choose). A folder that cannot
// be opened gives an empty listing.
// `ancestors` holds the folder itself and every folder above it up to the start folder: a subfolder
// that is one of them is a link that loops.
FolderListing listFolder(const QString& folder, const std::vector<TokenPattern>& patterns, bool wantSubfolders,
                         const WalkContext& walk, const QSet<FolderId>& ancestors) {
    FolderListing listing;
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return listing;
    const int fd = dirfd(dir);
    const QString relativeFolder = folder.mid(walk.startFolder.size());
    while (const dirent* entry = readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        const QString name = QFile::decodeName(raw);
        bool isLink = false;
        const Kind kind = kindOf(fd, entry, &isLink);
        if (kind == Kind::Folder) {
            // Hidden folders hold tool data (.git, .cache), not content.
            if (name.startsWith(u'.'))
                continue;
            if (excludedBy(walk.excludes, relativeFolder + name + u'/')) {
                listing.excludedByPattern << name + u'/';
                continue;
            }
            if (!wantSubfolders) {
                listing.passedBy << name + QStringLiteral("/: deeper than %1 folder levels, which the scan does "
                                                          "not enter")
                                               .arg(kScanLevelLists + 1);
                continue;
            }
            if ((isLink || entry->d_type == DT_LNK) && !takeLink(folder, name, raw, true, walk, listing))
                continue;
            // A link back to a folder above would repeat the tree below it forever.
            struct stat st {};
            if (fstatat(fd, entry->d_name, &st, 0) != 0 || ancestors.contains(folderIdentity(st))) {
                listing.passedBy << name + QStringLiteral("/: a link that loops back to a folder above it");
                continue;
            }
            if (QFile::encodeName(name) != raw) {
                listing.unnamable << name + u'/';
                continue;
            }
            listing.subfolders << name;
            listing.subfolderIds << folderIdentity(st);
        } else if (kind == Kind::File) {
            FoldedName folded = foldName(name);
            if (!matchesAny(folded, patterns))
                continue;
            if (excludedBy(walk.excludes, relativeFolder + name)) {
                listing.excludedByPattern << name;
                continue;
            }
            if ((isLink || entry->d_type == DT_LNK) && QFile::encodeName(name) == raw &&
                !takeLink(folder, name, raw, false, walk, listing))
                continue;
            if (isFile(fd, entry, walk.excludedFile))
                listing.excluded = name;
            else if (QFile::encodeName(name) == raw)
                listing.files.push_back(ListedFile{name, std::move(folded)});
            else
                listing.unnamable << name;
        } else if (matchesAny(foldName(name), patterns) && !excludedBy(walk.excludes, relativeFolder + name)) {
            listing.passedBy << name + QStringLiteral(": ") + whyPassedBy(fd, entry);
        }
    }
    closedir(dir);
    // Names and identities sorted together.
    std::vector<std::pair<QString, FolderId>> subfolders;
    for (qsizetype i = 0; i < listing.subfolders.size(); ++i)
        subfolders.emplace_back(listing.subfolders[i], listing.subfolderIds[i]);
    std::sort(subfolders.begin(), subfolders.end());
    for (std::size_t i = 0; i < subfolders.size(); ++i) {
        listing.subfolders[qsizetype(i)] = subfolders[i].first;
        listing.subfolderIds[qsizetype(i)] = subfolders[i].second;
    }
    std::sort(listing.files.begin(), listing.files.end(),
              [](const ListedFile& a, const ListedFile& b) { return a.name < b.name; });
    return listing;
}

// A FileList line ends at a line break, so such a path would split into two entries and shift every
// later size and payload. A backslash is a separator to the viewer and the browser: the path would
// name another file, one that may exist.
bool bookCanStore(const QString& path) {
    return !path.contains(u'\n') && !path.contains(u'\r') && !path.contains(u'\\');
}

// The collation key of a book path: its case folding as code points.
QList<uint> foldKey(const QString& path) {
    return path.toCaseFolded().toUcs4();
}

// The folder is the site root: a book path is "/" and the file's path below it, lower-cased. The
// author's folders above it never go into a book, and "/"-rooted links find the book's own files.
QString toBookPath(const QString& startFolder, const QString& sourcePath) {
    return u'/' + sourcePath.mid(startFolder.size()).toLower();
}

} // namespace

QString normalizeStartFolder(const QString& startFolder) {
    if (startFolder.isEmpty())
        return {};
    QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(startFolder));
    // Above the root is the root.
    while (folder == QStringLiteral("/..") || folder.startsWith(QStringLiteral("/../")))
        folder.remove(0, 3);
    if (folder.isEmpty())
        folder = QStringLiteral("/");
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QStringList tokenizeFilter(const QString& field, const QString& fiveCharToken) {
    QStringList tokens;
    qsizetype i = 0;
    while (i + 1 < field.size()) {
        if (field[i] == u'*' && field[i + 1] == u'.') {
            if (field.mid(i + 1, fiveCharToken.size()) == fiveCharToken) {
                tokens << fiveCharToken;
                i += fiveCharToken.size() + 1;
                continue;
            }
            QString token = field.mid(i + 1, 4);
            if (token != QStringLiteral(".")) {
                const qsizetype comma = token.indexOf(u',');
                if (comma >= 0)
                    token.remove(comma, 2);
                tokens << token;
            }
        }
        ++i;
    }
    return tokens;
}

bool matchesExtensionToken(const QString& fileName, const QString& token) {
    return TokenPattern(token).matches(foldName(fileName));
}

bool bookPathLess(const QString& a, const QString& b) {
    const QList<uint> ka = foldKey(a);
    const QList<uint> kb = foldKey(b);
    if (ka != kb)
        return ka < kb;
    return a.toUcs4() < b.toUcs4();
}

void sortBookPaths(QList<ScanEntry>& entries) {
    // Keys are made once per entry, not once per comparison.
    std::vector<std::pair<std::pair<QList<uint>, QList<uint>>, qsizetype>> keyed;
    keyed.reserve(static_cast<std::size_t>(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i)
        keyed.push_back({{foldKey(entries[i].bookPath), entries[i].bookPath.toUcs4()}, i});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    QList<ScanEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto& k : keyed)
        sorted << entries[k.second];
    entries = std::move(sorted);
}

ScanResult scanFolder(const QString& startFolder, const ScanFilters& filters, const std::function<void(int)>& progress,
                      const QString& excludedFile, int maxEntries) {
    ScanResult result;
    WalkContext walk;
    walk.excludedFile = identityOf(excludedFile);
    walk.followOutsideLinks = filters.followOutsideLinks;
    result.outsideLinksFollowed = filters.followOutsideLinks;
    for (const QString& pattern : filters.excludes)
        walk.excludes.push_back(excludePattern(pattern));
    ProgressBar bar(progress);
    bar.set(1);

    // The extension lists come first: the walk keeps only the names that some token finds.
    const QStringList documents = tokenizeFilter(filters.documents, kDocumentLongToken);
    const QStringList images = tokenizeFilter(filters.images, kImageLongToken);
    const QStringList multimedia =
        filters.includeMultimedia ? tokenizeFilter(filters.multimedia, kMultimediaLongToken) : QStringList();
    result.searchExtensions = documents + images + multimedia;
    result.contentExtensions = documents + multimedia;
    if (result.searchExtensions.contains(QStringLiteral(".*"))) {
        result.searchExtensions = QStringList{QStringLiteral(".*")};
        result.contentExtensions = QStringList{QStringLiteral(".*")};
    }
    std::vector<TokenPattern> patterns;
    for (const QString& token : std::as_const(result.searchExtensions))
        patterns.emplace_back(token);

    // Breadth-first walk. The start folder and its direct subfolders share the first level list; list p
    // holds the folders one level deeper than p. Subfolders of the folders in the last list are recorded
    // and searched for files, but never listed for folders of their own.
    result.startFolder = normalizeStartFolder(startFolder);
    walk.startFolder = result.startFolder;
    if (char resolved[PATH_MAX];
        !result.startFolder.isEmpty() && ::realpath(QFile::encodeName(result.startFolder).constData(), resolved)) {
        walk.realStart = QByteArray(resolved);
        if (!walk.realStart.endsWith('/'))
            walk.realStart += '/';
    }
    std::vector<std::vector<ListedFile>> filesOf; // parallel to result.folders
    std::vector<bool> listed;
    std::vector<qsizetype> parentOf; // parallel to result.folders; -1 for the start folder
    std::vector<FolderId> idOf;      // parallel to result.folders
    auto ancestorsOf = [&](qsizetype index) {
        QSet<FolderId> ids;
        for (qsizetype k = index; k >= 0; k = parentOf[std::size_t(k)])
            ids.insert(idOf[std::size_t(k)]);
        return ids;
    };
    // Keeps what a listing of folder `index` found besides its subfolders.
    auto absorb = [&](qsizetype index, FolderListing& listing) {
        const QString folder = result.folders[index];
        filesOf[index] = std::move(listing.files);
        if (!listing.excluded.isEmpty())
            result.excludedFile = folder + listing.excluded;
        for (const QString& name : std::as_const(listing.unnamable))
            result.rejected << folder + name;
        for (const QString& line : std::as_const(listing.passedBy))
            result.passedBy << folder + line;
        for (const QString& name : std::as_const(listing.excludedByPattern))
            result.excluded << folder + name;
        for (const QString& line : std::as_const(listing.linksOutside))
            result.linksOutside << folder + line;
        listed[index] = true;
    };
    // Lists one folder: keeps its matching files and records its subfolders, adding their indices to
    // `nextLevel` when there is a deeper level list.
    auto listAt = [&](qsizetype index, std::vector<qsizetype>* nextLevel) {
        const QString folder = result.folders[index];
        FolderListing listing = listFolder(folder, patterns, true, walk, ancestorsOf(index));
        absorb(index, listing);
        for (qsizetype i = 0; i < listing.subfolders.size(); ++i) {
            if (nextLevel)
                nextLevel->push_back(result.folders.size());
            result.folders << folder + listing.subfolders[i] + u'/';
            filesOf.emplace_back();
            listed.push_back(false);
            parentOf.push_back(index);
            idOf.push_back(listing.subfolderIds[i]);
        }
    };

    if (!result.startFolder.isEmpty()) {
        std::vector<std::vector<qsizetype>> levels(kScanLevelLists); // indices into result.folders
        result.folders << result.startFolder;
        filesOf.emplace_back();
        listed.push_back(false);
        struct stat st {};
        parentOf.push_back(-1);
        idOf.push_back(::stat(QFile::encodeName(result.startFolder).constData(), &st) == 0 ? folderIdentity(st)
                                                                                           : FolderId{});
        levels[0].push_back(0);
        listAt(0, &levels[0]);
        for (int p = 0; p < kScanLevelLists; ++p) {
            bar.advance(10);
            std::vector<qsizetype>* next = p + 1 < kScanLevelLists ? &levels[p + 1] : nullptr;
            for (std::size_t i = p == 0 ? 1 : 0; i < levels[p].size(); ++i)
                listAt(levels[p][i], next);
        }
        // The deepest folders were found but never listed for subfolders: their files still count.
        for (qsizetype k = 0; k < result.folders.size(); ++k) {
            if (listed[k])
                continue;
            FolderListing listing = listFolder(result.folders[k], patterns, false, walk, ancestorsOf(k));
            absorb(k, listing);
        }
    }

    // File search: token by token, and within a token folder by folder, so that with the entry cap the
    // earlier filters (pages before pictures) win.
    // Once the list is full the search goes on only to count the files it leaves out.
    QHash<QString, QString> sourceOfBookPath;
    QSet<QString> reported;
    QSet<QString> overCap;
    bool full = false;
    for (const TokenPattern& pattern : patterns) {
        for (qsizetype f = 0; f < result.folders.size(); ++f) {
            if (!full)
                bar.advance(10);
            for (const ListedFile& file : filesOf[f]) {
                if (!pattern.matches(file.folded))
                    continue;
                const QString sourcePath = result.folders[f] + file.name;
                if (full) {
                    if (bookCanStore(sourcePath) &&
                        !sourceOfBookPath.contains(toBookPath(result.startFolder, sourcePath)))
                        overCap.insert(sourcePath);
                    continue;
                }
                if (!bookCanStore(sourcePath)) {
                    if (!reported.contains(sourcePath)) {
                        reported.insert(sourcePath);
                        result.rejected << sourcePath;
                    }
                    continue;
                }
                const QString bookPath = toBookPath(result.startFolder, sourcePath);
                const auto known = sourceOfBookPath.constFind(bookPath);
                if (known != sourceOfBookPath.cend() && *known != sourcePath) {
                    if (!reported.contains(sourcePath)) {
                        reported.insert(sourcePath);
                        result.collisions << sourcePath;
                    }
                    continue;
                }
                sourceOfBookPath.insert(bookPath, sourcePath);
                result.entries.append(ScanEntry{bookPath, sourcePath});
                if (result.entries.size() >= maxEntries)
                    full = true;
            }
        }
    }
    result.overCap = static_cast<int>(overCap.size());
    result.overCapFiles = QStringList(overCap.cbegin(), overCap.cend());
    result.overCapFiles.sort(Qt::CaseSensitive);
    bar.advance(100);
    bar.set(0);

    sortBookPaths(result.entries);
    return result;
}

int keepPreferredFirst(ScanResult& scan, int maxEntries, const std::function<bool(const ScanEntry&)>& preferred) {
    if (scan.entries.size() <= maxEntries)
        return int(std::count_if(scan.entries.cbegin(), scan.entries.cend(), preferred));
    std::vector<bool> first(std::size_t(scan.entries.size()));
    int room = maxEntries;
    for (qsizetype i = 0; i < scan.entries.size() && room > 0; ++i)
        if ((first[std::size_t(i)] = preferred(scan.entries[i])))
            --room;
    const int preferredKept = maxEntries - room;
    QList<ScanEntry> kept;
    for (qsizetype i = 0; i < scan.entries.size(); ++i) {
        const bool keep = first[std::size_t(i)] || (room > 0 && !preferred(scan.entries[i]));
        if (keep && !first[std::size_t(i)])
            --room;
        if (keep) {
            kept << scan.entries[i];
        } else {
            scan.overCapFiles << scan.entries[i].sourcePath;
            ++scan.overCap;
        }
    }
    scan.overCapFiles.sort(Qt::CaseSensitive);
    scan.entries = std::move(kept);
    return preferredKept;
}

QStringList anyContentTokens() {
    return {QStringLiteral(".html"), QStringLiteral(".htm"), QStringLiteral(".swf"),  QStringLiteral(".js"),
            QStringLiteral(".xml"),  QStringLiteral(".pdf"), QStringLiteral(".doc"),  QStringLiteral(".txt"),
            QStringLiteral(".avi"),  QStringLiteral(".mpg"), QStringLiteral(".mpeg"), QStringLiteral(".rm"),
            QStringLiteral(".wmx"),  QStringLiteral(".wma"), QStringLiteral(".mov"),  QStringLiteral(".asf"),
            QStringLiteral(".mp3")};
}

ChosenBook chooseFiles(const QList<ScanEntry>& ticked, const QStringList& contentExtensions) {
    ChosenBook book;
    const QStringList anyTokens = anyContentTokens();
    auto occursIn = [](const QString& path, const QStringList& tokens) {
        return std::any_of(tokens.cbegin(), tokens.cend(),
                           [&](const QString& token) { return path.contains(token, Qt::CaseSensitive); });
    };
    for (const ScanEntry& entry : ticked) {
        book.chosenFiles << entry;
        const bool isPage = std::any_of(contentExtensions.cbegin(), contentExtensions.cend(), [&](const QString& t) {
            return t == QStringLiteral(".*") ? occursIn(entry.bookPath, anyTokens)
                                             : entry.bookPath.contains(t, Qt::CaseSensitive);
        });
        if (isPage)
            book.contentFileList << entry.bookPath;
    }
    return book;
}

} // namespace quillary
