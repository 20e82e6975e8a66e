#include "browser.h"

#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace quillary::launcher {

std::vector<std::string> BrowserOpener::defaultCandidates() {
    return {"xdg-open", "sensible-browser", "x-www-browser", "gio", "firefox", "chromium", "google-chrome"};
}

BrowserOpener::BrowserOpener(std::vector<std::string> candidates) : m_candidates(std::move(candidates)) {}

bool BrowserOpener::open(const std::string& address) {
    m_address = address;
    m_next = 0;
    m_failed = false;
    m_opened = false;
    return startNext();
}

bool BrowserOpener::startNext() {
    while (m_next < m_candidates.size()) {
        const std::string program = m_candidates[m_next++];
        // "gio" opens addresses through its "open" command; the others take the address alone.
        std::vector<std::string> words{program};
        if (program == "gio")
            words.push_back("open");
        words.push_back(m_address);
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        // The address is one argument of its own, never read by a shell.
        pid_t child = -1;
        if (::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0) {
            m_child = child;
            m_current = program;
            m_started = std::chrono::steady_clock::now();
            return true;
        }
    }
    m_child = -1;
    m_current.clear();
    m_failed = true;
    return false;
}

void BrowserOpener::poll() {
    if (m_child < 0)
        return;
    int status = 0;
    if (::waitpid(m_child, &status, WNOHANG) != m_child) {
        // Still running: a browser that stays in the foreground is fine.
        m_opened = m_opened || std::chrono::steady_clock::now() - m_started >= kGrace;
        return;
    }
    m_child = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        m_opened = true;
        return;
    }
    m_opened = false;
    std::fprintf(stderr, "bookview: %s could not open the book; trying the next browser\n", m_current.c_str());
    if (!startNext())
        std::fprintf(stderr, "bookview: no web browser could be started; open the address above in one\n");
}

} // namespace quillary::launcher
