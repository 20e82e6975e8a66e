#pragma once
// The book's server for the window's lifetime: made over the loaded book, run on the window's event
// loop, opened again whenever the reader returns, stopped at every ending.
#include "server/content_server.h"
#include "server/qt/server_pump.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace quillary::viewer {

class BookServer {
public:
    // The book must outlive the server. Nothing listens before start().
    explicit BookServer(const quillary::container::BookIndex& book);

    // Listens on a port chosen at random; fails when none could be had.
    quillary::Result<void, QString> start();
    // Listens again when a short read (or a close) stopped it.
    void reopen();
    // Closes every connection and listens anew on the same port.
    void restart();
    void close() { m_server.close(); }

    // A preview's window: its pages come from the creator's preview server on 127.0.0.1:`port`, whose
    // port and addresses the window then uses as its book's; this server still serves nothing else.
    void takePagesFrom(std::uint16_t port) { m_pagesPort = port; }

    // The address of a book path ("http://127.0.0.1:PORT/...") where the window's pages come from.
    QString address(const QString& bookPath) const;
    int port() const { return m_pagesPort ? m_pagesPort : m_server.port(); }
    quillary::server::ContentServer& content() { return m_server; }

private:
    quillary::server::ContentServer m_server;
    quillary::server::ServerPump m_pump;
    std::uint16_t m_pagesPort = 0; // a preview's server, when the pages come from there
};

} // namespace quillary::viewer
