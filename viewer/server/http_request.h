#pragma once
// The content server's view of HTTP: reading a request the browser sent and the fixed response headers.
// Kept free of sockets so that every rule can be checked on plain bytes.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <span>

namespace bookview {

// The request line must end within this many bytes; a longer one is answered as not found.
inline constexpr qsizetype kRequestLineLimit = 800;
// A request whose header block has not ended after this many bytes is answered with what has come.
inline constexpr qsizetype kRequestHeaderLimit = 8192;
// Files up to this size go out from the work buffer in one write; larger ones are streamed.
inline constexpr qint64 kSmallFileLimit = 1500000;

// Decodes every %XX escape into its byte. A "%" not followed by two hexadecimal digits stays as it is;
// "+" stays a plus sign. The result is raw bytes (a book path is UTF-8).
QByteArray UnescapeUrl(QByteArrayView escaped);
// The same for text: the escapes are read as UTF-8 bytes.
QString UnescapeUrl(const QString& escaped);

// One row of the extension table: a path containing `needle` is sent with `typeLine`.
struct ContentKind {
    const char* needle;
    const char* typeLine;
    bool noCache; // the row's responses forbid caching
};

// The rows in the order they are tested.
std::span<const ContentKind> extensionTable();
// Index of the row that decides the content kind of a lower-cased path, or -1 when none matches.
// Every row is tested as a substring anywhere in the path; the last matching row wins.
int contentKindOf(QByteArrayView lowerPath);

// The header block of a 200 response: bare line feeds, ended by an empty line. `kind` is a row index
// or -1. Sizes above kSmallFileLimit say "Keep-Alive", smaller ones "Close"; the connection closes anyway.
QByteArray okHeader(int kind, qint64 size);
// The whole 404 response; it has no body.
const QByteArray& notFoundResponse();

// Appends the bytes of one read to the request collected so far, up to kRequestHeaderLimit bytes in
// all: what lies beyond cannot change the answer, and where the cut falls must not depend on how the
// kernel split the bytes.
void appendRequestBytes(QByteArray& received, QByteArrayView more);

// True when `received` holds enough to be answered: the header block has ended, the first line did
// not end within kRequestLineLimit bytes, or kRequestHeaderLimit bytes are in. Otherwise more may come.
bool requestComplete(QByteArrayView received);

struct ParsedRequest {
    bool isGet = false;       // the first line starts with "GET "
    bool pathTooLong = false; // the first line did not end within kRequestLineLimit bytes
    // The decoded, lower-cased path without its query string or fragment: the key the FileList
    // is searched with, byte for byte.
    QByteArray path;
    bool hostAllowed = true; // false when a Host header names another host or port
};

// Reads the request line and the Host header of a request addressed to 127.0.0.1:`port`. Never fails:
// whatever cannot be read gives an empty path, which no book file has.
ParsedRequest parseRequest(QByteArrayView received, quint16 port);

// True when a Host header value names 127.0.0.1 or localhost (any letter case) with `port` written as
// plain decimal digits; blanks around the value are allowed, nothing else.
bool isOwnHost(QByteArrayView hostValue, quint16 port);

} // namespace bookview
