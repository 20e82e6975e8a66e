#include "content_server.h"

#include "container/book_index.h"
#include "container/key_table.h"
#include "http_request.h"

#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>

namespace bookview {

namespace {

// A large response goes out in pieces of this size, each read from the book when the socket can take
// it, so memory stays flat whatever the file's size.
constexpr qint64 kStreamPiece = 256 * 1024;
// Work per write event: at most this many pieces, and no further piece once this many milliseconds
// have gone (on slow storage a single read can take that long). A client that drains as fast as the
// book can be read would otherwise get a whole large file in one handler call, and nothing else (new
// clients, timers, signals) would run meanwhile.
constexpr int kPiecesPerEvent = 4;
constexpr qint64 kEventBudgetMs = 4;
// How long the listener rests when the process is out of descriptors before it tries again.
constexpr int kAcceptPauseMs = 100;

ContentServer::PortSource timeSeededPorts() {
    auto generator = std::make_shared<quillary::container::Generator>(static_cast<std::uint32_t>(std::time(nullptr)));
    return [generator] { return generator->next() % 20000 + 10000; };
}

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

// The kernel hands over a connection once its first bytes are there, so the request is read at once
// instead of after another trip through the event loop. A connection that stays silent is handed over
// after about a second and then meets the idle time-out.
void deferAcceptUntilData(const QTcpServer& server) {
    const int seconds = 1;
    ::setsockopt(static_cast<int>(server.socketDescriptor()), IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds);
}

} // namespace

struct ContentServer::Connection {
    int descriptor = -1;
    std::unique_ptr<QSocketNotifier> reader;
    std::unique_ptr<QSocketNotifier> writer;
    QByteArray received;
    bool answered = false;
    bool peerDone = false;  // the client will send nothing more
    QByteArray head;        // the header block (or the whole 404) ...
    qsizetype headSent = 0; // ... and how much of it is out
    int fileIndex = -1;
    qint64 from = 0; // where the body starts in the book file (a 206 slice's offset)
    qint64 size = 0;
    qint64 sent = 0; // body bytes out
    qint64 lastActivity = 0;
    qint64 openedAt = 0;
};

Reply replyTo(const quillary::container::BookIndex& book, QByteArrayView received, quint16 port) {
    Reply reply;
    // Browsers open connections they never use; closing such a one must not touch the others.
    if (received.size() < 4) {
        reply.silent = true;
        return reply;
    }
    const ParsedRequest request = parseRequest(received, port);
    const int index = request.isGet && !request.pathTooLong && request.hostAllowed
                          ? book.findExact(std::string_view(request.path.constData(), request.path.size()))
                          : -1;
    if (index < 0) {
        if (received.size() > 5)
            reply.head = notFoundResponse();
        else
            reply.silent = true;
        return reply;
    }
    const auto& entry = book.entry(static_cast<std::size_t>(index));
    if (!entry.size) {
        // The loader found its size unreadable or its bytes past the end of the eBook.
        qWarning("bookview: %s cannot be served: the eBook is damaged there", entry.path.c_str());
        reply.head = notFoundResponse();
        return reply;
    }
    const int kind = contentKindOf(QByteArrayView(entry.path.data(), static_cast<qsizetype>(entry.path.size())));
    // Media elements ask for "bytes=0-" and seek only when they get a slice back; a slice streams from
    // its own offset, with the key index starting there.
    const ByteRange range = resolveRange(request.range, *entry.size);
    switch (range.kind) {
    case ByteRange::Kind::Whole:
        reply.head = okHeader(kind, *entry.size);
        reply.fileIndex = index;
        reply.size = *entry.size;
        break;
    case ByteRange::Kind::Partial:
        reply.head = partialHeader(kind, range.first, range.length, *entry.size);
        reply.fileIndex = index;
        reply.size = range.length;
        reply.from = range.first;
        break;
    case ByteRange::Kind::Unsatisfiable:
        reply.head = rangeNotSatisfiableResponse(*entry.size);
        break;
    }
    return reply;
}

ContentServer::ContentServer(const quillary::container::BookIndex& book, QObject* parent)
    : QObject(parent), m_book(book), m_server(std::make_unique<QTcpServer>()), m_nextPort(timeSeededPorts()),
      m_workBuffer(new std::uint8_t[static_cast<std::size_t>(kSmallFileLimit)]) {
    m_clock.start();
    m_sweep.setInterval(250);
    connect(&m_sweep, &QTimer::timeout, this, &ContentServer::sweepIdle);
    m_acceptPause.setSingleShot(true);
    m_acceptPause.setInterval(kAcceptPauseMs);
    connect(&m_acceptPause, &QTimer::timeout, this, [this] {
        if (m_acceptNotifier)
            m_acceptNotifier->setEnabled(true);
    });
    // Opened now, while descriptors are to be had: a server that has run out of them must still be
    // able to answer the connections it holds.
    openBookFile();
}

ContentServer::~ContentServer() {
    close();
    m_dropped.clear();
    if (m_bookFile >= 0)
        ::close(m_bookFile);
}

bool ContentServer::start() {
    m_attempts = 0;
    while (!m_server->isListening()) {
        if (m_attempts >= kMaxPortAttempts) {
            m_port = 0;
            return false;
        }
        ++m_attempts;
        m_port = static_cast<quint16>(m_nextPort());
        // A taken port is no error on its own: the next one is tried.
        if (!m_server->listen(QHostAddress::LocalHost, m_port))
            m_server->close();
    }
    startAccepting();
    return true;
}

bool ContentServer::open() {
    if (m_server->isListening())
        return true;
    if (m_port == 0)
        return false;
    if (m_server->listen(QHostAddress::LocalHost, m_port)) {
        startAccepting();
        return true;
    }
    m_server->close();
    return false;
}

void ContentServer::close() {
    m_acceptPause.stop();
    m_acceptNotifier.reset();
    m_server->close();
    while (!m_connections.empty())
        drop(m_connections.begin()->second.get());
}

bool ContentServer::isListening() const {
    return m_server->isListening();
}

QString ContentServer::address(const QString& bookPath) const {
    return QStringLiteral("http://127.0.0.1:") + QString::number(m_port) + bookPath;
}

void ContentServer::setIdleTimeout(int requestMs, int sendMs) {
    m_requestTimeoutMs = requestMs;
    m_sendTimeoutMs = sendMs;
    m_sweep.setInterval(std::max(10, std::min(requestMs, sendMs) / 4));
}

void ContentServer::acceptConnection(int fd) {
    buryDropped();
    // Every read and write on it says MSG_DONTWAIT, so the descriptor's own mode does not matter.
    auto connection = std::make_unique<Connection>();
    Connection* c = connection.get();
    c->descriptor = fd;
    c->lastActivity = m_clock.elapsed();
    c->openedAt = c->lastActivity;
    c->reader = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(c->reader.get(), &QSocketNotifier::activated, this, [this, c] { ServerClientRead(c); });
    m_connections.emplace(fd, std::move(connection));
    if (!m_sweep.isActive())
        m_sweep.start();
    // The request has usually come with the connection: answering it now spares a trip through the
    // event loop.
    ServerClientRead(c);
}

void ContentServer::ServerClientRead(Connection* c) {
    std::array<char, 4096> chunk;
    // A client that sends without end gets a turn per event, not the whole server.
    for (int turn = 0; turn < 16; ++turn) {
        const ssize_t got = ::recv(c->descriptor, chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (got > 0) {
            c->lastActivity = m_clock.elapsed();
            // One request per connection: anything behind it is read and ignored.
            if (!c->answered)
                appendRequestBytes(c->received, QByteArrayView(chunk.data(), got));
            if (got < static_cast<ssize_t>(chunk.size()))
                break; // all there is for now; the notifier says when more comes
            continue;
        }
        if (got == 0) {
            c->peerDone = true;
            c->reader->setEnabled(false); // the end of the stream would be reported again and again
            break;
        }
        if (errno == EINTR)
            continue;
        if (!wouldBlock(errno)) {
            ServerClientError(c);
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

void ContentServer::ServerClientError(Connection* c) {
    drop(c);
}

void ContentServer::answer(Connection* c) {
    c->answered = true;
    Reply reply = replyTo(m_book, c->received, m_port);
    c->received = QByteArray();
    if (reply.silent) {
        drop(c);
        return;
    }
    respond(c, reply.head, reply.fileIndex, reply.size, reply.from);
}

void ContentServer::respond(Connection* c, const QByteArray& head, int fileIndex, qint64 size, qint64 from) {
    c->head = head;
    c->fileIndex = fileIndex;
    c->size = size;
    c->from = from;
    ServerClientWrite(c);
}

void ContentServer::ServerClientWrite(Connection* c) {
    const qint64 began = m_clock.elapsed();
    for (int turn = 0;; ++turn) {
        if (turn == kPiecesPerEvent || (turn > 0 && m_clock.elapsed() - began >= kEventBudgetMs)) {
            // Enough for one event: the rest goes out on the next write event, after everyone else.
            armWriter(c);
            return;
        }
        // A small file is read whole into the work buffer; a large one a piece at a time. Bytes the
        // socket did not take are read again next time, so nothing is held between events.
        const qint64 left = c->size - c->sent;
        const bool first = c->headSent == 0 && c->sent == 0;
        const qint64 piece = first && c->size <= kSmallFileLimit ? left : std::min(kStreamPiece, left);
        qint64 body = 0;
        if (piece > 0) {
            body = readBody(c->fileIndex, c->from + c->sent,
                            std::span(m_workBuffer.get(), static_cast<std::size_t>(piece)));
            if (body <= 0) {
                if (body == 0)
                    qWarning("bookview: %s ends early in the book file",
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
        std::array<iovec, 2> parts{};
        int count = 0;
        if (c->headSent < c->head.size())
            parts[count++] = {const_cast<char*>(c->head.constData()) + c->headSent,
                              static_cast<std::size_t>(c->head.size() - c->headSent)};
        if (body > 0)
            parts[count++] = {m_workBuffer.get(), static_cast<std::size_t>(body)};
        if (count == 0)
            break;
        msghdr message{};
        message.msg_iov = parts.data();
        message.msg_iovlen = static_cast<std::size_t>(count);
        const ssize_t sent = ::sendmsg(c->descriptor, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && !wouldBlock(errno)) {
            ServerClientError(c);
            return;
        }
        const qint64 offered = static_cast<qint64>(parts[0].iov_len + (count > 1 ? parts[1].iov_len : 0));
        if (sent > 0) {
            const qint64 headPart = std::min<qint64>(sent, c->head.size() - c->headSent);
            c->headSent += headPart;
            c->sent += sent - headPart;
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
    if (!c->writer) {
        c->writer = std::make_unique<QSocketNotifier>(c->descriptor, QSocketNotifier::Write);
        connect(c->writer.get(), &QSocketNotifier::activated, this, [this, c] {
            c->lastActivity = m_clock.elapsed();
            ServerClientWrite(c);
        });
    }
    c->writer->setEnabled(true);
}

void ContentServer::drop(Connection* c) {
    auto found = m_connections.find(c->descriptor);
    if (found == m_connections.end())
        return;
    // Reading what is left keeps the close an orderly one: unread bytes would make it a reset, and the
    // client could lose the end of its response.
    std::array<char, 4096> chunk;
    for (int turn = 0; turn < 16 && !c->peerDone && ::recv(c->descriptor, chunk.data(), chunk.size(), MSG_DONTWAIT) > 0;
         ++turn) {
    }
    c->reader->setEnabled(false);
    if (c->writer)
        c->writer->setEnabled(false);
    ::close(c->descriptor);
    m_dropped.push_back(std::move(found->second));
    m_connections.erase(found);
}

void ContentServer::buryDropped() {
    m_dropped.clear();
}

void ContentServer::sweepIdle() {
    buryDropped();
    if (m_connections.empty()) {
        m_sweep.stop();
        return;
    }
    std::vector<Connection*> due;
    for (auto& [descriptor, connection] : m_connections) {
        const qint64 now = m_clock.elapsed();
        const qint64 limit = connection->answered ? m_sendTimeoutMs : m_requestTimeoutMs;
        if (now - connection->lastActivity >= limit ||
            (!connection->answered && now - connection->openedAt >= m_requestDeadlineMs))
            due.push_back(connection.get());
    }
    for (Connection* c : due) {
        // After a stall (slow storage, a busy machine) the sweep can run before the socket notifiers:
        // a connection is silent only when nothing is waiting on it.
        if (c->answered) {
            if (stillOpen(c) && !canSend(c))
                drop(c);
            continue;
        }
        ServerClientRead(c);
        if (!stillOpen(c) || c->answered)
            continue;
        const qint64 now = m_clock.elapsed();
        if (now - c->lastActivity >= m_requestTimeoutMs || now - c->openedAt >= m_requestDeadlineMs)
            answer(c);
    }
}

bool ContentServer::stillOpen(const Connection* c) const {
    const auto found = m_connections.find(c->descriptor);
    return found != m_connections.end() && found->second.get() == c;
}

bool ContentServer::canSend(Connection* c) {
    pollfd probe{c->descriptor, POLLOUT, 0};
    if (::poll(&probe, 1, 0) == 1 && (probe.revents & POLLOUT) && !(probe.revents & (POLLERR | POLLHUP))) {
        c->lastActivity = m_clock.elapsed();
        return true;
    }
    return false;
}

void ContentServer::startAccepting() {
    deferAcceptUntilData(*m_server);
    // Connections are taken here rather than by the listener itself: out of descriptors, its accept
    // fails as a passing error and is retried at once, again and again, while the clients wait.
    m_server->pauseAccepting();
    m_acceptNotifier =
        std::make_unique<QSocketNotifier>(static_cast<qintptr>(m_server->socketDescriptor()), QSocketNotifier::Read);
    connect(m_acceptNotifier.get(), &QSocketNotifier::activated, this, &ContentServer::acceptPending);
}

void ContentServer::acceptPending() {
    const int listener = static_cast<int>(m_server->socketDescriptor());
    // A burst is taken in one event, but not without end: the sockets already held get their turn.
    for (int turn = 0; turn < 64 && m_acceptNotifier; ++turn) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            m_acceptStarved = false;
            acceptConnection(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // Trying again at once would fail again. The clients wait in the kernel's queue until
            // some of our descriptors are free.
            if (!m_acceptStarved)
                qWarning("bookview: cannot take a connection: %s; trying again shortly", std::strerror(errno));
            m_acceptStarved = true;
            m_acceptNotifier->setEnabled(false);
            m_acceptPause.start();
        }
        return; // EAGAIN: all taken
    }
}

bool ContentServer::openBookFile() {
    if (m_bookFile >= 0)
        return true;
    if (m_book.filePath().empty())
        return false;
    m_bookFile = ::open(m_book.filePath().c_str(), O_RDONLY | O_CLOEXEC);
    if (m_bookFile < 0) {
        qWarning("bookview: cannot open %s: %s", m_book.filePath().c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

qint64 ContentServer::readBody(int index, qint64 from, std::span<std::uint8_t> out) {
    // One handle for the server's life, opened with the server: a read is then one system call instead
    // of four, and the handle keeps naming the file the book was loaded from.
    if (!openBookFile())
        return -1;
    if (m_readDelay.count() > 0)
        std::this_thread::sleep_for(m_readDelay);
    const qint64 position = m_book.position(static_cast<std::size_t>(index)) + from;
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::pread(m_bookFile, out.data() + done, out.size() - done,
                                    static_cast<off_t>(position + static_cast<qint64>(done)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            qWarning("bookview: cannot read %s: %s", m_book.filePath().c_str(), std::strerror(errno));
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    m_book.keys().unscramble(out.first(done), static_cast<std::uint64_t>(from));
    return static_cast<qint64>(done);
}

} // namespace bookview
