#pragma once
// Serving the files a book stores gzip-compressed: a client that accepts gzip gets the stored bytes with
// "Content-Encoding: gzip"; every other client, and every range, gets the decoded bytes, inflated piece by
// piece as the connection takes them. The only unit of the server that knows zlib.
#include "container/compressed_list.h"
#include "content_server.h"
#include "http_request.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillary::server {

// The files of one book that are stored compressed, read from its list (container/compressed_list.h).
class CompressedFiles {
public:
    void load(std::string_view listText);
    // The size before compression of the file at `bookPath`; nullopt when it is stored as it is.
    std::optional<std::int64_t> originalSize(std::string_view bookPath) const;
    bool empty() const { return m_sizes.empty(); }

private:
    std::vector<container::CompressedEntry> m_sizes; // sorted by path
};

// True when an Accept-Encoding value takes gzip: "gzip", "x-gzip" or "*" among its codings, with no
// "q=0" weight on it. nullopt (no header) takes nothing but the identity.
bool acceptsGzip(const std::optional<std::string>& acceptEncoding);

// Fills `reply` for book file `index` of kind `kind`, stored as `storedSize` bytes of gzip that decode
// to `originalSize`: the stored bytes as they are for a client that takes gzip and asked for no range;
// otherwise the decoded bytes (reply.inflate), the whole file or the asked-for slice of it, with
// exactly the headers an uncompressed file of that size gets.
void replyCompressed(Reply& reply, const ParsedRequest& request, int index, int kind, std::int64_t storedSize,
                     std::int64_t originalSize);

// The decoded bytes of one gzip payload, from `skip` decoded bytes on, in constant memory: the payload
// is read through `source` a piece at a time and inflated into a small buffer of decoded bytes that
// the connection takes from.
class InflatingBody {
public:
    // Reads stored bytes [offset, offset + out.size()) of the payload into `out`; returns the count
    // read, 0 at its end and a negative number on failure.
    using Source = std::function<std::int64_t(std::int64_t offset, std::span<std::uint8_t> out)>;
    InflatingBody(Source source, std::int64_t storedSize, std::int64_t skip);
    ~InflatingBody();
    InflatingBody(const InflatingBody&) = delete;
    InflatingBody& operator=(const InflatingBody&) = delete;

    // The decoded bytes not yet taken, inflating more when none are left. Empty once the payload has
    // been decoded whole, or when it cannot be read or is no sound gzip (failed() then says so).
    std::span<const std::uint8_t> pending();
    // Marks the first `count` bytes of pending() as taken.
    void consume(std::size_t count);
    bool failed() const { return m_failed; }

private:
    bool inflateMore();

    struct Stream;
    std::unique_ptr<Stream> m_stream;
    Source m_source;
    std::int64_t m_storedSize;
    std::int64_t m_read = 0; // stored bytes read so far
    std::int64_t m_skip;     // decoded bytes still to be dropped before the first that is sent
    std::size_t m_begin = 0; // pending bytes are [m_begin, m_end) of the output buffer
    std::size_t m_end = 0;
    bool m_finished = false;
    bool m_failed = false;
};

} // namespace quillary::server
