#pragma once
// Opening an address in the reader's own web browser, as the desktop would.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quillary::launcher {

class BrowserOpener {
public:
    // The programs tried in turn: the desktop's opener first, then the usual fallbacks.
    static std::vector<std::string> defaultCandidates();

    explicit BrowserOpener(std::vector<std::string> candidates = defaultCandidates());

    // Starts the first candidate found on PATH with `address`. Returns false when none could be started.
    bool open(const std::string& address);
    // Looks after the started program without waiting: one that ended with a failure hands over to the
    // next candidate. Call now and then while serving.
    void poll();
    // The program started last, or empty.
    const std::string& current() const { return m_current; }
    // True once every candidate has failed.
    bool failed() const { return m_failed; }
    // True once a browser took the address: its opener ended with success, or the program is still
    // running after the grace time (a browser that stays in the foreground).
    bool opened() const { return m_opened; }

    // How long a started program must keep running to count as a browser showing the book.
    static constexpr std::chrono::seconds kGrace{2};

private:
    bool startNext();

    std::vector<std::string> m_candidates;
    std::size_t m_next = 0;
    std::string m_address;
    std::string m_current;
    pid_t m_child = -1;
    std::chrono::steady_clock::time_point m_started;
    bool m_failed = false;
    bool m_opened = false;
};

} // namespace quillary::launcher
