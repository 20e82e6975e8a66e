/*
 * Prints a report on one eBook and turns its soundness into the exit code. runInfo checks the
 * argument, refuses what is not a regular file, loads the book's index and stops early if there is
 * no index or no container in it. Past that point it prints the head, the key seed, the options
 * and the files in full, even for a damaged book. bookProblems then adds its own checks to the
 * problems the index has recorded, and a single problem is enough for kExitFailed. The helpers
 * rely on the early stops: the key seed is dereferenced without a test of its own.
 */
#include "creator/cli/cli_info.h"

#include "container/book_index.h"
#include "container/compressed_list.h"
#include "creator/cli/cli_help.h"
#include "creator/cli/cli_output.h"
#include "creator/cli/printable.h"

#include <QFile>

#include <vector>

#include <sys/stat.h>

namespace quillary {

namespace {

// What makes a loaded book unsound beyond what its index found: a key seed the creator never writes,
// and a start page or picture that names no file of the book.
std::vector<QString> bookProblems(const container::BookIndex& index) {
    // The index's own problems come first, so the faults found while loading are named before
    // those found here.
    std::vector<QString> problems;
    for (const std::string& problem : index.problems())
        problems.push_back(printable(problem));
    // Needs an index that has a key seed. runInfo calls this only after hasContainer() has
    // returned true.
    const int seed = *index.keySeed();
    // Both bounds belong to the valid range: a seed equal to kMinKeySeed or kMaxKeySeed is
    // accepted.
    if (seed < container::kMinKeySeed || seed > container::kMaxKeySeed)
        problems.push_back(QStringLiteral("the key seed %1 is outside %2..%3: no creator writes it")
                               .arg(seed)
                               .arg(container::kMinKeySeed)
                               .arg(container::kMaxKeySeed));
    // The options whose values name a file of the book. The flag says whether the word "Default"
    // may stand in place of a file: it may for the three pictures, while a start page of "Default"
    // is looked up like any other path.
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
        // A negative result means that no file matches. An empty value is looked up too, since
        // only "Default" is passed over.
        if (index.find(value) < 0)
            problems.push_back(QStringLiteral("%1 \"%2\" is not among the book's files")
                                   .arg(QLatin1String(container::layout(n.field).name), printable(value)));
    }
    return problems;
}

// The system the program heading the book runs on, by its first bytes.
const char* headSystem(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives an empty array, which matches neither test below and ends
    // as "unknown", as does a file too short to hold the mark.
    const QByteArray magic = file.open(QIODevice::ReadOnly) ? file.read(4) : QByteArray();
    // The octal escape stops after three digits, so the E stays a letter; a hexadecimal escape
    // would take it in as one more digit. ELF is compared over all four bytes, MZ only over the
    // first two because the bytes behind it vary.
    return magic == "\177ELF" ? "Linux" : magic.startsWith("MZ") ? "Windows" : "unknown";
}

} // namespace

int runInfo(const QStringList& args, CliOutput& output) {
    // Help is shown only when the option stands alone; with a book beside it there are two
    // arguments, and the next test reports a usage error.
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")))
        return showHelp(output);
    // The size is tested first, so args[0] is not touched when the list is empty. A book whose
    // name starts with a dash can be given as ./-name.
    if (args.size() != 1 || args[0].startsWith(QLatin1Char('-')))
        return output.usageError(QStringLiteral("info takes one BOOK"));
    const QString path = args[0];
    // Anything but a regular file is refused before it is opened: a pipe would wait for a writer forever.
    struct stat st {};
    // stat follows symbolic links, so a link to a pipe is refused and a link to a regular file
    // passes. If stat itself fails, as for a path that does not exist, the code goes on and leaves
    // the error message to load.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return output.failure(
            QStringLiteral("%1 is not a regular file, so it cannot be an eBook").arg(printable(path)));
    auto index = container::BookIndex::load(QFile::encodeName(path).toStdString());
    if (!index)
        return output.failure(printable(index.error()));
    // The file could be read but holds no book. The first recorded problem serves as the reason,
    // with a general phrase if there is none. Both texts go into one arg call, which fills the
    // places in a single pass, so a "%2" within the path is not taken for a placeholder.
    if (!index->hasContainer())
        return output.failure(
            QStringLiteral("%1 is not an eBook: %2")
                .arg(printable(path),
                     printable(index->problems().empty() ? std::string("no book found") : index->problems().front())));

    output.line(QStringLiteral("eBook: %1").arg(printable(path)));
    // The container's start offset is also the size of the head, since the head is all that lies
    // before it.
    output.line(QStringLiteral("Head: %1, %2 bytes").arg(QLatin1String(headSystem(path))).arg(index->containerStart()));
    output.line(QStringLiteral("Key seed: %1").arg(*index->keySeed()));
    output.line(QStringLiteral("Options:"));
    // The negative width pads each name on the right to 14 characters, so the values line up in a
    // column.
    for (const auto& f : container::kOptionFields)
        output.line(
            QStringLiteral("  %1 %2").arg(QLatin1String(f.name), -14).arg(printable(index->options().get(f.field))));
    // A book made with compression names its gzip-stored files and their own sizes.
    std::vector<container::CompressedEntry> original;
    // If the book has no such list, or the list cannot be read, `original` stays empty and the
    // report treats each file as stored uncompressed.
    if (const int list = index->findExact(container::kCompressedListPath); list >= 0) {
        if (auto bytes = index->read(static_cast<std::size_t>(list)))
            original = container::parseCompressedList(
                std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }
    // `total` adds up the stored sizes, `decoded` the sizes after unpacking. With one file stored
    // in 100 bytes and listed as 400, and an unlisted one of 50, total is 150 and decoded 450. A
    // file without a readable size adds 0 to the total.
    std::int64_t total = 0;
    std::int64_t decoded = 0;
    for (const auto& e : index->entries()) {
        total += e.size.value_or(0);
        const std::int64_t size = container::originalSizeOf(original, e.path);
        // A negative size means the path is not in the list, so the stored size counts. Zero is a
        // valid listed size, hence the test for >= 0.
        decoded += size >= 0 ? size : e.size.value_or(0);
    }
    output.line(QStringLiteral("Files: %1, %2")
                    .arg(counted(qint64(index->count()), "file", "files"), counted(total, "byte", "bytes")));
    // The decoded figure covers the whole book, including the files that are not compressed.
    if (!original.empty())
        output.line(QStringLiteral("Compressed: %1 stored as gzip; %2 decoded")
                        .arg(counted(qint64(original.size()), "file", "files"), counted(decoded, "byte", "bytes")));
    for (const auto& e : index->entries()) {
        // Width 10 aligns the sizes to the right and is just the length of "unreadable". The path
        // is filled in last, so a percent sign in it cannot be mistaken for a placeholder.
        QString line = QStringLiteral("  %1  %2")
                           .arg(e.size ? QString::number(*e.size) : QStringLiteral("unreadable"), 10)
                           .arg(printable(e.path));
        if (const std::int64_t size = container::originalSizeOf(original, e.path); size >= 0)
            line += QStringLiteral("  (%1 decoded)").arg(size);
        output.line(line);
    }
    // Checked after the listing, so the reader has the full report at hand when the problems are
    // named through output.error.
    const std::vector<QString> problems = bookProblems(*index);
    for (const QString& problem : problems)
        output.error(QStringLiteral("%1 is not sound: %2").arg(printable(path), problem));
    return problems.empty() ? kExitDone : kExitFailed;
}

} // namespace quillary
