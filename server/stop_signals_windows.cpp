#include "stop_signals.h"

#include <winsock2.h>
// winsock2.h first: windows.h would otherwise bring in the old winsock.h.
#include <windows.h>

#include <csignal>

namespace quillary::server {

namespace {

// A loopback datagram socket connected to itself: the console's handler thread sends, the event loop
// reads.
SOCKET g_stopSocket = INVALID_SOCKET;

BOOL WINAPI onConsoleEvent(DWORD event) {
    int number = SIGTERM;
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        number = SIGINT;
    else if (event == CTRL_CLOSE_EVENT)
        number = 1; // SIGHUP: the console window was closed
    StopSignals::request(number);
    return TRUE;
}

Result<SOCKET> openSelfConnectedSocket() {
    if (auto network = platform::startNetworking(); !network)
        return Error{network.error()};
    const SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    u_long nonBlocking = 1;
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        const std::string reason = platform::lastErrorText();
        if (s != INVALID_SOCKET)
            closesocket(s);
        return Error{reason};
    }
    return s;
}

} // namespace

Result<void> StopSignals::start() {
    if (m_watching)
        return {};
    if (g_stopSocket == INVALID_SOCKET) {
        auto opened = openSelfConnectedSocket();
        if (!opened)
            return Error{opened.error()};
        g_stopSocket = *opened;
    }
    if (!SetConsoleCtrlHandler(onConsoleEvent, TRUE))
        return Error{platform::lastErrorText()};
    m_watching = true;
    return {};
}

StopSignals::~StopSignals() {
    if (m_watching)
        SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

void StopSignals::request(int number) {
    if (g_stopSocket == INVALID_SOCKET)
        return;
    const auto byte = static_cast<char>(number);
    send(g_stopSocket, &byte, 1, 0);
}

platform::Socket StopSignals::descriptor() const {
    return static_cast<platform::Socket>(g_stopSocket);
}

std::vector<int> StopSignals::take() {
    std::vector<int> arrived;
    char byte;
    while (g_stopSocket != INVALID_SOCKET && recv(g_stopSocket, &byte, 1, 0) == 1)
        arrived.push_back(static_cast<unsigned char>(byte));
    return arrived;
}

} // namespace quillary::server
