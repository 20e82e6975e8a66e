// The content server's system calls on Linux: epoll, non-blocking loopback sockets and pread().
#include "platform.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace quillary::server::platform {

Result<void> startNetworking() {
    return {};
}

Result<Socket> listenLoopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Error{lastErrorText()};
    // A port whose last connections still linger in TIME_WAIT can be had again at once (a reopened
    // window takes back its port). Linux never lets a second listener share it.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        Error refused{errno == EADDRINUSE ? std::string("another program is using it") : lastErrorText()};
        ::close(fd);
        return refused;
    }
    // The kernel hands over a connection once its first bytes are there, so the request is read at
    // once instead of after another trip through the event loop. A connection that stays silent is
    // handed over after about a second and then meets the idle time-out.
    const int seconds = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds);
    return fd;
}

Result<Accepted> acceptOne(Socket listener) {
    Accepted accepted;
    // Every read and write says MSG_DONTWAIT, so the descriptor's own mode does not matter.
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
        accepted.status = Accepted::Status::Taken;
        accepted.socket = fd;
    } else if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) {
        accepted.status = Accepted::Status::Retry;
    } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        return Error{std::string(std::strerror(errno))};
    }
    return accepted;
}

long receiveSome(Socket socket, std::span<char> out) {
    for (;;) {
        const ssize_t got = ::recv(socket, out.data(), out.size(), MSG_DONTWAIT);
        if (got >= 0)
            return static_cast<long>(got);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : kFailed;
    }
}

long sendSome(Socket socket, std::span<const char> first, std::span<const char> second) {
    std::array<iovec, 2> parts{
        {{const_cast<char*>(first.data()), first.size()}, {const_cast<char*>(second.data()), second.size()}}};
    msghdr message{};
    message.msg_iov = parts.data();
    message.msg_iovlen = second.empty() ? 1 : 2;
    for (;;) {
        const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0)
            return static_cast<long>(sent);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : kFailed;
    }
}

bool canSend(Socket socket) {
    pollfd probe{socket, POLLOUT, 0};
    return ::poll(&probe, 1, 0) == 1 && (probe.revents & POLLOUT) && !(probe.revents & (POLLERR | POLLHUP));
}

void closeSocket(Socket socket) {
    ::close(socket);
}

struct EventSet::State {
    int epoll = -1;
};

EventSet::EventSet() : m_state(std::make_unique<State>()) {}

EventSet::~EventSet() {
    if (m_state->epoll >= 0)
        ::close(m_state->epoll);
}

Result<void> EventSet::open() {
    if (m_state->epoll < 0)
        m_state->epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_state->epoll < 0)
        return Error{std::string("cannot watch sockets: ") + std::strerror(errno)};
    return {};
}

bool EventSet::watch(Socket socket, std::uint64_t id, bool read, bool write) {
    epoll_event event{};
    event.events = (read ? EPOLLIN : 0u) | (write ? EPOLLOUT : 0u);
    event.data.u64 = id;
    if (::epoll_ctl(m_state->epoll, EPOLL_CTL_MOD, socket, &event) == 0)
        return true;
    return errno == ENOENT && ::epoll_ctl(m_state->epoll, EPOLL_CTL_ADD, socket, &event) == 0;
}

void EventSet::forget(Socket socket) {
    ::epoll_ctl(m_state->epoll, EPOLL_CTL_DEL, socket, nullptr);
}

int EventSet::ready(std::span<Event> out) {
    constexpr int kMost = 64;
    std::array<epoll_event, kMost> events;
    const int most = static_cast<int>(std::min<std::size_t>(out.size(), kMost));
    int count;
    do
        count = m_state->epoll >= 0 ? ::epoll_wait(m_state->epoll, events.data(), most, 0) : 0;
    while (count < 0 && errno == EINTR);
    for (int i = 0; i < count; ++i) {
        const epoll_event& e = events[static_cast<std::size_t>(i)];
        out[static_cast<std::size_t>(i)] = {e.data.u64, (e.events & (EPOLLIN | EPOLLERR | EPOLLHUP | EPOLLRDHUP)) != 0,
                                            (e.events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) != 0};
    }
    return count < 0 ? 0 : count;
}

void EventSet::wait(int timeoutMs, Socket alsoWatch) {
    std::array<pollfd, 2> watched{{{m_state->epoll, POLLIN, 0}, {alsoWatch, POLLIN, 0}}};
    ::poll(watched.data(), alsoWatch == kNoSocket ? 1 : 2, timeoutMs);
}

Socket EventSet::descriptor() const {
    return m_state->epoll;
}

Result<int> openBookFile(const std::string& utf8Path) {
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error{"cannot open " + utf8Path + ": " + std::strerror(errno)};
    return fd;
}

long readAt(int descriptor, void* out, std::size_t size, std::int64_t offset) {
    for (;;) {
        const ssize_t got = ::pread(descriptor, out, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        return static_cast<long>(got);
    }
}

void closeBookFile(int descriptor) {
    ::close(descriptor);
}

std::string ownProgramFile() {
    return "/proc/self/exe";
}

std::string lastErrorText() {
    return std::strerror(errno);
}

} // namespace quillary::server::platform
