#include "viewer/app/book_server.h"

#include "server/http_request.h"
#include "server/start_trace.h"

namespace quillary::viewer {

BookServer::BookServer(const quillary::container::BookIndex& book) : m_server(book), m_pump(m_server) {
    if (quillary::server::startTraced())
        m_pump.onWake = [woken = 0]() mutable {
            if (++woken <= 4)
                quillary::server::traceStart("window", "server: woken by its sockets");
        };
}

quillary::Result<void, QString> BookServer::start() {
    if (const auto started = m_server.start(); !started)
        return quillary::Error{QString::fromStdString(started.error())};
    return {};
}

// A port taken meanwhile leaves nothing to tell the reader: the next return tries it again.
void BookServer::reopen() {
    if (!m_server.isListening())
        static_cast<void>(m_server.open());
}

void BookServer::restart() {
    if (m_server.isListening())
        m_server.close();
    static_cast<void>(m_server.open());
}

QString BookServer::address(const QString& bookPath) const {
    if (m_pagesPort)
        return QStringLiteral("http://127.0.0.1:%1").arg(m_pagesPort) +
               QString::fromStdString(quillary::server::escapeUrlPath(bookPath.toStdString()));
    return QString::fromStdString(m_server.address(bookPath.toStdString()));
}

} // namespace quillary::viewer
