#pragma once
// What the content server needs from the operating system, and nothing else: loopback sockets, a set of
// them to wait on, and positioned reads of the eBook file. platform_posix.cpp gives it on Linux (epoll),
// platform_windows.cpp on Windows (Winsock and WSAPoll). The request logic above it is the same code on
// both.
#include "container/result.h"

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
// Fails when the network cannot be used.
Result<void> startNetworking();

// A non-blocking, non-inherited socket listening on 127.0.0.1:`port`. Another program can never take the
// port from under it. Fails when the port cannot be had: "another program is using it", or the system's
// reason (no socket to be made).
Result<Socket> listenLoopback(std::uint16_t port);

struct Accepted {
    enum class Status { Taken, NoneWaiting, Retry };
    Status status = Status::NoneWaiting;
    Socket socket = kNoSocket;
};
// Takes one connection waiting on `listener`; the new socket never blocks and is not inherited. Fails,
// with the system's reason, when the process has run out of descriptors or memory for it: the connection
// then waits in the system's queue.
Result<Accepted> acceptOne(Socket listener);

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

    // An empty set that watches nothing until open().
    EventSet();
    ~EventSet();
    EventSet(const EventSet&) = delete;
    EventSet& operator=(const EventSet&) = delete;

    // Makes the set; fails when the system cannot give one. Until it has succeeded, nothing is watched,
    // ready() finds nothing and descriptor() is kNoSocket on Linux too.
    Result<void> open();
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
};

// The eBook file, opened for positioned reads that any number of other readers and writers may share.
// The descriptor is the C runtime's file descriptor on both systems; the caller closes it with
// closeBookFile(). Fails with the path and the system's reason.
Result<int> openBookFile(const std::string& utf8Path);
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

} // namespace quillary::server::platform
