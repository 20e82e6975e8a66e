#include "search_file.h"

#include "in_order_pool.h"
#include "page_encoding.h"
#include "search_index.h"
#include "source_file.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace quillary {

namespace {

// A page larger than this is a generated listing rather than something a reader searches.
constexpr qint64 kLargestIndexedPage = 16 * 1024 * 1024;
// The text of a page the index takes, in characters (1 MB of plain text): beyond it a page is a listing
// or a log, whose words would fill the index and match every query.
constexpr qsizetype kMostIndexedText = 1 << 20;
// The start of a file that shows whether it is text.
constexpr qsizetype kTextSample = 64 << 10;
// Of which this many bytes of text are looked at for control characters.
constexpr qsizetype kCharactersLookedAt = 8 << 10;

// Whether the start of a file named as a page is text: no NUL byte (but in UTF-16 with its mark), and
// once read in the page's character set, at most one character in 50 a control character or one that
// the bytes could not give (as random bytes or a program give many).
bool looksLikeText(const QByteArray& start) {
    const bool utf16 = start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF");
    if (!utf16 && start.contains('\0'))
        return false;
    // A character cut at the sample's end would make the whole sample read as invalid UTF-8.
    qsizetype end = start.size();
    if (end == kTextSample && !utf16) {
        qsizetype lead = end;
        while (lead > end - 4 && lead > 0 && (static_cast<unsigned char>(start[lead - 1]) & 0xC0) == 0x80)
            --lead;
        if (lead > 0 && static_cast<unsigned char>(start[lead - 1]) >= 0xC0)
            end = lead - 1;
    }
    // Most pages are UTF-8 already, handed back as they are: read in place.
    const QByteArray text = utf8PageText(start.first(end), true);
    // Random bytes or a program show themselves within a few kilobytes.
    const auto* p = reinterpret_cast<const unsigned char*>(text.constData());
    const auto* const last = p + std::min<qsizetype>(text.size(), kCharactersLookedAt);
    qsizetype characters = 0;
    qsizetype odd = 0;
    for (; p < last; ++p) {
        const unsigned c = *p;
        if (c < 0x80) {
            ++characters;
            odd += (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F;
        } else if (c >= 0xC0) {
            ++characters;
            if (c == 0xC2 && p + 1 < last && p[1] < 0xA0)
                ++odd; // a C1 control: a byte Windows-1252 leaves undefined
            else if (c == 0xEF && last - p >= 3 && p[1] == 0xBF && p[2] == 0xBD)
                ++odd; // bytes invalid in the declared character set
        }
    }
    return odd * 50 <= characters;
}

// "/a.html", "/a.html and /b.html" or "/a.html and 4 more".
QString namedPages(const QStringList& pages) {
    if (pages.size() == 1)
        return pages.first();
    if (pages.size() == 2)
        return pages.first() + QStringLiteral(" and ") + pages.last();
    return QStringLiteral("%1 and %2 more").arg(pages.first()).arg(pages.size() - 1);
}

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
    // What reading one page gave.
    struct Reading {
        enum { Skipped, NotText, Read } what = Skipped;
        PageText text;
        bool cut = false;
    };
    std::vector<const BookFile*> pages;
    for (const BookFile& chosen : job.chosenFiles)
        if (isIndexedPage(chosen.bookPath))
            pages.push_back(&chosen);
    auto read = [&](std::size_t i) {
        Reading reading;
        // An unreadable page is named by the compile itself when it leaves the file out. Only regular
        // files, opened the way that never waits: a page swapped for a pipe since the scan would wait
        // for a writer forever.
        const OpenedSource opened = openSourceFile(pages[i]->sourcePath);
        if (opened.fd < 0)
            return reading;
        QFile page;
        if (opened.size > kLargestIndexedPage ||
            !page.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(opened.fd);
            return reading;
        }
        QByteArray bytes = page.read(kTextSample);
        if (!looksLikeText(bytes)) {
            reading.what = Reading::NotText;
            return reading;
        }
        bytes += page.read(kLargestIndexedPage - bytes.size());
        reading.what = Reading::Read;
        reading.text = extractPageText(bytes);
        if (reading.text.text.size() > kMostIndexedText) {
            // Never between the two halves of a character beyond the first 65,536.
            reading.text.text.truncate(kMostIndexedText -
                                       (reading.text.text[kMostIndexedText - 1].isHighSurrogate() ? 1 : 0));
            reading.cut = true;
        }
        return reading;
    };
    // Pages are read on every core and indexed in book order, so the index is the same however many
    // read at once.
    SearchIndexBuilder builder;
    QStringList notText; // files named as pages that hold no text
    QStringList cut;     // pages indexed in part
    inOrderOnAllCores<Reading>(pages.size(), read, [&](std::size_t i, Reading&& reading) {
        if (reading.what == Reading::NotText)
            notText << pages[i]->bookPath;
        if (reading.what != Reading::Read)
            return;
        if (reading.cut)
            cut << pages[i]->bookPath;
        builder.addPage(pages[i]->bookPath, reading.text);
    });
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/quillary-search-XXXXXX.html"));
    const QByteArray bytes = builder.page();
    if (bytes.isEmpty() || !file->open() || file->write(bytes) != bytes.size() || !file->flush()) {
        observer.statusLine(QStringLiteral("The book's search cannot be written (%1); the book is made without it.")
                                .arg(file->errorString()));
        return;
    }
    file->close();
    observer.statusLine(QStringLiteral("Search and contents: %1 pages.").arg(builder.pageCount()));
    if (!notText.isEmpty())
        observer.statusLine(QStringLiteral("Search: left out of the index, as not text: %1.").arg(namedPages(notText)));
    if (!cut.isEmpty())
        observer.statusLine(
            QStringLiteral("Search: the index takes the first 1 MB of text of %1 only.").arg(namedPages(cut)));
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
