#include "http_request.h"

#include "lower_case.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace quillary::server {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

constexpr std::array<ContentKind, 27> kExtensionTable{{
    {".html", "Content-type: text/html", true},
    {".htm", "Content-type: text/html", true},
    {".txt", "Content-type: text/plain", true},
    {".nfo", "Content-type: text/plain", true},
    {".doc", "Content-type: application/msword", false},
    {".jpg", "Content-type: image/jpeg", false},
    {".jpeg", "Content-type: image/jpeg", false},
    {".gif", "Content-type: image/gif", false},
    {".bmp", "Content-type: image/x-ms-bmp", false},
    {".png", "Content-type: image/x-png", false},
    // Chromium shows a PDF in the window only under its registered type; "x-pdf" would be saved instead.
    {".pdf", "Content-type: application/pdf", false},
    {".mov", "Content-type: video/quicktime", false},
    {".qt", "Content-type: video/quicktime", false},
    {".ra", "Content-type: application/x-pn-realaudio", false},
    {".rm", "Content-type: application/x-pn-realaudio", false},
    {".wav", "Content-type: audio/x-wav", false},
    {".mp3", "Content-type: audio/x-mpeg-3", false},
    {".avi", "Content-type: video/x-msvideo", false},
    {".mpe", "Content-type: video/mpeg", false},
    {".mpg", "Content-type: video/mpeg", false},
    {".mpeg", "Content-type: video/mpeg", false},
    {".asf", "Content-type: video/x-ms-asf", false},
    {".wmv", "Content-type: video/x-ms-wmv", false},
    {".wma", "Content-type: audio/x-ms-wma", false},
    {".css", "Content-type: text/css", false},
    {".js", "Content-type: text/javascript", false},
    {".ppt", "Content-type: application/ms-powerpoint", false},
}};

// Paths whose extension has no classic row. Some extensions never get here, because a classic row is
// found inside them and keeps its answer: ".json" (".js", text/javascript) and ".avif" (".avi"; pictures
// are recognised by their bytes).
constexpr std::array<ContentKind, 31> kModernTable{{
    {".svg", "Content-type: image/svg+xml", false},
    {".svgz", "Content-type: image/svg+xml", false, "Content-Encoding: gzip"},
    {".webp", "Content-type: image/webp", false},
    {".apng", "Content-type: image/apng", false},
    {".ico", "Content-type: image/x-icon", false},
    {".mp4", "Content-type: video/mp4", false},
    {".m4v", "Content-type: video/mp4", false},
    {".m4a", "Content-type: audio/mp4", false},
    {".aac", "Content-type: audio/aac", false},
    {".webm", "Content-type: video/webm", false},
    {".weba", "Content-type: audio/webm", false},
    {".ogg", "Content-type: audio/ogg", false},
    {".oga", "Content-type: audio/ogg", false},
    {".ogv", "Content-type: video/ogg", false},
    {".opus", "Content-type: audio/ogg", false},
    {".flac", "Content-type: audio/flac", false},
    {".vtt", "Content-type: text/vtt", false},
    {".mjs", "Content-type: text/javascript", false},
    {".wasm", "Content-type: application/wasm", false},
    {".woff", "Content-type: font/woff", false},
    {".woff2", "Content-type: font/woff2", false},
    {".ttf", "Content-type: font/ttf", false},
    {".otf", "Content-type: font/otf", false},
    {".eot", "Content-type: application/vnd.ms-fontobject", false},
    {".xml", "Content-type: application/xml", false},
    {".xhtml", "Content-type: application/xhtml+xml", false},
    {".csv", "Content-type: text/csv", false},
    {".md", "Content-type: text/markdown", false},
    {".webmanifest", "Content-type: application/manifest+json", false},
    {".xsl", "Content-type: application/xml", false},
    {".rss", "Content-type: application/rss+xml", false},
}};

const ContentKind* rowOf(int kind) {
    if (kind >= 0 && kind < static_cast<int>(kExtensionTable.size()))
        return &kExtensionTable[static_cast<std::size_t>(kind)];
    const int modern = kind - kModernKindBase;
    if (modern >= 0 && modern < static_cast<int>(kModernTable.size()))
        return &kModernTable[static_cast<std::size_t>(modern)];
    return nullptr;
}

std::string number(std::int64_t value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// The header lines every 200 and 206 response share, from the status line to the empty line.
std::string responseHeader(const char* statusLine, int kind, const std::string& contentRange, std::int64_t length) {
    std::string header;
    header.reserve(240);
    header.append(statusLine).append("\nExpires: -1\nPragma: no-cache\n");
    if (const ContentKind* row = rowOf(kind)) {
        header.append(row->typeLine).append(1, '\n');
        if (row->noCache)
            header.append("Cache-Control: no-cache, no-store, must-revalidate\n");
        if (row->extra)
            header.append(row->extra).append(1, '\n');
    }
    if (!contentRange.empty())
        header.append("Content-Range: ").append(contentRange).append(1, '\n');
    header.append("Content-Length: ").append(number(length)).append(1, '\n');
    header.append(length > kSmallFileLimit ? "Connection: Keep-Alive\n\n" : "Connection: Close\n\n");
    return header;
}

// A run of decimal digits that fits a file offset; nullopt for anything else (signs, blanks, overflow).
std::optional<std::int64_t> rangeNumber(std::string_view text) {
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Position of the first line's end (its "\n"), or npos when it has not ended within the first `limit` bytes.
std::size_t firstLineEnd(std::string_view received, std::size_t limit) {
    return received.substr(0, limit).find('\n');
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool equalNoCase(std::string_view text, std::string_view lowerWord) {
    if (text.size() != lowerWord.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lowerWord[i])
            return false;
    }
    return true;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

} // namespace

std::string UnescapeUrl(std::string_view escaped) {
    std::string out;
    out.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c == '%' && i + 2 < escaped.size()) {
            const int high = hexValue(escaped[i + 1]);
            const int low = hexValue(escaped[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

std::string escapeUrlPath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            std::string_view("-._~/").find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        }
    }
    return out;
}

std::span<const ContentKind> extensionTable() {
    return kExtensionTable;
}

std::span<const ContentKind> modernContentTable() {
    return kModernTable;
}

int contentKindOf(std::string_view lowerPath) {
    int kind = -1;
    for (std::size_t row = 0; row < kExtensionTable.size(); ++row) {
        if (contains(lowerPath, kExtensionTable[row].needle))
            kind = static_cast<int>(row);
    }
    if (kind >= 0)
        return kind;
    for (std::size_t row = 0; row < kModernTable.size(); ++row) {
        if (lowerPath.ends_with(kModernTable[row].needle))
            return kModernKindBase + static_cast<int>(row);
    }
    return -1;
}

std::string okHeader(int kind, std::int64_t size) {
    return responseHeader("HTTP/1.1 200 OK", kind, {}, size);
}

std::string partialHeader(int kind, std::int64_t first, std::int64_t length, std::int64_t size) {
    const std::string range = "bytes " + number(first) + '-' + number(first + length - 1) + '/' + number(size);
    return responseHeader("HTTP/1.1 206 Partial Content", kind, range, length);
}

std::string rangeNotSatisfiableResponse(std::int64_t size) {
    return "HTTP/1.1 416 Range Not Satisfiable\n"
           "Pragma: no-cache\n"
           "Cache-Control: no-cache, no-store\n"
           "Expires: -1\n"
           "Content-Range: bytes */" +
           number(size) +
           "\n"
           "Connection: close\n\n";
}

ByteRange resolveRange(const std::optional<std::string>& rangeValue, std::int64_t size) {
    using Kind = ByteRange::Kind;
    if (!rangeValue)
        return {};
    const std::string_view value = trimmed(*rangeValue);
    const std::size_t equals = value.find('=');
    // Another unit, bad syntax or several ranges: the header is ignored and the whole file sent.
    if (equals == std::string_view::npos || !equalNoCase(trimmed(value.substr(0, equals)), "bytes"))
        return {};
    const std::string_view byteRanges = trimmed(value.substr(equals + 1));
    const std::size_t dash = byteRanges.find('-');
    if (dash == std::string_view::npos || contains(byteRanges, ","))
        return {};
    const std::string_view firstText = byteRanges.substr(0, dash);
    const std::string_view lastText = byteRanges.substr(dash + 1);
    if (firstText.empty()) {
        const auto suffix = rangeNumber(lastText);
        if (!suffix)
            return {};
        if (*suffix == 0 || size == 0)
            return {Kind::Unsatisfiable, 0, 0};
        const std::int64_t length = std::min(*suffix, size);
        return {Kind::Partial, size - length, length};
    }
    const auto first = rangeNumber(firstText);
    const auto last = lastText.empty() ? std::optional<std::int64_t>(size - 1) : rangeNumber(lastText);
    if (!first || !last || (!lastText.empty() && *last < *first))
        return {};
    if (*first >= size)
        return {Kind::Unsatisfiable, 0, 0};
    return {Kind::Partial, *first, std::min(*last, size - 1) - *first + 1};
}

const std::string& notFoundResponse() {
    static const std::string response("HTTP/1.1 404 Not Found\n"
                                      "Pragma: no-cache\n"
                                      "Cache-Control: no-cache, no-store\n"
                                      "Expires: -1\n"
                                      "Connection: close\n\n");
    return response;
}

void appendRequestBytes(std::string& received, std::string_view more) {
    if (received.size() < kRequestHeaderLimit)
        received.append(more.substr(0, kRequestHeaderLimit - received.size()));
}

bool requestComplete(std::string_view received) {
    if (received.size() >= kRequestHeaderLimit)
        return true;
    if (firstLineEnd(received, kRequestLineLimit) == std::string_view::npos)
        return received.size() >= kRequestLineLimit;
    return contains(received, "\n\r\n") || contains(received, "\n\n");
}

bool isOwnHost(std::string_view hostValue, std::uint16_t port) {
    const std::string_view value = trimmed(hostValue);
    const std::size_t colon = value.rfind(':');
    if (colon == std::string_view::npos)
        return false; // no port means port 80, which is not ours
    const std::string_view host = value.substr(0, colon);
    const std::string_view portText = value.substr(colon + 1);
    // The port exactly as a URL writes it: decimal digits, no sign, no blanks, no leading zero.
    if (portText.empty() || portText.size() > 5 || portText.front() == '0')
        return false;
    unsigned named = 0;
    for (char c : portText) {
        if (c < '0' || c > '9')
            return false;
        named = named * 10 + static_cast<unsigned>(c - '0');
    }
    if (named != port)
        return false;
    return host == "127.0.0.1" || equalNoCase(host, "localhost");
}

ParsedRequest parseRequest(std::string_view received, std::uint16_t port) {
    ParsedRequest request;
    const std::size_t lineEnd = firstLineEnd(received, kRequestLineLimit);
    const bool lineEnded = lineEnd != std::string_view::npos;
    std::string_view line = received.substr(0, lineEnded ? lineEnd : kRequestLineLimit);
    if (!lineEnded && received.size() >= kRequestLineLimit)
        request.pathTooLong = true;
    if (line.ends_with('\r'))
        line.remove_suffix(1);

    // Every Host header of the block must name us: a page of another site that had a name of its own
    // pointed at 127.0.0.1 must not read the book through this server.
    if (lineEnded) {
        std::size_t at = lineEnd + 1;
        while (at < received.size()) {
            const std::size_t next = received.find('\n', at);
            const std::string_view header =
                trimmed(received.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
            if (header.empty())
                break;
            const std::size_t colon = header.find(':');
            const std::string_view name = colon != std::string_view::npos ? trimmed(header.substr(0, colon)) : "";
            if (equalNoCase(name, "host") && !isOwnHost(header.substr(colon + 1), port))
                request.hostAllowed = false;
            if (equalNoCase(name, "service-worker"))
                request.serviceWorkerScript = true;
            // A Range line cut off by the request limit names a range the client never asked for.
            if (equalNoCase(name, "range") && next != std::string_view::npos) {
                const std::string_view value = trimmed(header.substr(colon + 1));
                if (request.range)
                    request.range->append(1, ',').append(value);
                else
                    request.range = std::string(value);
            }
            if (next == std::string_view::npos)
                break;
            at = next + 1;
        }
    }

    if (!line.starts_with("GET "))
        return request;
    request.isGet = true;
    if (request.pathTooLong)
        return request;
    std::string_view target = line.substr(4);
    target = target.substr(0, target.find(" HTTP"));
    // The query string and fragment never name a book file; an escaped "?" (%3F) still can.
    target = target.substr(0, target.find('?'));
    target = target.substr(0, target.find('#'));
    request.path = lowerUtf8(UnescapeUrl(target));
    return request;
}

} // namespace quillary::server
