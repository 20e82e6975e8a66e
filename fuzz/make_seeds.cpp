// Writes the seed corpora of the fuzz targets into OUT/<target>/: eBooks made by the compiler (cut at
// the scan start, as fuzz_book_index takes them), their options records, the request seeds and the
// filter fields the project page offers.
#include "fuzz_book.h"

#include "container/book_index.h"
#include "creator/core/ebook_compiler.h"
#include "creator/scan/folder_scan.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace quillary;

namespace {

class Quiet : public CompileObserver {
public:
    void statusLine(const QString&) override {}
    void progressStep() override {}
    void compileEnded(CompileOutcome) override {}
};

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A creator file whose stub is zeros: 650000 bytes of creator, then a 380000-byte stub.
QString fakeCreator(const QTemporaryDir& dir) {
    const QString path = dir.filePath("creator");
    writeFile(path, QByteArray(container::kStubOffset + container::kScanStart, '\0'));
    return path;
}

// Compiles the files under `folder` (every file, in name order) with `settings` and `seed`; returns the
// eBook's bytes or nothing.
QByteArray compileFolder(const QString& folder, const QTemporaryDir& work, container::BookSettings settings, int seed) {
    CompileJob job;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    QStringList found;
    while (it.hasNext())
        found << it.next();
    found.sort();
    for (const QString& file : found)
        job.chosenFiles.append({QFileInfo(file).absoluteFilePath().toLower(), file});
    job.settings = std::move(settings);
    job.outputFolder = work.path();
    job.outputName = QStringLiteral("seed-%1.exe").arg(seed);
    job.creatorFile = fakeCreator(work);
    EbookCompiler compiler(seed);
    Quiet quiet;
    const CompileResult result = compiler.compile(job, quiet);
    if (result.outcome != CompileOutcome::Done)
        return {};
    QFile out(result.outputPath);
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SAMPLE_BOOK_FOLDER OUT\n", argv[0]);
        return 2;
    }
    const QString sample = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    for (const char* target :
         {"fuzz_book_index", "fuzz_options_record", "fuzz_request", "fuzz_filter_tokens", "fuzz_link_check"})
        out.mkpath(QString::fromLatin1(target));
    QTemporaryDir work;

    // A small book of its own beside the sample book, so one seed stays short.
    QTemporaryDir small;
    writeFile(small.filePath("index.html"), "<html><body>Hi</body></html>");
    writeFile(small.filePath("a b.css"), "body{}");
    writeFile(small.filePath("empty.txt"), "");

    container::BookSettings full;
    full.title = "Sample book";
    full.author = "Quillary";
    full.email = "book@example.org";
    full.homePage = "https://example.org/";
    full.startPage = "index.html";
    full.sizePreset = "Custom";
    full.widthText = "640";
    full.heightText = "480";
    container::BookSettings bare;

    int made = 0;
    const struct {
        QString folder;
        container::BookSettings settings;
        int seed;
    } books[] = {{sample, full, 10}, {small.path(), bare, 29}, {small.path(), full, 17}};
    for (const auto& book : books) {
        const QByteArray ebook = compileFolder(book.folder, work, book.settings, book.seed);
        if (ebook.size() <= container::kScanStart) {
            std::fprintf(stderr, "make_seeds: the compile of %s failed\n", qPrintable(book.folder));
            return 1;
        }
        const QString name = QStringLiteral("book-%1").arg(made++);
        writeFile(out.filePath("fuzz_book_index/" + name), ebook.sliced(container::kScanStart));
        // The options record as stored: the seed's byte, then the record's bytes.
        const auto window = std::span(reinterpret_cast<const std::uint8_t*>(ebook.constData()) + container::kScanStart,
                                      static_cast<std::size_t>(ebook.size() - container::kScanStart));
        const container::LocatedSections sections = container::locateSections(window);
        if (sections.hasOptions)
            writeFile(out.filePath("fuzz_options_record/" + name),
                      QByteArray(1, static_cast<char>(book.seed - container::kMinKeySeed)) +
                          QByteArray::fromStdString(sections.options));
    }

    int n = 0;
    for (const std::string& request : fuzzbook::requests()) {
        // Two bytes that choose the cuts, then the request.
        writeFile(out.filePath(QStringLiteral("fuzz_request/request-%1").arg(n)),
                  QByteArray(1, static_cast<char>(n * 37)) + QByteArray(1, static_cast<char>(n)) +
                      QByteArray::fromStdString(request));
        ++n;
    }

    const QStringList filters{
        QStringLiteral("*.htm*,*.txt,*.doc,*.pdf,*.js,*.swf,*.xml,*.css,*.ppt\npage.html"),
        QStringLiteral("*.jpg,*.jpeg,*.gif,*.png,*.bmp\nphoto.JPEG"),
        QStringLiteral("*.wav,*.mp3,*.wma,*.wmv,*.mpg,*.mpeg,*.avi,*.mov\nfilm.mpeg"),
        QStringLiteral("*.*\nanything"),
        QStringLiteral("*.h?m,*.\nx.htm"),
    };
    n = 0;
    for (const QString& filter : filters)
        writeFile(out.filePath(QStringLiteral("fuzz_filter_tokens/filter-%1").arg(n++)), filter.toUtf8());

    // The sample book's pages (first byte even) and style sheets (odd), as the link check reads them.
    n = 0;
    QDirIterator pages(sample, {QStringLiteral("*.html"), QStringLiteral("*.css")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (pages.hasNext()) {
        QFile page(pages.next());
        if (page.open(QIODevice::ReadOnly))
            writeFile(out.filePath(QStringLiteral("fuzz_link_check/page-%1").arg(n++)),
                      QByteArray(1, page.fileName().endsWith(QLatin1String(".css")) ? '\1' : '\0') + page.readAll());
    }
    std::printf("make_seeds: wrote seeds for 5 targets into %s\n", argv[2]);
    return 0;
}
