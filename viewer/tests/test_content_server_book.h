#pragma once
// Test books written with the real container writer, and a loopback HTTP client that keeps the event
// loop turning (the server under test runs on the same thread).
#include "container/container_writer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace testbook {

struct BookFile {
    std::string path;
    QByteArray bytes;
};

// Bytes that differ from position to position, so that a shifted key index or a wrong offset shows.
inline QByteArray noise(qsizetype size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// Writes `stub`, then a container of `files` (start page: `startPage`), to `target`. False on failure.
inline bool writeBook(const QString& target, const QByteArray& stub, const std::vector<BookFile>& files,
                      const std::string& startPage, int seed = 23) {
    using namespace quillary::container;
    std::ofstream out(target.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(stub.constData(), stub.size());
    StreamSink sink(out);
    const KeyTable keys(seed, kCreatorKeyCount);
    ContainerWriter writer(sink, keys);
    BookSettings settings;
    settings.title = "Test book";
    settings.startPage = startPage;
    std::vector<std::string> paths;
    std::vector<std::int64_t> sizes;
    for (const BookFile& f : files) {
        paths.push_back(f.path);
        sizes.push_back(f.bytes.size());
    }
    if (!writer.writeSections(OptionsRecord::fromSettings(settings), paths, sizes))
        return false;
    for (const BookFile& f : files) {
        // Pieces of an odd size: the key index must run on across them.
        writer.beginPayload();
        for (qsizetype at = 0; at < f.bytes.size(); at += 65537) {
            const auto piece = f.bytes.sliced(at, std::min<qsizetype>(65537, f.bytes.size() - at));
            if (!writer.writePayloadPiece(std::span(reinterpret_cast<const std::uint8_t*>(piece.constData()),
                                                    static_cast<std::size_t>(piece.size()))))
                return false;
        }
    }
    return writer.writeTrailer(1700000000) && out.flush().good();
}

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
