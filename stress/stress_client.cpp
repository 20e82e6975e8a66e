// Clients for the content server's load and fault runs (scripts/stress). Real sockets on 127.0.0.1,
// one thread per client, every body checked byte for byte against the file it was packed from.
//   stress_client mixed  PORT LIST REQUESTS CLIENTS IDLE TRICKLE
//   stress_client burst  PORT LIST BOOKPATH CLIENTS
//   stress_client slow   PORT LIST LARGEPATH STARTPATH
//   stress_client reset  PORT LIST LARGEPATH CLIENTS
// LIST holds one "book path<TAB>file on disk" line per file. Prints "name=value" lines and exits 1
// when a check failed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct File {
    std::string path;
    std::string bytes;
};

std::uint16_t g_port = 0;

std::vector<File> readList(const char* listFile) {
    std::vector<File> files;
    std::ifstream list(listFile);
    std::string line;
    while (std::getline(list, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        std::ifstream in(line.substr(tab + 1), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files.push_back({line.substr(0, tab), bytes.str()});
    }
    return files;
}

std::string escaped(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/._-~", c))
            out += static_cast<char>(c);
        else
            out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

std::string request(const std::string& path) {
    return "GET " + escaped(path) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(g_port) +
           "\r\nUser-Agent: stress\r\nAccept: */*\r\n\r\n";
}

int connectTo() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(g_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

// Everything until the server closes; nullopt-like empty string with `ok` false on a socket error.
std::string readAll(int fd, bool& ok) {
    std::string answer;
    char chunk[65536];
    ok = true;
    for (;;) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got > 0) {
            answer.append(chunk, static_cast<std::size_t>(got));
            continue;
        }
        ok = got == 0;
        return answer;
    }
}

enum class Outcome { Good, Empty, Wrong, Failed };

// One request for `file` on a connection of its own, checked whole.
Outcome fetch(const File& file) {
    const int fd = connectTo();
    if (fd < 0)
        return Outcome::Failed;
    bool ok = sendAll(fd, request(file.path));
    std::string answer = ok ? readAll(fd, ok) : std::string();
    ::close(fd);
    if (answer.empty())
        return Outcome::Empty;
    const auto end = answer.find("\n\n");
    const std::string length = "\nContent-Length: " + std::to_string(file.bytes.size()) + "\n";
    if (!ok || answer.rfind("HTTP/1.1 200 OK\n", 0) != 0 || end == std::string::npos ||
        answer.substr(0, end + 1).find(length) == std::string::npos ||
        answer.compare(end + 2, std::string::npos, file.bytes) != 0)
        return Outcome::Wrong;
    return Outcome::Good;
}

struct Tally {
    std::atomic<long> good{0}, empty{0}, wrong{0}, failed{0};
    void add(Outcome o) {
        (o == Outcome::Good ? good : o == Outcome::Empty ? empty : o == Outcome::Wrong ? wrong : failed)++;
    }
    void print(const char* prefix) const {
        std::printf("%s_good=%ld\n%s_empty=%ld\n%s_wrong=%ld\n%s_failed=%ld\n", prefix, good.load(), prefix,
                    empty.load(), prefix, wrong.load(), prefix, failed.load());
    }
    bool clean() const { return empty == 0 && wrong == 0 && failed == 0; }
};

const File* findFile(const std::vector<File>& files, const std::string& path) {
    for (const File& f : files)
        if (f.path == path)
            return &f;
    std::fprintf(stderr, "stress_client: %s is not in the list\n", path.c_str());
    std::exit(2);
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// 100 clients share the requests; idle connections say nothing and trickling ones send a byte a
// second, all held open while the others are served.
int mixed(const std::vector<File>& files, long requests, int clients, int idle, int trickle) {
    std::vector<int> held;
    for (int i = 0; i < idle; ++i)
        if (const int fd = connectTo(); fd >= 0)
            held.push_back(fd);
    std::printf("idle_held=%zu\n", held.size());
    std::atomic<bool> stop{false};
    std::atomic<long> trickled{0};
    std::vector<std::thread> tricklers;
    for (int i = 0; i < trickle; ++i)
        tricklers.emplace_back([&, i] {
            const int fd = connectTo();
            if (fd < 0)
                return;
            const std::string text = request(files[static_cast<std::size_t>(i) % files.size()].path);
            for (std::size_t at = 0; at < text.size() && !stop; ++at) {
                if (::send(fd, text.data() + at, 1, MSG_NOSIGNAL) != 1)
                    break;
                ++trickled;
                for (int t = 0; t < 10 && !stop; ++t)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ::close(fd);
        });

    Tally tally;
    std::atomic<long> next{0};
    std::atomic<long> bytes{0};
    const auto start = Clock::now();
    std::vector<std::thread> workers;
    for (int c = 0; c < clients; ++c)
        workers.emplace_back([&] {
            for (long n; (n = next++) < requests;) {
                const File& file = files[static_cast<std::size_t>(n * 7919) % files.size()];
                const Outcome o = fetch(file);
                tally.add(o);
                if (o == Outcome::Good)
                    bytes += static_cast<long>(file.bytes.size());
            }
        });
    for (auto& w : workers)
        w.join();
    const double ms = msSince(start);
    stop = true;
    for (auto& t : tricklers)
        t.join();
    for (int fd : held)
        ::close(fd);
    std::printf("requests=%ld\nseconds=%.1f\nrequests_per_second=%.0f\nmegabytes=%.0f\ntrickled_bytes=%ld\n", requests,
                ms / 1000, requests / (ms / 1000), bytes / 1e6, trickled.load());
    tally.print("mixed");
    return tally.clean() ? 0 : 1;
}

// Every client connects first, then all send at the same moment. The longest a connection stayed
// silent before its request is printed too: past the server's idle time-out (5 s) a silent connection
// is closed, rightly, and the burst was not simultaneous.
int burst(const std::vector<File>& files, const std::string& path, int clients) {
    const File& file = *findFile(files, path);
    Tally tally;
    std::mutex mutex;
    std::condition_variable start;
    int ready = 0;
    bool go = false;
    std::atomic<long> longestSilenceMs{0};
    std::vector<std::thread> workers;
    for (int c = 0; c < clients; ++c)
        workers.emplace_back([&] {
            const int fd = connectTo();
            const auto connected = Clock::now();
            {
                std::unique_lock lock(mutex);
                ++ready;
                start.notify_all();
                start.wait(lock, [&] { return go; });
            }
            const long silence = static_cast<long>(msSince(connected));
            for (long seen = longestSilenceMs;
                 silence > seen && !longestSilenceMs.compare_exchange_weak(seen, silence);) {
            }
            if (fd < 0) {
                tally.add(Outcome::Failed);
                return;
            }
            bool ok = sendAll(fd, request(file.path));
            const std::string answer = ok ? readAll(fd, ok) : std::string();
            ::close(fd);
            const auto end = answer.find("\n\n");
            tally.add(!ok              ? Outcome::Failed
                      : answer.empty() ? Outcome::Empty
                      : end != std::string::npos && answer.compare(end + 2, std::string::npos, file.bytes) == 0
                          ? Outcome::Good
                          : Outcome::Wrong);
        });
    {
        std::unique_lock lock(mutex);
        start.wait(lock, [&] { return ready == clients; });
        go = true;
    }
    start.notify_all();
    for (auto& w : workers)
        w.join();
    std::printf("burst_longest_silence_ms=%ld\n", longestSilenceMs.load());
    tally.print("burst");
    return tally.clean() ? 0 : 1;
}

// One client reads a large file slowly while another asks for the start page again and again: the
// start page's worst wait is the figure.
int slow(const std::vector<File>& files, const std::string& largePath, const std::string& startPath) {
    const File& large = *findFile(files, largePath);
    const File& start = *findFile(files, startPath);
    // The start page alone first: what it costs without the large reader beside it.
    std::vector<double> alone;
    for (int i = 0; i < 30; ++i) {
        const auto began = Clock::now();
        if (fetch(start) != Outcome::Good)
            return 1;
        alone.push_back(msSince(began));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::sort(alone.begin(), alone.end());
    std::printf("start_page_alone_median_ms=%.1f\nstart_page_alone_max_ms=%.1f\n", alone[alone.size() / 2],
                alone.back());
    std::atomic<bool> done{false};
    Outcome largeOutcome = Outcome::Failed;
    std::thread reader([&] {
        largeOutcome = fetch(large); // reads as fast as it can: the server's reads are the slow part
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Tally tally;
    std::vector<double> waits;
    while (!done) {
        const auto began = Clock::now();
        tally.add(fetch(start));
        waits.push_back(msSince(began));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reader.join();
    std::sort(waits.begin(), waits.end());
    std::printf("start_page_requests=%zu\nstart_page_median_ms=%.1f\nstart_page_max_ms=%.1f\nlarge_file_ok=%d\n",
                waits.size(), waits.empty() ? 0 : waits[waits.size() / 2], waits.empty() ? 0 : waits.back(),
                largeOutcome == Outcome::Good);
    tally.print("slow");
    return tally.clean() && largeOutcome == Outcome::Good ? 0 : 1;
}

// Clients that reset their connection in the middle of a large response; then every file is still
// served whole.
int reset(const std::vector<File>& files, const std::string& largePath, int clients) {
    const File& large = *findFile(files, largePath);
    std::vector<std::thread> workers;
    std::atomic<long> resets{0};
    for (int c = 0; c < clients; ++c)
        workers.emplace_back([&, c] {
            const int fd = connectTo();
            if (fd < 0)
                return;
            sendAll(fd, request(large.path));
            char chunk[65536];
            long got = 0;
            const long stopAt = 100000 + c * 37000L;
            while (got < stopAt) {
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                got += n;
            }
            const linger abortive{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            ::close(fd);
            ++resets;
        });
    for (auto& w : workers)
        w.join();
    Tally tally;
    for (const File& f : files)
        tally.add(fetch(f));
    std::printf("resets=%ld\n", resets.load());
    tally.print("after_reset");
    return tally.clean() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: stress_client MODE PORT LIST ...\n");
        return 2;
    }
    const std::string mode = argv[1];
    g_port = static_cast<std::uint16_t>(std::atoi(argv[2]));
    const std::vector<File> files = readList(argv[3]);
    if (files.empty()) {
        std::fprintf(stderr, "stress_client: no files in %s\n", argv[3]);
        return 2;
    }
    if (mode == "mixed" && argc == 8)
        return mixed(files, std::atol(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]));
    if (mode == "burst" && argc == 6)
        return burst(files, argv[4], std::atoi(argv[5]));
    if (mode == "slow" && argc == 6)
        return slow(files, argv[4], argv[5]);
    if (mode == "reset" && argc == 6)
        return reset(files, argv[4], std::atoi(argv[5]));
    std::fprintf(stderr, "stress_client: unknown mode or wrong arguments\n");
    return 2;
}
