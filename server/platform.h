#pragma once
// What the content server needs from the operating system, and nothing else: loopback sockets, a set of
// them to wait on, and positioned reads of the eBook file. platform_posix.cpp gives it on Linux (epoll),
// platform_windows.cpp on Windows (Winsock and WSAPoll). The request logic above it is the same code on
// both.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace quillary::server::platform {

#ifdef _WIN32
using Socket = std::uintptr_t; // a Winsock SOCKET
#else
using Socket = int;
#endif
inline constexpr Socket kNoSocket = static_cast<Socket>(-1);

// Makes sockets usable (Winsock's start-up on Windows; nothing elsewhere). Safe to call more than once.
// Returns false with `error` set when the network cannot be used.
bool startNetworking(std::string& error);

// A non-blocking, non-inherited socket listening on 127.0.0.1:`port`, or kNoSocket when the port cannot
// be had (taken, or no socket to be made). Another program can never take the port from under it.
Socket listenLoopback(std::uint16_t port);

struct Accepted {
    enum class Status { Taken, NoneWaiting, Retry, OutOfResources };
    Status status = Status::NoneWaiting;
    Socket socket = kNoSocket;
    std::string error; // for OutOfResources: why
};
// Takes one connection waiting on `listener`; the new socket never blocks and is not inherited.
Accepted acceptOne(Socket listener);

// What a read or a write on a socket came to: a count of bytes, or one of these.
inline constexpr long kWouldBlock = -1; // nothing now; the event set says when
inline constexpr long kFailed = -2;     // reset or broken: the connection is dropped
// Reads up to `out.size()` bytes without waiting: a count, 0 at the end of the peer's stream, or one of
// the two above.
long receiveSome(Socket socket, std::span<char> out);
// Sends from the two pieces in turn without waiting: the count taken (possibly less than offered), or one
// of the two above. Never raises SIGPIPE.
long sendSome(Socket socket, std::span<const char> first, std::span<const char> second);
// True when the socket can take more bytes right now and has not failed.
bool canSend(Socket socket);
void closeSocket(Socket socket);

// The sockets a server waits on, each with a 64-bit id of its owner's choosing.
class EventSet {
public:
    struct Event {
        std::uint64_t id = 0;
        bool readable = false; // data, the peer's end, or an error: a read tells which
        bool writable = false; // room to send, or an error: a write tells which
    };

    EventSet();
    ~EventSet();
    EventSet(const EventSet&) = delete;
    EventSet& operator=(const EventSet&) = delete;

    // False when the set could not be made; error() says why.
    bool isValid() const;
    const std::string& error() const { return m_error; }
    // Adds `socket`, or changes what it is watched for. Returns false when the system refuses.
    bool watch(Socket socket, std::uint64_t id, bool read, bool write);
    // Takes `socket` out of the set; call before closing it.
    void forget(Socket socket);
    // Fills `out` with the sockets that are ready, without waiting; returns how many.
    int ready(std::span<Event> out);
    // Waits up to `timeoutMs` (-1: without end) until a socket of the set, or `alsoWatch` when given,
    // has something to report. Returns at once when one already has.
    void wait(int timeoutMs, Socket alsoWatch = kNoSocket);
    // Linux: a descriptor that is readable whenever ready() has events, for an event loop of its own
    // (a window program's). Windows: kNoSocket.
    Socket descriptor() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
    std::string m_error;
};

// The eBook file, opened for positioned reads that any number of other readers and writers may share.
// `descriptor` values are the C runtime's file descriptors on both systems.
int openBookFile(const std::string& utf8Path, std::string& error);
// Reads `size` bytes at `offset` into `out`: the count read, 0 at the end of the file, -1 on failure
// (errno set where the system gives one).
long readAt(int descriptor, void* out, std::size_t size, std::int64_t offset);
void closeBookFile(int descriptor);

// The running program's own file, as a UTF-8 path. On Linux "/proc/self/exe", which keeps naming the
// file the eBook was started from even when that path has since been replaced.
std::string ownProgramFile();

#ifdef _WIN32
// A UTF-8 text in the form Windows' own calls take.
std::wstring widen(const std::string& utf8);
#endif

// The system's text for the last failure of a socket or file call.
std::string lastErrorText();
// Whether the last failure of a socket call was a port that another socket holds.
bool lastErrorIsAddressInUse();

} // namespace quillary::server::platform
