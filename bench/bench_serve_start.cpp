// From starting "BOOK --serve" to the first byte of its start page, timed by a small client of our own
// (a shell's own process start and /dev/tcp cost more than the book here), beside the same client starting
// /bin/true and waiting for it: the floor of starting any program on this machine.
// Usage: bench_serve_start BOOK [RUNS]. Goal: the book within 10 ms.
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Starts the book, reads its address line, asks for the start page and reads the first bytes back.
double firstByte(const char* book) {
    int out[2];
    if (::pipe(out) != 0)
        std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char serve[] = "--serve";
    char* argv[] = {const_cast<char*>(book), serve, nullptr};
    const auto start = Clock::now();
    pid_t child = -1;
    if (posix_spawn(&child, book, &actions, nullptr, argv, environ) != 0)
        std::exit(1);
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    const std::string prefix = "http://127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) {
        std::fprintf(stderr, "bench_serve_start: the book said '%s'\n", line.c_str());
        std::exit(1);
    }
    const int port = std::atoi(line.c_str() + prefix.size());
    const std::string path = line.substr(line.find('/', prefix.size()));
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    char reply[16];
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size()) ||
        ::recv(fd, reply, sizeof reply, 0) <= 0)
        std::exit(1);
    const double took = msSince(start);
    ::close(fd);
    ::close(out[0]);
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
    return took;
}

double programStart() {
    char name[] = "/bin/true";
    char* argv[] = {name, nullptr};
    const auto start = Clock::now();
    pid_t child = -1;
    if (posix_spawn(&child, name, nullptr, nullptr, argv, environ) != 0)
        std::exit(1);
    ::waitpid(child, nullptr, 0);
    return msSince(start);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("bench_serve_start: needs a book; serve_bench.sh runs it on one of 2000 files\n");
        return 0;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
    std::vector<double> book, floor;
    for (int i = 0; i < runs; ++i) {
        book.push_back(firstByte(argv[1]));
        floor.push_back(programStart());
    }
    std::printf("%-52s %10s %10s %8s\n", "figure (median of runs, ms)", "eBook", "/bin/true", "ratio");
    std::printf("%-52s %10.2f %10.2f %8.2f  (goal: the eBook <= 10 ms)\n", "start to first byte / start to exit",
                median(book), median(floor), median(book) / median(floor));
    return 0;
}
