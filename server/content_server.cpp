#include "content_server.h"

#include "compressed_body.h"
#include "container/book_index.h"
#include "container/compressed_list.h"
#include "container/key_table.h"
#include "http_request.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

namespace quillary::server {

namespace {

// A large response goes out in pieces of this size, each read from the book when the socket can take
// it, so memory stays flat whatever the file's size.
constexpr std::int64_t kStreamPiece = 256 * 1024;
// Work per write event: at most this many pieces, and no further piece once this many milliseconds
// have gone (on slow storage a single read can take that long). A client that drains as fast as the
// book can be read would otherwise get a whole large file in one handler call, and nothing else (new
// clients, timers, signals) would run meanwhile.
constexpr int kPiecesPerEvent = 4;
constexpr std::int64_t kEventBudgetMs = 4;
// How long the listener rests when the process is out of descriptors before it tries again.
constexpr std::int64_t kAcceptPauseMs = 100;
// The listener's id in the event set; connections count up from 1.
constexpr std::uint64_t kListenerId = 0;
// Events taken from the event set per pass; the rest wait for the next pass, after everyone else.
constexpr int kEventsPerPass = 64;

ContentServer::PortSource timeSeededPorts() {
    auto generator = std::make_shared<container::Generator>(static_cast<std::uint32_t>(std::time(nullptr)));
    return [generator] { return generator->next() % 20000 + 10000; };
}

void warn(const char* format, const char* what, const char* why = "") {
    std::fprintf(stderr, "bookview: ");
    std::fprintf(stderr, format, what, why);
    std::fputc('\n', stderr);
}

} // namespace

struct ContentServer::Connection {
    std::uint64_t id = 0;
    platform::Socket descriptor = platform::kNoSocket;
    std::string received;
    bool answered = false;
    bool peerDone = false;    // the client will send nothing more
    bool watched = false;     // in the event set, which a connection answered at once never enters
    bool reading = false;     // the event set reports what it sends ...
    bool writing = false;     // ... and when it can take more
    std::string head;         // the header block (or the whole 404) ...
    std::size_t headSent = 0; // ... and how much of it is out
    int fileIndex = -1;
    std::int64_t from = 0; // where the body starts in the book file (a 206 slice's offset)
    std::int64_t size = 0;
    std::int64_t sent = 0;                    // body bytes out
    std::unique_ptr<InflatingBody> inflating; // the decoded bytes of a gzip-stored file, when it goes out so
    std::int64_t lastActivity = 0;
    std::int64_t openedAt = 0;
};

bool replyForFile(Reply& reply, const std::optional<std::string>& range, int kind, std::int64_t size) {
    // Media elements ask for "bytes=0-" and seek only when they get a slice back; a slice streams from
    // its own offset, with the key index starting there.
    const ByteRange slice = resolveRange(range, size);
    switch (slice.kind) {
    case ByteRange::Kind::Whole:
        reply.head = okHeader(kind, size);
        reply.size = size;
        return true;
    case ByteRange::Kind::Partial:
        reply.head = partialHeader(kind, slice.first, slice.length, size);
        reply.size = slice.length;
        reply.from = slice.first;
        return true;
    case ByteRange::Kind::Unsatisfiable:
        break;
    }
    reply.head = rangeNotSatisfiableResponse(size);
    return false;
}

void replyNotFound(Reply& reply, std::string_view received) {
    if (received.size() > 5)
        reply.head = notFoundResponse();
    else
        reply.silent = true;
}

std::optional<ParsedRequest> servableRequest(std::string_view received, std::uint16_t port, Reply& reply) {
    // Browsers open connections they never use; closing such a one must not touch the others.
    if (received.size() < 4) {
        reply.silent = true;
        return std::nullopt;
    }
    ParsedRequest request = parseRequest(received, port);
    if (request.isGet && !request.pathTooLong && request.hostAllowed && !request.serviceWorkerScript)
        return request;
    replyNotFound(reply, received);
    return std::nullopt;
}

Reply replyTo(const container::BookIndex& book, std::string_view received, std::uint16_t port,
              const CompressedFiles* compressed) {
    Reply reply;
    const std::optional<ParsedRequest> request = servableRequest(received, port, reply);
    if (!request)
        return reply;
    const int index = book.findExact(request->path);
    if (index < 0) {
        replyNotFound(reply, received);
        return reply;
    }
    const auto& entry = book.entry(static_cast<std::size_t>(index));
    if (!entry.size) {
        // The loader found its size unreadable or its bytes past the end of the eBook.
        warn("%s cannot be served: the eBook is damaged there", entry.path.c_str());
        reply.head = notFoundResponse();
        return reply;
    }
    const int kind = contentKindOf(entry.path);
    if (const auto original = compressed ? compressed->originalSize(entry.path) : std::nullopt) {
        replyCompressed(reply, *request, index, kind, *entry.size, *original);
        return reply;
    }
    if (replyForFile(reply, request->range, kind, *entry.size))
        reply.fileIndex = index;
    return reply;
}

ContentServer::ContentServer(const container::BookIndex& book, ReplySource* source)
    : m_book(book), m_source(source), m_nextPort(timeSeededPorts()),
      m_workBuffer(new std::uint8_t[static_cast<std::size_t>(kSmallFileLimit)]) {
    m_setUp = setUp();
    loadCompressedList();
}

Result<void> ContentServer::setUp() {
    if (auto network = platform::startNetworking(); !network)
        return network;
    const Result<void> events = m_events.open();
    // Opened now, while descriptors are to be had: a server that has run out of them must still be
    // able to answer the connections it holds. The handle keeps naming the file the book was loaded
    // from, and a read is one system call.
    if (!m_book.filePath().empty()) {
        const Result<int> file = platform::openBookFile(m_book.filePath());
        if (file)
            m_bookFile = *file;
        else if (events)
            return Error{file.error()};
    }
    return events;
}

void ContentServer::loadCompressedList() {
    m_compressed = std::make_unique<CompressedFiles>();
    const int index = m_book.findExact(container::kCompressedListPath);
    if (index < 0 || m_bookFile < 0)
        return;
    const std::int64_t size = m_book.entry(static_cast<std::size_t>(index)).size.value_or(0);
    std::string text(static_cast<std::size_t>(std::clamp<std::int64_t>(size, 0, std::int64_t(64) << 20)), '\0');
    const std::int64_t got = readBody(index, 0, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
    text.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    m_compressed->load(text);
}

std::int64_t ContentServer::inflatedBody(Connection* c, std::int64_t most, const std::uint8_t** bytes) {
    const std::span<const std::uint8_t> decoded = c->inflating->pending();
    *bytes = decoded.data();
    return std::min(most, static_cast<std::int64_t>(decoded.size()));
}

ContentServer::~ContentServer() {
    close();
    if (m_bookFile >= 0)
        platform::closeBookFile(m_bookFile);
}

ContentServer::Milliseconds ContentServer::now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_started).count();
}

Result<void> ContentServer::listenOn(std::uint16_t port) {
    if (!m_setUp)
        return m_setUp;
    const auto refused = [port](const std::string& why) { return Error{"port " + std::to_string(port) + ": " + why}; };
    const Result<platform::Socket> listener = platform::listenLoopback(port);
    if (!listener)
        return refused(listener.error());
    if (!m_events.watch(*listener, kListenerId, true, false)) {
        const std::string why = platform::lastErrorText();
        platform::closeSocket(*listener);
        return refused(why);
    }
    m_listener = *listener;
    m_acceptResume = -1;
    return {};
}

Result<void> ContentServer::start() {
    m_attempts = 0;
    while (!isListening()) {
        if (!m_setUp) {
            m_port = 0;
            return m_setUp;
        }
        if (m_attempts >= kMaxPortAttempts) {
            m_port = 0;
            return Error{"no free port on 127.0.0.1 in " + std::to_string(kMaxPortAttempts) + " attempts"};
        }
        ++m_attempts;
        m_port = static_cast<std::uint16_t>(m_nextPort());
        // A taken port is no error on its own: the next one is tried.
        static_cast<void>(listenOn(m_port));
    }
    return {};
}

Result<void> ContentServer::startOn(std::uint16_t port) {
    m_attempts = 1;
    m_port = port;
    if (isListening())
        return {};
    const Result<void> listening = listenOn(port);
    if (!listening)
        m_port = 0;
    return listening;
}

Result<void> ContentServer::open() {
    if (isListening())
        return {};
    if (!m_setUp)
        return m_setUp;
    if (m_port == 0)
        return Error{"the server has no port to listen on again: it was never started"};
    return listenOn(m_port);
}

void ContentServer::close() {
    if (isListening()) {
        m_events.forget(m_listener);
        platform::closeSocket(m_listener);
        m_listener = platform::kNoSocket;
    }
    m_acceptResume = -1;
    while (!m_connections.empty())
        drop(m_connections.begin()->second.get());
}

std::string ContentServer::address(std::string_view bookPath) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + escapeUrlPath(bookPath);
}

void ContentServer::setIdleTimeout(int requestMs, int sendMs) {
    m_requestTimeoutMs = requestMs;
    m_sendTimeoutMs = sendMs;
    m_sweepInterval = std::max(10, std::min(requestMs, sendMs) / 4);
    if (m_nextSweep >= 0)
        m_nextSweep = std::min(m_nextSweep, now() + m_sweepInterval);
}

int ContentServer::nextTimeout() const {
    Milliseconds due = -1;
    for (const Milliseconds at : {m_nextSweep, m_acceptResume}) {
        if (at >= 0 && (due < 0 || at < due))
            due = at;
    }
    if (due < 0)
        return -1;
    return static_cast<int>(std::clamp<Milliseconds>(due - now(), 0, 60000));
}

void ContentServer::waitForEvents(int timeoutMs, platform::Socket alsoWatch) {
    m_events.wait(timeoutMs, alsoWatch);
}

void ContentServer::processEvents() {
    std::array<platform::EventSet::Event, kEventsPerPass> events;
    const int count = m_events.ready(events);
    for (int i = 0; i < count; ++i) {
        const platform::EventSet::Event& event = events[static_cast<std::size_t>(i)];
        if (event.id == kListenerId) {
            if (isListening() && m_acceptResume < 0)
                acceptPending();
            continue;
        }
        // A connection dropped earlier in this pass has left the map; its events are stale.
        Connection* c = find(event.id);
        if (!c)
            continue;
        if (c->writing && event.writable) {
            c->lastActivity = now();
            ServerClientWrite(c);
            c = find(event.id);
        }
        if (c && c->reading && event.readable)
            ServerClientRead(c);
    }
    // The duties that are due, after the sockets: a request that arrived during a stall is read first.
    const Milliseconds at = now();
    if (m_acceptResume >= 0 && at >= m_acceptResume)
        pauseAccepting(false);
    if (m_nextSweep >= 0 && at >= m_nextSweep)
        sweepIdle();
}

ContentServer::Connection* ContentServer::find(std::uint64_t id) const {
    const auto found = m_connections.find(id);
    return found == m_connections.end() ? nullptr : found->second.get();
}

void ContentServer::acceptPending() {
    // A burst is taken in one event, but not without end: the sockets already held get their turn.
    for (int turn = 0; turn < 64 && isListening(); ++turn) {
        const Result<platform::Accepted> accepted = platform::acceptOne(m_listener);
        if (!accepted) {
            // Out of descriptors or memory: trying again at once would fail again. The clients wait in
            // the system's queue until some of our descriptors are free.
            if (!m_acceptStarved)
                warn("cannot take a connection: %s; trying again shortly", accepted.error().c_str());
            m_acceptStarved = true;
            pauseAccepting(true);
            return;
        }
        switch (accepted->status) {
        case platform::Accepted::Status::Taken:
            m_acceptStarved = false;
            acceptConnection(accepted->socket);
            continue;
        case platform::Accepted::Status::Retry:
            continue;
        case platform::Accepted::Status::NoneWaiting:
            return;
        }
    }
}

void ContentServer::pauseAccepting(bool paused) {
    if (!isListening())
        return;
    m_events.watch(m_listener, kListenerId, !paused, false);
    m_acceptResume = paused ? now() + kAcceptPauseMs : -1;
}

void ContentServer::acceptConnection(platform::Socket fd) {
    auto connection = std::make_unique<Connection>();
    Connection* c = connection.get();
    c->id = ++m_lastId;
    c->descriptor = fd;
    c->lastActivity = now();
    c->openedAt = c->lastActivity;
    const std::uint64_t id = c->id;
    m_connections.emplace(id, std::move(connection));
    if (m_nextSweep < 0)
        m_nextSweep = now() + m_sweepInterval;
    // The request has usually come with the connection: answering it now spares a trip through the
    // event loop, and a connection answered whole never costs a word to the event set.
    ServerClientRead(c);
    c = find(id);
    if (c && !c->answered && !c->peerDone)
        watch(c, true, c->writing);
}

void ContentServer::watch(Connection* c, bool read, bool write) {
    if (c->reading == read && c->writing == write)
        return;
    c->reading = read;
    c->writing = write;
    if (m_events.watch(c->descriptor, c->id, read, write))
        c->watched = true;
}

void ContentServer::ServerClientRead(Connection* c) {
    std::array<char, 4096> chunk;
    // A client that sends without end gets a turn per event, not the whole server.
    for (int turn = 0; turn < 16; ++turn) {
        const long got = platform::receiveSome(c->descriptor, chunk);
        if (got > 0) {
            c->lastActivity = now();
            // One request per connection: anything behind it is read and ignored.
            if (!c->answered)
                appendRequestBytes(c->received, std::string_view(chunk.data(), static_cast<std::size_t>(got)));
            if (got < static_cast<long>(chunk.size()))
                break; // all there is for now; the event set says when more comes
            continue;
        }
        if (got == 0) {
            c->peerDone = true;
            watch(c, false, c->writing); // the end of the stream would be reported again and again
            break;
        }
        if (got == platform::kFailed) {
            // The connection failed or was reset by the client: it is dropped alone, quietly.
            drop(c);
            return;
        }
        break;
    }
    if (c->answered)
        return;
    // A client that closed its side after its request still reads the answer.
    if (requestComplete(c->received) || c->peerDone)
        answer(c);
}

void ContentServer::answer(Connection* c) {
    c->answered = true;
    Reply reply =
        m_source ? m_source->reply(c->received, m_port) : replyTo(m_book, c->received, m_port, m_compressed.get());
    c->received = std::string();
    if (reply.silent) {
        drop(c);
        return;
    }
    c->head = std::move(reply.head);
    c->fileIndex = reply.fileIndex;
    c->size = reply.size;
    c->from = reply.from;
    if (reply.inflate) {
        const int index = reply.fileIndex;
        c->inflating = std::make_unique<InflatingBody>(
            [this, index](std::int64_t at, std::span<std::uint8_t> out) { return readBody(index, at, out); },
            reply.storedSize, reply.from);
    }
    ServerClientWrite(c);
}

void ContentServer::ServerClientWrite(Connection* c) {
    const Milliseconds began = now();
    for (int turn = 0;; ++turn) {
        if (turn == kPiecesPerEvent || (turn > 0 && now() - began >= kEventBudgetMs)) {
            // Enough for one event: the rest goes out on the next write event, after everyone else.
            armWriter(c);
            return;
        }
        // A small file is read whole into the work buffer; a large one a piece at a time. Bytes the
        // socket did not take are read again next time, so nothing is held between events.
        const std::int64_t left = c->size - c->sent;
        const bool first = c->headSent == 0 && c->sent == 0;
        const std::int64_t piece = first && c->size <= kSmallFileLimit ? left : std::min(kStreamPiece, left);
        std::int64_t body = 0;
        const std::uint8_t* bodyBytes = m_workBuffer.get();
        if (piece > 0) {
            body = c->inflating ? inflatedBody(c, piece, &bodyBytes)
                                : readBody(c->fileIndex, c->from + c->sent,
                                           std::span(m_workBuffer.get(), static_cast<std::size_t>(piece)));
            if (body <= 0) {
                if (body == 0 && !m_source)
                    warn(c->inflating ? "%s is damaged in the book file: it cannot be decoded"
                                      : "%s ends early in the book file",
                         m_book.entry(static_cast<std::size_t>(c->fileIndex)).path.c_str());
                // Before the header is out the client gets a 404; after it, a short body.
                if (first && c->head != notFoundResponse()) {
                    c->head = notFoundResponse();
                    c->size = 0;
                    continue;
                }
                drop(c);
                return;
            }
        }
        const std::span<const char> headPart(c->head.data() + c->headSent, c->head.size() - c->headSent);
        const std::span<const char> bodyPart(reinterpret_cast<const char*>(bodyBytes), static_cast<std::size_t>(body));
        if (headPart.empty() && bodyPart.empty())
            break;
        const long sent = headPart.empty() ? platform::sendSome(c->descriptor, bodyPart, {})
                                           : platform::sendSome(c->descriptor, headPart, bodyPart);
        if (sent == platform::kFailed) {
            drop(c);
            return;
        }
        const auto offered = static_cast<long>(headPart.size() + bodyPart.size());
        if (sent > 0) {
            const std::size_t fromHead = std::min(static_cast<std::size_t>(sent), headPart.size());
            c->headSent += fromHead;
            c->sent += sent - static_cast<long>(fromHead);
            if (c->inflating)
                c->inflating->consume(static_cast<std::size_t>(sent) - fromHead);
        }
        if (sent == offered)
            continue;
        // The socket is full: go on when it can take more.
        armWriter(c);
        return;
    }
    // All out: the connection closes, and the client sees the end of the response.
    drop(c);
}

void ContentServer::armWriter(Connection* c) {
    watch(c, c->reading, true);
}

void ContentServer::drop(Connection* c) {
    auto found = m_connections.find(c->id);
    if (found == m_connections.end())
        return;
    // Reading what is left keeps the close an orderly one: unread bytes would make it a reset, and the
    // client could lose the end of its response.
    std::array<char, 4096> chunk;
    for (int turn = 0; turn < 16 && !c->peerDone && platform::receiveSome(c->descriptor, chunk) > 0; ++turn) {
    }
    if (c->watched)
        m_events.forget(c->descriptor);
    platform::closeSocket(c->descriptor);
    m_connections.erase(found);
    if (m_connections.empty()) {
        m_quietSince = Clock::now();
        m_nextSweep = -1;
    }
}

void ContentServer::sweepIdle() {
    if (m_connections.empty()) {
        m_nextSweep = -1;
        return;
    }
    m_nextSweep = now() + m_sweepInterval;
    std::vector<std::uint64_t> due;
    const Milliseconds at = now();
    for (auto& [id, connection] : m_connections) {
        const Milliseconds limit = connection->answered ? m_sendTimeoutMs : m_requestTimeoutMs;
        if (at - connection->lastActivity >= limit ||
            (!connection->answered && at - connection->openedAt >= m_requestDeadlineMs))
            due.push_back(id);
    }
    for (const std::uint64_t id : due) {
        Connection* c = find(id);
        if (!c)
            continue;
        // After a stall (slow storage, a busy machine) the sweep can run before the sockets are looked
        // at: a connection is silent only when nothing is waiting on it.
        if (c->answered) {
            if (!canSend(c))
                drop(c);
            continue;
        }
        ServerClientRead(c);
        c = find(id);
        if (!c || c->answered)
            continue;
        const Milliseconds later = now();
        if (later - c->lastActivity >= m_requestTimeoutMs || later - c->openedAt >= m_requestDeadlineMs)
            answer(c);
    }
}

bool ContentServer::canSend(Connection* c) {
    if (platform::canSend(c->descriptor)) {
        c->lastActivity = now();
        return true;
    }
    return false;
}

std::int64_t ContentServer::readBody(int index, std::int64_t from, std::span<std::uint8_t> out) {
    if (m_source)
        return m_source->read(index, from, out);
    if (m_bookFile < 0)
        return -1;
    const std::int64_t position = m_book.position(static_cast<std::size_t>(index)) + from;
    std::size_t done = 0;
    while (done < out.size()) {
        const std::int64_t at = position + static_cast<std::int64_t>(done);
        const long got = m_reader ? m_reader(m_bookFile, out.data() + done, out.size() - done, at)
                                  : platform::readAt(m_bookFile, out.data() + done, out.size() - done, at);
        if (got < 0) {
            warn("cannot read %s: %s", m_book.filePath().c_str(), platform::lastErrorText().c_str());
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    m_book.keys().unscramble(out.first(done), static_cast<std::uint64_t>(from));
    return static_cast<std::int64_t>(done);
}

} // namespace quillary::server
