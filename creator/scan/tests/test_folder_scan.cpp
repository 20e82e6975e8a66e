/*
 * Checks the folder scan from the text of a filter field to the list of chosen pages. Tests of the
 * walk build a small tree in a temporary folder of their own, run scanFolder() over it and compare
 * whole lists, so order and number count as much as content. The tests of tokens, name matching,
 * path normalising and page choice need no files and compare plain values. The trees use links,
 * permissions and names that differ in case alone, so they need a POSIX system with a
 * case-sensitive file system.
 */
#include "creator/scan/folder_scan.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillary;

namespace {

// Missing parent folders are made on the way, so a test names just its files. The QVERIFY macros
// leave the function they stand in with a plain return, which is why this helper must return void.
void makeFile(const QString& path) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write("x");
}

// Book paths without their leading "/", each checked to start with it.
QStringList relativeBookPaths(const ScanResult& r) {
    QStringList out;
    // A function that returns a value cannot use QVERIFY, so a path without its leading "/" gets a
    // marker text instead; the caller's comparison then fails and shows the path at fault.
    for (const ScanEntry& e : r.entries)
        out << (e.bookPath.startsWith(u'/') ? e.bookPath.mid(1) : QStringLiteral("NOT ROOTED ") + e.bookPath);
    return out;
}

// Images are cleared and multimedia switched off, so the search tokens come from `documents`
// alone. With the default fields left in, a test of "*.htm" would also list every picture and
// sound of its tree.
ScanFilters onlyDocuments(const QString& documents) {
    ScanFilters f;
    f.documents = documents;
    f.images.clear();
    f.includeMultimedia = false;
    return f;
}

// The real path gets a prefix of its own, "/b/a.htm" becoming "/real/b/a.htm", so that a result
// which mixed up the two paths of an entry would not compare equal.
QList<ScanEntry> entriesFor(const QStringList& bookPaths) {
    QList<ScanEntry> out;
    for (const QString& p : bookPaths)
        out << ScanEntry{p, QStringLiteral("/real") + p};
    return out;
}

// As root every folder is readable, so the scan runs in a child process that has given up root.
// Returns the book paths the scan listed, or nullopt when privileges cannot be dropped here.
std::optional<QStringList> scanWithoutPrivileges(const QString& start, const ScanFilters& filters) {
    // For an ordinary user a folder with mode 0 is closed already, so the scan can run in this
    // process.
    if (geteuid() != 0) {
        QStringList paths;
        for (const ScanEntry& e : scanFolder(start, filters).entries)
            paths << e.bookPath;
        return paths;
    }
    // The child cannot hand back a list through memory, as fork() gives it a copy of its own; the
    // paths travel through this pipe as text.
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // The group has to change first: after setuid() the process is no longer root and may not
        // change it. Exit code 3 becomes nullopt in the parent, so the test is skipped instead of
        // scanning as root, for whom no folder is locked.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        QStringList paths;
        for (const ScanEntry& e : scanFolder(start, filters).entries)
            paths << e.bookPath;
        // A line break can separate the paths because the scan rejects every path that contains
        // one; the parent splits at the same character.
        const QByteArray out = paths.join(u'\n').toUtf8();
        qsizetype done = 0;
        // write() may take fewer bytes than it is offered, so the loop continues from the first
        // byte not yet written. The child leaves through _exit() on every way out, which keeps it
        // from running the exit handlers and flushing the buffered output it copied from the test
        // program.
        while (done < out.size()) {
            const ssize_t n = write(fds[1], out.constData() + done, out.size() - done);
            if (n <= 0)
                _exit(4);
            done += n;
        }
        _exit(0);
    }
    // The parent must close its own copy of the writing end, since read() reports the end of the
    // data only when no process holds that end open. Reading also has to come before waitpid(): a
    // child with more output than the pipe can hold would block in write() while the parent waited
    // for it to end.
    close(fds[1]);
    QByteArray in;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        in.append(buf, n);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child that was killed by a signal or gave up with a code other than 0 may have sent part
    // of its list, so whatever was read is not used.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    // Splitting an empty text gives a list with one empty string, which would pass for one listed
    // file; no output therefore has to become an empty list here.
    return in.isEmpty() ? QStringList() : QString::fromUtf8(in).split(u'\n');
}

} // namespace

// Qt Test runs each private slot as a test, in the order of declaration. A slot whose name ends in
// "_data" is not a test but fills the table for the slot named before the ending, which then runs
// once for each row and reads its columns with QFETCH. The two names must therefore change
// together, and the column names and types must agree with the QFETCH lines.
class TestFolderScan : public QObject {
    Q_OBJECT
private slots:
    void tokenize_data();
    void tokenize();
    void extensionLists_data();
    void extensionLists();
    void matching_data();
    void matching();
    void normalize_data();
    void normalize();
    void bookPathsAreLowerCaseAndKeepTheRealPath();
    void walkIsBreadthFirstFollowsLinksAndSkipsHiddenFoldersAndLoops();
    void linksOutOfTheFolder_data();
    void linksOutOfTheFolder();
    void excludePatterns_data();
    void excludePatterns();
    void commandLineLimitHoldsMoreThanTheWizardsList();
    void limitKeepsLinkedFilesFirst_data();
    void limitKeepsLinkedFilesFirst();
    void depthLimit();
    void entryCapKeepsEarlierTokens();
    void orderIsTheSameInEveryLocale();
    void excludedFileIsNeverListed();
    void duplicatesAndCollisions();
    void namesABookCannotStoreAreRejected();
    void unreadableFolders_data();
    void unreadableFolders();
    void progressRunsToTheEndAndResets();
    void chooseFiles_data();
    void chooseFiles();
    void nextAfterScan_data();
    void nextAfterScan();
};

void TestFolderScan::tokenize_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("longToken");
    QTest::addColumn<QStringList>("tokens");
    const ScanFilters defaults;
    // The first pattern is "*.htm*": the five characters after its first star are ".htm*", not
    // ".html", so the token is cut to ".htm". The star left over is followed by a comma, not a
    // dot, and starts no token.
    QTest::newRow("default documents") << defaults.documents << kDocumentLongToken
                                       << QStringList{".htm", ".txt", ".doc", ".pdf", ".js",
                                                      ".swf", ".xml", ".css", ".ppt"};
    QTest::newRow("default images") << defaults.images << kImageLongToken
                                    << QStringList{".jpg", ".jpeg", ".gif", ".png", ".ico"};
    // Two-letter extensions lie between longer ones here: for "*.qt,*.rm" the four characters
    // taken are ".qt,", and dropping the comma leaves ".qt".
    QTest::newRow("default multimedia") << defaults.multimedia << kMultimediaLongToken
                                        << QStringList{".wav", ".mp3", ".wma", ".wmv", ".mpg", ".mpeg",
                                                       ".avi", ".asf", ".mov", ".qt",  ".rm",  ".ra"};
    QTest::newRow("own long token kept") << "*.html,*.txt" << kDocumentLongToken << QStringList{".html", ".txt"};
    // The long token is taken as soon as its five characters follow, without a look at what comes
    // after them, and the next "*." starts a new token even with no comma between.
    QTest::newRow("long token, no comma after") << "*.html*.txt" << kDocumentLongToken << QStringList{".html", ".txt"};
    // Each field knows one long token. Here that is ".jpeg", so ".html" is treated like any other
    // extension and loses its last letter.
    QTest::newRow("other field's long token cut") << "*.html" << kImageLongToken << QStringList{".htm"};
    // The comparison with ".html" is exact, so ".HTML" is cut to ".HTM". The case of the text is
    // kept in the token; matchesExtensionToken() ignores it later.
    QTest::newRow("long token is case-sensitive") << "*.HTML" << kDocumentLongToken << QStringList{".HTM"};
    QTest::newRow("xhtml cut to three letters") << "*.xhtml" << kDocumentLongToken << QStringList{".xht"};
    QTest::newRow("field ending in *.") << "*.txt,*." << kDocumentLongToken << QStringList{".txt"};
    QTest::newRow("only *.") << "*." << kDocumentLongToken << QStringList{};
    QTest::newRow("short tokens") << "*.js,*.swf" << kDocumentLongToken << QStringList{".js", ".swf"};
    QTest::newRow("blank after comma dropped") << "*.js, *.swf" << kDocumentLongToken << QStringList{".js", ".swf"};
    // The four characters after the first star are ".*,*". The comma and the star behind it are
    // dropped, which leaves ".*", yet that same star still starts the next token, ".txt".
    QTest::newRow("star-dot-star") << "*.*,*.txt" << kDocumentLongToken << QStringList{".*", ".txt"};
    // A repeated pattern stays repeated, and this is not harmless to the result: the scan lists a
    // file once for each token that finds it.
    QTest::newRow("duplicates kept") << "*.txt,*.txt" << kDocumentLongToken << QStringList{".txt", ".txt"};
    QTest::newRow("no pattern") << "htm, txt" << kDocumentLongToken << QStringList{};
    QTest::newRow("empty") << "" << kDocumentLongToken << QStringList{};
}

void TestFolderScan::tokenize() {
    QFETCH(QString, field);
    QFETCH(QString, longToken);
    QFETCH(QStringList, tokens);
    QCOMPARE(tokenizeFilter(field, longToken), tokens);
}

void TestFolderScan::extensionLists_data() {
    QTest::addColumn<QString>("documents");
    QTest::addColumn<bool>("multimedia");
    QTest::addColumn<int>("searchCount");
    QTest::addColumn<int>("contentCount");
    QTest::addColumn<QStringList>("content");
    const ScanFilters defaults;
    const QStringList docs{".htm", ".txt", ".doc", ".pdf", ".js", ".swf", ".xml", ".css", ".ppt"};
    const QStringList media{".wav", ".mp3", ".wma", ".wmv", ".mpg", ".mpeg",
                            ".avi", ".asf", ".mov", ".qt",  ".rm",  ".ra"};
    // The counts follow from the fields: 9 document, 5 image and 12 multimedia tokens make 26 to
    // search for, and without the 5 for images 21 are left as content. With multimedia switched
    // off, 9 + 5 = 14 and 9 remain.
    QTest::newRow("defaults") << defaults.documents << true << 26 << 21 << docs + media;
    QTest::newRow("without multimedia") << defaults.documents << false << 14 << 9 << docs;
    // ".*" finds every file by itself. If the other tokens stayed beside it, "a.txt" would be
    // found twice, so both lists shrink to this one token wherever it stands in the field and
    // whatever the image and multimedia fields add.
    QTest::newRow("star-dot-star collapses") << "*.*,*.txt" << true << 1 << 1 << QStringList{".*"};
    QTest::newRow("star-dot-star last") << "*.txt,*.*" << false << 1 << 1 << QStringList{".*"};
}

void TestFolderScan::extensionLists() {
    QFETCH(QString, documents);
    QFETCH(bool, multimedia);
    QFETCH(int, searchCount);
    QFETCH(int, contentCount);
    QFETCH(QStringList, content);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ScanFilters filters;
    filters.documents = documents;
    filters.includeMultimedia = multimedia;
    // The folder is empty: the two extension lists depend on the filters alone and are filled even
    // when no file matches.
    const ScanResult r = scanFolder(dir.path(), filters);
    QCOMPARE(r.searchExtensions.size(), searchCount);
    QCOMPARE(r.contentExtensions.size(), contentCount);
    QCOMPARE(r.contentExtensions, content);
    // A count above 1 means that no ".*" was given. The 9 document tokens then take the places 0
    // to 8, so the 5 image tokens start at place 9.
    if (searchCount > 1) {
        // Documents, then images, then multimedia; images never count as content.
        QCOMPARE(r.searchExtensions.mid(9, 5), (QStringList{".jpg", ".jpeg", ".gif", ".png", ".ico"}));
        QCOMPARE(r.searchExtensions.first(), QStringLiteral(".htm"));
    } else {
        QCOMPARE(r.searchExtensions, QStringList{".*"});
    }
}

void TestFolderScan::matching_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("found");
    QTest::newRow("exact") << "page.htm"
                           << ".htm" << true;
    // A dot and three characters also find longer extensions that begin with them, which is how
    // the token ".htm", cut from "*.htm*", still brings in "page.html".
    QTest::newRow("three letters find .html") << "page.html"
                                              << ".htm" << true;
    QTest::newRow("three letters find .htmx") << "page.htmx"
                                              << ".htm" << true;
    QTest::newRow("upper-case name") << "PAGE.HTML"
                                     << ".htm" << true;
    QTest::newRow("upper-case token") << "page.html"
                                      << ".HTM" << true;
    // The extension compared is the part after the last dot, here ".bak"; ".htm" further inside
    // the name does not count. The next row has ".gz" last and fails for the same reason.
    QTest::newRow("only the last extension") << "page.htm.bak"
                                             << ".htm" << false;
    QTest::newRow("inner extension, longer last") << "archive.html.gz"
                                                  << ".htm" << false;
    QTest::newRow("no dot") << "htm"
                            << ".htm" << false;
    QTest::newRow("hidden file") << ".htm"
                                 << ".htm" << true;
    QTest::newRow("two letters exact") << "app.js"
                                       << ".js" << true;
    // The rule for longer extensions needs three characters after the dot. With two, the name must
    // end in exactly ".js", or the default filters would pull in every "data.json".
    QTest::newRow("two letters not .jsx") << "app.jsx"
                                          << ".js" << false;
    QTest::newRow("two letters not .json") << "data.json"
                                           << ".js" << false;
    QTest::newRow("two letters not prefix of .html") << "page.html"
                                                     << ".ht" << false;
    QTest::newRow(".qt exact") << "clip.QT"
                               << ".qt" << true;
    QTest::newRow(".qt not .qtx") << "clip.qtx"
                                  << ".qt" << false;
    QTest::newRow("four letters exact") << "photo.jpeg"
                                        << ".jpeg" << true;
    QTest::newRow("four letters not longer") << "photo.jpegs"
                                             << ".jpeg" << false;
    // "jpeg" does not begin with "jpg", as the third letter differs, so the longer extension is
    // not found this way. The default image field needs both patterns, and the row below shows the
    // same for "mpg" and "mpeg".
    QTest::newRow(".jpg not .jpeg") << "photo.jpeg"
                                    << ".jpg" << false;
    QTest::newRow(".mpg not .mpeg") << "film.mpeg"
                                    << ".mpg" << false;
    // ".*" does not ask for a dot: a name without an extension is found as well.
    QTest::newRow("any file") << "README"
                              << ".*" << true;
    QTest::newRow("any file, old marker name") << "Rthisedir"
                                               << ".*" << true;
    QTest::newRow("question mark") << "page.htm"
                                   << ".h?m" << true;
}

void TestFolderScan::matching() {
    QFETCH(QString, name);
    QFETCH(QString, token);
    QFETCH(bool, found);
    QCOMPARE(matchesExtensionToken(name, token), found);
}

void TestFolderScan::normalize_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("folder");
    QTest::newRow("root") << "/"
                          << "/";
    // "/a/.." is already the root, and a further ".." stays there. The result is a single "/", not
    // the "//" that adding a separator without a check would give.
    QTest::newRow("root with dots") << "/a/../.."
                                    << "/";
    QTest::newRow("plain") << "/books/Demo"
                           << "/books/Demo/";
    QTest::newRow("trailing slash") << "/books/Demo/"
                                    << "/books/Demo/";
    QTest::newRow("dots and doubled slashes") << "/books/./x/../Demo//"
                                              << "/books/Demo/";
    // The expected folder is built from the current folder of the running test, because a relative
    // text is made absolute against it.
    QTest::newRow("relative") << "Books/Demo" << QDir::currentPath() + "/Books/Demo/";
    // On this platform a backslash is an ordinary character of a name, so it is not turned into a
    // separator. Files with one in their path are rejected later, by the scan.
    QTest::newRow("backslash is a name character") << "/a\\b"
                                                   << "/a\\b/";
    // The empty text stays empty. Were it made absolute like other relative texts, a project
    // without a start folder would scan the current folder.
    QTest::newRow("empty") << ""
                           << "";
}

void TestFolderScan::normalize() {
    QFETCH(QString, input);
    QFETCH(QString, folder);
    QCOMPARE(normalizeStartFolder(input), folder);
}

void TestFolderScan::bookPathsAreLowerCaseAndKeepTheRealPath() {
    QTemporaryDir dir;
    const QString root = dir.path();
    makeFile(root + "/Books/Demo/PAGE.HTML");
    makeFile(root + "/Books/Demo/Pics/Cover.JPG");
    makeFile(root + "/Books/Demo/Notes.Txt");
    makeFile(root + "/Books/other.htm"); // outside the start folder

    const ScanResult r = scanFolder(root + "/Books/Demo", ScanFilters());
    QCOMPARE(r.startFolder, root + "/Books/Demo/");
    QCOMPARE(r.folders, (QStringList{root + "/Books/Demo/", root + "/Books/Demo/Pics/"}));
    // The start folder is the book's root: nothing of the folders above it goes into a book path.
    QCOMPARE(relativeBookPaths(r), (QStringList{"notes.txt", "page.html", "pics/cover.jpg"}));
    for (const ScanEntry& e : r.entries) {
        QVERIFY2(QFile::exists(e.sourcePath), qPrintable(e.sourcePath));
        // startFolder ends in "/", so mid() cuts that separator off too and it has to be put back
        // in front. For ".../Demo/Pics/Cover.JPG" this gives "/pics/cover.jpg", while sourcePath
        // keeps the spelling that opens the file.
        QCOMPARE(e.bookPath, u'/' + e.sourcePath.mid(r.startFolder.size()).toLower());
    }
    QVERIFY(r.collisions.isEmpty());
}

// One tree holds each kind of link beside hidden names, with links out of the folder followed, so
// the expected lists show how the rules act together. The hidden folder ".git" is skipped without
// a word, whereas the hidden file is listed like any other.
void TestFolderScan::walkIsBreadthFirstFollowsLinksAndSkipsHiddenFoldersAndLoops() {
    QTemporaryDir dir;
    const QString root = dir.path();
    makeFile(root + "/a/c/deep.htm");
    makeFile(root + "/a/one.htm");
    makeFile(root + "/b/two.htm");
    makeFile(root + "/.git/hooks.htm");
    makeFile(root + "/.hidden.htm");
    QTemporaryDir outside;
    makeFile(outside.path() + "/far.htm");
    makeFile(outside.path() + "/far.css");
    QVERIFY(QFile::link(root + "/a", root + "/b/again"));                   // a/ again, under another name
    QVERIFY(QFile::link(root, root + "/a/c/up"));                           // loops back to the root
    QVERIFY(QFile::link(outside.path(), root + "/a/c/linked"));             // leaves the start folder's tree
    // The filter looks at the name of the link, "far.htm", and not at its target, so this file is
    // listed. The same "far.css" reached through the folder link "linked" keeps its own name there
    // and is not.
    QVERIFY(QFile::link(outside.path() + "/far.css", root + "/b/far.htm")); // a file outside, by its link
    QVERIFY(QFile::link(root + "/a/one.htm", root + "/b/alias.htm"));       // links to files are files

    ScanFilters filters = onlyDocuments("*.htm");
    filters.followOutsideLinks = true;
    const ScanResult r = scanFolder(root, filters);
    // The order is level by level: the start folder, then a/ and b/, then a/c/ and b/again/, and
    // so on. b/again/ is the folder a/ once more, yet it is entered, because a/ is not above it;
    // just a link to a folder on the way back up to the start counts as a loop.
    QCOMPARE(r.folders, (QStringList{root + "/", root + "/a/", root + "/b/", root + "/a/c/", root + "/b/again/",
                                     root + "/a/c/linked/", root + "/b/again/c/", root + "/b/again/c/linked/"}));
    // Linked files keep the link's own path, as a web server or a file: address shows them.
    QCOMPARE(relativeBookPaths(r),
             (QStringList{".hidden.htm", "a/c/deep.htm", "a/c/linked/far.htm", "a/one.htm", "b/again/c/deep.htm",
                          "b/again/c/linked/far.htm", "b/again/one.htm", "b/alias.htm", "b/far.htm", "b/two.htm"}));
    QCOMPARE(r.entries[2].sourcePath, root + "/a/c/linked/far.htm");
    // Each link that leaves the folder is named with where it leads; each loop is named and skipped.
    const QString far = QFileInfo(outside.path()).canonicalFilePath();
    // The list follows the walk, not the alphabet: b/ is read one level before a/c/, so its file
    // link comes first. The last entry is the link "linked" met again through b/again/.
    QCOMPARE(r.linksOutside, (QStringList{root + "/b/far.htm -> " + far + "/far.css", root + "/a/c/linked/ -> " + far,
                                          root + "/b/again/c/linked/ -> " + far}));
    const QString loop = QStringLiteral("/: a link that loops back to a folder above it");
    QCOMPARE(r.passedBy, (QStringList{root + "/a/c/up" + loop, root + "/b/again/c/up" + loop}));
}

// A site template may link the author's private folders and files: by default such links are left out
// (and named), links within the folder are followed, and a hidden folder reached through a link stays
// a hidden folder even when the author follows links out on purpose.
void TestFolderScan::linksOutOfTheFolder_data() {
    QTest::addColumn<bool>("follow");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("left out by default") << false << QStringList{"index.htm", "pages/a.htm", "shared/a.htm"};
    QTest::newRow("followed on purpose") << true
                                         << QStringList{"index.htm",    "pages/a.htm",          "shadow.txt",
                                                        "shared/a.htm", "vendor/passwords.txt", "vendor/site.htm"};
}

// home/ and book/ lie side by side in the temporary folder, so a link from one to the other leaves
// the start folder. The expected linksOutside and passedBy are the same in both rows: the switch
// changes what is listed, not what is reported.
void TestFolderScan::linksOutOfTheFolder() {
    QFETCH(bool, follow);
    QFETCH(QStringList, listed);
    QTemporaryDir dir;
    const QString home = dir.path() + "/home";
    const QString site = dir.path() + "/book";
    makeFile(home + "/.ssh/id_ed25519.txt");
    makeFile(home + "/passwords.txt");
    makeFile(home + "/site.htm");
    makeFile(dir.path() + "/root-only.txt");
    QVERIFY(QFile::setPermissions(dir.path() + "/root-only.txt", QFileDevice::ReadOwner));
    makeFile(site + "/index.htm");
    makeFile(site + "/pages/a.htm");
    makeFile(site + "/.git/config.txt");
    QVERIFY(QFile::link(home + "/.ssh", site + "/theme"));
    QVERIFY(QFile::link(home, site + "/vendor"));
    QVERIFY(QFile::link(dir.path() + "/root-only.txt", site + "/shadow.txt"));
    // The target's own name has no leading dot, but the folder it lies in does, and that is enough
    // for the file to be passed by. Otherwise a link could bring in single files from folders that
    // the walk itself never enters.
    QVERIFY(QFile::link(home + "/.ssh/id_ed25519.txt", site + "/key.txt"));
    QVERIFY(QFile::link(site + "/pages", site + "/shared")); // within the folder: followed as always
    QVERIFY(QFile::link(site + "/.git", site + "/tools"));   // a hidden folder under another name

    ScanFilters filters = onlyDocuments("*.htm,*.txt");
    filters.followOutsideLinks = follow;
    const ScanResult r = scanFolder(site, filters);
    QCOMPARE(relativeBookPaths(r), listed);
    QCOMPARE(r.outsideLinksFollowed, follow);
    const QString real = QFileInfo(dir.path()).canonicalFilePath();
    // Sorting a copy makes the comparison independent of the order in which the walk meets the
    // links.
    QStringList outside = r.linksOutside;
    outside.sort();
    QCOMPARE(outside,
             (QStringList{site + "/shadow.txt -> " + real + "/root-only.txt", site + "/vendor/ -> " + real + "/home"}));
    QStringList passedBy = r.passedBy;
    passedBy.sort();
    // A link to a hidden folder is named as such and does not appear among the links out of the
    // folder, even where it leads outside like "theme". "tools" stays within the start folder and
    // is treated alike.
    QCOMPARE(passedBy,
             (QStringList{site + "/key.txt: a link into a hidden folder", site + "/theme/: a link to a hidden folder",
                          site + "/tools/: a link to a hidden folder"}));
}

void TestFolderScan::excludePatterns_data() {
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("excluded");
    // Every file of the fixture (see excludePatterns) but those named.
    const auto allBut = [](const QStringList& gone) {
        // The names stand in check-list order, since they are compared with the scan's entries as
        // they are: "_" comes before the small letters, and "_sources" before "_static". A new
        // file in the fixture has to be added at its place here.
        QStringList kept{"_sources/a.txt",    "_static/app.js", "docs/_static/x.css", "docs/page.htm",
                         "docs/sub/deep.htm", "index.htm",      "old/page.htm",       "readme.txt"};
        for (const QString& path : gone)
            kept.removeAll(path);
        return kept;
    };
    QTest::newRow("none") << QStringList{} << allBut({}) << QStringList{};
    // A pattern without a slash applies to a name at any depth. Each excluded folder is reported
    // once, with its "/", and the files below it are not reported one by one.
    QTest::newRow("a folder name at any depth")
        << QStringList{"_static"} << allBut({"_static/app.js", "docs/_static/x.css"})
        << QStringList{"_static/", "docs/_static/"};
    // A slash at the front ties the pattern to the start folder, so docs/_static/ stays in the
    // book.
    QTest::newRow("a rooted folder") << QStringList{"/_static/"} << allBut({"_static/app.js"})
                                     << QStringList{"_static/"};
    QTest::newRow("a star stays in its folder")
        << QStringList{"docs/*.htm"} << allBut({"docs/page.htm"}) << QStringList{"docs/page.htm"};
    QTest::newRow("two stars cross folders, or none")
        << QStringList{"**/*.css", "**/*.txt"} << allBut({"_sources/a.txt", "docs/_static/x.css", "readme.txt"})
        << QStringList{"_sources/a.txt", "docs/_static/x.css", "readme.txt"};
    // "page.htm" would also fit old/page.htm, but that file is not reported: "old/" leaves its
    // whole folder out, and the folder stands for its tree.
    QTest::newRow("names, several") << QStringList{"old/", "_sources", "page.htm"}
                                    << allBut({"_sources/a.txt", "docs/page.htm", "old/page.htm"})
                                    << QStringList{"_sources/", "docs/page.htm", "old/"};
    QTest::newRow("a question mark is one letter")
        << QStringList{"?ndex.htm"} << allBut({"index.htm"}) << QStringList{"index.htm"};
    QTest::newRow("a question mark is never a slash") << QStringList{"docs?page.htm"} << allBut({}) << QStringList{};
    // The fixture has two files called "page.htm" and no folder of that name, so with the slash at
    // its end the pattern excludes nothing.
    QTest::newRow("a trailing slash names folders only") << QStringList{"page.htm/"} << allBut({}) << QStringList{};
}

void TestFolderScan::excludePatterns() {
    QFETCH(QStringList, patterns);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, excluded);
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char* f : {"index.htm", "readme.txt", "old/page.htm", "docs/page.htm", "docs/sub/deep.htm",
                          "docs/_static/x.css", "_static/app.js", "_sources/a.txt"})
        makeFile(root + u'/' + QLatin1String(f));
    ScanFilters filters;
    filters.excludes = patterns;
    const ScanResult r = scanFolder(root, filters);
    QCOMPARE(relativeBookPaths(r), kept);
    QStringList relative;
    // The root has no "/" at its end, so one more character is cut off to make the path relative;
    // the "/" at the end of an excluded folder stays.
    for (const QString& path : r.excluded)
        relative << path.mid(root.size() + 1);
    relative.sort();
    QCOMPARE(relative, excluded);
}

void TestFolderScan::commandLineLimitHoldsMoreThanTheWizardsList() {
    QTemporaryDir dir;
    const QString root = dir.path();
    // Four digits with leading zeros make the order of the names equal to the order of the
    // numbers. p2099.htm is then the last of the 2100 files, and the one left over when the limit
    // is 2099.
    for (int i = 0; i < 2100; ++i)
        makeFile(root + QStringLiteral("/p%1.htm").arg(i, 4, 10, QLatin1Char('0')));
    const ScanResult wizard = scanFolder(root, onlyDocuments("*.htm"));
    QCOMPARE(wizard.entries.size(), kMaxScanEntries);
    // 2100 matches less the 2000 the list holds leave 100. The number and the list of paths are
    // kept apart in the result, so both are checked.
    QCOMPARE(wizard.overCapFiles.size(), 100);
    QCOMPARE(wizard.overCap, 100);
    const ScanResult wide = scanFolder(root, onlyDocuments("*.htm"), {}, {}, 50000);
    QCOMPARE(wide.entries.size(), 2100);
    QVERIFY(wide.overCapFiles.isEmpty());
    const ScanResult narrow = scanFolder(root, onlyDocuments("*.htm"), {}, {}, 2099);
    QCOMPARE(narrow.overCapFiles, QStringList{root + "/p2099.htm"});
}

void TestFolderScan::depthLimit() {
    // Level 0 is the start folder; folders down to level 31 are searched, deeper ones never.
    QTemporaryDir dir;
    QString folder = dir.path();
    makeFile(folder + "/f0.htm");
    // Two levels more than the walk reaches are made, so that folders below the limit really exist
    // and their absence means something.
    for (int level = 1; level <= 33; ++level) {
        folder += QStringLiteral("/d%1").arg(level);
        makeFile(folder + QStringLiteral("/f%1.htm").arg(level));
    }
    const ScanResult r = scanFolder(dir.path(), onlyDocuments("*.htm"));
    // The start folder and the levels 1 to 31 make 32 folders. The 30 level lists cover the walk,
    // and one level below the last list is still searched for files, hence 31 and not 30.
    QCOMPARE(r.folders.size(), 32);
    QStringList found;
    for (const ScanEntry& e : r.entries)
        found << QFileInfo(e.bookPath).completeBaseName();
    // Both lists are sorted as text, which puts "f10" before "f2". The order of the numbers plays
    // no part, provided both sides are sorted the same way.
    found.sort();
    QStringList expected;
    for (int level = 0; level <= 31; ++level)
        expected << QStringLiteral("f%1").arg(level);
    expected.sort();
    QCOMPARE(found, expected);
}

void TestFolderScan::entryCapKeepsEarlierTokens() {
    // Pages in a subfolder, pictures in the start folder: the search goes token by token, so every page
    // is found before the pictures fill what remains of the 2000 entries.
    QTemporaryDir dir;
    const QString root = dir.path();
    QVERIFY(QDir().mkpath(root + "/pages"));
    for (int i = 0; i < 1500; ++i)
        makeFile(root + QStringLiteral("/pages/p%1.htm").arg(i, 4, 10, QLatin1Char('0')));
    for (int i = 0; i < 1000; ++i)
        makeFile(root + QStringLiteral("/i%1.jpg").arg(i, 4, 10, QLatin1Char('0')));

    // If the search went folder by folder instead, the 1000 pictures of the start folder would be
    // met first and would leave room for just 1000 of the 1500 pages.
    const ScanResult r = scanFolder(root, ScanFilters());
    QCOMPARE(r.entries.size(), kMaxScanEntries);
    const auto pages = std::count_if(r.entries.cbegin(), r.entries.cend(),
                                     [](const ScanEntry& e) { return e.bookPath.endsWith(".htm"); });
    QCOMPARE(pages, 1500);
    // The pages take 1500 of the 2000 places and pictures the other 500, so 500 of the 1000
    // pictures are left over.
    QCOMPARE(r.overCap, 500); // said, not silently dropped

    // The limit is applied in the order of the search, and the kept entries are sorted afterwards:
    // in the finished list the pictures "/i..." stand before the "/pages/..." entries, although
    // they were found later.
    QVERIFY(std::is_sorted(r.entries.cbegin(), r.entries.cend(), [&](const ScanEntry& a, const ScanEntry& b) {
        return bookPathLess(a.bookPath, b.bookPath);
    }));
}

void TestFolderScan::orderIsTheSameInEveryLocale() {
    QTemporaryDir dir;
    const QString root = dir.path();
    // Names that Swedish, German and Turkish rules sort differently.
    for (const char* name : {"apple.htm", "\xC3\x84pfel.htm", "zebra.htm", "\xC3\x96L.htm", "ypsilon.htm",
                             "\xC3\xA5ngstr\xC3\xB6m.htm", "\xC4\xB1x.htm",
                             "Stra\xC3\x9F"
                             "e.htm",
                             "strasse2.htm", "Index.htm", "index2.htm"})
        makeFile(root + u'/' + QString::fromUtf8(name));

    QList<QByteArray> lists;
    const QLocale before;
    for (const char* locale : {"sv_SE", "de_DE", "tr_TR", "C", "en_US"}) {
        // The default locale belongs to the whole process, so a scan that used it for sorting or
        // for changing case would show it here. Under Turkish rules, for one, "Index" would get a
        // small "i" without its dot.
        QLocale::setDefault(QLocale(QLatin1String(locale)));
        QByteArray list;
        for (const QString& path : relativeBookPaths(scanFolder(root, onlyDocuments("*.htm"))))
            list += path.toUtf8() + '\n';
        lists << list;
    }
    // The locale is put back before the first comparison: a failing QCOMPARE returns at once, and
    // the tests after this one would otherwise run with the last locale of the loop.
    QLocale::setDefault(before);
    for (const QByteArray& list : lists)
        QCOMPARE(list, lists.first());
    // Simple case folding, then code points: letters beyond ASCII come after "z", whatever the language.
    QCOMPARE(QString::fromUtf8(lists.first()).split(u'\n', Qt::SkipEmptyParts),
             (QStringList{"apple.htm", "index.htm", "index2.htm", "strasse2.htm", "stra\u00DFe.htm", "ypsilon.htm",
                          "zebra.htm", "\u00E4pfel.htm", "\u00E5ngstr\u00F6m.htm", "\u00F6l.htm", "\u0131x.htm"}));
}

// The eBook is often written into the folder it is made from, and a second run must not pack the
// first one's result. Since the file is recognised by device and inode, neither the detour in the
// given path nor the link's other name brings it back.
void TestFolderScan::excludedFileIsNeverListed() {
    QTemporaryDir dir;
    const QString root = dir.path();
    makeFile(root + "/index.htm");
    makeFile(root + "/out/book.exe");
    makeFile(root + "/out/other.exe");
    // Named another way: through "..", and through a link in the scanned tree.
    const QString excluded = root + "/out/../out/book.exe";
    QVERIFY(QFile::link(root + "/out/book.exe", root + "/link.exe"));

    const ScanResult r = scanFolder(root, onlyDocuments("*.*"), {}, excluded);
    QCOMPARE(relativeBookPaths(r), (QStringList{"index.htm", "out/other.exe"}));
    // Both names belong to the same file, and the result may hold either of them, depending on
    // which one the scan met.
    QVERIFY(r.excludedFile == root + "/out/book.exe" || r.excludedFile == root + "/link.exe");
    // Without it, both names are found.
    QCOMPARE(scanFolder(root, onlyDocuments("*.*")).entries.size(), 4);
}

void TestFolderScan::duplicatesAndCollisions() {
    QTemporaryDir dir;
    const QString root = dir.path();
    makeFile(root + "/Readme.htm");
    makeFile(root + "/README.htm");
    makeFile(root + "/Docs/a.htm");
    makeFile(root + "/docs/A.htm");
    makeFile(root + "/page.html");

    // page.html is found by ".htm" and by ".html": one file, listed twice, no collision.
    const ScanResult r = scanFolder(root, onlyDocuments("*.htm,*.html"));
    // "README.htm" and "Readme.htm" share one book path, as do the two files in "Docs" and "docs",
    // so one of each pair is listed and the other becomes a collision. page.html has a single real
    // path, and its second listing is therefore none.
    QCOMPARE(relativeBookPaths(r), (QStringList{"docs/a.htm", "page.html", "page.html", "readme.htm"}));
    QCOMPARE(r.collisions.size(), 2);
    for (const QString& lost : r.collisions) {
        // Which file of a pair wins is left open, so the test starts from the lost one: its book
        // path must be listed, under a different real path, and the lost file must still exist on
        // disk.
        const auto kept = std::find_if(r.entries.cbegin(), r.entries.cend(), [&](const ScanEntry& e) {
            return e.bookPath == lost.mid(root.size()).toLower();
        });
        QVERIFY2(kept != r.entries.cend(), qPrintable(lost));
        QVERIFY(kept->sourcePath != lost);
        QVERIFY(QFile::exists(lost));
    }
}

void TestFolderScan::namesABookCannotStoreAreRejected() {
    QTemporaryDir dir;
    const QString root = dir.path();
    makeFile(root + "/good.htm");
    makeFile(root + "/two\nlines.htm");
    makeFile(root + "/back\\slash.htm");
    makeFile(root + "/back/slash.htm"); // the file the backslash would have displaced
    // The folder's own name holds the line break here, while the name of the file is plain: the
    // rule applies to the whole path.
    makeFile(root + "/folder\rname/inner.htm");
    // Names that are not UTF-8 can only be made and removed through their bytes.
    const QByteArray badFile = QFile::encodeName(root) + "/bad\xff.htm";
    // This folder's name cannot be turned into text without loss, so it is rejected as a whole and
    // its file is not named. In the list it ends in "/".
    const QByteArray badFolder = QFile::encodeName(root) + "/bad\xfe";
    const QByteArray badInner = badFolder + "/inner.htm";
    QVERIFY(::mkdir(badFolder.constData(), 0755) == 0);
    for (const QByteArray& path : {badFile, badInner}) {
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }

    // The files with broken names are removed right after the scan and before any comparison, as a
    // failing QCOMPARE would return and leave them behind. The inner file goes before its folder,
    // because rmdir() removes empty folders only.
    const ScanResult r = scanFolder(root, onlyDocuments("*.htm"));
    ::unlink(badInner.constData());
    ::unlink(badFile.constData());
    ::rmdir(badFolder.constData());

    QCOMPARE(relativeBookPaths(r), (QStringList{"back/slash.htm", "good.htm"}));
    QCOMPARE(r.rejected.size(), 5);
    QVERIFY(r.rejected.contains(root + "/back\\slash.htm"));
    QVERIFY(r.rejected.contains(root + "/two\nlines.htm"));
    QVERIFY(r.rejected.contains(root + "/folder\rname/inner.htm"));
    // Bytes that are not valid text appear as the replacement character in a QString. The reported
    // path is meant for reading and cannot be used to open the file.
    QVERIFY(r.rejected.contains(root + "/bad" + QChar::ReplacementCharacter + ".htm"));
    QVERIFY(r.rejected.contains(root + "/bad" + QChar::ReplacementCharacter + "/"));
}

void TestFolderScan::unreadableFolders_data() {
    QTest::addColumn<QString>("start"); // relative to the fixture root
    QTest::addColumn<QStringList>("found");
    // A folder that cannot be listed ends the walk at that point: neither its own file nor the one
    // in locked/inner/ appears, while its neighbours are listed as usual.
    QTest::newRow("locked subfolder contributes nothing") << "" << QStringList{"open/page.htm", "top.htm"};
    QTest::newRow("locked start folder") << "locked" << QStringList{};
    QTest::newRow("missing start folder") << "missing" << QStringList{};
    // A start "folder" that is really a file cannot be listed either, and the file itself does not
    // turn up as an entry.
    QTest::newRow("start is a file") << "top.htm" << QStringList{};
}

void TestFolderScan::unreadableFolders() {
    QFETCH(QString, start);
    QFETCH(QStringList, found);
    QTemporaryDir dir;
    const QString root = dir.path();
    makeFile(root + "/top.htm");
    makeFile(root + "/open/page.htm");
    makeFile(root + "/locked/secret.htm");
    makeFile(root + "/locked/inner/deeper.htm");
    // QTemporaryDir makes a folder that only its owner may enter. The scan may run under another
    // user, who needs to get in here, or every row would come out empty for the wrong reason.
    QVERIFY(::chmod(QFile::encodeName(root).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(root + "/locked").constData(), 0) == 0);

    // The result is stored first and judged later: the permissions have to be restored before
    // QSKIP or a failing QCOMPARE can leave the function.
    const auto paths = scanWithoutPrivileges(start.isEmpty() ? root : root + u'/' + start, onlyDocuments("*.htm"));
    ::chmod(QFile::encodeName(root + "/locked").constData(), 0755); // so the fixture can be removed
    if (!paths)
        QSKIP("cannot scan as an ordinary user here");
    const QString prefix = QStringLiteral("/");
    QStringList relative;
    for (const QString& p : *paths)
        relative << p.mid(prefix.size());
    QCOMPARE(relative, found);
}

void TestFolderScan::progressRunsToTheEndAndResets() {
    QTemporaryDir dir;
    makeFile(dir.path() + "/a/page.htm");
    QList<int> positions;
    scanFolder(dir.path(), ScanFilters(), [&](int p) { positions << p; });
    // At least three positions are needed for the checks below: the first step, the full bar and
    // the return to 0.
    QVERIFY(positions.size() >= 3);
    QCOMPARE(positions.first(), 1);
    QCOMPARE(positions.last(), 0);
    QVERIFY(positions.contains(100));
    // The last position is the return to 0 and would break the rising order, so the loop stops one
    // short of it. A run such as 1, 50, 100, 0 passes; a repeated or falling value before the end
    // does not.
    for (int i = 1; i + 1 < positions.size(); ++i)
        QVERIFY(positions[i] > positions[i - 1] && positions[i] <= 100);
}

void TestFolderScan::chooseFiles_data() {
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QStringList>("content");
    QTest::addColumn<QStringList>("pages");
    const QStringList defaults{".htm", ".txt", ".doc", ".pdf",  ".js",  ".swf", ".xml", ".css", ".ppt", ".wav", ".mp3",
                               ".wma", ".wmv", ".mpg", ".mpeg", ".avi", ".asf", ".mov", ".qt",  ".rm",  ".ra"};
    QTest::newRow("pages and pictures") << QStringList{"/b/index.htm", "/b/logo.jpg", "/b/notes.txt"} << defaults
                                        << QStringList{"/b/index.htm", "/b/notes.txt"};
    QTest::newRow("images only") << QStringList{"/b/a.jpg", "/b/b.png", "/b/c.ico"} << defaults << QStringList{};
    // The tokens are looked for in the whole book path, so the folder's name makes the picture a
    // page. "/b/y/b.gif" has no token anywhere in its path and is chosen without becoming one.
    QTest::newRow("image in an x.htm folder")
        << QStringList{"/b/x.htm/a.jpg", "/b/y/b.gif"} << defaults << QStringList{"/b/x.htm/a.jpg"};
    QTest::newRow("folder named notes.doc")
        << QStringList{"/b/notes.doc/pic.png"} << defaults << QStringList{"/b/notes.doc/pic.png"};
    // ".htm" and ".txt" both occur in this path, but one hit is enough; the file must not enter
    // the list a second time.
    QTest::newRow("two tokens, listed once") << QStringList{"/b/a.htm.txt"} << defaults << QStringList{"/b/a.htm.txt"};
    // Book paths are in lower case, so a token in capitals finds nothing here, although
    // matchesExtensionToken() would accept the same pair during the scan.
    QTest::newRow("tokens are case-sensitive") << QStringList{"/b/a.htm"} << QStringList{".HTM"} << QStringList{};
    // ".*" is replaced by the fixed tokens, which are not the default ones: "b.css" is no page
    // here but would be with the default filters, and for "a.wmx" it is the other way round.
    QTest::newRow("any file: the fixed tokens")
        << QStringList{"/b/a.wmx", "/b/b.css", "/b/c.jpg", "/b/readme", "/b/d.mpeg", "/b/e.js"} << QStringList{".*"}
        << QStringList{"/b/a.wmx", "/b/d.mpeg", "/b/e.js"};
    QTest::newRow("nothing ticked") << QStringList{} << defaults << QStringList{};
}

void TestFolderScan::chooseFiles() {
    QFETCH(QStringList, ticked);
    QFETCH(QStringList, content);
    QFETCH(QStringList, pages);
    const QList<ScanEntry> entries = entriesFor(ticked);
    // The namespace has to be written out: inside this class the plain name means the test slot,
    // which hides the function under test.
    const ChosenBook book = quillary::chooseFiles(entries, content);
    QCOMPARE(book.contentFileList, pages);
    QCOMPARE(book.chosenFiles.size(), entries.size());
    // Every ticked entry has to come back as a chosen file, page or not, in the same order and
    // with both paths unchanged.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QCOMPARE(book.chosenFiles[i].bookPath, entries[i].bookPath);
        QCOMPARE(book.chosenFiles[i].sourcePath, entries[i].sourcePath);
    }
}

void TestFolderScan::nextAfterScan_data() {
    QTest::addColumn<QString>("documents");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("listed");
    QTest::addColumn<QStringList>("pages");
    // The three pictures are listed, "b.PNG" too as matching ignores case, yet image tokens never
    // count as content. This empty page list is what leads to the warning on the project page.
    QTest::newRow("images only: no page")
        << ScanFilters().documents << QStringList{"pics/a.jpg", "pics/b.PNG", "c.gif"} << 3 << QStringList{};
    // "b.HTM" counts as a page because the book path is in lower case by the time the tokens are
    // looked for. There are 4 entries for 4 files, as ".*" is the one token left to search with.
    QTest::newRow("every file") << "*.*,*.txt" << QStringList{"a.css", "b.HTM", "README", "Rthisedir"} << 4
                                << QStringList{"b.htm"};
    // "notes.md" fits no default token, which leaves 4 of the 5 files. "logo.jpg" is listed but is
    // no page, and the pages come in check-list order, not in the order the files were made.
    QTest::newRow("default filters") << ScanFilters().documents
                                     << QStringList{"index.html", "style.css", "logo.jpg", "song.mp3", "notes.md"} << 4
                                     << QStringList{"index.html", "song.mp3", "style.css"};
}

void TestFolderScan::nextAfterScan() {
    QFETCH(QString, documents);
    QFETCH(QStringList, files);
    QFETCH(int, listed);
    QFETCH(QStringList, pages);
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const QString& f : files)
        makeFile(root + u'/' + f);
    ScanFilters filters;
    filters.documents = documents;
    const ScanResult r = scanFolder(root, filters);
    QCOMPARE(r.entries.size(), listed);
    // The scan's own content tokens are passed on, so this checks that the two steps fit together:
    // what scanFolder() returns is what chooseFiles() expects.
    const ChosenBook book = quillary::chooseFiles(r.entries, r.contentExtensions); // every entry ticked
    QCOMPARE(book.chosenFiles.size(), listed);
    const QString prefix = QStringLiteral("/");
    QStringList relative;
    for (const QString& p : book.contentFileList)
        relative << p.mid(prefix.size());
    QCOMPARE(relative, pages);
}

void TestFolderScan::limitKeepsLinkedFilesFirst_data() {
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("linked");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<int>("preferredKept");
    const QStringList all{"a.htm", "b.css", "c.htm", "d.png", "e.htm"};
    QTest::newRow("room for all") << 5 << QStringList{"/d.png"} << all << 1;
    // The two linked files take two of the three places and the last goes to the first of the
    // others, "a.htm". It then stands in front of them, because the kept entries return to
    // check-list order.
    QTest::newRow("linked files first, then the others in order")
        << 3 << QStringList{"/b.css", "/d.png"} << QStringList{"a.htm", "b.css", "d.png"} << 2;
    // With three linked files for two places the earlier ones in the list win: "e.htm" is left
    // over although a page links to it, and the result counts 2, not 3.
    QTest::newRow("more linked files than room")
        << 2 << QStringList{"/b.css", "/d.png", "/e.htm"} << QStringList{"b.css", "d.png"} << 2;
    QTest::newRow("nothing linked: the list's order") << 2 << QStringList{} << QStringList{"a.htm", "b.css"} << 0;
}

void TestFolderScan::limitKeepsLinkedFilesFirst() {
    QFETCH(int, limit);
    QFETCH(QStringList, linked);
    QFETCH(QStringList, kept);
    QFETCH(int, preferredKept);
    QTemporaryDir dir;
    for (const char* f : {"a.htm", "b.css", "c.htm", "d.png", "e.htm"})
        makeFile(dir.path() + u'/' + QLatin1String(f));
    // The limit of 100 lets all five files through, so whatever overCap and overCapFiles hold
    // afterwards was put there by keepPreferredFirst().
    ScanResult r = scanFolder(dir.path(), ScanFilters(), {}, {}, 100);
    // `linked` holds book paths with their leading "/", as the entries do, whereas `kept` has them
    // without it, as relativeBookPaths() returns them.
    QCOMPARE(keepPreferredFirst(r, limit, [&](const ScanEntry& e) { return linked.contains(e.bookPath); }),
             preferredKept);
    QCOMPARE(relativeBookPaths(r), kept);
    QCOMPARE(r.overCap, 5 - int(kept.size()));
    QCOMPARE(r.overCapFiles.size(), 5 - kept.size());
    // The paths left over are real ones, so the folder and its separator are cut off before the
    // comparison. No file may be both kept and left over.
    for (const QString& path : std::as_const(r.overCapFiles))
        QVERIFY(!kept.contains(path.mid(dir.path().size() + 1)));
}

// The scan has no widgets, so a core application without a display is enough. The class with
// Q_OBJECT stands in this source file and not in a header, which is why moc's output has to be
// included below it.
QTEST_GUILESS_MAIN(TestFolderScan)
#include "test_folder_scan.moc"
