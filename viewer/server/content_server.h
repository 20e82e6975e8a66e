#pragma once
// ContentServer: the loopback HTTP server that feeds the embedded browser from the book container.
#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace quillary::container {
class BookIndex;
}

namespace bookview {

// What the server sends for one complete request, decided from its bytes alone.
struct Reply {
    bool silent = false; // close the connection without a word
    QByteArray head;     // the header block of a 200 or 206, or the whole 404 or 416
    int fileIndex = -1;  // the book file whose bytes follow the head, or -1
    qint64 size = 0;     // how many of them
    qint64 from = 0;     // where they start in the book file (a 206 slice's offset)
};

// The reply to `received`, a request addressed to 127.0.0.1:`port`, from `book`. Never fails: a
// request that names no readable book file gets the 404 (or silence when it is too short to be one).
Reply replyTo(const quillary::container::BookIndex& book, QByteArrayView received, quint16 port);

class ContentServer : public QObject {
    Q_OBJECT
public:
    // Gives the next port to try; the default draws from the shared generator seeded with the time.
    using PortSource = std::function<int()>;
    // Attempts before start() gives up.
    static constexpr int kMaxPortAttempts = 1001;

    // The book must outlive the server.
    explicit ContentServer(const quillary::container::BookIndex& book, QObject* parent = nullptr);
    ~ContentServer() override;

    // Chooses ServerPort at random in 10000..29999 (the shared generator seeded with the time) and
    // listens on 127.0.0.1. Returns false after 1001 failed attempts; the caller reports it and ends.
    bool start();
    // Listens again on ServerPort when not listening. Returns false when the port cannot be had.
    bool open();
    // Stops listening and closes every open connection. ServerPort is kept.
    void close();
    bool isListening() const;
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:PORT" followed by a book path.
    QString address(const QString& bookPath) const;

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
    // Waits this long before every read of the book file: slow storage (a USB stick, a network share)
    // for tests and load runs.
    void setReadDelay(std::chrono::milliseconds delay) { m_readDelay = delay; }
    // Connections open right now.
    int connectionCount() const { return static_cast<int>(m_connections.size()); }

private:
    struct Connection;

    // Watches the listening socket once it listens.
    void startAccepting();
    // Takes the connections waiting on the listening socket.
    void acceptPending();
    // Takes over an accepted connection.
    void acceptConnection(int descriptor);
    // A connection has bytes to read: collects the request and answers it once it is complete.
    void ServerClientRead(Connection* connection);
    // A connection can take more of its response.
    void ServerClientWrite(Connection* connection);
    // A connection failed or was reset by the client: it is dropped alone, quietly.
    void ServerClientError(Connection* connection);
    void answer(Connection* connection);
    // Sends `head`, then `size` bytes of book file `fileIndex` from byte `from` on.
    void respond(Connection* connection, const QByteArray& head, int fileIndex, qint64 size, qint64 from = 0);
    void drop(Connection* connection);
    // Asks for a write event when the connection can take more of its response.
    void armWriter(Connection* connection);
    bool stillOpen(const Connection* connection) const;
    // True (and the connection counts as active) when its socket can take more bytes now.
    bool canSend(Connection* connection);
    void buryDropped();
    void sweepIdle();
    bool openBookFile();
    // Bytes [from, from + out.size()) of book file `index`, unscrambled. Returns the count read (short
    // only at the end of the book file) or -1 when the book file cannot be read.
    qint64 readBody(int index, qint64 from, std::span<std::uint8_t> out);

    const quillary::container::BookIndex& m_book;
    std::unique_ptr<QTcpServer> m_server;
    std::unique_ptr<QSocketNotifier> m_acceptNotifier;
    quint16 m_port = 0;
    int m_attempts = 0;
    PortSource m_nextPort;
    std::map<int, std::unique_ptr<Connection>> m_connections;
    // Dropped connections wait here until no signal of theirs is being delivered.
    std::vector<std::unique_ptr<Connection>> m_dropped;
    // Files up to the small-file limit are read and unscrambled here, and large ones pass through it
    // in pieces; it is free again when a handler returns.
    std::unique_ptr<std::uint8_t[]> m_workBuffer;
    int m_bookFile = -1;
    QElapsedTimer m_clock;
    QTimer m_sweep;
    QTimer m_acceptPause;
    bool m_acceptStarved = false; // out of descriptors since the last connection taken
    int m_requestTimeoutMs = 5000;
    int m_sendTimeoutMs = 60000;
    int m_requestDeadlineMs = 20000;
    std::chrono::milliseconds m_readDelay{0};
};

} // namespace bookview
