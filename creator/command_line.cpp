#include "creator/command_line.h"

#include "container/book_index.h"
#include "creator/book_choices.h"
#include "creator/build_report.h"
#include "creator/ebook_compiler.h"
#include "creator/folder_scan.h"
#include "creator/link_check.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace quillary {

namespace {

using container::BookSettings;

const char* const kUsage = R"(Usage:
  quillary build FOLDER [options]   make an eBook of the web pages in FOLDER
  quillary build --list FOLDER      show what would go into the eBook, write nothing
  quillary check FOLDER [options]   name every link of the pages to a file the eBook would not hold
  quillary info BOOK                show what an eBook holds
  quillary --help | --version       (also: quillary build --help, quillary info --help)

Build options:
  -o, --output FILE     the eBook to write (default: ebook.exe in the current folder); an existing
                        folder receives ebook.exe. An earlier eBook of that name is replaced only when
                        the new one is complete; anything else there (a folder, a device, a read-only
                        file, one of the book's own files, quillary itself) is never replaced.
  --title T             the book's title (window caption); --author A, --home URL, --email E: shown
                        in the book's info box. Each at most 95 characters and 99 bytes of UTF-8.
  --start PAGE          the start page (default: FOLDER's own index.html or index.htm, else the first
                        page found); --splash IMG and --logo IMG: JPEG pictures (.jpg, .jpeg);
                        --icon ICO: an .ico file. Each names a file in FOLDER, as a path relative to
                        the current folder or to FOLDER.
  --size SIZE           800x600, 1024x768 (default), 1152x864, 1280x1024 or WxH (up to 4 digits each)
  --position POS        center (default), topleft, or TOP,LEFT in pixels (up to 4 digits each)
  --no-print            the reader cannot print the book
  --no-esc              the Escape key does not close the book
  --docs "*.htm*,..."   the document filter (default "*.htm*,*.txt,*.doc,*.pdf,*.js,*.swf,*.xml,*.css,*.ppt");
                        images "*.jpg,*.jpeg,*.gif,*.png,*.ico" are always included
  --no-multimedia       leave out audio and video (*.wav,*.mp3,*.wma,*.wmv,*.mpg,*.mpeg,*.avi,...)
  --all                 take every file of the folder tree, whatever its type (instead of the
                        filters); hidden folders, the eBook being made, files a book cannot hold,
                        pipes, sockets, devices, broken or looping links and folders deeper than
                        31 levels are still left out, and named with the reason
  --exclude PATTERN     leave out the files and folders PATTERN matches (repeatable): a pattern over
                        the path below FOLDER, "*" and "?" within one name, "**" across folders; a
                        pattern without "/" matches a name at any depth; a folder leaves its whole
                        tree out (--exclude "_sources" --exclude "**/*.map" --exclude "old/")
  --left-out FILE       write every file left out to FILE, one "PATH<tab>REASON" a line
  --list                print the files, their sizes, the start page and the total; write nothing
  --strict              any file left out or any broken link makes the build fail; files the scan
                        leaves out and broken links stop it before anything is written
  --verbose             name every broken link, every web and e-mail address not checked and every
                        file left out, with its reason
  --no-link-check       build without following the pages' links (large generated pages take time)
  --no-search           build without the book's own search and contents (the page
                        /quillary-search.html, opened in the window with Ctrl+Shift+F)

The filters: the default document, image and multimedia filters are the classic lists of the wizard's
project page, so today's types (.svg, .webp, .mjs, .wasm, .woff2, .mp4, .webm, .json, ...) are not
taken by default. Add a type with --docs (for example --docs "*.htm*,*.css,*.js,*.svg,*.mp4"; images
"*.jpg,*.jpeg,*.gif,*.png,*.ico" are always added, and patterns of more than three letters after the
dot are cut to three, so "*.woff2" takes what "*.wof" takes), or take every file with --all.

FOLDER is the book's site root: a file is stored as "/" and its path below FOLDER, lower-cased, so a
link that starts with "/" finds the book's own files, as on a web server whose document root is FOLDER,
and no folder above it goes into the book. FOLDER is scanned as the wizard's project page scans it
(hidden folders skipped; links followed, each file stored under the link's own path, a link leading out
of FOLDER named, a link looping back skipped and named) and every file found goes into the book, except
the eBook being made, up to the 50000 files the viewer indexes and as many as the book's window holds:
the viewer finds the options, the file list and the size table only within 1500000 bytes behind byte
380000 (some 25000 files of short names); a book past that stops with the sizes, before it is written.
Files are ordered by their lower-case paths, letter by letter (Unicode code points), the same on
every machine. Files left out (unreadable, too large, a name a book cannot hold, past the limit) are
named on standard error, the others (--exclude, hidden folders, what the scan passes by) with --verbose;
the closing lines count them by reason and by top-level folder.

Links: after the scan, every href, src, srcset, poster, data, background, CSS url(...) and @import of
the book's pages (.htm, .html, .xhtml, .shtml) and style sheets (.css) is followed as the eBook's window
follows it. `build` prints one summary line (each broken link with --verbose); `check` takes the same
options, writes nothing and names each broken link with its file, line and column: missing, outside
the book's folder, left out of the book (by the filters or a hidden folder), by --exclude or by the
file limit, a folder, written in another letter case than the file's name, or naming one of two files
whose names differ only in letter case (the book serves the other). <link rel="canonical">,
"alternate" and the like, which no browser loads, are not followed. Web and e-mail addresses are listed
with --verbose only.
A page or style sheet past one of the check's limits (64 MB, elements nested 1000 deep, 500 attributes
on one element, 30 seconds, or four times its size plus 96 MB of memory) is named as not checked, with
the reason, and the check goes on.

Exit codes: 0 done; 1 the compile failed, `--strict` found files left out or broken links, or `info`
found no sound eBook; 2 the command line cannot be carried out (the reason is printed). Without arguments
quillary opens its wizard.
)";

// Shows a code point as text, or as an escape when it would act on the terminal instead: C0 and C1
// controls, DEL, line and paragraph separators, and the bidirectional overrides. A backslash is
// doubled, so every escape reads back unambiguously.
void appendPrintable(QString& to, char32_t c) {
    switch (c) {
    case U'\\':
        to += QStringLiteral("\\\\");
        return;
    case U'\n':
        to += QStringLiteral("\\n");
        return;
    case U'\r':
        to += QStringLiteral("\\r");
        return;
    case U'\t':
        to += QStringLiteral("\\t");
        return;
    case U'\x1b':
        to += QStringLiteral("\\e");
        return;
    default:
        break;
    }
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F))
        to += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    else if (c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
             (c >= 0x2066 && c <= 0x2069))
        to += QStringLiteral("\\u{%1}").arg(uint(c), 4, 16, QLatin1Char('0'));
    else
        to += QString::fromUcs4(&c, 1);
}

QString printable(const QString& text) {
    QString shown;
    for (char32_t c : text.toUcs4())
        appendPrintable(shown, c);
    return shown;
}

// Bytes read from a book, shown as UTF-8 text; a byte that starts no valid UTF-8 sequence is \xNN.
QString printable(std::string_view bytes) {
    QString shown;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = b < 0x80                 ? 1
                                   : b >= 0xC2 && b <= 0xDF ? 2
                                   : b >= 0xE0 && b <= 0xEF ? 3
                                   : b >= 0xF0 && b <= 0xF4 ? 4
                                                            : 0;
        bool valid = length > 0 && i + length <= bytes.size();
        char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        valid = valid && !(length == 3 && c < 0x800) && !(length == 4 && (c < 0x10000 || c > 0x10FFFF)) &&
                !(c >= 0xD800 && c <= 0xDFFF);
        if (!valid) {
            shown += QStringLiteral("\\x%1").arg(uint(b), 2, 16, QLatin1Char('0'));
            ++i;
            continue;
        }
        appendPrintable(shown, c);
        i += length;
    }
    return shown;
}

void out(const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}

// One line on standard error, after whatever standard output holds so far.
void err(const QString& line) {
    std::fflush(stdout);
    std::fprintf(stderr, "quillary: %s\n", line.toLocal8Bit().constData());
}

// The command line itself is wrong: the one place that points at --help.
int usageError(const QString& reason) {
    err(reason + QStringLiteral(" (see quillary --help)"));
    return kExitUsage;
}

// The command line is right, but what it names cannot be used.
int cannotRun(const QString& reason) {
    err(reason);
    return kExitUsage;
}

int failure(const QString& reason) {
    err(reason);
    return kExitFailed;
}

// "1 file", "2 files".
QString counted(qint64 n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

QString bytesText(qint64 bytes) {
    if (bytes < 1000 * 1000)
        return counted(bytes, "byte", "bytes");
    return QStringLiteral("%1 MB").arg(double(bytes) / 1e6, 0, 'f', 1);
}

// Every file a build or check leaves out, with its reason. Faults (a name a book cannot hold, a second
// file under one book path, the file limit, a file the compile could not read) count as files left out
// and fail --strict; the author's own choices (--exclude) and what the walk passes by do not. Each is
// named on standard error (faults always, the rest with --verbose or --all), every one goes to
// --left-out FILE, and the close counts them by reason and by top-level folder.
class LeftOutLog {
public:
    // `shown`: --verbose or --all, which name every entry and count the quiet ones too.
    LeftOutLog(const QString& startFolder, bool verbose, bool shown)
        : m_start(startFolder), m_verbose(verbose), m_shown(shown) {}

    void fault(const QString& path, const QString& reason, bool named = true) {
        add(path, reason, named, true, false);
    }
    void choice(const QString& path, const QString& reason) { add(path, reason, m_shown, false, false); }
    // What every build passes by (hidden folders, the eBook being made, pipes): listed in --left-out,
    // named and counted only with --verbose or --all.
    void quiet(const QString& path, const QString& reason) { add(path, reason, m_shown, false, true); }
    // A line the compile gave as "PATH left out: REASON..", already shown by the compile.
    void compileLine(const QString& line) {
        const qsizetype at = line.indexOf(QStringLiteral(" left out: "));
        QString reason = at >= 0 ? line.mid(at + 11) : QStringLiteral("cannot be read");
        while (reason.endsWith(u'.'))
            reason.chop(1);
        if (line.endsWith(QStringLiteral(" read error..")))
            reason = QStringLiteral("it cannot be read");
        add(at >= 0 ? line.left(at) : line.left(line.size() - 13), reason, false, true, false);
    }

    int faults() const { return m_faults; }
    bool verbose() const { return m_verbose; }

    // The closing lines: faults, then what was left out by choice, each counted by reason and folder.
    void close() const {
        for (const bool faults : {true, false}) {
            std::map<QString, int> byReason;
            std::map<QString, int> byFolder;
            int n = 0;
            for (const Entry& e : m_entries) {
                if (e.fault != faults || (e.quiet && !m_shown))
                    continue;
                ++n;
                ++byReason[e.reason];
                ++byFolder[topFolder(e.path)];
            }
            if (n == 0)
                continue;
            QStringList reasons;
            for (const auto& [reason, count] : byReason)
                reasons << QStringLiteral("%1 %2").arg(count).arg(reason);
            QStringList folders;
            for (const auto& [folder, count] : byFolder)
                folders << QStringLiteral("%1 %2").arg(folder).arg(count);
            err(printable(QStringLiteral("%1 %2 (%3; by folder: %4)")
                              .arg(faults ? counted(n, "file", "files") : counted(n, "entry", "entries"),
                                   faults ? QStringLiteral("left out") : QStringLiteral("not taken"),
                                   reasons.join(QStringLiteral(", ")), folders.join(QStringLiteral(", ")))));
        }
    }

    // Writes "PATH<tab>REASON" per line to `file`. Returns the problem, if any.
    QString write(const QString& file) const {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            return QStringLiteral("--left-out: %1: %2").arg(printable(file), f.errorString());
        for (const Entry& e : m_entries)
            f.write((printable(e.path) + u'\t' + e.reason + u'\n').toUtf8());
        if (!f.flush())
            return QStringLiteral("--left-out: %1: %2").arg(printable(file), f.errorString());
        return {};
    }

private:
    struct Entry {
        QString path;
        QString reason;
        bool fault;
        bool quiet;
    };
    void add(const QString& path, const QString& reason, bool named, bool fault, bool quiet) {
        m_entries.push_back({path, reason, fault, quiet});
        m_faults += fault ? 1 : 0;
        if (named)
            err(printable(path + QStringLiteral(" left out: ") + reason + u'.'));
    }
    QString topFolder(const QString& path) const {
        if (!path.startsWith(m_start))
            return QStringLiteral("(outside)");
        const QString rest = path.mid(m_start.size());
        const qsizetype slash = rest.indexOf(u'/');
        return slash < 0 ? QStringLiteral("(the folder itself)") : rest.left(slash + 1);
    }

    QString m_start;
    bool m_verbose;
    bool m_shown;
    int m_faults = 0;
    std::vector<Entry> m_entries;
};

// The status window's lines on standard output, files left out on standard error, and on a terminal a
// progress bar below the lines that counts bytes, so one large file moves it too.
class TerminalObserver final : public CompileObserver {
public:
    TerminalObserver(int total, LeftOutLog& log) : m_total(total), m_bar(::isatty(STDOUT_FILENO) == 1), m_log(log) {}

    void statusLine(const QString& line) override {
        clearBar();
        out(printable(line));
        drawBar();
    }
    void leftOut(const QString& line) override {
        clearBar();
        err(printable(line));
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
        clearBar();
        m_bar = false;
    }

private:
    static constexpr int kWidth = 40;
    void drawBar() {
        if (!m_bar || m_total <= 0)
            return;
        const double part = m_totalBytes > 0 ? double(m_bytes) / double(m_totalBytes) : double(m_done) / m_total;
        const int filled = std::clamp(int(part * kWidth), 0, kWidth);
        std::printf("\r[%s%s] %3d%%  %d/%d files, %s", QByteArray(filled, '#').constData(),
                    QByteArray(kWidth - filled, ' ').constData(), int(part * 100), m_done, m_total,
                    bytesText(m_bytes).toLocal8Bit().constData());
        std::fflush(stdout);
        m_drawn = true;
    }
    void clearBar() {
        if (m_drawn)
            std::printf("\r\033[K");
        m_drawn = false;
    }

    int m_total;
    int m_done = 0;
    qint64 m_bytes = 0;
    qint64 m_totalBytes = 0;
    bool m_bar;
    bool m_drawn = false;
    LeftOutLog& m_log;
};

// A value of up to four digits as the build settings page's editors accept it: no leading zero,
// except a lone "0" where the editor allows it.
bool editorNumber(const QString& text, bool zeroAllowed) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,4}$"));
    if (!digits.match(text).hasMatch())
        return false;
    return text == QLatin1String("0") ? zeroAllowed : !text.startsWith(QLatin1Char('0'));
}

std::optional<QString> applySize(const QString& value, BookSettings& s) {
    static const QStringList presets{QStringLiteral("800x600"), QStringLiteral("1024x768"), QStringLiteral("1152x864"),
                                     QStringLiteral("1280x1024")};
    if (presets.contains(value)) {
        s.sizePreset = value.toStdString();
        return std::nullopt;
    }
    const QStringList parts = value.split(QLatin1Char('x'));
    if (parts.size() != 2 || !editorNumber(parts[0], false) || !editorNumber(parts[1], false))
        return QStringLiteral("--size takes 800x600, 1024x768, 1152x864, 1280x1024 or WxH with up to 4 digits "
                              "each, not \"%1\"")
            .arg(value);
    s.sizePreset = "Custom";
    s.widthText = parts[0].toStdString();
    s.heightText = parts[1].toStdString();
    return std::nullopt;
}

std::optional<QString> applyPosition(const QString& value, BookSettings& s) {
    if (value == QLatin1String("center")) {
        s.positionIndex = 0;
        s.topText.clear();
        s.leftText.clear();
        return std::nullopt;
    }
    if (value == QLatin1String("topleft")) {
        s.positionIndex = 1;
        s.topText.assign(1, '0');
        s.leftText.assign(1, '0');
        return std::nullopt;
    }
    const QStringList parts = value.split(QLatin1Char(','));
    if (parts.size() != 2 || !editorNumber(parts[0], true) || !editorNumber(parts[1], true))
        return QStringLiteral("--position takes center, topleft or TOP,LEFT with up to 4 digits each, not \"%1\"")
            .arg(value);
    s.topText = parts[0].toStdString();
    s.leftText = parts[1].toStdString();
    // As the position box shows it: both at "0" is "Top & Left", anything else "Custom".
    s.positionIndex = (parts[0] == QLatin1String("0") && parts[1] == QLatin1String("0")) ? 1 : 2;
    return std::nullopt;
}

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

struct BuildRequest {
    QString command = QStringLiteral("build"); // or "check", which reads the same options
    QString folder;
    QString output;
    BookSettings settings;
    ScanFilters filters;
    QString start, splash, logo, icon;
    bool list = false;
    bool strict = false;
    bool help = false;
    bool all = false;      // every file, not the filters
    bool verbose = false;  // every broken link and every address not checked
    bool linkCheck = true; // off with --no-link-check, for build only
    bool search = true;    // off with --no-search
    bool filtersGiven = false;
    QString leftOutFile; // --left-out: where the list of files left out goes
};

// A product text as the project page and the options field take it: at most 95 characters and at
// most 99 bytes of UTF-8, so it is never stored cut. Returns the problem, if any.
std::optional<QString> productTextProblem(const QString& option, const QString& text) {
    if (text.toUcs4().size() > kProductTextChars)
        return QStringLiteral("%1 is longer than %2 characters").arg(option).arg(kProductTextChars);
    if (text.toUtf8().size() > kProductTextBytes)
        return QStringLiteral("%1 is longer than %2 bytes of UTF-8 (its field's room), at %3 bytes")
            .arg(option)
            .arg(kProductTextBytes)
            .arg(text.toUtf8().size());
    return std::nullopt;
}

// Reads the arguments of `build`. Returns an exit code when they cannot be carried out.
std::optional<int> parseBuildArguments(const QStringList& args, BuildRequest& request) {
    request.settings.sizePreset = "1024x768"; // the page's defaults
    request.settings.widthText = "1024";
    request.settings.heightText = "768";

    struct TextOption {
        const char* name;
        std::string* target;
    };
    const TextOption productOptions[] = {{"--title", &request.settings.title},
                                         {"--author", &request.settings.author},
                                         {"--home", &request.settings.homePage},
                                         {"--email", &request.settings.email}};
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        QString value;
        bool hasInlineValue = false;
        if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
            value = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
            arg = arg.left(arg.indexOf(QLatin1Char('=')));
            hasInlineValue = true;
        }
        auto takeValue = [&]() -> std::optional<QString> {
            if (hasInlineValue)
                return value;
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            request.help = true;
            return std::nullopt;
        }
        static const QStringList flags{QStringLiteral("--no-print"),      QStringLiteral("--no-esc"),
                                       QStringLiteral("--no-multimedia"), QStringLiteral("--list"),
                                       QStringLiteral("--strict"),        QStringLiteral("--all"),
                                       QStringLiteral("--verbose"),       QStringLiteral("--no-link-check"),
                                       QStringLiteral("--no-search")};
        if (flags.contains(arg)) {
            if (hasInlineValue)
                return usageError(QStringLiteral("%1 takes no value").arg(arg));
            if (arg == QLatin1String("--no-print"))
                request.settings.allowPrint = false;
            else if (arg == QLatin1String("--no-esc"))
                request.settings.quitWithEsc = false;
            else if (arg == QLatin1String("--list"))
                request.list = true;
            else if (arg == QLatin1String("--strict"))
                request.strict = true;
            else if (arg == QLatin1String("--all"))
                request.all = true;
            else if (arg == QLatin1String("--verbose"))
                request.verbose = true;
            else if (arg == QLatin1String("--no-link-check"))
                request.linkCheck = false;
            else if (arg == QLatin1String("--no-search"))
                request.search = false;
            else if (arg == QLatin1String("--no-multimedia"))
                request.filters.includeMultimedia = false;
            request.filtersGiven = request.filtersGiven || arg == QLatin1String("--no-multimedia");
            continue;
        }
        if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            if (!request.folder.isNull())
                return usageError(QStringLiteral("%1 takes one FOLDER, but \"%2\" follows \"%3\"")
                                      .arg(request.command, printable(arg), printable(request.folder)));
            request.folder = arg;
            continue;
        }
        static const QStringList valued{
            QStringLiteral("-o"),       QStringLiteral("--output"), QStringLiteral("--title"),
            QStringLiteral("--author"), QStringLiteral("--home"),   QStringLiteral("--email"),
            QStringLiteral("--start"),  QStringLiteral("--splash"), QStringLiteral("--logo"),
            QStringLiteral("--icon"),   QStringLiteral("--size"),   QStringLiteral("--position"),
            QStringLiteral("--docs"),   QStringLiteral("--exclude"), QStringLiteral("--left-out")};
        if (!valued.contains(arg))
            return usageError(QStringLiteral("unknown option \"%1\"").arg(printable(arg)));
        const std::optional<QString> v = takeValue();
        if (!v)
            return usageError(QStringLiteral("%1 needs a value").arg(arg));

        bool product = false;
        for (const TextOption& o : productOptions) {
            if (arg == QLatin1String(o.name)) {
                if (auto problem = productTextProblem(arg, *v))
                    return usageError(*problem);
                *o.target = v->toStdString();
                product = true;
            }
        }
        if (product)
            continue;
        if (arg == QLatin1String("-o") || arg == QLatin1String("--output")) {
            if (v->isEmpty())
                return usageError(QStringLiteral("%1 needs a file name").arg(arg));
            if (*v == QLatin1String("-"))
                return usageError(
                    QStringLiteral("%1 -: an eBook cannot be written to standard output; name a file").arg(arg));
            request.output = *v;
        } else if (arg == QLatin1String("--start")) {
            request.start = *v;
        } else if (arg == QLatin1String("--splash")) {
            request.splash = *v;
        } else if (arg == QLatin1String("--logo")) {
            request.logo = *v;
        } else if (arg == QLatin1String("--icon")) {
            request.icon = *v;
        } else if (arg == QLatin1String("--exclude")) {
            if (v->isEmpty())
                return usageError(QStringLiteral("--exclude needs a pattern"));
            request.filters.excludes << *v;
        } else if (arg == QLatin1String("--left-out")) {
            if (v->isEmpty())
                return usageError(QStringLiteral("--left-out needs a file name"));
            request.leftOutFile = *v;
        } else if (arg == QLatin1String("--docs")) {
            request.filters.documents = *v;
            request.filtersGiven = true;
        } else if (arg == QLatin1String("--size")) {
            if (auto problem = applySize(*v, request.settings))
                return usageError(*problem);
        } else if (arg == QLatin1String("--position")) {
            if (auto problem = applyPosition(*v, request.settings))
                return usageError(*problem);
        }
    }
    if (request.folder.isNull())
        return usageError(QStringLiteral("%1 needs the FOLDER that holds the book's pages").arg(request.command));
    if (request.all && request.filtersGiven)
        return usageError(QStringLiteral("--all takes every file, so --docs and --no-multimedia have nothing to do"));
    if (request.all)
        request.filters.documents = QStringLiteral("*.*"); // one token, ".*", that every file matches
    return std::nullopt;
}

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
std::optional<int> applyPicks(const BuildRequest& request, ChosenBook& book, BookSettings& s) {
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
            return cannotRun(QStringLiteral("%1: \"%2\" is not among the files found in \"%3\"")
                                 .arg(QLatin1String(pick.option), printable(pick.given), printable(request.folder)));
        const QString bookPath = book.chosenFiles[at].bookPath;
        const bool eligible = pick.role == PickRole::StartPage ? book.contentFileList.contains(bookPath)
                                                               : offeredFor(pick.role, bookPath);
        if (!eligible)
            return cannotRun(QStringLiteral("%1: \"%2\" is not %3")
                                 .arg(QLatin1String(pick.option), printable(pick.given), QLatin1String(pick.kindName)));
        *pick.target = bookPath.toStdString();
        moveForward(book.chosenFiles, bookPath, pick.role);
    }
    return std::nullopt;
}

// Puts what the scan left out into `log`, and names every link it followed out of the book's folder.
void logScanLeftOut(const ScanResult& scan, LeftOutLog& log) {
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
    for (const QString& line : scan.linksOutside)
        out(printable(QStringLiteral("Link followed out of the book's folder: %1").arg(line)));
}

// The scan, with a sign of life on a terminal: a large tree takes a while.
// The command line takes as many files as the viewer indexes; the book's window may hold fewer, which
// the compile measures exactly for the book at hand.
ScanResult scanWithProgress(const QString& folder, const ScanFilters& filters, const QString& excluded) {
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    const QByteArray shown = printable(folder).toLocal8Bit();
    auto progress = [&](int position) {
        // The bar goes back to 0 when the scan is over; that is no news.
        if (!terminal || position == 0)
            return;
        std::printf("\rScanning %s ... %3d%%", shown.constData(), position);
        std::fflush(stdout);
    };
    // The scan lists up to four times what the viewer indexes, so a choice can be made among them; any
    // further files are only counted, which keeps a scan of a whole disk within memory.
    ScanResult scan = scanFolder(folder, filters, progress, excluded, 4 * int(container::kMaxIndexedFiles));
    if (terminal) {
        std::printf("\r\033[K");
        std::fflush(stdout);
    }
    return scan;
}

// `build --list`: the files as they would go in, with their sizes, the start page and the total.
void printList(const QList<ScanEntry>& files, const BookSettings& settings) {
    qint64 total = 0;
    for (const ScanEntry& e : files) {
        const qint64 size = QFileInfo(e.sourcePath).size();
        total += size;
        out(QStringLiteral("  %1  %2").arg(size, 10).arg(printable(e.bookPath)));
    }
    out(QStringLiteral("Start page: %1").arg(printable(QString::fromStdString(settings.startPage))));
    out(QStringLiteral("%1, %2").arg(counted(files.size(), "file", "files"), counted(total, "byte", "bytes")));
}

// The closing count of files left out, the --left-out list, and what they mean for the exit code.
int closeBuild(const LeftOutLog& log, const QString& leftOutFile, bool strict, int exitCode) {
    log.close();
    if (!leftOutFile.isEmpty()) {
        if (const QString problem = log.write(leftOutFile); !problem.isEmpty()) {
            err(problem);
            exitCode = exitCode == kExitDone ? kExitFailed : exitCode;
        }
    }
    if (strict && log.faults() > 0 && exitCode == kExitDone)
        return failure(QStringLiteral("--strict: the build fails because files were left out"));
    return exitCode;
}

// The eBook the request writes: -o, or ebook.exe in the current folder or in the folder -o names.
QFileInfo outputTarget(const BuildRequest& request) {
    const QFileInfo given(request.output.isEmpty() ? QStringLiteral("ebook.exe") : request.output);
    return given.isDir() ? QFileInfo(QDir(given.absoluteFilePath()), QStringLiteral("ebook.exe")) : given;
}

// Past the viewer's index, the start page, the named pictures and what the pages link to (style sheets,
// scripts, pictures, fonts) go in before what nothing links to; says what was chosen.
void chooseUnderTheLimit(ScanResult& scan, const BuildRequest& request) {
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
    out(QStringLiteral("%1 found; an eBook's viewer indexes %2: %3 went in first (the start page, the pictures "
                       "named and what the pages link to), then %4 that nothing links to; %5 left out")
            .arg(counted(found, "file", "files"))
            .arg(limit)
            .arg(counted(kept, "file", "files"))
            .arg(counted(limit - kept, "file", "files"))
            .arg(counted(scan.overCap, "file", "files")));
}

// The link check of the book's pages and style sheets; prints its summary line last, after the broken
// links when `details` and the addresses not checked with --verbose. Returns the number of broken links;
// 0, with nothing printed, after --no-link-check.
int reportLinks(const BuildRequest& request, const ScanResult& scan, const QList<ScanEntry>& bookFiles, bool details) {
    if (!request.linkCheck)
        return 0;
    QHash<QString, LinkKind> leftOutWhy;
    for (const QString& path : scan.overCapFiles)
        leftOutWhy.insert(path, LinkKind::OverLimit);
    for (const QString& path : scan.excluded)
        leftOutWhy.insert(path, LinkKind::Excluded);
    const LinkReport report = checkLinks(scan.startFolder, bookFiles, {}, leftOutWhy);
    const LinkReportText text = describeLinks(report, scan.startFolder, request.folder, request.all);
    for (const QString& line : text.unreadable + text.unchecked)
        err(printable(line));
    if (details || request.verbose)
        for (const QString& line : text.broken)
            out(printable(line));
    if (request.verbose)
        for (const QString& line : text.external)
            out(printable(line));
    out(printable(text.summary));
    return report.brokenCount();
}

// Reads the arguments of `build` or `check` into `request`. Returns an exit code when the command ends
// here: after --help, or when they cannot be carried out.
std::optional<int> readRequest(const QStringList& args, BuildRequest& request) {
    if (auto exitCode = parseBuildArguments(args, request))
        return exitCode;
    if (request.help) {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    if (!QFileInfo(request.folder).isDir())
        return cannotRun(QStringLiteral("\"%1\" is not a folder").arg(printable(request.folder)));
    return std::nullopt;
}

// `check`: the scan and the link check of `build`, and nothing written.
int runCheck(const QStringList& args) {
    BuildRequest request;
    request.command = QStringLiteral("check");
    if (auto exitCode = readRequest(args, request))
        return *exitCode;
    if (!request.linkCheck)
        return usageError(QStringLiteral("check and --no-link-check: the check is all that check does"));
    const QFileInfo target = outputTarget(request);
    ScanResult scan =
        scanWithProgress(QFileInfo(request.folder).absoluteFilePath(), request.filters, target.absoluteFilePath());
    chooseUnderTheLimit(scan, request);
    LeftOutLog log(scan.startFolder, request.verbose, request.verbose || request.all);
    logScanLeftOut(scan, log);
    const int broken = reportLinks(request, scan, scan.entries, true);
    const int exitCode = closeBuild(log, request.leftOutFile, false, kExitDone);
    if (request.strict && broken > 0 && exitCode == kExitDone)
        return failure(QStringLiteral("--strict: %1").arg(counted(broken, "broken link", "broken links")));
    return exitCode;
}

// What broken links mean for the exit code: with --strict, a failure.
int closeLinks(int broken, bool strict, int exitCode) {
    if (strict && broken > 0 && exitCode == kExitDone)
        return failure(QStringLiteral("--strict: the build fails because of %1")
                           .arg(counted(broken, "broken link", "broken links")));
    return exitCode;
}

int runBuild(const QStringList& args) {
    BuildRequest request;
    if (auto exitCode = readRequest(args, request))
        return *exitCode;

    const QFileInfo target = outputTarget(request);

    // Everything the project page would find, every entry ticked, but never an earlier eBook at the
    // output's place, so that a new build does not swallow the one before. Anything else standing there
    // (a page of the book) is scanned as usual, and the compiler refuses to write over it.
    const QString earlierBook = earlierEbookAt(target.absoluteFilePath());
    ScanResult scan = scanWithProgress(QFileInfo(request.folder).absoluteFilePath(), request.filters, earlierBook);
    chooseUnderTheLimit(scan, request);
    LeftOutLog log(scan.startFolder, request.verbose, request.verbose || request.all);
    logScanLeftOut(scan, log);
    if (scan.entries.isEmpty())
        return cannotRun(QStringLiteral("no file in \"%1\" matches the filters").arg(printable(request.folder)));
    ChosenBook book = chooseFiles(scan.entries, scan.contentExtensions);
    if (book.contentFileList.isEmpty())
        return cannotRun(QStringLiteral("no file in \"%1\" counts as a page (documents or multimedia)")
                             .arg(printable(request.folder)));

    BookSettings& s = request.settings;
    s.startPage = defaultStartPage(scan, book).toStdString();
    if (auto exitCode = applyPicks(request, book, s))
        return *exitCode;

    if (request.list) {
        printList(book.chosenFiles, s);
        const int broken = reportLinks(request, scan, book.chosenFiles, false);
        return closeLinks(broken, request.strict, closeBuild(log, request.leftOutFile, request.strict, kExitDone));
    }
    if (request.strict && log.faults() > 0)
        return closeBuild(log, request.leftOutFile, true, kExitDone);
    // With --strict a broken link stops the build before anything is written; otherwise the check's
    // lines come after the compile's.
    if (request.strict) {
        if (const int broken = reportLinks(request, scan, book.chosenFiles, true); broken > 0)
            return closeLinks(broken, true, kExitDone);
    }

    CompileJob job;
    job.settings = s;
    for (const ScanEntry& e : book.chosenFiles)
        job.chosenFiles << BookFile{e.bookPath, e.sourcePath};
    job.outputFolder = target.absolutePath();
    job.outputName = target.fileName();
    job.searchIndex = request.search;

    out(QStringLiteral("Compilation status:"));
    for (const QString& warning : productWarnings(s))
        out(warning);
    out(QStringLiteral("Start page: %1").arg(printable(QString::fromStdString(s.startPage))));
    TerminalObserver observer(static_cast<int>(job.chosenFiles.size()), log);
    EbookCompiler compiler;
    const CompileResult result = compiler.compile(job, observer);
    if (result.outcome != CompileOutcome::Done) {
        closeBuild(log, request.leftOutFile, false, kExitFailed);
        return failure(QStringLiteral("no eBook was written to %1").arg(printable(result.outputPath)));
    }
    out(QStringLiteral("%1 in %2").arg(counted(result.storedFiles, "file", "files"), printable(result.outputPath)));
    if (!request.strict)
        reportLinks(request, scan, book.chosenFiles, false);
    return closeBuild(log, request.leftOutFile, request.strict, kExitDone);
}

// What makes a loaded book unsound beyond what its index found: a key seed the creator never writes,
// and a start page or picture that names no file of the book.
std::vector<QString> bookProblems(const container::BookIndex& index) {
    std::vector<QString> problems;
    for (const std::string& problem : index.problems())
        problems.push_back(printable(problem));
    const int seed = *index.keySeed();
    if (seed < container::kMinKeySeed || seed > container::kMaxKeySeed)
        problems.push_back(QStringLiteral("the key seed %1 is outside %2..%3: no creator writes it")
                               .arg(seed)
                               .arg(container::kMinKeySeed)
                               .arg(container::kMaxKeySeed));
    const struct {
        container::OptionField field;
        bool mayBeDefault;
    } named[] = {{container::OptionField::StartPage, false},
                 {container::OptionField::IconFile, true},
                 {container::OptionField::LogoFile, true},
                 {container::OptionField::SplashFile, true}};
    for (const auto& n : named) {
        const std::string& value = index.options().get(n.field);
        if (n.mayBeDefault && value == "Default")
            continue;
        if (index.find(value) < 0)
            problems.push_back(QStringLiteral("%1 \"%2\" is not among the book's files")
                                   .arg(QLatin1String(container::layout(n.field).name), printable(value)));
    }
    return problems;
}

int runInfo(const QStringList& args) {
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    if (args.size() != 1 || args[0].startsWith(QLatin1Char('-')))
        return usageError(QStringLiteral("info takes one BOOK"));
    const QString path = args[0];
    // Anything but a regular file is refused before it is opened: a pipe would wait for a writer forever.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return failure(QStringLiteral("%1 is not a regular file, so it cannot be an eBook").arg(printable(path)));
    auto index = container::BookIndex::load(QFile::encodeName(path).toStdString());
    if (!index)
        return failure(printable(index.error()));
    if (!index->hasContainer())
        return failure(QStringLiteral("%1 is not an eBook: %2")
                           .arg(printable(path), printable(index->problems().empty() ? std::string("no book found")
                                                                                     : index->problems().front())));

    out(QStringLiteral("eBook: %1").arg(printable(path)));
    out(QStringLiteral("Key seed: %1").arg(*index->keySeed()));
    out(QStringLiteral("Options:"));
    for (const auto& f : container::kOptionFields)
        out(QStringLiteral("  %1 %2").arg(QLatin1String(f.name), -14).arg(printable(index->options().get(f.field))));
    std::int64_t total = 0;
    for (const auto& e : index->entries())
        total += e.size.value_or(0);
    out(QStringLiteral("Files: %1, %2")
            .arg(counted(qint64(index->count()), "file", "files"), counted(total, "byte", "bytes")));
    for (const auto& e : index->entries()) {
        const QString size = e.size ? QString::number(*e.size) : QStringLiteral("unreadable");
        out(QStringLiteral("  %1  %2").arg(size, 10).arg(printable(e.path)));
    }
    const std::vector<QString> problems = bookProblems(*index);
    for (const QString& problem : problems)
        err(QStringLiteral("%1 is not sound: %2").arg(printable(path), problem));
    return problems.empty() ? kExitDone : kExitFailed;
}

} // namespace

int runCommandLine(const QStringList& arguments) {
    if (arguments.isEmpty())
        return usageError(QStringLiteral("no command given; use quillary build FOLDER"));
    const QString command = arguments.first();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    if (command == QLatin1String("--version")) {
        out(QStringLiteral("quillary %1").arg(QStringLiteral(QUILLARY_VERSION)));
        return kExitDone;
    }
    if (command == QLatin1String("build"))
        return runBuild(arguments.mid(1));
    if (command == QLatin1String("info"))
        return runInfo(arguments.mid(1));
    if (command == QLatin1String("check"))
        return runCheck(arguments.mid(1));
    return usageError(QStringLiteral("unknown command \"%1\"").arg(printable(command)));
}

} // namespace quillary
