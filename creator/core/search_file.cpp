#include "creator/core/search_file.h"

#include "creator/linkcheck/link_check.h"
#include "creator/scan/in_order_pool.h"
#include "creator/scan/page_encoding.h"
#include "creator/scan/source_file.h"
#include "creator/search/search_index.h"

#include <QDir>
#include <QFile>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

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

// What reading one page gave the index.
struct Reading {
    enum { Skipped, NotText, Read } what = Skipped;
    CountedPage counted;
    bool cut = false;
};

// The index's part of a page of `bytes` (its start, or all of it), read as `utf8` (null: not yet
// decoded; `rest` then gives the page's other bytes once it shows itself as text).
template <typename Rest> Reading indexedPart(QByteArray bytes, const QByteArray* utf8, Rest&& rest) {
    Reading reading;
    if (!looksLikeText(bytes.first(std::min(bytes.size(), kTextSample)))) {
        reading.what = Reading::NotText;
        return reading;
    }
    reading.what = Reading::Read;
    PageText text = utf8 ? extractPageTextFromUtf8(*utf8) : extractPageText(bytes + rest());
    if (text.text.size() > kMostIndexedText) {
        // Never between the two halves of a character beyond the first 65,536.
        text.text.truncate(kMostIndexedText - (text.text[kMostIndexedText - 1].isHighSurrogate() ? 1 : 0));
        reading.cut = true;
    }
    // Counted here, on the reading's thread: adding the page in book order is then only a merge.
    reading.counted = countTerms(std::move(text));
    return reading;
}

// Reads a page from its file, for a build without the link check.
Reading readPage(const QString& path) {
    // An unreadable page is named by the compile itself when it leaves the file out. Only regular files,
    // opened the way that never waits: a page swapped for a pipe since the scan would wait for a writer
    // forever.
    const Result<OpenedSource, SourceRefusal> opened = openSourceFile(path);
    if (!opened)
        return {};
    QFile page;
    if (opened->size > kLargestIndexedPage ||
        !page.open(opened->fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened->fd);
        return {};
    }
    QByteArray start = page.read(kTextSample);
    const qsizetype have = start.size();
    return indexedPart(std::move(start), nullptr, [&] { return page.read(kLargestIndexedPage - have); });
}

// The index's share of the link check's reading of each page: the check reads and decodes, the index
// counts the page's terms on the check's threads, and adds the pages in book order on a thread of its
// own, beside the check's own lookups.
class IndexListener final : public PageListener {
public:
    explicit IndexListener(std::function<void(qsizetype, Reading&&)> take)
        : m_take(std::move(take)), m_thread([this] { addInOrder(); }) {}
    ~IndexListener() override { finish(); }

    void read(qsizetype index, const QByteArray& bytes, const QByteArray& utf8) override {
        Reading reading;
        if (bytes.size() <= kLargestIndexedPage)
            reading = indexedPart(bytes, &utf8, [] { return QByteArray(); });
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_readings.emplace(index, std::move(reading));
    }
    void take(qsizetype index) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        Reading reading;
        if (const auto it = m_readings.find(index); it != m_readings.end()) {
            reading = std::move(it->second);
            m_readings.erase(it);
        }
        // Never more than a few pages ahead of the index, however fast the check goes.
        m_changed.wait(lock, [&] { return m_queue.size() < kMostQueued; });
        m_queue.emplace_back(index, std::move(reading));
        lock.unlock();
        m_changed.notify_all();
    }
    // Waits until every page taken is in the index.
    void finish() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    static constexpr std::size_t kMostQueued = 64;

    void addInOrder() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            m_changed.wait(lock, [&] { return !m_queue.empty() || m_closed; });
            if (m_queue.empty())
                return;
            auto [index, reading] = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            m_changed.notify_all();
            m_take(index, std::move(reading));
            lock.lock();
        }
    }

    std::function<void(qsizetype, Reading&&)> m_take;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unordered_map<qsizetype, Reading> m_readings; // read, not yet taken: as many as the check reads ahead
    std::deque<std::pair<qsizetype, Reading>> m_queue; // taken, in book order, not yet in the index
    bool m_closed = false;
    std::thread m_thread; // last: starts once the rest is made
};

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
    // Pages are read on every core and indexed in book order, so the index is the same however many
    // read at once.
    SearchIndexBuilder builder;
    QStringList notText; // files named as pages that hold no text
    QStringList cut;     // pages indexed in part
    auto take = [&](const QString& bookPath, Reading&& reading) {
        if (reading.what == Reading::NotText)
            notText << bookPath;
        if (reading.what != Reading::Read)
            return;
        if (reading.cut)
            cut << bookPath;
        builder.addPage(bookPath, reading.counted);
    };
    if (LinkCheckRun* check = job.linkCheck) {
        // One reading of each page for both: the check's.
        QList<ScanEntry> files;
        files.reserve(job.chosenFiles.size());
        for (const BookFile& chosen : job.chosenFiles)
            files << ScanEntry{chosen.bookPath, chosen.sourcePath};
        // Read-only from here on, on the index's thread as on the check's.
        const QList<ScanEntry>& entries = files;
        IndexListener listener([&](qsizetype i, Reading&& reading) {
            if (isIndexedPage(entries.at(i).bookPath))
                take(entries.at(i).bookPath, std::move(reading));
        });
        check->report = checkLinks(check->startFolder, files, check->limits, check->leftOutWhy, &listener);
        listener.finish();
    } else {
        std::vector<const BookFile*> pages;
        for (const BookFile& chosen : job.chosenFiles)
            if (isIndexedPage(chosen.bookPath))
                pages.push_back(&chosen);
        // A compile the author stops reads no more pages; the compile ends right after.
        inOrderOnAllCores<Reading>(
            pages.size(),
            [&](std::size_t i) { return observer.stopRequested() ? Reading{} : readPage(pages[i]->sourcePath); },
            [&](std::size_t i, Reading&& reading) { take(pages[i]->bookPath, std::move(reading)); });
        if (observer.stopRequested())
            return;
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
