#pragma once
// ServerPump: runs a content server on a Qt event loop (the window program's, and the tests'). The server
// keeps everything it waits for behind one descriptor and names its next timed duty; the pump turns it
// when either comes.
#include "server/content_server.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>

namespace quillary::server {

class ServerPump : public QObject {
public:
    // The server must outlive the pump.
    explicit ServerPump(ContentServer& server, QObject* parent = nullptr)
        : QObject(parent), m_server(server), m_notifier(server.eventDescriptor(), QSocketNotifier::Read) {
        m_timer.setSingleShot(true);
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] {
            if (onWake)
                onWake();
            turn();
        });
        connect(&m_timer, &QTimer::timeout, this, &ServerPump::turn);
        // Duties can also come due from the owner's calls (a new time-out), so the timer is checked
        // again now and then even when nothing happens.
        m_timer.start(0);
    }

    // Called before each turn the server's sockets asked for (the start's trace).
    std::function<void()> onWake;

    // Serves what is ready and runs what is due, then waits again.
    void turn() {
        m_server.processEvents();
        const int due = m_server.nextTimeout();
        m_timer.start(due < 0 ? kIdleCheckMs : std::min(due, kIdleCheckMs));
    }

private:
    static constexpr int kIdleCheckMs = 1000;
    ContentServer& m_server;
    QSocketNotifier m_notifier;
    QTimer m_timer;
};

} // namespace quillary::server
