#include "search_file.h"

#include "search_index.h"
#include "source_file.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace quillary {

namespace {

// A page larger than this is a generated listing rather than something a reader searches.
constexpr qint64 kLargestIndexedPage = 16 * 1024 * 1024;

} // namespace

SearchFile::SearchFile(CompileJob& job, CompileObserver& observer) : m_job(job) {
    if (!job.searchIndex)
        return;
    const QString reserved = QString::fromLatin1(kSearchBookPath);
    for (const BookFile& chosen : job.chosenFiles) {
        if (chosen.bookPath == reserved) {
            observer.statusLine(
                QStringLiteral("Warning: the book has its own %1; the book's search is left out.").arg(reserved));
            return;
        }
    }
    SearchIndexBuilder builder;
    for (const BookFile& chosen : job.chosenFiles) {
        if (!isIndexedPage(chosen.bookPath))
            continue;
        // An unreadable page is named by the compile itself when it leaves the file out. Only regular
        // files, opened the way that never waits: a page swapped for a pipe since the scan would wait
        // for a writer forever.
        const OpenedSource opened = openSourceFile(chosen.sourcePath);
        if (opened.fd < 0)
            continue;
        QFile page;
        if (opened.size > kLargestIndexedPage ||
            !page.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(opened.fd);
            continue;
        }
        builder.addPage(chosen.bookPath, extractPageText(page.read(kLargestIndexedPage)));
    }
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/quillary-search-XXXXXX.html"));
    const QByteArray bytes = builder.page();
    if (bytes.isEmpty() || !file->open() || file->write(bytes) != bytes.size() || !file->flush()) {
        observer.statusLine(QStringLiteral("The book's search cannot be written (%1); the book is made without it.")
                                .arg(file->errorString()));
        return;
    }
    file->close();
    observer.statusLine(QStringLiteral("Search and contents: %1 pages.").arg(builder.pageCount()));
    job.chosenFiles.append(BookFile{reserved, file->fileName()});
    m_file = std::move(file);
}

SearchFile::~SearchFile() {
    if (!m_file)
        return;
    const QString reserved = QString::fromLatin1(kSearchBookPath);
    for (qsizetype i = m_job.chosenFiles.size() - 1; i >= 0; --i) {
        if (m_job.chosenFiles[i].bookPath == reserved && m_job.chosenFiles[i].sourcePath == m_file->fileName()) {
            m_job.chosenFiles.removeAt(i);
            break;
        }
    }
}

} // namespace quillary
