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
                        filters); hidden folders, the eBook being made and files a book cannot hold
                        are still left out, and named
  --list                print the files, their sizes, the start page and the total; write nothing
  --strict              any file left out or any broken link makes the build fail; files the scan
                        leaves out and broken links stop it before anything is written
  --verbose             name every broken link, and every web and e-mail address not checked
  --no-link-check       build without following the pages' links (large generated pages take time)
  --no-search           build without the book's own search and contents (the page
                        /quillary-search.html, opened in the window with Ctrl+Shift+F)

The filters: the default document, image and multimedia filters are the classic lists of the wizard's
project page, so today's types (.svg, .webp, .mjs, .wasm, .woff2, .mp4, .webm, .json, ...) are not
taken by default. Add a type with --docs (for example --docs "*.htm*,*.css,*.js,*.svg,*.mp4"; images
"*.jpg,*.jpeg,*.gif,*.png,*.ico" are always added, and patterns of more than three letters after the
dot are cut to three, so "*.woff2" takes what "*.wof" takes), or take every file with --all.

FOLDER is scanned as the wizard's project page scans it (hidden folders and links to folders are
skipped, at most 2000 files) and every file found goes into the book, except the eBook being made.
Files are ordered by their lower-case paths, letter by letter (Unicode code points), the same on
every machine. Files left out (unreadable, too large, a name a book cannot hold, over the 2000) are
named on standard error, with a count at the end.

Links: after the scan, every href, src, srcset, poster, data, background, CSS url(...) and @import of
the book's pages (.htm, .html, .xhtml, .shtml) and style sheets (.css) is followed as the eBook's window
follows it. `build` prints one summary line (each broken link with --verbose); `check` takes the same
options, writes nothing and names each broken link with its file, line and column: missing, outside
the book's folder, left out of the book (by the filters or a hidden folder), a folder, or written in
another letter case than the file's name. Web and e-mail addresses are listed with --verbose only.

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

// The status window's lines on standard output, files left out on standard error, and on a terminal a
// progress bar below the lines that counts bytes, so one large file moves it too.
class TerminalObserver final : public CompileObserver {
public:
    explicit TerminalObserver(int total) : m_total(total), m_bar(::isatty(STDOUT_FILENO) == 1) {}

    void statusLine(const QString& line) override {
        clearBar();
        out(printable(line));
        drawBar();
    }
    void leftOut(const QString& line) override {
        clearBar();
        err(printable(line));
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
            QStringLiteral("--docs")};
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

// Names on standard error what the scan left out; returns how many files that is.
int reportScanLeftOut(const ScanResult& scan) {
    for (const QString& path : scan.collisions)
        err(printable(path + QStringLiteral(" left out: another file has the same book path..")));
    for (const QString& path : scan.rejected)
        err(printable(path + QStringLiteral(" left out: its name cannot be stored in an eBook..")));
    if (scan.overCap > 0)
        err(QStringLiteral("%1 left out: an eBook holds at most %2 files")
                .arg(counted(scan.overCap, "matching file", "matching files"))
                .arg(kMaxScanEntries));
    return static_cast<int>(scan.collisions.size() + scan.rejected.size()) + scan.overCap;
}

// The scan, with a sign of life on a terminal: a large tree takes a while.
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
    ScanResult scan = scanFolder(folder, filters, progress, excluded);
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

// The closing count of files left out, and what it means for the exit code.
int closeBuild(int leftOut, bool strict, int exitCode) {
    if (leftOut > 0)
        err(QStringLiteral("%1 left out").arg(counted(leftOut, "file", "files")));
    if (strict && leftOut > 0 && exitCode == kExitDone)
        return failure(QStringLiteral("--strict: the build fails because files were left out"));
    return exitCode;
}

// The eBook the request writes: -o, or ebook.exe in the current folder or in the folder -o names.
QFileInfo outputTarget(const BuildRequest& request) {
    const QFileInfo given(request.output.isEmpty() ? QStringLiteral("ebook.exe") : request.output);
    return given.isDir() ? QFileInfo(QDir(given.absoluteFilePath()), QStringLiteral("ebook.exe")) : given;
}

// With --all: what is still left out and why, on standard error. None of it counts as a file left out:
// a folder's .git or the eBook written into its own folder are no fault of the book.
void reportAllLeftOut(const ScanResult& scan) {
    for (const QString& folder : hiddenFoldersUnder(scan.startFolder))
        err(printable(folder + QStringLiteral(" left out: a hidden folder..")));
    if (!scan.excludedFile.isEmpty())
        err(printable(scan.excludedFile + QStringLiteral(" left out: it is the eBook being made..")));
}

// The link check of the book's pages and style sheets; prints its summary line last, after the broken
// links when `details` and the addresses not checked with --verbose. Returns the number of broken links;
// 0, with nothing printed, after --no-link-check.
int reportLinks(const BuildRequest& request, const ScanResult& scan, const QList<ScanEntry>& bookFiles, bool details) {
    if (!request.linkCheck)
        return 0;
    const LinkReport report = checkLinks(scan.startFolder, bookFiles);
    const LinkReportText text = describeLinks(report, scan.startFolder, request.folder, request.all);
    for (const QString& line : text.unreadable)
        err(printable(line));
    if (details || request.verbose)
        for (const QString& line : text.broken)
            out(printable(line));
    if (request.verbose)
        for (const QString& line : text.external)
            out(printable(line));
    out(printable(text.summary));
    return static_cast<int>(report.broken.size());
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
    const ScanResult scan =
        scanWithProgress(QFileInfo(request.folder).absoluteFilePath(), request.filters, target.absoluteFilePath());
    reportScanLeftOut(scan);
    if (request.all)
        reportAllLeftOut(scan);
    const int broken = reportLinks(request, scan, scan.entries, true);
    if (request.strict && broken > 0)
        return failure(QStringLiteral("--strict: %1").arg(counted(broken, "broken link", "broken links")));
    return kExitDone;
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
    const ScanResult scan =
        scanWithProgress(QFileInfo(request.folder).absoluteFilePath(), request.filters, earlierBook);
    int leftOut = reportScanLeftOut(scan);
    if (request.all)
        reportAllLeftOut(scan);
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
        return closeLinks(broken, request.strict, closeBuild(leftOut, request.strict, kExitDone));
    }
    if (request.strict && leftOut > 0)
        return closeBuild(leftOut, true, kExitDone);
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
    TerminalObserver observer(static_cast<int>(job.chosenFiles.size()));
    EbookCompiler compiler;
    const CompileResult result = compiler.compile(job, observer);
    leftOut += result.leftOutFiles;
    if (result.outcome != CompileOutcome::Done) {
        closeBuild(leftOut, false, kExitFailed);
        return failure(QStringLiteral("no eBook was written to %1").arg(printable(result.outputPath)));
    }
    out(QStringLiteral("%1 in %2").arg(counted(result.storedFiles, "file", "files"), printable(result.outputPath)));
    if (!request.strict)
        reportLinks(request, scan, book.chosenFiles, false);
    return closeBuild(leftOut, request.strict, kExitDone);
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
