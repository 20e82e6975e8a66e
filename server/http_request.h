#pragma once
// The content server's view of HTTP: reading a request the browser sent and the fixed response headers.
// Kept free of sockets so that every rule can be checked on plain bytes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillary::server {

// The request line must end within this many bytes; a longer one is answered as not found.
inline constexpr std::size_t kRequestLineLimit = 800;
// A request whose header block has not ended after this many bytes is answered with what has come.
inline constexpr std::size_t kRequestHeaderLimit = 8192;
// Files up to this size go out from the work buffer in one write; larger ones are streamed.
inline constexpr std::int64_t kSmallFileLimit = 1500000;

// Decodes every %XX escape into its byte. A "%" not followed by two hexadecimal digits stays as it is;
// "+" stays a plus sign. The result is raw bytes (a book path is UTF-8).
std::string UnescapeUrl(std::string_view escaped);
// The reverse for a book path in an address: every byte but letters, digits, "-._~" and "/" as %XX, so
// that "#", "?", "%", spaces and UTF-8 reach the server as the path's own bytes.
std::string escapeUrlPath(std::string_view path);

// One row of a content-type table: a path containing (first table) or ending in (second table) `needle`
// is sent with `typeLine`.
struct ContentKind {
    const char* needle;
    const char* typeLine;
    bool noCache;                // the row's responses forbid caching
    const char* extra = nullptr; // one more header line, e.g. the encoding of a compressed SVG
};

// The classic rows in the order they are tested.
std::span<const ContentKind> extensionTable();
// Our own second table: the standard types of today's web content (SVG, modules, WebAssembly, fonts,
// MP4 and WebM…) for paths no classic row matches. Row r is content kind kModernKindBase + r.
std::span<const ContentKind> modernContentTable();
inline constexpr int kModernKindBase = 100;
// The content kind of a lower-cased path: the classic rows first, each tested as a substring anywhere in
// the path, the last matching row winning (its index); only when none matches, the second table's row
// whose extension ends the path (kModernKindBase + its index); -1 when neither has one.
int contentKindOf(std::string_view lowerPath);

// The header block of a 200 response: bare line feeds, ended by an empty line. `kind` is a content kind
// or -1. Sizes above kSmallFileLimit say "Keep-Alive", smaller ones "Close"; the connection closes anyway.
std::string okHeader(int kind, std::int64_t size);
// The header block of a 206 response carrying bytes [first, first + length) of a file of `size` bytes:
// the 200 block with the status "206 Partial Content" and "Content-Range: bytes first-last/size" before
// the length line, which gives `length`; its connection line follows `length` as the 200 one follows size.
std::string partialHeader(int kind, std::int64_t first, std::int64_t length, std::int64_t size);
// The whole 404 response; it has no body.
const std::string& notFoundResponse();
// The whole 416 response for a file of `size` bytes: laid out as the 404, with "Content-Range: bytes */size".
std::string rangeNotSatisfiableResponse(std::int64_t size);

// What a request's Range header makes of a file of `size` bytes.
struct ByteRange {
    enum class Kind {
        Whole,        // no Range header, one that is not a single well-formed byte range, or several: 200
        Partial,      // one satisfiable range: 206 with bytes [first, first + length)
        Unsatisfiable // one range that starts behind the file's end (every range of an empty file): 416
    };
    Kind kind = Kind::Whole;
    std::int64_t first = 0;
    std::int64_t length = 0;
};
// Reads `rangeValue`, the value of the request's Range header(s) (nullopt: none): "bytes=a-b", "bytes=a-"
// or "bytes=-n". A range running past the end is cut at it; "-n" longer than the file means all of it.
ByteRange resolveRange(const std::optional<std::string>& rangeValue, std::int64_t size);

// Appends the bytes of one read to the request collected so far, up to kRequestHeaderLimit bytes in
// all: what lies beyond cannot change the answer, and where the cut falls must not depend on how the
// kernel split the bytes.
void appendRequestBytes(std::string& received, std::string_view more);

// True when `received` holds enough to be answered: the header block has ended, the first line did
// not end within kRequestLineLimit bytes, or kRequestHeaderLimit bytes are in. Otherwise more may come.
bool requestComplete(std::string_view received);

struct ParsedRequest {
    bool isGet = false;       // the first line starts with "GET "
    bool pathTooLong = false; // the first line did not end within kRequestLineLimit bytes
    // The decoded, lower-cased path without its query string or fragment: the key the FileList
    // is searched with, byte for byte.
    std::string path;
    bool hostAllowed = true; // false when a Host header names another host or port
    // A Service-Worker header: the browser is fetching a service worker's script. A worker registered by
    // one book would answer a later book that drew the same port, so no book ever gets one.
    bool serviceWorkerScript = false;
    // The Range header's value, several of them joined by ","; nullopt when the request has none.
    std::optional<std::string> range;
};

// Reads the request line, the Host, Service-Worker and Range headers of a request addressed to 127.0.0.1:`port`.
// Never fails: whatever cannot be read gives an empty path, which no book file has.
ParsedRequest parseRequest(std::string_view received, std::uint16_t port);

// True when a Host header value names 127.0.0.1 or localhost (any letter case) with `port` written as
// plain decimal digits; blanks around the value are allowed, nothing else.
bool isOwnHost(std::string_view hostValue, std::uint16_t port);

} // namespace quillary::server
