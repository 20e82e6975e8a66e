#include "content_server.h"

#include "container/book_index.h"
#include "container/key_table.h"
#include "http_request.h"

#include <QTcpSocket>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace bookview {

namespace {

// A large response is read from the book in pieces of this size and topped up while the socket holds
// less than the high-water mark, so memory stays flat whatever the file's size.
constexpr qint64 kStreamPiece = 256 * 1024;
constexpr qint64 kStreamHighWater = 512 * 1024;

ContentServer::PortSource timeSeededPorts() {
    auto generator = std::make_shared<quillary::container::Generator>(static_cast<std::uint32_t>(std::time(nullptr)));
    return [generator] { return generator->next() % 20000 + 10000; };
}

} // namespace

struct ContentServer::Connection {
    QTcpSocket* socket = nullptr;
    QByteArray received;
    bool answered = false;
    int fileIndex = -1;
    qint64 size = 0;
    qint64 sent = 0; // body bytes handed to the socket so far
    qint64 lastActivity = 0;
};

ContentServer::ContentServer(const quillary::container::BookIndex& book, QObject* parent)
    : QObject(parent), m_book(book), m_nextPort(timeSeededPorts()),
      m_workBuffer(new std::uint8_t[static_cast<std::size_t>(kSmallFileLimit)]) {
    m_clock.start();
    m_sweep.setInterval(250);
    connect(&m_sweep, &QTimer::timeout, this, &ContentServer::sweepIdle);
    connect(&m_server, &QTcpServer::newConnection, this, &ContentServer::acceptConnections);
}

ContentServer::~ContentServer() {
    close();
    if (m_bookFile >= 0)
        ::close(m_bookFile);
}

qint64 ContentServer::readBody(int index, qint64 from, std::span<std::uint8_t> out) {
    // One handle for the server's life: a read is then one system call instead of four, and the handle
    // keeps naming the file the book was loaded from.
    if (m_bookFile < 0) {
        m_bookFile = ::open(m_book.filePath().c_str(), O_RDONLY | O_CLOEXEC);
        if (m_bookFile < 0) {
            qWarning("bookview: cannot open %s: %s", m_book.filePath().c_str(), std::strerror(errno));
            return -1;
        }
    }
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

bool ContentServer::start() {
    m_attempts = 0;
    while (!m_server.isListening()) {
        if (m_attempts >= kMaxPortAttempts) {
            m_port = 0;
            return false;
        }
        ++m_attempts;
        m_port = static_cast<quint16>(m_nextPort());
        // A taken port is no error on its own: the next one is tried.
        if (!m_server.listen(QHostAddress::LocalHost, m_port))
            m_server.close();
    }
    return true;
}

bool ContentServer::open() {
    if (m_server.isListening())
        return true;
    if (m_port == 0)
        return false;
    if (m_server.listen(QHostAddress::LocalHost, m_port))
        return true;
    m_server.close();
    return false;
}

void ContentServer::close() {
    m_server.close();
    while (!m_connections.empty())
        drop(m_connections.begin()->second.get());
}

bool ContentServer::isListening() const {
    return m_server.isListening();
}

QString ContentServer::address(const QString& bookPath) const {
    return QStringLiteral("http://127.0.0.1:") + QString::number(m_port) + bookPath;
}

void ContentServer::setIdleTimeout(int requestMs, int sendMs) {
    m_requestTimeoutMs = requestMs;
    m_sendTimeoutMs = sendMs;
    m_sweep.setInterval(std::max(10, std::min(requestMs, sendMs) / 4));
}

void ContentServer::acceptConnections() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        connection->lastActivity = m_clock.elapsed();
        Connection* c = connection.get();
        m_connections.emplace(socket, std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, c] { ServerClientRead(c); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, c] {
            c->lastActivity = m_clock.elapsed();
            pump(c);
        });
        connect(socket, &QTcpSocket::errorOccurred, this,
                [this, c](QAbstractSocket::SocketError error) { ServerClientError(c, error); });
        connect(socket, &QTcpSocket::disconnected, this,
                [this, c] { ServerClientError(c, QAbstractSocket::RemoteHostClosedError); });
        // Bytes may have come with the connection already.
        if (socket->bytesAvailable() > 0)
            ServerClientRead(c);
    }
    if (!m_connections.empty() && !m_sweep.isActive())
        m_sweep.start();
}

void ContentServer::ServerClientRead(Connection* c) {
    QByteArray incoming = c->socket->readAll();
    if (c->answered)
        return; // one request per connection: anything behind it is ignored
    c->lastActivity = m_clock.elapsed();
    c->received.append(incoming);
    if (requestComplete(c->received))
        answer(c);
}

void ContentServer::ServerClientError(Connection* c, QAbstractSocket::SocketError) {
    drop(c);
}

void ContentServer::answer(Connection* c) {
    c->answered = true;
    const qsizetype receivedSize = c->received.size();
    // Browsers open connections they never use; closing such a one must not touch the others.
    if (receivedSize < 4) {
        drop(c);
        return;
    }
    const ParsedRequest request = parseRequest(c->received, m_port);
    c->received = QByteArray();
    const int index = request.isGet && !request.pathTooLong && request.hostAllowed
                          ? m_book.findExact(std::string_view(request.path.constData(), request.path.size()))
                          : -1;
    if (index >= 0) {
        sendFile(c, index);
        return;
    }
    if (receivedSize > 5)
        c->socket->write(notFoundResponse());
    finish(c);
}

void ContentServer::sendFile(Connection* c, int index) {
    const auto& entry = m_book.entry(static_cast<std::size_t>(index));
    if (!entry.size) {
        // The loader found its size unreadable or its bytes past the end of the eBook.
        qWarning("bookview: %s cannot be served: the eBook is damaged there", entry.path.c_str());
        c->socket->write(notFoundResponse());
        finish(c);
        return;
    }
    c->fileIndex = index;
    c->size = *entry.size;
    const int kind = contentKindOf(QByteArrayView(entry.path.data(), static_cast<qsizetype>(entry.path.size())));
    if (c->size <= kSmallFileLimit) {
        const qint64 got = readBody(index, 0, std::span(m_workBuffer.get(), static_cast<std::size_t>(c->size)));
        if (got != c->size) {
            if (got >= 0)
                qWarning("bookview: %s ends early in the book file", entry.path.c_str());
            c->socket->write(notFoundResponse());
            finish(c);
            return;
        }
        QByteArray response = okHeader(kind, c->size);
        response.append(reinterpret_cast<const char*>(m_workBuffer.get()), c->size);
        c->socket->write(response);
        c->sent = c->size;
        finish(c);
        return;
    }
    c->socket->write(okHeader(kind, c->size));
    pump(c);
}

void ContentServer::pump(Connection* c) {
    if (c->fileIndex < 0 || c->sent >= c->size)
        return;
    while (c->sent < c->size && c->socket->bytesToWrite() < kStreamHighWater) {
        const qint64 want = std::min(kStreamPiece, c->size - c->sent);
        const qint64 got = readBody(c->fileIndex, c->sent, std::span(m_workBuffer.get(), static_cast<std::size_t>(want)));
        if (got <= 0) {
            // The client learns of it from the short body; nothing else can be said after the header.
            if (got == 0)
                qWarning("bookview: a book file ends early in the book file");
            drop(c);
            return;
        }
        c->socket->write(reinterpret_cast<const char*>(m_workBuffer.get()), got);
        c->sent += got;
    }
    if (c->sent >= c->size)
        finish(c);
}

void ContentServer::finish(Connection* c) {
    // Most responses fit the socket at once: writing now spares a trip through the event loop. Whatever
    // does not fit goes out before the connection closes; the disconnected signal then drops it, which
    // may happen inside this call.
    c->lastActivity = m_clock.elapsed();
    QTcpSocket* socket = c->socket;
    socket->flush();
    if (m_connections.find(socket) == m_connections.end())
        return; // the write failed and the connection is gone already
    socket->disconnectFromHost();
}

void ContentServer::drop(Connection* c) {
    QTcpSocket* socket = c->socket;
    auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    socket->disconnect(this);
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
    socket->deleteLater();
    m_connections.erase(found);
    if (m_connections.empty())
        m_sweep.stop();
}

void ContentServer::sweepIdle() {
    const qint64 now = m_clock.elapsed();
    std::vector<Connection*> due;
    for (auto& [socket, connection] : m_connections) {
        const qint64 limit = connection->answered ? m_sendTimeoutMs : m_requestTimeoutMs;
        if (now - connection->lastActivity >= limit)
            due.push_back(connection.get());
    }
    for (Connection* c : due) {
        if (c->answered)
            drop(c);
        else
            answer(c);
    }
}

} // namespace bookview
