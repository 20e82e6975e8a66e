// The content server's system calls on Windows: Winsock with WSAPoll, and positioned reads through the
// file's handle. Sockets never block and are never inherited by a program the book starts.
#include "platform.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// winsock2.h first: windows.h would otherwise bring in the old winsock.h.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <vector>

namespace quillary::server::platform {

namespace {

bool wouldBlock() {
    return WSAGetLastError() == WSAEWOULDBLOCK;
}

std::string describe(DWORD code) {
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.'))
        result.pop_back();
    return result;
}

} // namespace

std::wstring widen(const std::string& utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

Result<void> startNetworking() {
    static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0)
        return Error{"cannot use the network: " + describe(static_cast<DWORD>(started))};
    return {};
}

Result<Socket> listenLoopback(std::uint16_t port) {
    const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET)
        return Error{describe(static_cast<DWORD>(WSAGetLastError()))};
    // Windows would let another program bind the same port beside us with SO_REUSEADDR; exclusive use
    // forbids that, so nobody else can answer the book's requests.
    BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    u_long nonBlocking = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
        bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(s, SOMAXCONN) != 0) {
        const int error = WSAGetLastError();
        closesocket(s);
        return Error{error == WSAEADDRINUSE ? std::string("another program is using it")
                                            : describe(static_cast<DWORD>(error))};
    }
    return static_cast<Socket>(s);
}

Result<Accepted> acceptOne(Socket listener) {
    Accepted accepted;
    // The new socket inherits the listener's non-blocking mode.
    const SOCKET s = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    if (s != INVALID_SOCKET) {
        SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
        accepted.status = Accepted::Status::Taken;
        accepted.socket = static_cast<Socket>(s);
        return accepted;
    }
    switch (const int error = WSAGetLastError()) {
    case WSAEINTR:
    case WSAECONNRESET:
        accepted.status = Accepted::Status::Retry;
        break;
    case WSAEMFILE:
    case WSAENOBUFS:
        return Error{describe(static_cast<DWORD>(error))};
    default:
        break;
    }
    return accepted;
}

long receiveSome(Socket socket, std::span<char> out) {
    for (;;) {
        const int got = recv(static_cast<SOCKET>(socket), out.data(), static_cast<int>(out.size()), 0);
        if (got >= 0)
            return got;
        if (WSAGetLastError() == WSAEINTR)
            continue;
        return wouldBlock() ? kWouldBlock : kFailed;
    }
}

long sendSome(Socket socket, std::span<const char> first, std::span<const char> second) {
    WSABUF parts[2] = {{static_cast<ULONG>(first.size()), const_cast<char*>(first.data())},
                       {static_cast<ULONG>(second.size()), const_cast<char*>(second.data())}};
    for (;;) {
        DWORD sent = 0;
        if (WSASend(static_cast<SOCKET>(socket), parts, second.empty() ? 1 : 2, &sent, 0, nullptr, nullptr) == 0)
            return static_cast<long>(sent);
        if (WSAGetLastError() == WSAEINTR)
            continue;
        return wouldBlock() ? kWouldBlock : kFailed;
    }
}

bool canSend(Socket socket) {
    WSAPOLLFD probe{static_cast<SOCKET>(socket), POLLWRNORM, 0};
    return WSAPoll(&probe, 1, 0) == 1 && (probe.revents & POLLWRNORM) && !(probe.revents & (POLLERR | POLLHUP));
}

void closeSocket(Socket socket) {
    closesocket(static_cast<SOCKET>(socket));
}

// WSAPoll takes the whole set at every call; a book's server holds a handful of sockets at a time.
struct EventSet::State {
    struct Entry {
        SOCKET socket;
        std::uint64_t id;
        SHORT events;
    };
    std::vector<Entry> entries;
    std::vector<WSAPOLLFD> polled;
    std::vector<std::uint64_t> polledIds;

    // Polls the entries that wait for something, plus `also`; returns WSAPoll's count.
    int poll(int timeoutMs, SOCKET also) {
        polled.clear();
        polledIds.clear();
        for (const Entry& entry : entries) {
            if (entry.events) {
                polled.push_back({entry.socket, entry.events, 0});
                polledIds.push_back(entry.id);
            }
        }
        if (also != INVALID_SOCKET)
            polled.push_back({also, POLLRDNORM, 0});
        if (polled.empty()) {
            if (timeoutMs != 0)
                Sleep(timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
            return 0;
        }
        return WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), timeoutMs);
    }
};

EventSet::EventSet() : m_state(std::make_unique<State>()) {}

EventSet::~EventSet() = default;

Result<void> EventSet::open() {
    return {};
}

bool EventSet::watch(Socket socket, std::uint64_t id, bool read, bool write) {
    const auto events = static_cast<SHORT>((read ? POLLRDNORM : 0) | (write ? POLLWRNORM : 0));
    for (State::Entry& entry : m_state->entries) {
        if (entry.socket == static_cast<SOCKET>(socket)) {
            entry.id = id;
            entry.events = events;
            return true;
        }
    }
    m_state->entries.push_back({static_cast<SOCKET>(socket), id, events});
    return true;
}

void EventSet::forget(Socket socket) {
    auto& entries = m_state->entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const State::Entry& e) { return e.socket == static_cast<SOCKET>(socket); }),
                  entries.end());
}

int EventSet::ready(std::span<Event> out) {
    if (m_state->poll(0, INVALID_SOCKET) <= 0)
        return 0;
    int count = 0;
    for (std::size_t i = 0; i < m_state->polledIds.size() && static_cast<std::size_t>(count) < out.size(); ++i) {
        const SHORT what = m_state->polled[i].revents;
        if (!what)
            continue;
        out[static_cast<std::size_t>(count++)] = {m_state->polledIds[i],
                                                  (what & (POLLRDNORM | POLLERR | POLLHUP | POLLNVAL)) != 0,
                                                  (what & (POLLWRNORM | POLLERR | POLLHUP | POLLNVAL)) != 0};
    }
    return count;
}

void EventSet::wait(int timeoutMs, Socket alsoWatch) {
    m_state->poll(timeoutMs, alsoWatch == kNoSocket ? INVALID_SOCKET : static_cast<SOCKET>(alsoWatch));
}

Socket EventSet::descriptor() const {
    return kNoSocket;
}

Result<int> openBookFile(const std::string& utf8Path) {
    // Shared with every other reader and writer, as an eBook's own running file must be.
    int fd = -1;
    if (_wsopen_s(&fd, widen(utf8Path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, _S_IREAD) != 0)
        return Error{"cannot open " + utf8Path + ": " + std::strerror(errno)};
    return fd;
}

long readAt(int descriptor, void* out, std::size_t size, std::int64_t offset) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (ReadFile(handle, out, want, &got, &at))
        return static_cast<long>(got);
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

void closeBookFile(int descriptor) {
    _close(descriptor);
}

std::string ownProgramFile() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::string lastErrorText() {
    return describe(GetLastError());
}

} // namespace quillary::server::platform
