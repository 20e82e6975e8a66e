#include "stop_signals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quillary::server {

namespace {

constexpr std::array<int, 3> kStopSignals{SIGTERM, SIGINT, SIGHUP};

// Written to by the signal handler, read on the event loop: the only safe way out of a handler.
int g_signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int number) {
    const auto byte = static_cast<char>(number);
    const int saved = errno;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

void restoreDefaults() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : kStopSignals)
        ::sigaction(number, &action, nullptr);
}

} // namespace

Result<void> StopSignals::start() {
    if (m_watching)
        return {};
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return Error{std::string(std::strerror(errno))};
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kStopSignals) {
        if (::sigaction(number, &action, nullptr) != 0) {
            const std::string reason = std::strerror(errno);
            restoreDefaults(); // none of the three half taken
            return Error{reason};
        }
    }
    m_watching = true;
    return {};
}

StopSignals::~StopSignals() {
    // Back to the defaults: nothing is left to turn a signal into a clean end.
    if (m_watching)
        restoreDefaults();
}

void StopSignals::request(int number) {
    if (g_signalPipe[1] >= 0)
        onStopSignal(number);
}

platform::Socket StopSignals::descriptor() const {
    return g_signalPipe[0];
}

std::vector<int> StopSignals::take() {
    std::vector<int> arrived;
    char byte;
    while (g_signalPipe[0] >= 0 && ::read(g_signalPipe[0], &byte, 1) > 0)
        arrived.push_back(static_cast<unsigned char>(byte));
    return arrived;
}

} // namespace quillary::server
