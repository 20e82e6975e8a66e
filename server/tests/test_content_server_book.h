#pragma once
// A loopback HTTP client that keeps the event loop turning (the server under test runs on the same
// thread), beside the test books.
#include "test_book.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace testbook {

// What a client saw on one connection.
struct Exchange {
    QByteArray bytes;    // everything received until the server closed or the wait ended
    bool closed = false; // the server closed the connection
};

// Connects to 127.0.0.1:`port`, sends each of `pieces` (pausing `pauseMs` between them), and collects
// the answer until the server closes the connection or `timeoutMs` pass.
inline Exchange exchange(quint16 port, const QList<QByteArray>& pieces, int pauseMs = 0, int timeoutMs = 10000) {
    Exchange result;
    QTcpSocket socket;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { result.bytes += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] {
        result.closed = true;
        loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            result.closed = true;
        loop.quit();
    });
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return result;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0 && pauseMs > 0)
            QTest::qWait(pauseMs);
        socket.write(pieces[i]);
        socket.flush();
    }
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (socket.state() == QAbstractSocket::ConnectedState)
        loop.exec();
    else
        result.closed = true;
    result.bytes += socket.readAll();
    return result;
}

// A client with blocking calls, for another thread: it reads as fast as the kernel hands bytes over,
// which no client on the server's own thread can. Connects to 127.0.0.1:`port`, sends `request` and
// reads until the server closes; `received` follows the count as it grows.
inline QByteArray fetchBlocking(quint16 port, const QByteArray& request, std::atomic<qint64>* received = nullptr) {
    QByteArray answer;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return answer;
    // A server that stops answering ends the client's wait too, so a failing test never hangs.
    const timeval patience{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.constData(), static_cast<std::size_t>(request.size()), MSG_NOSIGNAL) == request.size()) {
        char chunk[65536];
        ssize_t got;
        while ((got = ::recv(fd, chunk, sizeof chunk, 0)) > 0) {
            answer.append(chunk, got);
            if (received)
                received->store(answer.size());
        }
    }
    ::close(fd);
    return answer;
}

inline QByteArray get(const QByteArray& path, quint16 port) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
           "\r\nUser-Agent: test\r\nAccept: */*\r\n\r\n";
}

// The body behind the header block (ended by an empty line made of bare line feeds).
inline QByteArray bodyOf(const QByteArray& response) {
    const qsizetype end = response.indexOf("\n\n");
    return end < 0 ? QByteArray() : response.sliced(end + 2);
}

inline QByteArray headerOf(const QByteArray& response) {
    const qsizetype end = response.indexOf("\n\n");
    return end < 0 ? response : response.first(end + 2);
}

} // namespace testbook
