// A bare Winsock server for windows_head_bench.sh: every connection gets a fixed 4 KiB answer and is
// closed, with one blocking call for each step. What it reaches under Wine is Wine's own ceiling for
// such requests, beside which the Windows head's figure shows what is ours.
#include <winsock2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(std::atoi(argv[1])));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, SOMAXCONN) != 0)
        return 1;
    const std::string answer = "HTTP/1.1 200 OK\nContent-Length: 4096\nConnection: close\n\n" + std::string(4096, 'x');
    std::printf("http://127.0.0.1:%s/\n", argv[1]);
    std::fflush(stdout);
    char chunk[4096];
    for (;;) {
        const SOCKET client = accept(listener, nullptr, nullptr);
        recv(client, chunk, sizeof chunk, 0);
        send(client, answer.data(), static_cast<int>(answer.size()), 0);
        shutdown(client, SD_SEND);
        while (recv(client, chunk, sizeof chunk, 0) > 0) {
        }
        closesocket(client);
    }
}
