#pragma once
// ContentServer: the loopback HTTP server that feeds the embedded browser from the book container.
#include <QObject>
#include <QTcpServer>

#include <functional>

namespace quillary::container {
class BookIndex;
}

namespace bookview {

class ContentServer : public QObject {
    Q_OBJECT
public:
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

private:
    const quillary::container::BookIndex& m_book;
    QTcpServer m_server;
    quint16 m_port = 0;
};

} // namespace bookview
