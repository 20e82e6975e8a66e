#include "creator/command_line.h"

#include "container/book_index.h"
#include "creator/book_choices.h"
#include "creator/ebook_compiler.h"
#include "creator/folder_scan.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <optional>

#include <unistd.h>

namespace quillary {

namespace {

using container::BookSettings;

const char* const kUsage = R"(Usage:
  quillary build FOLDER [options]   make an eBook of the web pages in FOLDER
  quillary info BOOK                show what an eBook holds
  quillary --help | --version

Build options:
  -o, --output FILE     the eBook to write (default: ebook.exe in the current folder); an existing
                        folder receives ebook.exe. An earlier file of that name is replaced only when
                        the new eBook is complete.
  --title T             the book's title (window caption); --author A, --home URL, --email E: shown
                        in the book's info box. Each at most 95 characters.
  --start PAGE          the start page (default: the first page found); --splash IMG and --logo IMG:
                        JPEG pictures (.jpg, .jpeg); --icon ICO: an .ico file. Each names a file in
                        FOLDER, as a path relative to the current folder or to FOLDER.
  --size SIZE           800x600, 1024x768 (default), 1152x864, 1280x1024 or WxH (up to 4 digits each)
  --position POS        center (default), topleft, or TOP,LEFT in pixels (up to 4 digits each)
  --no-print            the reader cannot print the book
  --no-esc              the Escape key does not close the book
  --docs "*.htm*,..."   the document filter (default "*.htm*,*.txt,*.doc,*.pdf,*.js,*.swf,*.xml,*.css,*.ppt");
                        images "*.jpg,*.jpeg,*.gif,*.png,*.ico" are always included
  --no-multimedia       leave out audio and video (*.wav,*.mp3,*.wma,*.wmv,*.mpg,*.mpeg,*.avi,...)

FOLDER is scanned as the wizard's project page scans it (hidden folders and links to folders are
skipped, at most 2000 files) and every file found goes into the book.

Exit codes: 0 done; 1 the compile failed, or `info` found no sound eBook; 2 the command line cannot
be carried out (the reason is printed). Without arguments quillary opens its wizard.
)";

void out(const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}

int usageError(const QString& reason) {
    std::fflush(stdout);
    std::fprintf(stderr, "quillary: %s (see quillary --help)\n", reason.toLocal8Bit().constData());
    return kExitUsage;
}

int failure(const QString& reason) {
    std::fflush(stdout);
    std::fprintf(stderr, "quillary: %s\n", reason.toLocal8Bit().constData());
    return kExitFailed;
}

// The status window's lines on standard output, with a progress bar below them on a terminal.
class TerminalObserver final : public CompileObserver {
public:
    explicit TerminalObserver(int total) : m_total(total), m_bar(::isatty(STDOUT_FILENO) == 1) {}

    void statusLine(const QString& line) override {
        clearBar();
        out(line);
        drawBar();
    }
    void progressStep() override {
        ++m_done;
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
        const int filled = m_done * kWidth / m_total;
        std::printf("\r[%s%s] %d/%d", QByteArray(filled, '#').constData(), QByteArray(kWidth - filled, ' ').constData(),
                    m_done, m_total);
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
    static const QStringList presets{QStringLiteral("800x600"), QStringLiteral("1024x768"),
                                     QStringLiteral("1152x864"), QStringLiteral("1280x1024")};
    if (presets.contains(value)) {
        s.sizePreset = value.toStdString();
        return std::nullopt;
    }
    const QStringList parts = value.split(QLatin1Char('x'));
    if (parts.size() != 2 || !editorNumber(parts[0], false) || !editorNumber(parts[1], false))
        return QStringLiteral("--size takes 800x600, 1024x768, 1152x864, 1280x1024 or WxH with up to 4 digits "
                              "each, not \"%1\"").arg(value);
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
    QString folder;
    QString output;
    BookSettings settings;
    ScanFilters filters;
    QString start, splash, logo, icon;
};

int runBuild(const QStringList& args) {
    BuildRequest request;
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
        static const QStringList flags{QStringLiteral("--no-print"), QStringLiteral("--no-esc"),
                                       QStringLiteral("--no-multimedia")};
        if (flags.contains(arg)) {
            if (hasInlineValue)
                return usageError(QStringLiteral("%1 takes no value").arg(arg));
            if (arg == QLatin1String("--no-print"))
                request.settings.allowPrint = false;
            else if (arg == QLatin1String("--no-esc"))
                request.settings.quitWithEsc = false;
            else
                request.filters.includeMultimedia = false;
            continue;
        }
        if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            if (!request.folder.isNull())
                return usageError(QStringLiteral("build takes one FOLDER, but \"%1\" follows \"%2\"")
                                      .arg(arg, request.folder));
            request.folder = arg;
            continue;
        }
        static const QStringList valued{QStringLiteral("-o"),       QStringLiteral("--output"), QStringLiteral("--title"),
                                        QStringLiteral("--author"), QStringLiteral("--home"),   QStringLiteral("--email"),
                                        QStringLiteral("--start"),  QStringLiteral("--splash"), QStringLiteral("--logo"),
                                        QStringLiteral("--icon"),   QStringLiteral("--size"),   QStringLiteral("--position"),
                                        QStringLiteral("--docs")};
        if (!valued.contains(arg))
            return usageError(QStringLiteral("unknown option \"%1\"").arg(arg));
        const std::optional<QString> v = takeValue();
        if (!v)
            return usageError(QStringLiteral("%1 needs a value").arg(arg));

        bool product = false;
        for (const TextOption& o : productOptions) {
            if (arg == QLatin1String(o.name)) {
                if (!productTextFits(*v))
                    return usageError(QStringLiteral("%1 is longer than %2 characters or %3 bytes of UTF-8")
                                          .arg(arg)
                                          .arg(kProductTextChars)
                                          .arg(kProductTextBytes));
                *o.target = v->toStdString();
                product = true;
            }
        }
        if (product)
            continue;
        if (arg == QLatin1String("-o") || arg == QLatin1String("--output")) {
            if (v->isEmpty())
                return usageError(QStringLiteral("%1 needs a file name").arg(arg));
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
        } else if (arg == QLatin1String("--size")) {
            if (auto problem = applySize(*v, request.settings))
                return usageError(*problem);
        } else if (arg == QLatin1String("--position")) {
            if (auto problem = applyPosition(*v, request.settings))
                return usageError(*problem);
        }
    }
    if (request.folder.isNull())
        return usageError(QStringLiteral("build needs the FOLDER that holds the book's pages"));
    if (!QFileInfo(request.folder).isDir())
        return usageError(QStringLiteral("\"%1\" is not a folder").arg(request.folder));

    // Everything the project page would find, every entry ticked.
    const ScanResult scan = scanFolder(QFileInfo(request.folder).absoluteFilePath(), request.filters);
    for (const QString& path : scan.collisions)
        out(path + QStringLiteral(" left out: another file has the same book path.."));
    for (const QString& path : scan.rejected)
        out(path + QStringLiteral(" left out: its name cannot be stored in an eBook.."));
    if (scan.entries.isEmpty())
        return usageError(QStringLiteral("no file in \"%1\" matches the filters").arg(request.folder));
    ChosenBook book = chooseFiles(scan.entries, scan.contentExtensions);
    if (book.contentFileList.isEmpty())
        return usageError(QStringLiteral("no file in \"%1\" counts as a page (documents or multimedia)")
                              .arg(request.folder));

    // The build settings page's choices; each one named moves forward in the chosen files as the page's
    // selectors move it: start page to 0, splash to 1, logo to 2, icon to 3, only with more than 5 files.
    BookSettings& s = request.settings;
    s.startPage = book.contentFileList.first().toStdString();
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
            return usageError(QStringLiteral("%1: \"%2\" is not among the files found in \"%3\"")
                                  .arg(QLatin1String(pick.option), pick.given, request.folder));
        const QString bookPath = book.chosenFiles[at].bookPath;
        const bool eligible = pick.role == PickRole::StartPage ? book.contentFileList.contains(bookPath)
                                                               : offeredFor(pick.role, bookPath);
        if (!eligible)
            return usageError(QStringLiteral("%1: \"%2\" is not %3")
                                  .arg(QLatin1String(pick.option), pick.given, QLatin1String(pick.kindName)));
        *pick.target = bookPath.toStdString();
        moveForward(book.chosenFiles, bookPath, pick.role);
    }

    CompileJob job;
    job.settings = s;
    for (const ScanEntry& e : book.chosenFiles)
        job.chosenFiles << BookFile{e.bookPath, e.sourcePath};
    QFileInfo target(request.output.isEmpty() ? QStringLiteral("ebook.exe") : request.output);
    if (target.isDir())
        target = QFileInfo(QDir(target.absoluteFilePath()), QStringLiteral("ebook.exe"));
    job.outputFolder = target.absolutePath();
    job.outputName = target.fileName();

    out(QStringLiteral("Compilation status:"));
    for (const QString& warning : productWarnings(s))
        out(warning);
    TerminalObserver observer(static_cast<int>(job.chosenFiles.size()));
    EbookCompiler compiler;
    const CompileResult result = compiler.compile(job, observer);
    if (result.outcome != CompileOutcome::Done)
        return failure(QStringLiteral("no eBook was written to %1").arg(result.outputPath));
    out(QStringLiteral("%1 files in %2").arg(result.storedFiles).arg(result.outputPath));
    return kExitDone;
}

int runInfo(const QStringList& args) {
    if (args.size() != 1 || args[0].startsWith(QLatin1Char('-')))
        return usageError(QStringLiteral("info takes one BOOK"));
    const QString path = args[0];
    auto index = container::BookIndex::load(QFile::encodeName(path).toStdString());
    if (!index)
        return failure(QString::fromStdString(index.error()));
    if (!index->hasContainer())
        return failure(QStringLiteral("%1 is not an eBook: %2")
                           .arg(path, QString::fromStdString(index->problems().empty() ? std::string("no book found")
                                                                                       : index->problems().front())));

    out(QStringLiteral("eBook: %1").arg(path));
    out(QStringLiteral("Key seed: %1").arg(*index->keySeed()));
    out(QStringLiteral("Options:"));
    for (const auto& f : container::kOptionFields)
        out(QStringLiteral("  %1 %2").arg(QLatin1String(f.name), -14).arg(QString::fromStdString(index->options().get(f.field))));
    std::int64_t total = 0;
    for (const auto& e : index->entries())
        total += e.size.value_or(0);
    out(QStringLiteral("Files: %1, %2 bytes").arg(index->count()).arg(total));
    for (const auto& e : index->entries()) {
        const QString size = e.size ? QString::number(*e.size) : QStringLiteral("unreadable");
        out(QStringLiteral("  %1  %2").arg(size, 10).arg(QString::fromStdString(e.path)));
    }
    if (!index->problems().empty()) {
        std::fflush(stdout);
        for (const std::string& problem : index->problems())
            std::fprintf(stderr, "quillary: %s is damaged: %s\n", QFile::encodeName(path).constData(), problem.c_str());
        return kExitFailed;
    }
    return kExitDone;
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
    return usageError(QStringLiteral("unknown command \"%1\"").arg(command));
}

} // namespace quillary
