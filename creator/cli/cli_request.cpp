/*
 * Turns the words after a command into a BuildRequest and refuses, with one message, what cannot
 * be carried out. readRequest first lets parseBuildArguments sort the words by two tables, one for
 * switches and one for options with a value, and only then looks at the folder on disk. Window
 * size and position collect in a DisplayEditors object until all argument checks have passed. An
 * empty optional from readRequest lets the command go on; a number is its exit code, and the
 * request may then be half filled.
 */
#include "creator/cli/cli_request.h"

#include "creator/cli/cli_help.h"
#include "creator/cli/cli_output.h"
#include "creator/cli/printable.h"
#include "creator/core/book_choices.h"

#include <QFile>
#include <QFileInfo>

#include <dirent.h>

#include <iterator>

namespace quillary {

namespace {

// Whether the folder can be listed by this process's own rights (its effective user, as the scan reads).
bool canList(const QString& folder) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (dir)
        ::closedir(dir);
    return dir != nullptr;
}

using Editor = DisplayEditors::Editor;

// --size: one of the size box's fixed entries, or WxH as the size editors take them after "Custom".
// Fails when the value is neither.
Result<void, QString> applySize(const QString& value, DisplayEditors& editors) {
    const QStringList& entries = DisplayEditors::sizeEntries();
    // The loop stops before kCustomSize, so the name of that last choice is not matched; such a
    // size has to come as WxH.
    for (int entry = 0; entry < DisplayEditors::kCustomSize; ++entry) {
        if (value == entries[entry]) {
            editors.chooseSize(entry);
            return {};
        }
    }
    // "800x600" splits into "800" and "600"; "800" gives one part and "1x2x3" three, and both end
    // in the error.
    const QStringList parts = value.split(u'x');
    // The custom entry is chosen before the digits go in. A refused value leaves the editors
    // changed, but the caller then returns before display.store, so the settings never see it.
    editors.chooseSize(DisplayEditors::kCustomSize);
    if (parts.size() == 2 && editors.paste(Editor::Width, parts[0]) && editors.paste(Editor::Height, parts[1]))
        return {};
    // The value goes in last: it may hold "%1".
    return Error{QStringLiteral("--size takes %1 or WxH with up to %2 digits each, not \"%3\"")
                     .arg(entries.mid(0, DisplayEditors::kCustomSize).join(QStringLiteral(", ")))
                     .arg(DisplayEditors::kMaxLength)
                     .arg(printable(value))};
}

// --position: centred, the screen's corner, or TOP,LEFT as the position editors take them; the
// position box ends where the page's rules put it ("Top & Left" for 0,0, else "Custom"). Fails when the
// value is none of them.
Result<void, QString> applyPosition(const QString& value, DisplayEditors& editors) {
    if (value == QLatin1String("center")) {
        editors.choosePosition(DisplayEditors::kDesktopCenter);
        return {};
    }
    if (value == QLatin1String("topleft")) {
        editors.choosePosition(DisplayEditors::kTopAndLeft);
        return {};
    }
    // The vertical value comes first: "10,20" means Top 10 and Left 20. Left is pasted only once
    // Top was accepted.
    const QStringList parts = value.split(u',');
    if (parts.size() == 2 && editors.paste(Editor::Top, parts[0]) && editors.paste(Editor::Left, parts[1]))
        return {};
    return Error{QStringLiteral("--position takes center, topleft or TOP,LEFT with up to %1 digits each, not \"%2\"")
                     .arg(DisplayEditors::kMaxLength)
                     .arg(printable(value))};
}

// Reads the arguments into `request`. Returns an exit code when they cannot be carried out.
std::optional<int> parseBuildArguments(const QStringList& args, BuildRequest& request, CliOutput& output) {
    DisplayEditors display; // the build settings page's editors, at their defaults
    container::BookSettings& s = request.settings;

    // The options without a value, and the setting each one gives.
    const struct {
        const char* name;
        bool* target;
        bool value;
    } flags[] = {{"--no-print", &s.allowPrint, false},
                 {"--no-esc", &s.quitWithEsc, false},
                 {"--no-multimedia", &request.filters.includeMultimedia, false},
                 {"--follow-outside-links", &request.filters.followOutsideLinks, true},
                 {"--list", &request.list, true},
                 {"--strict", &request.strict, true},
                 {"--all", &request.all, true},
                 {"--verbose", &request.verbose, true},
                 {"--no-link-check", &request.linkCheck, false},
                 {"--no-search", &request.search, false},
                 {"--compress", &request.compress, true},
                 {"--browser", &request.browser, true}};
    // The options with a value. A product text is checked as the project page checks it; a file name
    // may not be empty.
    enum class Kind { ProductText, FileName, Name, Exclude, Documents, Size, Position, Platform, Port };
    // A ProductText row must set text, and a FileName or Name row must set file, because the
    // switch below writes through these pointers. The other kinds have their target written into
    // their own case.
    const struct {
        const char* name;
        Kind kind;
        std::string* text = nullptr; // where a product text goes
        QString* file = nullptr;     // where a file name goes
    } valued[] = {{"-o", Kind::FileName, nullptr, &request.output},
                  {"--output", Kind::FileName, nullptr, &request.output},
                  {"--title", Kind::ProductText, &s.title},
                  {"--author", Kind::ProductText, &s.author},
                  {"--home", Kind::ProductText, &s.homePage},
                  {"--email", Kind::ProductText, &s.email},
                  {"--start", Kind::Name, nullptr, &request.start},
                  {"--splash", Kind::Name, nullptr, &request.splash},
                  {"--logo", Kind::Name, nullptr, &request.logo},
                  {"--icon", Kind::Name, nullptr, &request.icon},
                  {"--size", Kind::Size},
                  {"--position", Kind::Position},
                  {"--docs", Kind::Documents},
                  {"--exclude", Kind::Exclude},
                  {"--left-out", Kind::FileName, nullptr, &request.leftOutFile},
                  {"--for", Kind::Platform},
                  {"--port", Kind::Port},
                  {"--only", Kind::FileName, nullptr, &request.onlyFile}};

    for (qsizetype i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        QString inlineValue; // "--title=T": T, which may be empty
        // Only words that start with two dashes are split, so a folder named "a=b" stays whole and
        // "-o=x" is an unknown option. The cut is at the first "=": "--title=a=b" gives the title
        // "a=b".
        const bool hasInlineValue = arg.startsWith(QLatin1String("--")) && arg.contains(u'=');
        if (hasInlineValue) {
            const qsizetype at = arg.indexOf(u'=');
            inlineValue = arg.mid(at + 1);
            arg.truncate(at);
        }
        // Help ends the reading at once, so later words go unchecked and no folder is needed; an
        // error in an earlier word has already been returned.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            request.help = true;
            return std::nullopt;
        }
        auto flag = std::begin(flags);
        while (flag != std::end(flags) && arg != QLatin1String(flag->name))
            ++flag;
        if (flag != std::end(flags)) {
            if (hasInlineValue)
                return output.usageError(QStringLiteral("%1 takes no value").arg(arg));
            *flag->target = flag->value;
            // The target tells which switch this was: of the flags, only --no-multimedia counts as
            // a filter that clashes with --all.
            request.filtersGiven = request.filtersGiven || flag->target == &request.filters.includeMultimedia;
            continue;
        }
        // A lone "-" is read as a folder name, not as an option.
        if (!arg.startsWith(u'-') || arg == QLatin1String("-")) {
            if (!request.folder.isNull())
                return output.usageError(QStringLiteral("%1 takes one FOLDER, but \"%2\" follows \"%3\"")
                                             .arg(request.command, printable(arg), printable(request.folder)));
            request.folder = arg;
            continue;
        }
        auto option = std::begin(valued);
        while (option != std::end(valued) && arg != QLatin1String(option->name))
            ++option;
        if (option == std::end(valued))
            return output.usageError(QStringLiteral("unknown option \"%1\"").arg(printable(arg)));
        if (!hasInlineValue && i + 1 >= args.size())
            return output.usageError(QStringLiteral("%1 needs a value").arg(arg));
        // The next word is taken whatever it looks like: "--title --list" sets the title to
        // "--list". Moving i on keeps the loop from reading the value again as a folder or option.
        const QString v = hasInlineValue ? inlineValue : args[++i];

        // Starts as success. A case that refuses its value puts an error here, and the one test
        // after the switch reports it.
        Result<void, QString> taken;
        switch (option->kind) {
        case Kind::ProductText:
            if (const Result<void, QString> fits = checkProductText(v); !fits)
                taken = Error{QStringLiteral("%1 is %2").arg(arg, fits.error())};
            else
                *option->text = v.toStdString();
            break;
        case Kind::FileName:
            if (v.isEmpty())
                taken = Error{QStringLiteral("%1 needs a file name").arg(arg)};
            else if (v == QLatin1String("-") && option->file == &request.output)
                taken =
                    Error{QStringLiteral("%1 -: an eBook cannot be written to standard output; name a file").arg(arg)};
            else
                *option->file = v;
            break;
        case Kind::Name:
            *option->file = v;
            break;
        case Kind::Exclude:
            if (v.isEmpty())
                taken = Error{QStringLiteral("--exclude needs a pattern")};
            // Patterns add up over repeated --exclude options, while a repeated --docs replaces
            // the earlier one. An empty pattern is appended too, but the error set above ends the
            // command.
            request.filters.excludes << v;
            break;
        case Kind::Documents:
            request.filters.documents = v;
            request.filtersGiven = true;
            break;
        case Kind::Size:
            taken = applySize(v, display);
            break;
        case Kind::Position:
            taken = applyPosition(v, display);
            break;
        case Kind::Port: {
            bool ok = false;
            // toInt gives 0 for text that is no number. A typed 0 is refused as well, since 0 in
            // the request stands for no port given.
            request.port = v.toInt(&ok);
            if (!ok || request.port < 1 || request.port > 65535)
                taken = Error{QStringLiteral("--port takes a number from 1 to 65535, not \"%1\"").arg(printable(v))};
            break;
        }
        case Kind::Platform:
            if (!platformFromKey(v, &request.headFor))
                taken = Error{QStringLiteral("--for takes linux or windows, not \"%1\"").arg(printable(v))};
            break;
        }
        if (!taken)
            return output.usageError(taken.error());
    }
    // These checks wait until all words are read, so the order of the options makes no difference.
    // A port other than 0 or a filled onlyFile shows that the option was given, because the cases
    // above refuse 0 and an empty name.
    const bool preview = request.command == QLatin1String("preview");
    if (!preview && (request.browser || request.port || !request.onlyFile.isEmpty()))
        return output.usageError(
            QStringLiteral("--browser, --port and --only are for quillary preview; %1 serves nothing")
                .arg(request.command));
    if (request.folder.isNull())
        return output.usageError(
            QStringLiteral("%1 needs the FOLDER that holds the book's pages").arg(request.command));
    if (request.all && request.filtersGiven)
        return output.usageError(
            QStringLiteral("--all takes every file, so --docs and --no-multimedia have nothing to do"));
    // This cannot overwrite a --docs value, since the check above has refused that pair.
    if (request.all)
        request.filters.documents = QStringLiteral("*.*"); // one token, ".*", that every file matches
    // Stored last, so the settings take the editors as all --size and --position options left
    // them, or at their defaults.
    display.store(s);
    return std::nullopt;
}

} // namespace

std::optional<int> readRequest(const QStringList& args, BuildRequest& request, CliOutput& output) {
    if (auto exitCode = parseBuildArguments(args, request, output))
        return exitCode;
    // Help goes before the folder checks, because parsing stops at --help, perhaps before any
    // FOLDER was read.
    if (request.help)
        return showHelp(output);
    const QFileInfo folder(request.folder);
    // isDir is false for a missing path as well as for a plain file, so both get this message; a
    // link to a folder passes.
    if (!folder.isDir())
        return output.cannotRun(QStringLiteral("\"%1\" is not a folder").arg(printable(request.folder)));
    // Opening the folder shows only that its own names can be listed; its subfolders are not tried
    // here.
    if (!canList(request.folder))
        return output.cannotRun(
            QStringLiteral("the folder \"%1\" cannot be read; give yourself the right to read it (chmod u+rx)")
                .arg(printable(request.folder)));
    return std::nullopt;
}

} // namespace quillary
