#pragma once
// StopSignals: SIGTERM, SIGINT and SIGHUP turned into bytes on a pipe that an event loop watches, so
// that a logout, Ctrl+C or a closed terminal ends the program through its normal clean-up. On Windows
// the console's Ctrl+C, Ctrl+Break, close, logoff and shutdown events arrive the same way (as SIGINT,
// SIGINT, SIGHUP, SIGTERM, SIGTERM), on a loopback socket instead of a pipe.
#include "platform.h"

#include <string>
#include <vector>

namespace quillary::server {

class StopSignals {
public:
    // Installs the handlers for the three signals; one instance per process. When they cannot be
    // installed, isWatching() is false, errorString() says why and the signals keep their defaults.
    StopSignals();
    // Gives the three signals back their defaults.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    bool isWatching() const { return m_watching; }
    const std::string& errorString() const { return m_error; }
    // Readable when a signal has arrived.
    platform::Socket descriptor() const;
    // Delivers `number` as if it had arrived from outside; safe from any thread (e.g. a window's
    // "close" on a thread of its own). Does nothing when no instance is watching.
    static void request(int number);
    // The signals that arrived since the last call, in order (several quick arrivals of one signal may
    // come as one).
    std::vector<int> take();

private:
    bool m_watching = false;
    std::string m_error;
};

} // namespace quillary::server
