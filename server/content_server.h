#pragma once
// ContentServer: the loopback HTTP server that feeds a browser from the book container. It has no event
// loop of its own: on Linux everything it waits for is behind one descriptor (eventDescriptor()), so it
// runs inside a window program's event loop as well as in a bare loop around waitForEvents().
#include "container/result.h"
#include "platform.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillary::container {
class BookIndex;
}

namespace quillary::server {

// What the server sends for one complete request, decided from its bytes alone.
struct Reply {
    bool silent = false;   // close the connection without a word
    std::string head;      // the header block of a 200 or 206, or the whole 404 or 416
    int fileIndex = -1;    // the book file whose bytes follow the head, or -1
    std::int64_t size = 0; // how many of them
    std::int64_t from = 0; // where they start in the book file (a 206 slice's offset)
    // The file is stored as gzip and goes out decoded: `size` decoded bytes from decoded byte `from`,
    // inflated from its `storedSize` stored bytes.
    bool inflate = false;
    std::int64_t storedSize = 0;
};

class CompressedFiles;

// Fills `reply`'s head, size and offset for a file of `size` bytes of content kind `kind` as a request with
// the Range header value `range` gets it: 200 with the whole file, 206 with one slice, or the whole 416.
// Returns false for the 416, which carries no body; the caller names the body's file.
bool replyForFile(Reply& reply, const std::optional<std::string>& range, int kind, std::int64_t size);
struct ParsedRequest;
// Reads `received`, addressed to 127.0.0.1:`port`, as a request for a file. Nullopt when it cannot be one
// (too short, not a GET, a path too long, another Host, a service worker's script): `reply` is then
// what it gets, silence or the 404.
std::optional<ParsedRequest> servableRequest(std::string_view received, std::uint16_t port, Reply& reply);
// The 404 for a request that names no file, or silence for one too short to name any.
void replyNotFound(Reply& reply, std::string_view received);

// Where the server's replies and bodies come from when they do not come from a book: the creator's
// preview answers from the files of a folder. The server owns no source; it must outlive the server.
class ReplySource {
public:
    // The reply to one complete request; its fileIndex names the body for read().
    virtual Reply reply(std::string_view received, std::uint16_t port) = 0;
    // Bytes [from, from + out.size()) of body `fileIndex`: the count read (short only at its end), or -1.
    virtual std::int64_t read(int fileIndex, std::int64_t from, std::span<std::uint8_t> out) = 0;

protected:
    ~ReplySource() = default;
};

// The reply to `received`, a request addressed to 127.0.0.1:`port`, from `book`, whose gzip-stored
// files `compressed` names (none when null). Never fails: a request that names no readable book file
// gets the 404 (or silence when it is too short to be one).
Reply replyTo(const container::BookIndex& book, std::string_view received, std::uint16_t port,
              const CompressedFiles* compressed = nullptr);

class ContentServer {
public:
    using Clock = std::chrono::steady_clock;
    // Gives the next port to try; the default draws from the shared generator seeded with the time.
    using PortSource = std::function<int()>;
    // Attempts before start() gives up.
    static constexpr int kMaxPortAttempts = 1001;

    // The book must outlive the server. Opens the book file and the set of sockets to wait on; when
    // either fails, start(), startOn() and open() fail with that reason.
    // With `source`, replies and bodies come from it and `book` only stands in (an empty one).
    explicit ContentServer(const container::BookIndex& book, ReplySource* source = nullptr);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // Chooses ServerPort at random in 10000..29999 (the shared generator seeded with the time) and
    // listens on 127.0.0.1. Fails after 1001 failed attempts (portAttempts() then says 1001), or at once
    // when the server could not be set up; the caller reports it and ends.
    Result<void> start();
    // Listens on 127.0.0.1:`port` alone, for a reader who chose the port. Fails when it cannot be had,
    // naming the port and the reason ("port 8080: another program is using it").
    Result<void> startOn(std::uint16_t port);
    // Listens again on ServerPort when not listening. Fails, as startOn() does, when the port cannot be
    // had.
    Result<void> open();
    // Stops listening and closes every open connection. ServerPort is kept.
    void close();
    bool isListening() const { return m_listener != platform::kNoSocket; }
    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:PORT" followed by a book path, percent-encoded (escapeUrlPath).
    std::string address(std::string_view bookPath) const;

    // The event loop's side. The descriptor (Linux only) is readable whenever the server has sockets to
    // serve; the owner then calls processEvents(), and calls it too when nextTimeout() has passed.
    platform::Socket eventDescriptor() const { return m_events.descriptor(); }
    // Waits up to `timeoutMs` (-1: without end) for the server's sockets or `alsoWatch` (e.g. the stop
    // signals') to have something to report; processEvents() then serves it.
    void waitForEvents(int timeoutMs, platform::Socket alsoWatch = platform::kNoSocket);
    // Milliseconds until the next timed duty (idle sweep, the end of a rest), or -1 when none is due.
    int nextTimeout() const;
    // Serves what is ready and runs the duties that are due. Never blocks.
    void processEvents();

    // Replaces the port choice of start(), e.g. to walk through ports known to be taken.
    void setPortSource(PortSource source) { m_nextPort = std::move(source); }
    // Ports tried by the last start().
    int portAttempts() const { return m_attempts; }
    // How long a connection may stay silent before what it sent is answered as it stands (while the
    // request comes in) or it is dropped (while a response cannot go out).
    void setIdleTimeout(int requestMs, int sendMs);
    // How long a connection may take to send its whole request, however it trickles in; then what
    // came is answered as it stands.
    void setRequestDeadline(int ms) { m_requestDeadlineMs = ms; }
    // Reads `size` bytes at `offset` of the open eBook file `descriptor` into `out`, as pread() does
    // (the count read, 0 at the end, -1 on failure).
    using BookReader = std::function<long(int descriptor, void* out, std::size_t size, std::int64_t offset)>;
    // Replaces how the server reads the eBook file; tests and load runs stand in slow storage (a USB
    // stick, a network share) through it. An empty reader restores the system's positioned read.
    void setBookReader(BookReader reader) { m_reader = std::move(reader); }
    // Connections open right now.
    int connectionCount() const { return static_cast<int>(m_connections.size()); }
    // When the last connection closed (or the server was made), for owners that end after a quiet
    // spell; meaningless while connections are open.
    Clock::time_point quietSince() const { return m_quietSince; }

private:
    struct Connection;
    using Milliseconds = std::int64_t;

    Milliseconds now() const;
    // Starts the network, makes the event set and opens the book file, once, from the constructor.
    Result<void> setUp();
    // Listens on `port`; fails with the reason, naming the port unless the server could not be set up.
    Result<void> listenOn(std::uint16_t port);
    // Takes the connections waiting on the listening socket.
    void acceptPending();
    // Takes over an accepted connection.
    void acceptConnection(platform::Socket descriptor);
    // A connection has bytes to read: collects the request and answers it once it is complete.
    void ServerClientRead(Connection* connection);
    // A connection can take more of its response.
    void ServerClientWrite(Connection* connection);
    void answer(Connection* connection);
    void drop(Connection* connection);
    // Tells the event set what the connection waits for now.
    void watch(Connection* connection, bool read, bool write);
    // Asks for a write event when the connection can take more of its response.
    void armWriter(Connection* connection);
    Connection* find(std::uint64_t id) const;
    // True (and the connection counts as active) when its socket can take more bytes now.
    bool canSend(Connection* connection);
    void sweepIdle();
    void pauseAccepting(bool paused);
    // Bytes [from, from + out.size()) of book file `index`, unscrambled. Returns the count read (short
    // only at the end of the book file) or -1 when the book file cannot be read.
    std::int64_t readBody(int index, std::int64_t from, std::span<std::uint8_t> out);
    // The next decoded bytes of a connection's gzip-stored file, at most `most`: their count (0 when
    // the file cannot be decoded), their place in `bytes`.
    std::int64_t inflatedBody(Connection* connection, std::int64_t most, const std::uint8_t** bytes);
    // Reads the book's list of gzip-stored files.
    void loadCompressedList();

    const container::BookIndex& m_book;
    ReplySource* m_source;
    platform::EventSet m_events;
    platform::Socket m_listener = platform::kNoSocket;
    std::uint16_t m_port = 0;
    int m_attempts = 0;
    PortSource m_nextPort;
    // How the constructor's set-up went: start(), startOn() and open() fail with it when it failed.
    Result<void> m_setUp;
    std::map<std::uint64_t, std::unique_ptr<Connection>> m_connections;
    std::uint64_t m_lastId = 0;
    // Files up to the small-file limit are read and unscrambled here, and large ones pass through it
    // in pieces; it is free again when a handler returns.
    std::unique_ptr<std::uint8_t[]> m_workBuffer;
    int m_bookFile = -1;
    std::unique_ptr<CompressedFiles> m_compressed; // the book's gzip-stored files
    Clock::time_point m_started = Clock::now();
    Clock::time_point m_quietSince = m_started;
    Milliseconds m_sweepInterval = 250;
    Milliseconds m_nextSweep = -1;    // -1: no sweep due (no connections)
    Milliseconds m_acceptResume = -1; // -1: accepting; else when to try again after running out
    bool m_acceptStarved = false;     // out of descriptors since the last connection taken
    int m_requestTimeoutMs = 5000;
    int m_sendTimeoutMs = 60000;
    int m_requestDeadlineMs = 20000;
    BookReader m_reader;
};

} // namespace quillary::server
