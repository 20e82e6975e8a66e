/*
 * Picks the text files worth compressing by their extension and packs their gzip forms one behind
 * another in a temporary file. Each successful add returns the offset and size that a later read
 * needs to fetch that form again. The end mark m_end moves only on success, so a failed add leaves
 * the earlier forms untouched.
 */
#include "creator/core/book_compression.h"

#include <zlib.h>

#include <cerrno>
#include <unistd.h>

#include <array>
#include <vector>

namespace quillary {

bool isCompressible(const QString& bookPath) {
    static const char* const kText[] = {"html", "htm", "xhtml", "shtml", "css", "js", "mjs", "svg", "json",       "map",
                                        "xml",  "xsl", "rss",   "txt",   "nfo", "md", "csv", "vtt", "webmanifest"};
    const qsizetype dot = bookPath.lastIndexOf(QLatin1Char('.'));
    // A slash behind the last dot means the dot belongs to a folder: "v1.2/readme" has no
    // extension.
    if (dot < 0 || bookPath.indexOf(QLatin1Char('/'), dot) >= 0)
        return false;
    const QString extension = bookPath.mid(dot + 1).toLower();
    for (const char* text : kText)
        if (extension == QLatin1String(text))
            return true;
    return false;
}

CompressedSpool::CompressedSpool(const QString& folder)
    : m_file(folder + QStringLiteral("/.quillary-compressed-XXXXXX")) {
    m_open = m_file.open();
}

std::optional<SpooledFile> CompressedSpool::add(QFile& source, qint64 size) {
    if (!m_open || size <= 0)
        return std::nullopt;
    z_stream z{};
    // 16 + 15: a gzip wrapper around a 32 KB window, as browsers decode it.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    const SpooledFile spooled{m_end, 0};
    std::vector<char> input(256 * 1024);
    std::array<char, 64 * 1024> output;
    // Starting at m_end rather than the file's current position overwrites whatever a failed add
    // left behind.
    bool sound = m_file.seek(m_end);
    qint64 read = 0;
    qint64 written = 0;
    int status = Z_OK;
    while (sound && status != Z_STREAM_END) {
        // Refilled only once deflate has used up the buffer, since next_in still points into it.
        if (z.avail_in == 0 && read < size) {
            const qint64 got = source.read(input.data(), std::min<qint64>(qint64(input.size()), size - read));
            if (got <= 0) {
                sound = false;
                break;
            }
            read += got;
            z.next_in = reinterpret_cast<Bytef*>(input.data());
            z.avail_in = static_cast<uInt>(got);
        }
        z.next_out = reinterpret_cast<Bytef*>(output.data());
        z.avail_out = static_cast<uInt>(output.size());
        // With Z_FINISH, deflate may need several calls to empty itself through the 64 KB output,
        // so the loop runs until Z_STREAM_END.
        status = deflate(&z, read == size ? Z_FINISH : Z_NO_FLUSH);
        const qint64 produced = qint64(output.size() - z.avail_out);
        written += produced;
        // Once the gzip form is as large as the file, storing the file as it is costs less.
        sound = status != Z_STREAM_ERROR && written < size && m_file.write(output.data(), produced) == produced;
    }
    deflateEnd(&z);
    // Read back with positioned reads, past QFile's buffer.
    if (!sound || !m_file.flush())
        return std::nullopt;
    m_end += written;
    return SpooledFile{spooled.offset, written};
}

bool CompressedSpool::read(qint64 offset, char* to, qint64 size) {
    // One positioned read at a time each: the compiler's readers share the spool.
    qint64 done = 0;
    // pread may return fewer bytes than asked, so it repeats from where it stopped; 0 means the
    // spool ended early.
    while (done < size) {
        const ssize_t got = ::pread(m_file.handle(), to + done, std::size_t(size - done), offset + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

} // namespace quillary
