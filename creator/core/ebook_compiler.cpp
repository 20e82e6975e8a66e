#include "creator/core/ebook_compiler.h"

#include "creator/core/book_compression.h"
#include "creator/core/search_file.h"
#include "creator/search/search_index.h"

#include "container/compressed_list.h"
#include "container/constants.h"
#include "container/container_writer.h"
#include "container/markers.h"
#include "creator/scan/in_order_pool.h"
#include "creator/scan/source_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <numeric>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillary {

namespace {

using namespace container;

// Every copy moves at most this many bytes at a time through one of the compiler's work buffers.
constexpr qint64 kWorkBufferSize = 4000000;
// How many pieces of the book's files are read and scrambled ahead of the one being written.
constexpr std::size_t kPiecesAhead = 4;
const QString kReadError = QStringLiteral(" read error..");

// Feeds the container writer into the output file.
class DeviceSink final : public ByteSink {
public:
    explicit DeviceSink(QIODevice& device) : m_device(device) {}
    bool write(std::span<const std::uint8_t> bytes) override {
        const auto size = static_cast<qint64>(bytes.size());
        return m_device.write(reinterpret_cast<const char*>(bytes.data()), size) == size;
    }

private:
    QIODevice& m_device;
};

// A chosen file after sizing: left out of the book when it cannot be read at that point.
struct PlannedFile {
    BookFile file;
    bool included = false;
    qint64 size = 0;                    // what the book stores
    std::optional<SpooledFile> spooled; // its gzip form, when it is stored so
};

QString nativeSource(const BookFile& f) {
    return f.sourcePath.isEmpty() ? f.bookPath : f.sourcePath;
}

// A name the FileList cannot carry: a line break would split the entry, the list's own marker would
// end the section early for the viewer, and a backslash, which the viewer reads as "/", would make it
// the path of another file.
bool storableBookPath(const QString& path) {
    return !path.isEmpty() && !path.contains(QLatin1Char('\r')) && !path.contains(QLatin1Char('\n')) &&
           !path.contains(QLatin1Char('\\')) && !path.contains(QString::fromStdString(marker(Section::FileList)));
}

// Device and inode of the file `path` names, following links; nullopt when there is none.
std::optional<std::pair<dev_t, ino_t>> fileIdentity(const QString& path, struct stat* info = nullptr) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    if (info)
        *info = st;
    return std::pair{st.st_dev, st.st_ino};
}

// Characters (code points) of a UTF-8 text: every byte but the continuation bytes starts one.
std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The options that hold book paths: the viewer cannot do without them.
constexpr OptionField kPathFields[] = {OptionField::StartPage, OptionField::IconFile, OptionField::LogoFile,
                                       OptionField::SplashFile};

bool isPathField(OptionField field) {
    return std::find(std::begin(kPathFields), std::end(kPathFields), field) != std::end(kPathFields);
}

QString fieldWords(OptionField field) {
    switch (field) {
    case OptionField::StartPage:
        return QStringLiteral("start page path");
    case OptionField::IconFile:
        return QStringLiteral("icon path");
    case OptionField::LogoFile:
        return QStringLiteral("logo path");
    case OptionField::SplashFile:
        return QStringLiteral("splash path");
    case OptionField::BookTitle:
        return QStringLiteral("title");
    case OptionField::AuthorName:
        return QStringLiteral("author");
    case OptionField::AuthorEmail:
        return QStringLiteral("e-mail address");
    case OptionField::HomePage:
        return QStringLiteral("home page address");
    default:
        return QString::fromLatin1(layout(field).name);
    }
}

} // namespace

Result<void, QString> checkOutputTarget(const QString& path, const QList<BookFile>& chosenFiles,
                                        const QString& creatorFile) {
    auto systemReason = [](const QString& what) {
        return Error{QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)))};
    };
    const QString folder = QFileInfo(path).absolutePath();
    struct stat target {};
    const auto identity = fileIdentity(path, &target);
    if (!identity) {
        if (errno == ENOTDIR)
            return Error{QStringLiteral("%1 is not a folder.").arg(folder)};
        if (errno != ENOENT)
            return systemReason(path);
        if (QFileInfo(path).isSymLink())
            return Error{QStringLiteral("%1 is a link to a file that does not exist.").arg(path)};
        if (!QFileInfo(folder).exists())
            return Error{QStringLiteral("The folder %1 does not exist.").arg(folder)};
        if (!QFileInfo(folder).isDir())
            return Error{QStringLiteral("%1 is not a folder.").arg(folder)};
    } else {
        if (S_ISDIR(target.st_mode))
            return Error{QStringLiteral("%1 is a folder.").arg(path)};
        if (!S_ISREG(target.st_mode))
            return Error{QStringLiteral("%1 is not a regular file (a device, a pipe or a socket).").arg(path)};
        // The mode bits, not only access(): the superuser may write anywhere, but a file marked
        // read-only is still not ours to replace.
        if ((target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return Error{QStringLiteral("%1 is read-only.").arg(path)};
        if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
            return systemReason(path);
        if (fileIdentity(creatorFile) == identity)
            return Error{QStringLiteral("%1 is the creator's own program file.").arg(path)};
        for (const BookFile& chosen : chosenFiles) {
            if (fileIdentity(nativeSource(chosen)) == identity)
                return Error{
                    nativeSource(chosen) == path
                        ? QStringLiteral("%1 is one of the book's own files.").arg(path)
                        : QStringLiteral("%1 is one of the book's own files (%2).").arg(path, nativeSource(chosen))};
        }
    }
    // The book is made beside its target and renamed into place: the folder itself must take new files.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return systemReason(QStringLiteral("The folder %1 cannot be written").arg(folder));
    return {};
}

int chooseBookSeed(const OptionsRecord& options, int preferred, std::vector<OptionField>* cutTexts) {
    if (preferred < kMinKeySeed || preferred > kMaxKeySeed)
        preferred = kMinKeySeed;
    constexpr int kSeeds = kMaxKeySeed - kMinKeySeed + 1;
    int secondChoice = 0;
    std::size_t fewestCut = 0;
    std::vector<OptionField> secondCut;
    for (int step = 0; step < kSeeds; ++step) {
        const int seed = kMinKeySeed + (preferred - kMinKeySeed + step) % kSeeds;
        const KeyTable keys(seed, kCreatorKeyCount);
        std::vector<OptionField> cut;
        std::size_t cutCharacters = 0;
        for (const FieldLayout& f : kOptionFields) {
            const std::string& text = options.get(f.field);
            const std::size_t stored = options.storedLength(f.field, keys);
            if (stored != text.size()) {
                cut.push_back(f.field);
                cutCharacters += characterCount(text) - characterCount(cutAtCharacter(text, stored));
            }
        }
        if (cut.empty()) {
            if (cutTexts)
                cutTexts->clear();
            return seed;
        }
        // Among the seeds that keep every path whole, the one that cuts the fewest characters; the
        // earliest of equals, so the run's own seed wins a tie.
        if (std::none_of(cut.begin(), cut.end(), isPathField) && (secondChoice == 0 || cutCharacters < fewestCut)) {
            secondChoice = seed;
            fewestCut = cutCharacters;
            secondCut = std::move(cut);
        }
    }
    if (cutTexts)
        *cutTexts = secondCut;
    return secondChoice;
}

namespace {

// Puts the finished book `made` at `target`, in one step: the target names the earlier book or the
// new one, never neither. A plain rename over the earlier book, on purpose: ext4 writes a file renamed
// over another out to disk before the rename counts (its guard for programs that never sync), so an
// earlier book survives a power cut just after a build. Swapping the two and deleting the earlier one
// would skip that guard and save a third of a 200 MB compile's time, at the price of that book.
bool putInPlace(const QString& made, const QString& target) {
    return ::rename(QFile::encodeName(made).constData(), QFile::encodeName(target).constData()) == 0;
}

} // namespace

QString outputPath(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

int runKeySeed() {
    static const int seed = chooseKeySeed(static_cast<std::uint32_t>(std::time(nullptr)));
    return seed;
}

EbookCompiler::EbookCompiler() : EbookCompiler(runKeySeed()) {}

EbookCompiler::EbookCompiler(int keySeed) : m_keys(keySeed, kCreatorKeyCount) {}

CompileResult EbookCompiler::compile(CompileJob& job, CompileObserver& observer) {
    CompileResult result;
    result.outputPath = outputPath(job.outputFolder, outputNameFor(job.outputName, job.headFor));

    auto stop = [&](CompileOutcome outcome, const QStringList& lines) {
        for (const QString& line : lines)
            observer.statusLine(line);
        result.outcome = outcome;
        result.storedFiles = 0;
        observer.compileEnded(outcome);
        return result;
    };
    const QStringList notCreated{QStringLiteral("Warning:"), QStringLiteral("eBook file cannot be created.."),
                                 QStringLiteral("Output file already running?"),
                                 QStringLiteral("Compilation stopped.")};
    const QStringList writeFailed{QStringLiteral("Output eBook file write error"), QStringLiteral("Disk full?"),
                                  QStringLiteral("Compilation interrupted...")};

    // The head: a creator file without a proper stub (an unpackaged build), a missing or damaged
    // Windows head would make books that cannot open, so the compile refuses to start.
    const QString creatorPath = job.creatorFile.isEmpty() ? ownProgramFile() : job.creatorFile;
    const Result<BookHead, QString> found = findBookHead(job.headFor, creatorPath);
    if (!found)
        return stop(CompileOutcome::Stopped, {found.error(), QStringLiteral("Compilation stopped.")});
    const BookHead& head = *found;
    const qint64 stubSize = head.size;
    QFile headFile(head.file);
    auto headUnreadable = [&]() {
        return stop(CompileOutcome::Stopped,
                    {QStringLiteral("The eBook's head cannot be read: %1 (%2)").arg(head.file, headFile.errorString()),
                     QStringLiteral("Compilation stopped.")});
    };
    if (!headFile.open(QIODevice::ReadOnly) || !headFile.seek(head.offset))
        return headUnreadable();

    // The book is written to a temporary file beside its target and renamed into place when complete,
    // so a failed compile leaves an earlier eBook as it was. A link is followed, so the book lands
    // where it points and the link stays. Only a regular, writable file that is neither one of the
    // book's files nor the creator itself is ever replaced: the rename would turn anything else (a
    // device, a pipe, a source page, the running program) into an eBook.
    const QFileInfo target(result.outputPath);
    const QString finalPath = target.isSymLink() ? target.symLinkTarget() : target.absoluteFilePath();
    Result<void, QString> writable = checkOutputTarget(finalPath, job.chosenFiles, creatorPath);
    if (writable && head.file != creatorPath && QFileInfo::exists(finalPath) &&
        fileIdentity(finalPath) == fileIdentity(head.file))
        writable = Error{QStringLiteral("%1 is the head the eBook starts with.").arg(finalPath)};
    if (!writable)
        return stop(CompileOutcome::NotCreated, notCreated + QStringList{writable.error()});
    // Removed again by its destructor on every way out but the rename.
    QTemporaryFile output(QFileInfo(finalPath).absolutePath() + QStringLiteral("/.") + QFileInfo(finalPath).fileName() +
                          QStringLiteral(".XXXXXX"));
    if (!output.open())
        return stop(CompileOutcome::NotCreated,
                    notCreated + QStringList{QStringLiteral("%1: %2").arg(finalPath, output.errorString())});
    observer.statusLine(QStringLiteral("Compilation started..."));

    auto interrupted = [&]() { return stop(CompileOutcome::WriteFailed, writeFailed); };
    auto cancelled = [&]() {
        return stop(CompileOutcome::Cancelled, {QStringLiteral("Compilation stopped: no eBook was written.")});
    };

    m_buffer.resize(static_cast<std::size_t>(kWorkBufferSize));
    char* buffer = reinterpret_cast<char*>(m_buffer.data());

    for (qint64 left = stubSize; left > 0;) {
        const qint64 got = headFile.read(buffer, std::min(left, kWorkBufferSize));
        if (got <= 0)
            return headUnreadable();
        if (output.write(buffer, got) != got)
            return interrupted();
        left -= got;
    }
    headFile.close();

    // A book path longer than its options field could hold would point the viewer at no file.
    BookSettings& settings = job.settings;
    if (static_cast<qsizetype>(settings.startPage.size()) > kPathFieldBytes) {
        return stop(CompileOutcome::Stopped, {QStringLiteral("Start page path is longer than %1 bytes: %2")
                                                  .arg(kPathFieldBytes)
                                                  .arg(QString::fromStdString(settings.startPage)),
                                              QStringLiteral("Compilation stopped.")});
    }
    for (std::string* picture : {&settings.splashFile, &settings.logoFile, &settings.iconFile}) {
        if (static_cast<qsizetype>(picture->size()) > kPathFieldBytes) {
            observer.statusLine(QStringLiteral("Picture path is longer than %1 bytes, the default is used: %2")
                                    .arg(kPathFieldBytes)
                                    .arg(QString::fromStdString(*picture)));
            *picture = "Default";
        }
    }
    // Product texts are never cut to fit: the author decides what to leave out.
    const struct {
        const std::string& text;
        OptionField field;
    } productTexts[] = {{settings.title, OptionField::BookTitle},
                        {settings.author, OptionField::AuthorName},
                        {settings.homePage, OptionField::HomePage},
                        {settings.email, OptionField::AuthorEmail}};
    for (const auto& product : productTexts) {
        if (static_cast<qsizetype>(product.text.size()) > kProductTextBytes)
            return stop(CompileOutcome::Stopped, {QStringLiteral("The %1 is longer than %2 bytes (UTF-8): shorten it.")
                                                      .arg(fieldWords(product.field))
                                                      .arg(kProductTextBytes),
                                                  QStringLiteral("Compilation stopped.")});
    }
    const OptionsRecord options = OptionsRecord::fromSettings(settings);

    // The run's seed when it keeps every option text whole, else the next one that does.
    std::vector<OptionField> cutTexts;
    const int seed = chooseBookSeed(options, m_keys.seed(), &cutTexts);
    if (seed == 0) {
        QStringList lines;
        for (OptionField field : kPathFields) {
            OptionsRecord alone;
            alone.set(field, options.get(field));
            if (chooseBookSeed(alone, m_keys.seed()) == 0)
                lines << QStringLiteral("The %1 cannot be stored whole under any key seed: %2")
                             .arg(fieldWords(field), QString::fromStdString(options.get(field)));
        }
        if (lines.isEmpty())
            lines << QStringLiteral(
                "The start page and picture paths cannot be stored whole together under any key seed.");
        lines << QStringLiteral("Rename the folder or file (some characters of Korean, emoji and other scripts "
                                "cannot be stored at every place)")
              << QStringLiteral("Compilation stopped.");
        return stop(CompileOutcome::Stopped, lines);
    }
    const KeyTable bookKeys = seed == m_keys.seed() ? m_keys : KeyTable(seed, kCreatorKeyCount);
    for (OptionField field : cutTexts) {
        const std::string& text = options.get(field);
        const std::string_view kept = cutAtCharacter(text, options.storedLength(field, bookKeys));
        observer.statusLine(QStringLiteral("Warning: the %1 cannot be stored whole under any key seed; the eBook "
                                           "shows \"%2\", %3 of its %4 characters.")
                                .arg(fieldWords(field), QString::fromStdString(std::string(kept)))
                                .arg(characterCount(kept))
                                .arg(characterCount(text)));
    }
    result.keySeed = seed;

    // Every file is opened and sized before anything of the book is written, so that one that cannot be
    // read is left out of the FileList, the SizeTable and the payloads alike.
    auto leaveOut = [&](const QString& line) {
        observer.leftOut(line);
        ++result.leftOutFiles;
    };
    std::vector<PlannedFile> plan;
    plan.reserve(static_cast<std::size_t>(job.chosenFiles.size()) + 1);
    QSet<QString> stored;
    std::vector<std::string> bookPaths;
    std::vector<std::int64_t> sizes;
    auto planFile = [&](const BookFile& chosen) {
        PlannedFile planned{chosen, false, 0, std::nullopt};
        const QString source = nativeSource(chosen);
        if (stored.contains(chosen.bookPath)) {
            // The same file found twice is stored once; a different file under the same path cannot be.
            if (!std::any_of(plan.begin(), plan.end(), [&](const PlannedFile& p) {
                    return p.included && p.file.bookPath == chosen.bookPath && nativeSource(p.file) == source;
                }))
                leaveOut(source + QStringLiteral(" left out: another file has the same book path.."));
        } else if (job.compress && chosen.bookPath == QLatin1String(kCompressedListPath)) {
            leaveOut(source + QStringLiteral(" left out: a compressed book keeps its list of compressed files "
                                             "under this name.."));
        } else if (!storableBookPath(chosen.bookPath)) {
            leaveOut(source + QStringLiteral(" left out: its name cannot be stored in an eBook.."));
        } else {
            // Only regular files: opening a FIFO would wait for a writer forever.
            const Result<OpenedSource, SourceRefusal> opened = openSourceFile(source);
            if (opened)
                ::close(opened->fd);
            if (!opened) {
                leaveOut(source + kReadError);
            } else if (opened->size > kMaxFileSize) {
                leaveOut(source + QStringLiteral(" left out: an eBook file must be smaller than 2 GB.."));
            } else {
                planned.included = true;
                planned.size = opened->size;
                stored.insert(chosen.bookPath);
                bookPaths.push_back(chosen.bookPath.toStdString());
                sizes.push_back(planned.size);
            }
        }
        plan.push_back(std::move(planned));
    };
    // The viewer finds the three sections only inside its window behind byte 380000. Only the names
    // and the number of files count, so a list too long is known before any page is read.
    auto listTooLong = [&](std::size_t extraPathBytes, std::size_t extraFiles) -> std::optional<QStringList> {
        const std::string fileListText = encodeFileList(bookPaths);
        const std::size_t files = bookPaths.size() + extraFiles;
        const qint64 sectionsEnd = stubSize - kScanStart + static_cast<qint64>(3 * 2 * kMarkerLength + kRecordLength) +
                                   static_cast<qint64>(fileListText.size() + extraPathBytes) +
                                   static_cast<qint64>(kSizeEntryLength * files);
        if (sectionsEnd <= kScanWindow && files <= kMaxIndexedFiles)
            return std::nullopt;
        return QStringList{QStringLiteral("The file list is too long for an eBook: choose fewer files."),
                           QStringLiteral("A reader finds the options, the file list and the size table only within "
                                          "%1 bytes behind byte %2, and indexes at most %3 files; the viewer's part "
                                          "there and these %4 files take %5 bytes.")
                               .arg(kScanWindow)
                               .arg(kScanStart)
                               .arg(kMaxIndexedFiles)
                               .arg(files)
                               .arg(sectionsEnd),
                           QStringLiteral("Compilation stopped.")};
    };
    for (const BookFile& chosen : job.chosenFiles) {
        if (observer.stopRequested())
            return cancelled();
        planFile(chosen);
    }
    // The search page's own name, counted before its pages are read: its line in the file list is
    // the name and a line break.
    const QString searchPath = QString::fromLatin1(kSearchBookPath);
    const bool withSearch = job.searchIndex && !stored.contains(searchPath);
    if (auto lines = listTooLong(withSearch ? std::size_t(searchPath.size()) + 2 : 0, withSearch ? 1 : 0))
        return stop(CompileOutcome::Stopped, *lines);
    // The book's search page joins the chosen files for this compile only.
    const qsizetype authorsFiles = job.chosenFiles.size();
    const SearchFile searchFile(job, observer);
    if (observer.stopRequested())
        return cancelled();
    for (qsizetype i = authorsFiles; i < job.chosenFiles.size(); ++i)
        planFile(job.chosenFiles[i]);

    // Text files are compressed before anything is written: the size table comes before the payloads.
    std::optional<CompressedSpool> spool;
    std::string compressedList;
    result.originalBytes = std::accumulate(sizes.begin(), sizes.end(), qint64{0});
    if (job.compress) {
        spool.emplace(QFileInfo(finalPath).absolutePath());
        std::vector<CompressedEntry> listed;
        std::size_t at = 0;
        for (PlannedFile& planned : plan) {
            if (observer.stopRequested())
                return cancelled();
            if (!planned.included)
                continue;
            const std::size_t index = at++;
            if (!isCompressible(planned.file.bookPath))
                continue;
            const Result<OpenedSource, SourceRefusal> opened = openSourceFile(nativeSource(planned.file));
            QFile file;
            if (!opened ||
                !file.open(opened->fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
                if (opened)
                    ::close(opened->fd);
                continue; // stored as it is, and the copy below says what went wrong
            }
            planned.spooled = spool->add(file, planned.size);
            if (planned.spooled) {
                listed.push_back({bookPaths[index], planned.size});
                planned.size = planned.spooled->size;
                sizes[index] = planned.size;
            }
        }
        if (!listed.empty()) {
            compressedList = encodeCompressedList(listed);
            bookPaths.push_back(kCompressedListPath);
            sizes.push_back(static_cast<std::int64_t>(compressedList.size()));
        }
        result.compressedFiles = static_cast<int>(listed.size());
    }
    if (auto lines = listTooLong(0, 0))
        return stop(CompileOutcome::Stopped, *lines);

    DeviceSink sink(output);
    ContainerWriter writer(sink, bookKeys);
    const qint64 totalBytes = std::accumulate(sizes.begin(), sizes.end(), qint64{0});
    result.storedBytes = totalBytes;
    qint64 storedBytes = 0;
    if (!writer.writeSections(options, bookPaths, sizes))
        return interrupted();
    // The payloads' room taken in one call: the file system finds its blocks at once rather than a piece
    // at a time (some 8 % of a large compile). Where it cannot (another file system, a full disk), the
    // pieces are written as before, and a write that fails says so.
    ::fallocate(output.handle(), FALLOC_FL_KEEP_SIZE, output.pos(),
                totalBytes + static_cast<qint64>(compressedList.size()));

    // Files are read and scrambled a piece at a time on every core while this thread writes the pieces
    // before them, in order: the book is the same as one thread would make it.
    struct Piece {
        std::size_t planned; // in `plan`
        qint64 offset;       // in the file
        qint64 size;
        bool last; // the file's last piece (a file of no bytes, or one left out, has only that)
    };
    std::vector<Piece> pieces;
    for (std::size_t k = 0; k < plan.size(); ++k) {
        const qint64 size = plan[k].included ? plan[k].size : 0;
        qint64 offset = 0;
        do {
            const qint64 piece = std::min(size - offset, kWorkBufferSize);
            pieces.push_back(Piece{k, offset, piece, offset + piece >= size});
            offset += piece;
        } while (offset < size);
    }
    struct Slot {
        std::vector<std::uint8_t> bytes;
        QString warning; // the line for a file that could not be stored as it is; the compile goes on
    };
    // Pieces read ahead of the one being written: enough to keep two cores and the disk busy, 16 MB.
    const std::size_t ahead = kPiecesAhead;
    std::vector<Slot> buffers(ahead);
    std::atomic<bool> failed{false}; // a write failed, or the author stopped the compile
    bool stoppedByAuthor = false;
    auto readPiece = [&](std::size_t i) {
        const Piece& p = pieces[i];
        Slot& slot = buffers[i % ahead];
        slot.warning.clear();
        if (!plan[p.planned].included || failed.load(std::memory_order_relaxed))
            return;
        const QString source = nativeSource(plan[p.planned].file);
        if (slot.bytes.size() < static_cast<std::size_t>(p.size))
            slot.bytes.resize(static_cast<std::size_t>(kWorkBufferSize)); // once: resizing fills with zeros
        auto* bytes = slot.bytes.data();
        if (const auto& spooled = plan[p.planned].spooled) {
            // The gzip form, made above from the file as it was then.
            if (!spool->read(spooled->offset + p.offset, reinterpret_cast<char*>(bytes), p.size))
                failed = true;
            bookKeys.scramble(std::span(bytes, static_cast<std::size_t>(p.size)), static_cast<std::uint64_t>(p.offset));
            return;
        }
        // Opened as at the sizing: the file may have been swapped for a pipe since, which a plain open
        // would wait on forever. Exactly the recorded size is stored whatever the file does meanwhile,
        // so later files never shift; what cannot be read any more is stored as zero bytes, and the
        // author is told.
        const Result<OpenedSource, SourceRefusal> opened = openSourceFile(source);
        qint64 got = 0;
        if (!opened && opened.error().notRegular) {
            slot.warning = source + QStringLiteral(" is no longer a regular file (%1): filled up with zero bytes..")
                                        .arg(opened.error().reason);
        } else if (!opened) {
            slot.warning = source + kReadError;
        } else {
            const int fd = opened->fd;
            ::posix_fadvise(fd, p.offset, p.size, POSIX_FADV_SEQUENTIAL);
            bool readFailed = false;
            while (got < p.size) {
                const ssize_t n = ::pread(fd, bytes + got, std::size_t(p.size - got), p.offset + got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    readFailed = n < 0;
                    break;
                }
                got += n;
            }
            char more = 0;
            if (readFailed)
                slot.warning = source + kReadError;
            else if (got < p.size)
                slot.warning =
                    source + QStringLiteral(" became shorter while it was stored: filled up with zero bytes..");
            else if (p.last && ::pread(fd, &more, 1, p.offset + p.size) == 1)
                slot.warning = source + QStringLiteral(" became longer while it was stored: only its first %1 bytes "
                                                       "are in the book..")
                                            .arg(plan[p.planned].size);
            ::close(fd);
        }
        std::fill(bytes + got, bytes + p.size, std::uint8_t{0});
        bookKeys.scramble(std::span(bytes, static_cast<std::size_t>(p.size)), static_cast<std::uint64_t>(p.offset));
    };
    QString fileWarning; // the first of the file being written
    auto writePiece = [&](std::size_t i) {
        const Piece& p = pieces[i];
        Slot& slot = buffers[i % ahead];
        if (failed.load(std::memory_order_relaxed))
            return;
        if (fileWarning.isEmpty())
            fileWarning = slot.warning;
        if (p.size > 0) {
            if (output.write(reinterpret_cast<const char*>(slot.bytes.data()), p.size) != p.size) {
                failed = true;
                return;
            }
            storedBytes += p.size;
            observer.bytesStored(storedBytes, totalBytes);
            if (observer.stopRequested()) {
                stoppedByAuthor = true;
                failed = true;
                return;
            }
        }
        if (!p.last)
            return;
        if (!fileWarning.isEmpty())
            observer.statusLine(fileWarning);
        fileWarning.clear();
        if (plan[p.planned].included)
            ++result.storedFiles;
        observer.progressStep();
    };
    runInOrderOnAllCores(pieces.size(), ahead, readPiece, writePiece);
    if (stoppedByAuthor)
        return cancelled();
    if (failed)
        return interrupted();
    if (!compressedList.empty()) {
        writer.beginPayload();
        if (!writer.writePayloadPiece(
                std::span(reinterpret_cast<const std::uint8_t*>(compressedList.data()), compressedList.size())))
            return interrupted();
        ++result.storedFiles;
    }

    // The trailer's few bytes wait in the file's buffer: flushed and checked before the rename, so a
    // write error there never puts a truncated book in place.
    if (!writer.writeTrailer(static_cast<std::uint32_t>(std::time(nullptr))) || !output.flush())
        return interrupted();
    if (!output.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                               QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                               QFileDevice::ExeOther))
        return interrupted();
    output.close();
    if (output.error() != QFileDevice::NoError)
        return interrupted();
    // Not synced to disk first: like cp and tar, the book is left to the system's write-back, which
    // makes a compile several times faster on a busy disk.
    if (!putInPlace(output.fileName(), finalPath))
        return interrupted();
    output.setAutoRemove(false);

    if (result.compressedFiles > 0)
        observer.statusLine(QStringLiteral("%1 text files stored compressed: the book holds %2 bytes for %3.")
                                .arg(result.compressedFiles)
                                .arg(result.storedBytes)
                                .arg(result.originalBytes));
    observer.statusLine(QStringLiteral("Compilation done..."));
    result.outcome = CompileOutcome::Done;
    observer.compileEnded(CompileOutcome::Done);
    return result;
}

} // namespace quillary
