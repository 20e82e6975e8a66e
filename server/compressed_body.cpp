#include "compressed_body.h"

#include "container/compressed_list.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace quillary::server {

namespace {

constexpr std::size_t kInputPiece = 16 * 1024;
constexpr std::size_t kOutputPiece = 64 * 1024;

std::string_view trimmedPart(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool sameLetters(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() && std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

// True when a weight ("q=0", "q=0.000") says the coding is not acceptable.
bool refused(std::string_view parameters) {
    while (!parameters.empty()) {
        const std::size_t semicolon = parameters.find(';');
        const std::string_view parameter = trimmedPart(parameters.substr(0, semicolon));
        parameters = semicolon == std::string_view::npos ? std::string_view() : parameters.substr(semicolon + 1);
        if (parameter.size() >= 2 && sameLetters(parameter.substr(0, 2), "q=")) {
            const std::string_view weight = trimmedPart(parameter.substr(2));
            return !weight.empty() && weight.find_first_not_of("0.") == std::string_view::npos;
        }
    }
    return false;
}

} // namespace

void CompressedFiles::load(std::string_view listText) {
    m_sizes = container::parseCompressedList(listText);
}

std::optional<std::int64_t> CompressedFiles::originalSize(std::string_view bookPath) const {
    const std::int64_t size = container::originalSizeOf(m_sizes, bookPath);
    if (size < 0)
        return std::nullopt;
    return size;
}

bool acceptsGzip(const std::optional<std::string>& acceptEncoding) {
    if (!acceptEncoding)
        return false;
    std::string_view codings = *acceptEncoding;
    while (!codings.empty()) {
        const std::size_t comma = codings.find(',');
        const std::string_view item = codings.substr(0, comma);
        codings = comma == std::string_view::npos ? std::string_view() : codings.substr(comma + 1);
        const std::size_t semicolon = item.find(';');
        const std::string_view coding = trimmedPart(item.substr(0, semicolon));
        if (sameLetters(coding, "gzip") || sameLetters(coding, "x-gzip") || coding == "*")
            return semicolon == std::string_view::npos || !refused(item.substr(semicolon + 1));
    }
    return false;
}

void replyCompressed(Reply& reply, const ParsedRequest& request, int index, int kind, std::int64_t storedSize,
                     std::int64_t originalSize) {
    reply.fileIndex = index;
    if (!request.range && acceptsGzip(request.acceptEncoding)) {
        reply.head = okHeader(kind, storedSize, "Content-Encoding: gzip");
        reply.size = storedSize;
        return;
    }
    reply.inflate = true;
    reply.storedSize = storedSize;
    if (!replyForFile(reply, request.range, kind, originalSize)) {
        reply.fileIndex = -1;
        reply.inflate = false;
    }
}

struct InflatingBody::Stream {
    z_stream z{};
    bool open = false;
    std::array<std::uint8_t, kInputPiece> input{};
    std::array<std::uint8_t, kOutputPiece> output{};
};

InflatingBody::InflatingBody(Source source, std::int64_t storedSize, std::int64_t skip)
    : m_stream(std::make_unique<Stream>()), m_source(std::move(source)), m_storedSize(storedSize), m_skip(skip) {
    // 16 + 15: a gzip wrapper around a window of up to 32 KB.
    m_stream->open = inflateInit2(&m_stream->z, 16 + 15) == Z_OK;
    m_failed = !m_stream->open;
}

InflatingBody::~InflatingBody() {
    if (m_stream->open)
        inflateEnd(&m_stream->z);
}

std::span<const std::uint8_t> InflatingBody::pending() {
    while (m_begin == m_end && !m_finished && !m_failed) {
        if (!inflateMore())
            break;
    }
    return std::span<const std::uint8_t>(m_stream->output.data() + m_begin, m_end - m_begin);
}

void InflatingBody::consume(std::size_t count) {
    m_begin += std::min(count, m_end - m_begin);
}

bool InflatingBody::inflateMore() {
    z_stream& z = m_stream->z;
    if (z.avail_in == 0) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kInputPiece, m_storedSize - m_read));
        const std::int64_t got = want ? m_source(m_read, std::span(m_stream->input.data(), want)) : 0;
        if (got <= 0) {
            // The payload ended (or could not be read) before the gzip stream did.
            m_failed = true;
            return false;
        }
        m_read += got;
        z.next_in = m_stream->input.data();
        z.avail_in = static_cast<uInt>(got);
    }
    z.next_out = m_stream->output.data();
    z.avail_out = static_cast<uInt>(m_stream->output.size());
    const int status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        m_failed = true;
        return false;
    }
    m_begin = 0;
    m_end = m_stream->output.size() - z.avail_out;
    if (status == Z_STREAM_END)
        m_finished = true;
    // Decoded bytes before the slice asked for are dropped as they come.
    const auto dropped = static_cast<std::size_t>(std::min<std::int64_t>(m_skip, static_cast<std::int64_t>(m_end)));
    m_begin = dropped;
    m_skip -= static_cast<std::int64_t>(dropped);
    return true;
}

} // namespace quillary::server
