/*
 * Turns the raw bytes of an HTTP request into a path, a host verdict and a range, and builds the
 * header text for the replies. Bytes are gathered up to a cap, tested for completeness, then
 * parsed; parsing also works on a request that stopped early. The parsed path selects a row number
 * in one of two content tables, and the parsed range value is resolved against a file size. Both
 * results feed one shared header builder for 200 and 206 replies, while 404 and 416 have texts of
 * their own. Nothing is kept between calls except constant data.
 */
#include "http_request.h"

#include <algorithm>
#include <array>

namespace bookview {

namespace {

// Gives -1 for a character that is no hexadecimal digit, which lets UnescapeUrl tell a real escape
// from a stray "%".
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Row order matters: contentKindOf keeps the last row found in the path, so moving a row can
// change the type of a path that contains two needles. The row number is also the kind handed to
// the header functions.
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

// One integer addresses both tables: classic rows count from 0, modern ones from kModernKindBase,
// which therefore must not be smaller than the classic table. For -1 and other numbers outside
// both ranges the result is null, and the header then carries no Content-type line.
const ContentKind* rowOf(int kind) {
    if (kind >= 0 && kind < static_cast<int>(kExtensionTable.size()))
        return &kExtensionTable[static_cast<std::size_t>(kind)];
    const int modern = kind - kModernKindBase;
    if (modern >= 0 && modern < static_cast<int>(kModernTable.size()))
        return &kModernTable[static_cast<std::size_t>(modern)];
    return nullptr;
}

// The header lines every 200 and 206 response share, from the status line to the empty line.
QByteArray responseHeader(const char* statusLine, int kind, const QByteArray& contentRange, qint64 length) {
    QByteArray header;
    header.reserve(240);
    header.append(statusLine).append("\nExpires: -1\nPragma: no-cache\n");
    if (const ContentKind* row = rowOf(kind)) {
        header.append(row->typeLine).append('\n');
        if (row->noCache)
            header.append("Cache-Control: no-cache, no-store, must-revalidate\n");
        if (row->extra)
            header.append(row->extra).append('\n');
    }
    if (!contentRange.isEmpty())
        header.append("Content-Range: ").append(contentRange).append('\n');
    header.append("Content-Length: ").append(QByteArray::number(length)).append('\n');
    // The length here is that of the bytes sent, so a short slice of a large file says "Close".
    // The second line feed makes the empty line that ends the block; nothing may be appended after
    // it but the body.
    header.append(length > kSmallFileLimit ? "Connection: Keep-Alive\n\n" : "Connection: Close\n\n");
    return header;
}

// A run of decimal digits that fits a file offset; nullopt for anything else (signs, blanks, overflow).
std::optional<qint64> rangeNumber(QByteArrayView text) {
    // Eighteen digits stay below the qint64 maximum of about 9.2e18, so the loop needs no overflow
    // check. Leading zeros count towards the limit too.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Position of the first line's end (its "\n"), or -1 when it has not ended within the first `limit` bytes.
qsizetype firstLineEnd(QByteArrayView received, qsizetype limit) {
    // The search covers only the first `limit` bytes: with a limit of 800, a line feed at index
    // 799 is found and one at index 800 is not.
    const qsizetype end = received.first(std::min(received.size(), limit)).indexOf('\n');
    return end;
}

// Returns a view into the caller's bytes, so those must outlive it. Carriage returns are stripped
// as well, which lets header lines ending in "\r\n" and "\n" be treated alike once they are split
// at the line feed.
QByteArrayView trimmed(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.chop(1);
    return text;
}

} // namespace

QByteArray UnescapeUrl(QByteArrayView escaped) {
    QByteArray out;
    out.reserve(escaped.size());
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        // Both digits must lie inside the input, so "%4" at the very end is copied literally.
        // Decoding happens once: "%2541" becomes "%41", since the loop steps past the digits it
        // has used.
        if (c == '%' && i + 2 < escaped.size()) {
            const int high = hexValue(escaped[i + 1]);
            const int low = hexValue(escaped[i + 2]);
            if (high >= 0 && low >= 0) {
                out.append(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

QString UnescapeUrl(const QString& escaped) {
    return QString::fromUtf8(UnescapeUrl(QByteArrayView(escaped.toUtf8())));
}

std::span<const ContentKind> extensionTable() {
    return kExtensionTable;
}

std::span<const ContentKind> modernContentTable() {
    return kModernTable;
}

// The needles are lower-case and compared byte for byte, so the path must be lower-cased first.
// For "my.css.txt" both ".txt" and ".css" match, and ".css" wins because its row comes later.
int contentKindOf(QByteArrayView lowerPath) {
    int kind = -1;
    for (std::size_t row = 0; row < kExtensionTable.size(); ++row) {
        if (lowerPath.contains(QByteArrayView(kExtensionTable[row].needle)))
            kind = static_cast<int>(row);
    }
    if (kind >= 0)
        return kind;
    // Modern rows must match at the end of the path, so ".webm" does not claim "app.webmanifest".
    // They are tried only after every classic row has failed.
    for (std::size_t row = 0; row < kModernTable.size(); ++row) {
        if (lowerPath.endsWith(QByteArrayView(kModernTable[row].needle)))
            return kModernKindBase + static_cast<int>(row);
    }
    return -1;
}

QByteArray okHeader(int kind, qint64 size) {
    return responseHeader("HTTP/1.1 200 OK", kind, {}, size);
}

// Content-Range names the last byte inclusively: first 800 and length 200 of 1000 bytes give
// "bytes 800-999/1000", with a Content-Length of 200. The length must be at least 1, which a
// Partial result of resolveRange guarantees.
QByteArray partialHeader(int kind, qint64 first, qint64 length, qint64 size) {
    const QByteArray range = "bytes " + QByteArray::number(first) + '-' + QByteArray::number(first + length - 1) + '/' +
                             QByteArray::number(size);
    return responseHeader("HTTP/1.1 206 Partial Content", kind, range, length);
}

QByteArray rangeNotSatisfiableResponse(qint64 size) {
    return "HTTP/1.1 416 Range Not Satisfiable\n"
           "Pragma: no-cache\n"
           "Cache-Control: no-cache, no-store\n"
           "Expires: -1\n"
           "Content-Range: bytes */" +
           QByteArray::number(size) +
           "\n"
           "Connection: close\n\n";
}

// A default result stands for "no range applies". Partial carries the start offset and a length of
// at least 1; Unsatisfiable is for a well-formed range that selects no byte.
ByteRange resolveRange(const std::optional<QByteArray>& rangeValue, qint64 size) {
    using Kind = ByteRange::Kind;
    if (!rangeValue)
        return {};
    QByteArrayView value = trimmed(*rangeValue);
    const qsizetype equals = value.indexOf('=');
    // Another unit, bad syntax or several ranges: the header is ignored and the whole file sent.
    if (equals < 0 || trimmed(value.first(equals)).compare("bytes", Qt::CaseInsensitive) != 0)
        return {};
    const QByteArrayView byteRanges = trimmed(value.sliced(equals + 1));
    const qsizetype dash = byteRanges.indexOf('-');
    if (dash < 0 || byteRanges.contains(','))
        return {};
    const QByteArrayView firstText = byteRanges.first(dash);
    const QByteArrayView lastText = byteRanges.sliced(dash + 1);
    // "-N" asks for the last N bytes. With a size of 1000, "-200" gives offset 800 and length 200,
    // while "-5000" is cut to the whole file.
    if (firstText.isEmpty()) {
        const auto suffix = rangeNumber(lastText);
        if (!suffix)
            return {};
        if (*suffix == 0 || size == 0)
            return {Kind::Unsatisfiable, 0, 0};
        const qint64 length = std::min(*suffix, size);
        return {Kind::Partial, size - length, length};
    }
    const auto first = rangeNumber(firstText);
    // An open end means the last byte of the file: with a size of 1000, "500-" gives 500 bytes
    // from offset 500.
    const auto last = lastText.isEmpty() ? std::optional<qint64>(size - 1) : rangeNumber(lastText);
    // The order check applies only to a written end. With a size of 1000, "1000-" gets 999 as its
    // end, yet must reach the Unsatisfiable case below instead of being ignored like "5-2".
    if (!first || !last || (!lastText.isEmpty() && *last < *first))
        return {};
    if (*first >= size)
        return {Kind::Unsatisfiable, 0, 0};
    // An end beyond the file is cut back: "900-2000" of 1000 bytes yields 100 bytes from offset
    // 900.
    return {Kind::Partial, *first, std::min(*last, size - 1) - *first + 1};
}

// Built on the first call and kept until the program ends, so callers may hold the reference.
const QByteArray& notFoundResponse() {
    static const QByteArray response("HTTP/1.1 404 Not Found\n"
                                     "Pragma: no-cache\n"
                                     "Cache-Control: no-cache, no-store\n"
                                     "Expires: -1\n"
                                     "Connection: close\n\n");
    return response;
}

void appendRequestBytes(QByteArray& received, QByteArrayView more) {
    // With 8000 bytes collected and 500 arriving, only 192 are kept. The buffer thus stops at
    // exactly the size that requestComplete accepts as finished.
    const qsizetype room = kRequestHeaderLimit - received.size();
    if (room > 0)
        received.append(more.first(std::min(room, more.size())));
}

bool requestComplete(QByteArrayView received) {
    if (received.size() >= kRequestHeaderLimit)
        return true;
    // Until the first line has ended, only its length can settle the matter; 800 bytes without a
    // line feed are enough to call the path too long.
    if (firstLineEnd(received, kRequestLineLimit) < 0)
        return received.size() >= kRequestLineLimit;
    return received.contains("\n\r\n") || received.contains("\n\n");
}

bool isOwnHost(QByteArrayView hostValue, quint16 port) {
    const QByteArrayView value = trimmed(hostValue);
    // The last colon separates the port, so any earlier colon stays in the host part and makes the
    // comparison below fail.
    const qsizetype colon = value.lastIndexOf(':');
    if (colon < 0)
        return false; // no port means port 80, which is not ours
    const QByteArrayView host = value.first(colon);
    const QByteArrayView portText = value.sliced(colon + 1);
    // The port exactly as a URL writes it: decimal digits, no sign, no blanks, no leading zero.
    if (portText.isEmpty() || portText.size() > 5 || portText.front() == '0')
        return false;
    uint named = 0;
    for (char c : portText) {
        if (c < '0' || c > '9')
            return false;
        // At most five digits reach this loop, so the value cannot exceed 99999 and wrap around to
        // match the port by accident.
        named = named * 10 + static_cast<uint>(c - '0');
    }
    if (named != port)
        return false;
    return host == "127.0.0.1" || host.compare("localhost", Qt::CaseInsensitive) == 0;
}

ParsedRequest parseRequest(QByteArrayView received, quint16 port) {
    ParsedRequest request;
    const qsizetype lineEnd = firstLineEnd(received, kRequestLineLimit);
    QByteArrayView line = received.first(lineEnd >= 0 ? lineEnd : std::min(received.size(), kRequestLineLimit));
    // A short first line without a line feed is not too long, merely unfinished, and is still
    // parsed as it stands.
    if (lineEnd < 0 && received.size() >= kRequestLineLimit)
        request.pathTooLong = true;
    if (line.endsWith('\r'))
        line.chop(1);

    // Every Host header of the block must name us: a page of another site that had a name of its own
    // pointed at 127.0.0.1 must not read the book through this server.
    if (lineEnd >= 0) {
        qsizetype at = lineEnd + 1;
        while (at < received.size()) {
            qsizetype next = received.sliced(at).indexOf('\n');
            const QByteArrayView header = trimmed(received.sliced(at, next < 0 ? received.size() - at : next));
            if (header.isEmpty())
                break;
            const qsizetype colon = header.indexOf(':');
            const QByteArrayView name = colon >= 0 ? trimmed(header.first(colon)) : QByteArrayView();
            // The flag is only ever cleared, so a later matching Host line cannot undo an earlier
            // foreign one. A line without a colon has an empty name and matches neither test.
            if (name.compare("host", Qt::CaseInsensitive) == 0 && !isOwnHost(header.sliced(colon + 1), port))
                request.hostAllowed = false;
            if (name.compare("range", Qt::CaseInsensitive) == 0) {
                const QByteArrayView value = trimmed(header.sliced(colon + 1));
                // Repeated Range headers are joined with a comma, which resolveRange takes for
                // several ranges, so the whole file is sent.
                request.range = request.range ? *request.range + ',' + value.toByteArray() : value.toByteArray();
            }
            if (next < 0)
                break;
            at += next + 1;
        }
    }

    // The headers have been read by now, so the host verdict and range are filled in even when the
    // method is not GET; the path then stays empty.
    if (!line.startsWith("GET "))
        return request;
    request.isGet = true;
    if (request.pathTooLong)
        return request;
    QByteArrayView target = line.sliced(4);
    // Cutting at " HTTP" rather than at the first space keeps unescaped spaces: "GET /a b.html
    // HTTP/1.1" gives "/a b.html".
    const qsizetype http = target.indexOf(" HTTP");
    if (http >= 0)
        target = target.first(http);
    // The query string and fragment never name a book file; an escaped "?" (%3F) still can.
    const qsizetype query = target.indexOf('?');
    if (query >= 0)
        target = target.first(query);
    const qsizetype fragment = target.indexOf('#');
    if (fragment >= 0)
        target = target.first(fragment);
    // Lower-casing needs decoded text, not bytes, to reach letters beyond ASCII: "%C3%84" becomes
    // "Ä", then "ä", stored as the bytes C3 A4. Unescaping comes after the cuts above, so an
    // escaped "#" (%23) stays in the path.
    request.path = QString::fromUtf8(UnescapeUrl(target)).toLower().toUtf8();
    return request;
}

} // namespace bookview
