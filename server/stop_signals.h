#pragma once
// StopSignals: SIGTERM, SIGINT and SIGHUP turned into bytes on a pipe that an event loop watches, so
// that a logout, Ctrl+C or a closed terminal ends the program through its normal clean-up. On Windows
// the console's Ctrl+C, Ctrl+Break, close, logoff and shutdown events arrive the same way (as SIGINT,
// SIGINT, SIGHUP, SIGTERM, SIGTERM), on a loopback socket instead of a pipe.
#include "container/result.h"
#include "platform.h"

#include <vector>

namespace quillary::server {

class StopSignals {
public:
    // Watches nothing until start().
    StopSignals() = default;
    // Gives the three signals back their defaults when start() took them.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Installs the handlers for the three signals; one instance per process. Fails with the system's
    // reason when they cannot be installed; the signals then keep their defaults.
    Result<void> start();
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
};

} // namespace quillary::server
