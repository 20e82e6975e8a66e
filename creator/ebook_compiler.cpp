#include "ebook_compiler.h"

#include "container/constants.h"
#include "container/container_writer.h"
#include "container/markers.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <ctime>
#include <filesystem>

namespace quillary {

namespace {

using namespace container;

// Every copy moves at most this many bytes at a time through the compiler's one work buffer.
constexpr qint64 kWorkBufferSize = 4000000;
// A book path chosen as start page or picture must fit its options field with its terminating zero.
constexpr qsizetype kPathFieldText = 99;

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
    qint64 size = 0;
};

QString nativeSource(const BookFile& f) {
    return f.sourcePath.isEmpty() ? f.bookPath : f.sourcePath;
}

// Reads up to `size` bytes, going on after short reads; stops early only at the end of the file or on an
// error, which sets `failed`.
qint64 readFully(QFile& file, char* to, qint64 size, bool& failed) {
    qint64 done = 0;
    while (done < size) {
        const qint64 got = file.read(to + done, size - done);
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// A name the FileList cannot carry: a line break would split the entry, and the list's own marker
// would end the section early for the viewer.
bool storableBookPath(const QString& path) {
    return !path.isEmpty() && !path.contains(QLatin1Char('\r')) && !path.contains(QLatin1Char('\n')) &&
           !path.contains(QString::fromStdString(marker(Section::FileList)));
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

QStringList productWarnings(const BookSettings& settings) {
    QStringList lines;
    // Only an empty text counts: a title of blanks is the author's choice.
    if (settings.title.empty())
        lines << QStringLiteral("Warning: eBook has no Title.");
    if (settings.author.empty())
        lines << QStringLiteral("Warning: eBook has no Author.");
    if (settings.homePage.empty())
        lines << QStringLiteral("Warning: eBook has no Home Link.");
    if (settings.email.empty())
        lines << QStringLiteral("Warning: eBook has no Email Contact.");
    return lines;
}

QString ownProgramFile() {
    // Keeps naming the running file even when its path has since been replaced by a new build.
    return QStringLiteral("/proc/self/exe");
}

EbookCompiler::EbookCompiler() : EbookCompiler(runKeySeed()) {}

EbookCompiler::EbookCompiler(int keySeed) : m_keys(keySeed, kCreatorKeyCount) {}

CompileResult EbookCompiler::compile(CompileJob& job, CompileObserver& observer) {
    CompileResult result;
    result.outputPath = outputPath(job.outputFolder, job.outputName);

    auto stop = [&](CompileOutcome outcome, const QStringList& lines) {
        for (const QString& line : lines)
            observer.statusLine(line);
        result.outcome = outcome;
        result.storedFiles = 0;
        observer.compileEnded(outcome);
        return result;
    };
    const QStringList notCreated{QStringLiteral("Warning:"), QStringLiteral("eBook file cannot be created.."),
                                 QStringLiteral("Output file already running?"), QStringLiteral("Compilation stopped.")};
    const QStringList writeFailed{QStringLiteral("Output eBook file write error"), QStringLiteral("Disk full?"),
                                  QStringLiteral("Compilation interrupted...")};

    // The viewer stub: the creator's own file from byte 650000 on. A creator file without a proper stub
    // (an unpackaged build) would make books that cannot open, so the compile refuses to start.
    const QString creatorPath = job.creatorFile.isEmpty() ? ownProgramFile() : job.creatorFile;
    QFile creator(creatorPath);
    // Messages name the program's real file rather than the link that reaches it.
    const QString creatorName = QFileInfo(creatorPath).isSymLink() ? QFileInfo(creatorPath).symLinkTarget() : creatorPath;
    if (!creator.open(QIODevice::ReadOnly))
        return stop(CompileOutcome::Stopped, {QStringLiteral("Viewer stub cannot be read: %1 (%2)")
                                                  .arg(creatorName, creator.errorString()),
                                              QStringLiteral("Compilation stopped.")});
    const qint64 stubSize = creator.size() - kStubOffset;
    if (stubSize < kScanStart || stubSize % 2 != 0 || !creator.seek(kStubOffset))
        return stop(CompileOutcome::Stopped,
                    {QStringLiteral("No viewer stub in %1: the program was not packaged with its viewer.")
                         .arg(creatorName),
                     QStringLiteral("Compilation stopped.")});

    // The book is written to a temporary file beside its target and renamed into place when complete,
    // so a failed compile leaves an earlier eBook as it was. A link is followed, so the book lands
    // where it points and the link stays. A path that names a folder could never be replaced.
    const QFileInfo target(result.outputPath);
    const QString finalPath = target.isSymLink() ? target.symLinkTarget() : target.absoluteFilePath();
    if (QFileInfo(finalPath).isDir())
        return stop(CompileOutcome::NotCreated, notCreated);
    // Removed again by its destructor on every way out but the rename.
    QTemporaryFile output(QFileInfo(finalPath).absolutePath() + QStringLiteral("/.") +
                          QFileInfo(finalPath).fileName() + QStringLiteral(".XXXXXX"));
    if (!output.open())
        return stop(CompileOutcome::NotCreated, notCreated);
    observer.statusLine(QStringLiteral("Compilation started..."));

    auto interrupted = [&]() { return stop(CompileOutcome::WriteFailed, writeFailed); };

    m_buffer.resize(static_cast<std::size_t>(kWorkBufferSize));
    char* buffer = reinterpret_cast<char*>(m_buffer.data());

    for (qint64 left = stubSize; left > 0;) {
        const qint64 got = creator.read(buffer, std::min(left, kWorkBufferSize));
        if (got <= 0)
            return stop(CompileOutcome::Stopped, {QStringLiteral("Viewer stub cannot be read: %1 (%2)")
                                                      .arg(creatorName, creator.errorString()),
                                                  QStringLiteral("Compilation stopped.")});
        if (output.write(buffer, got) != got)
            return interrupted();
        left -= got;
    }
    creator.close();

    // A book path longer than its options field could hold would point the viewer at no file.
    BookSettings& settings = job.settings;
    if (static_cast<qsizetype>(settings.startPage.size()) > kPathFieldText) {
        return stop(CompileOutcome::Stopped,
                    {QStringLiteral("Start page path is longer than %1 bytes: %2").arg(kPathFieldText)
                         .arg(QString::fromStdString(settings.startPage)),
                     QStringLiteral("Compilation stopped.")});
    }
    for (std::string* picture : {&settings.splashFile, &settings.logoFile, &settings.iconFile}) {
        if (static_cast<qsizetype>(picture->size()) > kPathFieldText) {
            observer.statusLine(QStringLiteral("Picture path is longer than %1 bytes, the default is used: %2")
                                    .arg(kPathFieldText)
                                    .arg(QString::fromStdString(*picture)));
            *picture = "Default";
        }
    }
    const OptionsRecord options = OptionsRecord::fromSettings(settings);

    // Every file is opened and sized before anything of the book is written, so that one that cannot be
    // read is left out of the FileList, the SizeTable and the payloads alike.
    std::vector<PlannedFile> plan;
    plan.reserve(static_cast<std::size_t>(job.chosenFiles.size()));
    QSet<QString> stored;
    std::vector<std::string> bookPaths;
    std::vector<std::int64_t> sizes;
    for (const BookFile& chosen : job.chosenFiles) {
        PlannedFile planned{chosen, false, 0};
        const QString source = nativeSource(chosen);
        if (stored.contains(chosen.bookPath)) {
            // The same file found twice is stored once; a different file under the same path cannot be.
            if (!std::any_of(plan.begin(), plan.end(), [&](const PlannedFile& p) {
                    return p.included && p.file.bookPath == chosen.bookPath && nativeSource(p.file) == source;
                }))
                observer.statusLine(source + QStringLiteral(" left out: another file has the same book path.."));
        } else if (!storableBookPath(chosen.bookPath)) {
            observer.statusLine(source + QStringLiteral(" left out: its name cannot be stored in an eBook.."));
        } else {
            QFile file(source);
            // Only regular files: opening a FIFO would wait for a writer forever.
            if (!QFileInfo(source).isFile() || !file.open(QIODevice::ReadOnly)) {
                observer.statusLine(source + kReadError);
            } else if (file.size() > kMaxFileSize) {
                observer.statusLine(source + QStringLiteral(" left out: an eBook file must be smaller than 2 GB.."));
            } else {
                planned.included = true;
                planned.size = file.size();
                stored.insert(chosen.bookPath);
                bookPaths.push_back(chosen.bookPath.toStdString());
                sizes.push_back(planned.size);
            }
        }
        plan.push_back(std::move(planned));
    }

    // The viewer finds the three sections only inside its window behind byte 380000.
    const std::string fileListText = encodeFileList(bookPaths);
    const qint64 sectionsEnd = stubSize - kScanStart + static_cast<qint64>(3 * 2 * kMarkerLength + kRecordLength) +
                               static_cast<qint64>(fileListText.size()) +
                               static_cast<qint64>(kSizeEntryLength * sizes.size());
    if (sectionsEnd > kScanWindow) {
        return stop(CompileOutcome::Stopped, {QStringLiteral("The file list is too long for an eBook: choose fewer files."),
                                              QStringLiteral("Compilation stopped.")});
    }

    DeviceSink sink(output);
    ContainerWriter writer(sink, m_keys);
    if (!writer.writeSections(options, bookPaths, sizes))
        return interrupted();

    auto* bytes = m_buffer.data();
    for (const PlannedFile& planned : plan) {
        if (planned.included) {
            const QString source = nativeSource(planned.file);
            QFile file(source);
            // Exactly the recorded size is stored whatever the file does meanwhile, so later files never
            // shift; what cannot be read any more is stored as zero bytes, and the author is told.
            bool exhausted = !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
            QString problem = exhausted ? source + kReadError : QString();
            for (qint64 done = 0; done < planned.size;) {
                const qint64 piece = std::min(planned.size - done, kWorkBufferSize);
                qint64 got = 0;
                if (!exhausted) {
                    bool failed = false;
                    got = readFully(file, buffer, piece, failed);
                    if (failed || got < piece) {
                        problem = source + (failed ? kReadError : QStringLiteral(" became shorter while it was stored: "
                                                                                 "filled up with zero bytes.."));
                        exhausted = true;
                    }
                }
                std::fill(bytes + got, bytes + piece, std::uint8_t{0});
                m_keys.scramble(std::span(bytes, static_cast<std::size_t>(piece)), static_cast<std::uint64_t>(done));
                if (output.write(buffer, piece) != piece)
                    return interrupted();
                done += piece;
            }
            if (!exhausted && !file.atEnd())
                problem = source + QStringLiteral(" became longer while it was stored: only its first %1 bytes are in "
                                                  "the book..")
                                       .arg(planned.size);
            if (!problem.isEmpty())
                observer.statusLine(problem);
            ++result.storedFiles;
        }
        observer.progressStep();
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
    std::error_code renameError;
    std::filesystem::rename(QFile::encodeName(output.fileName()).toStdString(), QFile::encodeName(finalPath).toStdString(),
                            renameError);
    if (renameError)
        return interrupted();
    output.setAutoRemove(false);

    observer.statusLine(QStringLiteral("Compilation done..."));
    result.outcome = CompileOutcome::Done;
    observer.compileEnded(CompileOutcome::Done);
    return result;
}

} // namespace quillary
