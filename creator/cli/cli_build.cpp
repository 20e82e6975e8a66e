#include "creator/cli/cli_build.h"

#include "container/constants.h"
#include "creator/cli/build_report.h"
#include "creator/cli/cli_left_out.h"
#include "creator/cli/cli_output.h"
#include "creator/cli/cli_request.h"
#include "creator/cli/printable.h"
#include "creator/cli/terminal_progress.h"
#include "creator/core/book_choices.h"
#include "creator/core/ebook_compiler.h"
#include "creator/linkcheck/link_check.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <optional>

namespace quillary {

namespace {

// The entry of `chosen` that the file path `given` names (relative to the current folder or to the
// book's folder), or -1.
qsizetype findChosen(const QString& given, const QString& folder, const QList<ScanEntry>& chosen) {
    QStringList candidates{QFileInfo(given).absoluteFilePath()};
    if (QFileInfo(given).isRelative())
        candidates << QFileInfo(QDir(folder), given).absoluteFilePath();
    for (const QString& candidate : candidates) {
        const QString clean = QDir::cleanPath(candidate);
        const QString canonical = QFileInfo(candidate).canonicalFilePath();
        for (qsizetype i = 0; i < chosen.size(); ++i) {
            const QString source = QDir::cleanPath(chosen[i].sourcePath);
            if (source == clean || (!canonical.isEmpty() && QFileInfo(source).canonicalFilePath() == canonical))
                return i;
        }
    }
    return -1;
}

} // namespace

// The scan of `folder`, with a sign of life on a terminal: a large tree takes a while. It lists up to
// four times what the viewer indexes, so a choice can be made among them (chooseUnderTheLimit); any
// further files are only counted, which keeps a scan of a whole disk within memory. `excluded` is the
// one file it never takes (the eBook being made).
ScanResult scanWithProgress(const QString& folder, const ScanFilters& filters, const QString& excluded,
                            CliOutput& output) {
    TerminalProgress progress(output);
    const QString shown = printable(folder);
    ScanResult scan = scanFolder(
        folder, filters, [&](int position) { progress.scanning(shown, position); }, excluded,
        4 * int(container::kMaxIndexedFiles));
    progress.clear();
    return scan;
}

// Past the viewer's index, the start page, the named pictures and what the pages link to (style sheets,
// scripts, pictures, fonts) go in before what nothing links to; says what was chosen.
void chooseUnderTheLimit(ScanResult& scan, const BuildRequest& request, CliOutput& output) {
    const int limit = int(container::kMaxIndexedFiles);
    if (scan.entries.size() <= limit)
        return;
    QSet<QString> wanted = checkLinks(scan.startFolder, scan.entries).reached;
    wanted << QStringLiteral("/index.html") << QStringLiteral("/index.htm");
    for (const QString* given : {&request.start, &request.splash, &request.logo, &request.icon})
        if (const qsizetype at = given->isEmpty() ? -1 : findChosen(*given, request.folder, scan.entries); at >= 0)
            wanted << scan.entries[at].bookPath;
    const qsizetype found = scan.entries.size() + scan.overCap;
    const int kept = keepPreferredFirst(scan, limit, [&](const ScanEntry& e) { return wanted.contains(e.bookPath); });
    output.line(QStringLiteral("%1 found; an eBook's viewer indexes %2: %3 went in first (the start page, the "
                               "pictures named and what the pages link to), then %4 that nothing links to; %5 left out")
                    .arg(counted(found, "file", "files"))
                    .arg(limit)
                    .arg(counted(kept, "file", "files"))
                    .arg(counted(limit - kept, "file", "files"))
                    .arg(counted(scan.overCap, "file", "files")));
}

namespace {

// The default start page: the folder's own index.html, else its index.htm (any letter case), when it
// counts as a page; otherwise the first page in the list.
QString defaultStartPage(const ScanResult& scan, const ChosenBook& book) {
    for (const QString& name : {QStringLiteral("index.html"), QStringLiteral("index.htm")}) {
        for (const ScanEntry& e : book.chosenFiles) {
            if (e.sourcePath.startsWith(scan.startFolder) &&
                e.sourcePath.mid(scan.startFolder.size()).compare(name, Qt::CaseInsensitive) == 0 &&
                book.contentFileList.contains(e.bookPath))
                return e.bookPath;
        }
    }
    return book.contentFileList.first();
}

// The build settings page's choices; each one named moves forward in the chosen files as the page's
// selectors move it: start page to 0, splash to 1, logo to 2, icon to 3, only with more than 5 files.
// Returns an exit code when one names no file of the book or a file of the wrong kind.
std::optional<int> applyPicks(const BuildRequest& request, ChosenBook& book, container::BookSettings& s,
                              CliOutput& output) {
    struct Pick {
        const char* option;
        const QString& given;
        std::string* target;
        PickRole role;
        const char* kindName;
    };
    const Pick picks[] = {
        {"--start", request.start, &s.startPage, PickRole::StartPage, "a page of the book"},
        {"--splash", request.splash, &s.splashFile, PickRole::Splash, "a JPEG picture (.jpg, .jpeg)"},
        {"--logo", request.logo, &s.logoFile, PickRole::Logo, "a JPEG picture (.jpg, .jpeg)"},
        {"--icon", request.icon, &s.iconFile, PickRole::Icon, "an icon (.ico)"},
    };
    for (const Pick& pick : picks) {
        if (pick.given.isEmpty())
            continue;
        const qsizetype at = findChosen(pick.given, request.folder, book.chosenFiles);
        if (at < 0)
            return output.cannotRun(
                QStringLiteral("%1: \"%2\" is not among the files found in \"%3\"")
                    .arg(QLatin1String(pick.option), printable(pick.given), printable(request.folder)));
        const QString bookPath = book.chosenFiles[at].bookPath;
        const bool eligible = pick.role == PickRole::StartPage ? book.contentFileList.contains(bookPath)
                                                               : offeredFor(pick.role, bookPath);
        if (!eligible)
            return output.cannotRun(
                QStringLiteral("%1: \"%2\" is not %3")
                    .arg(QLatin1String(pick.option), printable(pick.given), QLatin1String(pick.kindName)));
        *pick.target = bookPath.toStdString();
        moveForward(book.chosenFiles, bookPath, pick.role);
    }
    return std::nullopt;
}

} // namespace

std::optional<int> chooseBook(const BuildRequest& request, const ScanResult& scan, ChosenBook& book,
                              container::BookSettings& s, CliOutput& output) {
    if (scan.entries.isEmpty())
        return output.cannotRun(QStringLiteral("no file in \"%1\" matches the filters").arg(printable(request.folder)));
    book = chooseFiles(scan.entries, scan.contentExtensions);
    if (book.contentFileList.isEmpty())
        return output.cannotRun(QStringLiteral("no file in \"%1\" counts as a page (documents or multimedia)")
                                    .arg(printable(request.folder)));
    s.startPage = defaultStartPage(scan, book).toStdString();
    return applyPicks(request, book, s, output);
}

// Puts what the scan left out into `log`; `output` names every link the scan followed out of the book's
// folder.
void logScanLeftOut(const ScanResult& scan, LeftOutLog& log, CliOutput& output) {
    for (const QString& path : scan.collisions) {
        const QString bookPath = u'/' + path.mid(scan.startFolder.size()).toLower();
        QString kept;
        for (const ScanEntry& e : scan.entries)
            if (e.bookPath == bookPath)
                kept = e.sourcePath;
        log.fault(path, kept.isEmpty()
                            ? QStringLiteral("another file has the same book path")
                            : QStringLiteral("its name differs from %1 only in letter case, and the book holds that "
                                             "one under the same path")
                                  .arg(kept));
    }
    for (const QString& path : scan.rejected)
        log.fault(path, QStringLiteral("its name cannot be stored in an eBook"));
    for (const QString& path : scan.overCapFiles)
        log.fault(path, QStringLiteral("the book's %1 files are reached").arg(container::kMaxIndexedFiles),
                  log.verbose());
    for (const QString& path : scan.excluded)
        log.choice(path, QStringLiteral("matches --exclude"));
    for (const QString& folder : hiddenFoldersUnder(scan.startFolder))
        log.quiet(folder, QStringLiteral("a hidden folder"));
    if (!scan.excludedFile.isEmpty())
        log.quiet(scan.excludedFile, QStringLiteral("it is the eBook being made"));
    for (const QString& line : scan.passedBy) {
        const qsizetype colon = line.lastIndexOf(QStringLiteral(": "));
        log.quiet(line.left(colon), line.mid(colon + 2));
    }
    // A link out of the book's folder may reach the author's private files: it goes in only on purpose.
    for (const QString& line : scan.linksOutside) {
        if (scan.outsideLinksFollowed) {
            output.line(printable(QStringLiteral("Link followed out of the book's folder: %1").arg(line)));
            continue;
        }
        log.fault(line.left(line.indexOf(QStringLiteral(" -> "))),
                  QStringLiteral("a link leading out of the book's folder"));
    }
    if (!scan.outsideLinksFollowed && !scan.linksOutside.isEmpty())
        output.error(QStringLiteral("Links leading out of the book's folder are left out; --follow-outside-links takes "
                                    "them in, if what they lead to belongs in the book."));
}

namespace {

// The status window's lines on the output, files left out on the error stream, and on a terminal a
// progress bar below the lines that counts bytes, so one large file moves it too.
class TerminalObserver final : public CompileObserver {
public:
    TerminalObserver(int total, LeftOutLog& log, CliOutput& output)
        : m_total(total), m_log(log), m_output(output), m_progress(output) {}

    void statusLine(const QString& line) override {
        m_progress.clear();
        m_output.line(printable(line));
        drawBar();
    }
    void leftOut(const QString& line) override {
        m_progress.clear();
        m_output.error(printable(line));
        m_log.compileLine(line);
        drawBar();
    }
    void progressStep() override {
        ++m_done;
        drawBar();
    }
    void bytesStored(qint64 done, qint64 total) override {
        m_bytes = done;
        m_totalBytes = total;
        drawBar();
    }
    void compileEnded(CompileOutcome) override {
        m_progress.clear();
        m_ended = true;
    }

private:
    void drawBar() {
        if (m_ended || m_total <= 0)
            return;
        const double part = m_totalBytes > 0 ? double(m_bytes) / double(m_totalBytes) : double(m_done) / m_total;
        m_progress.bar(part, m_done, m_total, m_bytes);
    }

    int m_total;
    int m_done = 0;
    qint64 m_bytes = 0;
    qint64 m_totalBytes = 0;
    bool m_ended = false;
    LeftOutLog& m_log;
    CliOutput& m_output;
    TerminalProgress m_progress;
};

// `build --list`: the files as they would go in, with their sizes, the start page and the total.
void printList(const QList<ScanEntry>& files, const container::BookSettings& settings, CliOutput& output) {
    qint64 total = 0;
    for (const ScanEntry& e : files) {
        const qint64 size = QFileInfo(e.sourcePath).size();
        total += size;
        output.line(QStringLiteral("  %1  %2").arg(size, 10).arg(printable(e.bookPath)));
    }
    output.line(QStringLiteral("Start page: %1").arg(printable(QString::fromStdString(settings.startPage))));
    output.line(QStringLiteral("%1, %2").arg(counted(files.size(), "file", "files"), counted(total, "byte", "bytes")));
}

// The closing count of files left out, the --left-out list, and what they mean for the exit code.
int closeBuild(const LeftOutLog& log, const QString& leftOutFile, bool strict, int exitCode, CliOutput& output) {
    log.close();
    if (!leftOutFile.isEmpty()) {
        if (const Result<void, QString> written = log.write(leftOutFile); !written) {
            output.error(written.error());
            exitCode = exitCode == kExitDone ? kExitFailed : exitCode;
        }
    }
    if (strict && log.faults() > 0 && exitCode == kExitDone)
        return output.failure(QStringLiteral("--strict: the build fails because files were left out"));
    return exitCode;
}

// What broken links mean for the exit code: with --strict, a failure.
int closeLinks(int broken, bool strict, int exitCode, CliOutput& output) {
    if (strict && broken > 0 && exitCode == kExitDone)
        return output.failure(QStringLiteral("--strict: the build fails because of %1")
                                  .arg(counted(broken, "broken link", "broken links")));
    return exitCode;
}

// The eBook the request writes: -o, or ebook.exe in the current folder or in the folder -o names. A
// book for Windows named without an extension gets ".exe".
QFileInfo outputTarget(const BuildRequest& request) {
    const QFileInfo given(request.output.isEmpty() ? QStringLiteral("ebook.exe") : request.output);
    if (given.isDir())
        return QFileInfo(QDir(given.absoluteFilePath()), QStringLiteral("ebook.exe"));
    const QString name = outputNameFor(given.fileName(), request.headFor);
    return name == given.fileName() ? given : QFileInfo(given.absolutePath() + u'/' + name);
}

// The files of the folder the build leaves out on purpose, for the link check's reasons.
QHash<QString, LinkKind> leftOutWhy(const ScanResult& scan) {
    QHash<QString, LinkKind> why;
    for (const QString& path : scan.overCapFiles)
        why.insert(path, LinkKind::OverLimit);
    for (const QString& path : scan.excluded)
        why.insert(path, LinkKind::Excluded);
    return why;
}

// The link check of the book's pages and style sheets; prints its summary line last, after the broken
// links when `details` and the addresses not checked with --verbose. Returns the number of broken links;
// 0, with nothing printed, after --no-link-check.
// `done`: the report of a check the compile has already run along with its search, if any.
int reportLinks(const BuildRequest& request, const ScanResult& scan, const QList<ScanEntry>& bookFiles, bool details,
                CliOutput& output, const LinkCheckRun* done = nullptr) {
    if (!request.linkCheck)
        return 0;
    const LinkReport report =
        done && done->report ? *done->report : checkLinks(scan.startFolder, bookFiles, {}, leftOutWhy(scan));
    const LinkReportText text = describeLinks(report, scan.startFolder, request.folder, request.all);
    for (const QString& line : text.unreadable + text.unchecked)
        output.error(printable(line));
    if (details || request.verbose)
        for (const QString& line : text.broken)
            output.line(printable(line));
    if (request.verbose)
        for (const QString& line : text.external)
            output.line(printable(line));
    output.line(printable(text.summary));
    return report.brokenCount();
}

} // namespace

int runCheck(const QStringList& args, CliOutput& output) {
    BuildRequest request;
    request.command = QStringLiteral("check");
    if (auto exitCode = readRequest(args, request, output))
        return *exitCode;
    if (!request.linkCheck)
        return output.usageError(QStringLiteral("check and --no-link-check: the check is all that check does"));
    const QFileInfo target = outputTarget(request);
    ScanResult scan = scanWithProgress(QFileInfo(request.folder).absoluteFilePath(), request.filters,
                                       target.absoluteFilePath(), output);
    chooseUnderTheLimit(scan, request, output);
    LeftOutLog log(output, scan.startFolder, request.verbose, request.verbose || request.all);
    logScanLeftOut(scan, log, output);
    const int broken = reportLinks(request, scan, scan.entries, true, output);
    const int exitCode = closeBuild(log, request.leftOutFile, false, kExitDone, output);
    if (request.strict && broken > 0 && exitCode == kExitDone)
        return output.failure(QStringLiteral("--strict: %1").arg(counted(broken, "broken link", "broken links")));
    return exitCode;
}

int runBuild(const QStringList& args, CliOutput& output, const QString& creatorFile) {
    BuildRequest request;
    if (auto exitCode = readRequest(args, request, output))
        return *exitCode;

    // A book for Windows needs its head before anything else is done; a Linux build that lacks its stub
    // (an unpackaged creator) is stopped by the compile as before.
    const Result<BookHead, QString> head = findBookHead(request.headFor, creatorFile);
    if (!head && request.headFor == HeadPlatform::Windows)
        return output.cannotRun(head.error());
    if (head)
        output.line(printable(head->summary()));
    const QFileInfo target = outputTarget(request);

    // Everything the project page would find, every entry ticked, but never an earlier eBook at the
    // output's place, so that a new build does not swallow the one before. Anything else standing there
    // (a page of the book) is scanned as usual, and the compiler refuses to write over it.
    const QString earlierBook = earlierEbookAt(target.absoluteFilePath());
    ScanResult scan =
        scanWithProgress(QFileInfo(request.folder).absoluteFilePath(), request.filters, earlierBook, output);
    chooseUnderTheLimit(scan, request, output);
    LeftOutLog log(output, scan.startFolder, request.verbose, request.verbose || request.all);
    logScanLeftOut(scan, log, output);
    ChosenBook book;
    container::BookSettings& s = request.settings;
    if (auto exitCode = chooseBook(request, scan, book, s, output))
        return *exitCode;

    if (request.list) {
        printList(book.chosenFiles, s, output);
        const int broken = reportLinks(request, scan, book.chosenFiles, false, output);
        return closeLinks(broken, request.strict,
                          closeBuild(log, request.leftOutFile, request.strict, kExitDone, output), output);
    }
    if (request.strict && log.faults() > 0)
        return closeBuild(log, request.leftOutFile, true, kExitDone, output);
    // With --strict a broken link stops the build before anything is written; otherwise the check's
    // lines come after the compile's.
    if (request.strict) {
        if (const int broken = reportLinks(request, scan, book.chosenFiles, true, output); broken > 0)
            return closeLinks(broken, true, kExitDone, output);
    }

    CompileJob job;
    job.settings = s;
    for (const ScanEntry& e : book.chosenFiles)
        job.chosenFiles << BookFile{e.bookPath, e.sourcePath};
    job.outputFolder = target.absolutePath();
    job.outputName = target.fileName();
    job.creatorFile = creatorFile;
    job.headFor = request.headFor;
    job.searchIndex = request.search;
    job.compress = request.compress;
    // The check reads the pages along with the search, and reports after the compile's lines.
    LinkCheckRun linkCheck{scan.startFolder, leftOutWhy(scan), {}, {}};
    if (request.linkCheck && !request.strict)
        job.linkCheck = &linkCheck;

    output.line(QStringLiteral("Compilation status:"));
    for (const QString& warning : productWarnings(s))
        output.line(warning);
    output.line(QStringLiteral("Start page: %1").arg(printable(QString::fromStdString(s.startPage))));
    TerminalObserver observer(static_cast<int>(job.chosenFiles.size()), log, output);
    EbookCompiler compiler;
    const CompileResult result = compiler.compile(job, observer);
    if (result.outcome != CompileOutcome::Done) {
        closeBuild(log, request.leftOutFile, false, kExitFailed, output);
        return output.failure(QStringLiteral("no eBook was written to %1").arg(printable(result.outputPath)));
    }
    output.line(
        QStringLiteral("%1 in %2").arg(counted(result.storedFiles, "file", "files"), printable(result.outputPath)));
    if (!request.strict)
        reportLinks(request, scan, book.chosenFiles, false, output, &linkCheck);
    return closeBuild(log, request.leftOutFile, request.strict, kExitDone, output);
}

} // namespace quillary
