#include "creator/preview/preview_window.h"

#include "container/constants.h"
#include "creator/core/ebook_compiler.h"
#include "server/book_loader.h"

#include <QFile>

#include <zlib.h>

#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace quillary {

namespace {

// The section of the launcher's file that holds the packed window program (launcher/carried_program.S.in).
constexpr char kCarriedSection[] = ".quillary_carried";
// A window that ends sooner than this with a failure did not start: the preview says so and serves on.
constexpr int kStartMs = 3000;

template <typename T> T readLittle(std::span<const std::uint8_t> bytes, std::size_t at) {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T) && at + i < bytes.size(); ++i)
        value |= T(bytes[at + i]) << (8 * i);
    return value;
}

// Keeps the compile's lines for a failure's reason; the author sees none of them otherwise.
class QuietObserver final : public CompileObserver {
public:
    void statusLine(const QString& line) override { lines << line; }
    void progressStep() override {}
    void compileEnded(CompileOutcome) override {}
    QStringList lines;
};

} // namespace

Result<std::vector<std::uint8_t>, QString> carriedWindowProgram(std::span<const std::uint8_t> stub) {
    const Error none{QStringLiteral("the viewer stub carries no window program")};
    // An ELF64 file: its section headers, and their names in the section the header names.
    if (stub.size() < 64 || std::memcmp(stub.data(),
                                        "\x7f"
                                        "ELF\x02",
                                        5) != 0)
        return none;
    const auto sections = readLittle<std::uint64_t>(stub, 0x28);
    const auto entrySize = readLittle<std::uint16_t>(stub, 0x3A);
    const auto count = readLittle<std::uint16_t>(stub, 0x3C);
    const auto namesIndex = readLittle<std::uint16_t>(stub, 0x3E);
    const auto header = [&](std::size_t i) { return std::size_t(sections + i * entrySize); };
    if (entrySize < 64 || namesIndex >= count || sections + std::uint64_t(count) * entrySize > stub.size())
        return none;
    const auto names = readLittle<std::uint64_t>(stub, header(namesIndex) + 0x18);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t name = names + readLittle<std::uint32_t>(stub, header(i));
        if (name + sizeof kCarriedSection > stub.size() ||
            std::memcmp(stub.data() + name, kCarriedSection, sizeof kCarriedSection) != 0)
            continue;
        const auto offset = readLittle<std::uint64_t>(stub, header(i) + 0x18);
        const auto size = readLittle<std::uint64_t>(stub, header(i) + 0x20);
        if (size < 5 || offset + size > stub.size())
            return none;
        // Packed as the launcher unpacks it: the program's size in four bytes, then zlib.
        const auto programSize = readLittle<std::uint32_t>(stub, offset);
        std::vector<std::uint8_t> program(programSize);
        uLongf unpacked = programSize;
        if (programSize == 0 || programSize > (64u << 20) ||
            ::uncompress(program.data(), &unpacked, stub.data() + offset + 4, uLong(size - 4)) != Z_OK ||
            unpacked != programSize)
            return Error{QStringLiteral("the window program in the viewer stub is damaged")};
        return program;
    }
    return none;
}

PreviewWindow::PreviewWindow(QString creatorFile) : m_creatorFile(std::move(creatorFile)) {
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(&m_process, &QProcess::finished, [this](int code, QProcess::ExitStatus status) {
        const bool started = m_running.elapsed() >= kStartMs || (code == 0 && status == QProcess::NormalExit);
        if (!m_ended)
            return;
        if (started)
            m_ended({});
        else
            m_ended(Error{QStringLiteral("the book's window could not start (it ended with %1)").arg(code)});
    });
}

PreviewWindow::~PreviewWindow() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The window's own clean-up runs on SIGTERM, as when a reader's session ends.
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
}

Result<void, QString> PreviewWindow::open(const container::BookSettings& settings, const QList<ScanEntry>& files,
                                          std::uint16_t port, bool search) {
    if (!m_dir.isValid())
        return Error{QStringLiteral("no private folder for the window's settings: %1").arg(m_dir.errorString())};
    // The settings book: the start page and the pictures its settings name, and the media files the
    // window's player takes from the book itself.
    CompileJob job;
    job.settings = settings;
    job.creatorFile = m_creatorFile;
    job.outputFolder = m_dir.path();
    job.outputName = QStringLiteral("settings.book");
    job.searchIndex = search;
    const QStringList media = tokenizeFilter(ScanFilters().multimedia, kMultimediaLongToken);
    for (const ScanEntry& e : files) {
        const std::string path = e.bookPath.toStdString();
        bool take = path == settings.startPage || path == settings.splashFile || path == settings.logoFile ||
                    path == settings.iconFile;
        for (const QString& token : media)
            take = take || matchesExtensionToken(e.bookPath, token);
        if (take)
            job.chosenFiles << BookFile{e.bookPath, e.sourcePath};
    }
    QuietObserver observer;
    EbookCompiler compiler;
    const CompileResult made = compiler.compile(job, observer);
    if (made.outcome != CompileOutcome::Done)
        return Error{QStringLiteral("the window's settings cannot be made: %1").arg(observer.lines.join(u' '))};
    QFile creator(m_creatorFile);
    if (!creator.open(QIODevice::ReadOnly) || !creator.seek(container::kStubOffset))
        return Error{QStringLiteral("cannot read %1: %2").arg(m_creatorFile, creator.errorString())};
    const QByteArray stub = creator.readAll();
    const Result<std::vector<std::uint8_t>, QString> carried =
        carriedWindowProgram(std::span(reinterpret_cast<const std::uint8_t*>(stub.constData()), stub.size()));
    if (!carried)
        return Error{carried.error()};
    const std::vector<std::uint8_t>& program = *carried;
    // Run from memory, as an eBook's head runs it: the descriptor is the child's program file.
    const int memory = ::memfd_create("bookview", 0);
    if (memory < 0 || ::write(memory, program.data(), program.size()) != ssize_t(program.size())) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        if (memory >= 0)
            ::close(memory);
        return Error{QStringLiteral("cannot hold the window program in memory: %1").arg(reason)};
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(server::kBookVariable), made.outputPath);
    m_process.setProcessEnvironment(environment);
    m_running.start();
    m_process.start(QStringLiteral("/proc/self/fd/%1").arg(memory),
                    {QStringLiteral("--preview-port"), QString::number(port)});
    const bool started = m_process.waitForStarted(10000);
    ::close(memory);
    if (!started)
        return Error{QStringLiteral("cannot start the book's window: %1").arg(m_process.errorString())};
    return {};
}

} // namespace quillary
