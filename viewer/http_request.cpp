#include "http_request.h"

#include <array>

namespace bookview {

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

// Position of the first line's end (its "\n"), or -1 when it has not ended within the first `limit` bytes.
qsizetype firstLineEnd(QByteArrayView received, qsizetype limit) {
    const qsizetype end = received.first(std::min(received.size(), limit)).indexOf('\n');
    return end;
}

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

int contentKindOf(QByteArrayView lowerPath) {
    int kind = -1;
    for (std::size_t row = 0; row < kExtensionTable.size(); ++row) {
        if (lowerPath.contains(QByteArrayView(kExtensionTable[row].needle)))
            kind = static_cast<int>(row);
    }
    return kind;
}

QByteArray okHeader(int kind, qint64 size) {
    QByteArray header;
    header.reserve(200);
    header.append("HTTP/1.1 200 OK\nExpires: -1\nPragma: no-cache\n");
    if (kind >= 0 && kind < static_cast<int>(kExtensionTable.size())) {
        const ContentKind& row = kExtensionTable[static_cast<std::size_t>(kind)];
        header.append(row.typeLine).append('\n');
        if (row.noCache)
            header.append("Cache-Control: no-cache, no-store, must-revalidate\n");
    }
    header.append("Content-Length: ").append(QByteArray::number(size)).append('\n');
    header.append(size > kSmallFileLimit ? "Connection: Keep-Alive\n\n" : "Connection: Close\n\n");
    return header;
}

const QByteArray& notFoundResponse() {
    static const QByteArray response("HTTP/1.1 404 Not Found\n"
                                     "Pragma: no-cache\n"
                                     "Cache-Control: no-cache, no-store\n"
                                     "Expires: -1\n"
                                     "Connection: close\n\n");
    return response;
}

bool requestComplete(QByteArrayView received) {
    if (received.size() >= kRequestHeaderLimit)
        return true;
    if (firstLineEnd(received, kRequestLineLimit) < 0)
        return received.size() >= kRequestLineLimit;
    return received.contains("\n\r\n") || received.contains("\n\n");
}

bool isOwnHost(QByteArrayView hostValue, quint16 port) {
    const QByteArrayView value = trimmed(hostValue);
    const qsizetype colon = value.lastIndexOf(':');
    if (colon < 0)
        return false; // no port means port 80, which is not ours
    const QByteArrayView host = value.first(colon);
    const QByteArrayView portText = value.sliced(colon + 1);
    bool ok = false;
    const uint named = portText.toUInt(&ok);
    if (!ok || named != port || portText.startsWith('+'))
        return false;
    return host == "127.0.0.1" || host.compare("localhost", Qt::CaseInsensitive) == 0;
}

ParsedRequest parseRequest(QByteArrayView received, quint16 port) {
    ParsedRequest request;
    const qsizetype lineEnd = firstLineEnd(received, kRequestLineLimit);
    QByteArrayView line = received.first(lineEnd >= 0 ? lineEnd : std::min(received.size(), kRequestLineLimit));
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
            if (colon >= 0 && trimmed(header.first(colon)).compare("host", Qt::CaseInsensitive) == 0 &&
                !isOwnHost(header.sliced(colon + 1), port))
                request.hostAllowed = false;
            if (next < 0)
                break;
            at += next + 1;
        }
    }

    if (!line.startsWith("GET "))
        return request;
    request.isGet = true;
    if (request.pathTooLong)
        return request;
    QByteArrayView target = line.sliced(4);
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
    request.path = QString::fromUtf8(UnescapeUrl(target)).toLower().toUtf8();
    return request;
}

} // namespace bookview
