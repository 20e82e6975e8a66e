#pragma once
// What a book made with compression stores as gzip, and the temporary file the gzip forms wait in
// until the compiler copies them into the book (the sizes go into the book before the payloads).
#include <QFile>
#include <QString>
#include <QTemporaryFile>

#include <optional>

namespace quillary {

// True for the text files a compressed book stores as gzip, by the book path's own extension: pages,
// style sheets, scripts, SVG, JSON, XML and plain text. Pictures, audio, video, PDFs and fonts are
// compressed already and stay as they are.
bool isCompressible(const QString& bookPath);

// One file's gzip form in the spool.
struct SpooledFile {
    qint64 offset = 0;
    qint64 size = 0;
};

class CompressedSpool {
public:
    // The spool is a hidden temporary file in `folder` (the book's own folder, so it shares its disk),
    // removed when the spool ends.
    explicit CompressedSpool(const QString& folder);

    // Compresses the first `size` bytes of `source` (open for reading, at its start) at the best level.
    // Nothing is kept, and nullopt comes back, when the gzip form is not smaller, when `source` cannot
    // be read whole, or when the spool cannot be written: the file is then stored as it is.
    std::optional<SpooledFile> add(QFile& source, qint64 size);
    // Reads `size` bytes at `offset` of the spool into `to`; false when they cannot be read.
    bool read(qint64 offset, char* to, qint64 size);

private:
    QTemporaryFile m_file;
    bool m_open = false;
    qint64 m_end = 0;
};

} // namespace quillary
