// The head that a build without Qt makes carries no window: on a desktop it serves the book and opens it in
// the reader's browser, saying why in its paragraph, and never tells the reader to install a window it does
// not have. A plain program (such a build has no QtTest): a book written here behind the built head, the
// head started as a reader would start it, every file fetched over a real socket and compared.
//   test_windowless_head BOOKVIEW
#include "container/container_writer.h"
#include "container/key_table.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace quillary::container;
namespace fs = std::filesystem;

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "FAIL: %s\n", what.c_str());
        ++failures;
    }
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

struct BookFile {
    std::string bookPath; // as stored
    std::string request;  // as a browser asks for it
    std::string bytes;
};

// The book's files: a page, a style sheet, and a picture larger than one piece of the server's stream whose
// name holds a space.
std::vector<BookFile> bookFiles() {
    std::string picture(300000, '\0');
    std::uint32_t state = 7;
    for (char& byte : picture) {
        state = state * 22695477u + 1;
        byte = static_cast<char>(state >> 16);
    }
    return {{"/index.html", "/index.html", "<html><body><h1>A book without a window</h1></body></html>\n"},
            {"/pictures/a b.png", "/pictures/a%20b.png", picture},
            {"/style.css", "/style.css", "h1 { color: teal; }\n"}};
}

// The head, zero-padded to 380,000 bytes and an even length, then the book's container.
bool writeBook(const fs::path& head, const fs::path& out, const std::vector<BookFile>& files) {
    std::string stub = readFile(head);
    if (stub.size() < 1000)
        return false;
    stub.resize(std::max<std::size_t>(stub.size(), 380000) + stub.size() % 2, '\0');
    std::ofstream file(out, std::ios::binary);
    file.write(stub.data(), static_cast<std::streamsize>(stub.size()));
    StreamSink sink(file);
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    const KeyTable keys(chooseKeySeed(now), kCreatorKeyCount);
    ContainerWriter writer(sink, keys);
    BookSettings settings;
    settings.title = "Windowless";
    settings.startPage = "/index.html";
    std::vector<std::string> paths;
    std::vector<std::int64_t> sizes;
    for (const BookFile& f : files) {
        paths.push_back(f.bookPath);
        sizes.push_back(static_cast<std::int64_t>(f.bytes.size()));
    }
    if (!writer.writeSections(OptionsRecord::fromSettings(settings), paths, sizes))
        return false;
    for (const BookFile& f : files)
        if (!writer.writePayload(std::span(reinterpret_cast<const std::uint8_t*>(f.bytes.data()), f.bytes.size())))
            return false;
    if (!writer.writeTrailer(now) || !file.flush())
        return false;
    fs::permissions(out, fs::perms::owner_all);
    return true;
}

// A started head: its process and the read end of its standard output.
struct Head {
    pid_t pid = -1;
    int out = -1;
};

Head start(const fs::path& book, const std::vector<std::string>& arguments, const std::vector<std::string>& env) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<std::string> words{book.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv, envp;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = env;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    Head head;
    if (::posix_spawn(&head.pid, book.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        head.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    head.out = pipeEnds[0];
    return head;
}

// What the head wrote until `until` appears or it closes its output (at most 20 seconds).
std::string readUntil(int fd, const std::string& until) {
    std::string text;
    const auto deadline = std::time(nullptr) + 20;
    while (text.find(until) == std::string::npos && std::time(nullptr) < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 1000) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// Ends the head as a desktop would, and its exit status.
int stop(Head& head) {
    ::kill(head.pid, SIGTERM);
    int status = 0;
    ::waitpid(head.pid, &status, 0);
    ::close(head.out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// GET `path` from 127.0.0.1:`port`: the status line and the body.
std::pair<std::string, std::string> fetch(int port, const std::string& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return {"no connection", {}};
    }
    const std::string request =
        "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
    (void)!::write(fd, request.data(), request.size());
    std::string response;
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        response.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    // The server ends its header lines with a bare line feed.
    const std::size_t end = response.find("\n\n");
    if (end == std::string::npos)
        return {"no header", {}};
    return {response.substr(0, response.find('\n')), response.substr(end + 2)};
}

// The port of an address "http://127.0.0.1:PORT/…" found in `text`, or 0.
int portIn(const std::string& text) {
    const std::string prefix = "http://127.0.0.1:";
    const std::size_t at = text.find(prefix);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + prefix.size());
}

void checkEveryFile(const std::string& name, int port, const std::vector<BookFile>& files) {
    for (const BookFile& f : files) {
        const auto [status, body] = fetch(port, f.request);
        check(status.find(" 200") != std::string::npos, name + ": " + f.request + " answered '" + status + "'");
        check(body == f.bytes, name + ": " + f.request + " differs from its file (" + std::to_string(body.size()) +
                                   " of " + std::to_string(f.bytes.size()) + " bytes)");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s BOOKVIEW\n", argv[0]);
        return 2;
    }
    // The loader finds a book's sections only within 1,500,000 bytes from byte 380,000: a head built with
    // the sanitizers is too large to head one.
    if (fs::file_size(argv[1]) > 1'800'000) {
        std::printf("test_windowless_head: skipped, %s is too large to head a book\n", argv[1]);
        return 77;
    }
    char folderName[] = "/tmp/windowless-head.XXXXXX";
    if (!::mkdtemp(folderName))
        return 2;
    const fs::path folder = folderName;
    const std::vector<BookFile> files = bookFiles();
    const fs::path book = folder / "book.exe";
    if (!writeBook(argv[1], book, files)) {
        std::fprintf(stderr, "cannot write a book behind %s\n", argv[1]);
        return 2;
    }
    // The reader's browser: a stand-in that notes the address it was given, found first on PATH.
    const fs::path opened = folder / "opened";
    writeFile(folder / "bin/xdg-open", "#!/bin/sh\necho \"$1\" > '" + opened.string() + "'\n");
    fs::permissions(folder / "bin/xdg-open", fs::perms::owner_all);
    const std::string path = "PATH=" + (folder / "bin").string();
    const std::string home = "HOME=" + folder.string();

    // A desktop: the book opens in the browser, and the paragraph says why, with nothing to install.
    {
        Head head = start(book, {}, {path, home, "DISPLAY=:0"});
        check(head.pid > 0, "desktop: the book did not start");
        const std::string said = readUntil(head.out, "Press Ctrl+C");
        const std::string firstLine = said.substr(0, said.find('\n'));
        check(firstLine.starts_with("This eBook is open in your web browser at http://127.0.0.1:") &&
                  firstLine.ends_with("/index.html"),
              "desktop: first line '" + firstLine + "'");
        check(said.find("built without a window of its own: it always opens in your web browser") != std::string::npos,
              "desktop: no word on the missing window in '" + said + "'");
        check(said.find("install") == std::string::npos, "desktop: it names something to install: '" + said + "'");
        std::string address = readFile(opened);
        if (!address.empty() && address.back() == '\n')
            address.pop_back();
        check(firstLine.ends_with(" " + address), "desktop: the browser was given '" + address + "'");
        checkEveryFile("desktop", portIn(firstLine), files);
        check(stop(head) == 0, "desktop: SIGTERM did not end the book with 0");
    }
    // Serve mode: the address first, every file byte for byte.
    {
        Head head = start(book, {"--serve"}, {path, home});
        const std::string said = readUntil(head.out, "Press Ctrl+C");
        check(said.starts_with("http://127.0.0.1:"), "serve: first line '" + said.substr(0, said.find('\n')) + "'");
        checkEveryFile("serve", portIn(said), files);
        check(stop(head) == 0, "serve: SIGTERM did not end the book with 0");
    }
    // The help tells of the browser alone.
    {
        Head head = start(book, {"--help"}, {path, home});
        const std::string said = readUntil(head.out, "\x01");
        check(said.find("it carries no window of its own") != std::string::npos, "help: '" + said + "'");
        check(said.find("install") == std::string::npos && said.find("Qt") == std::string::npos,
              "help: it names the window's libraries: '" + said + "'");
        int status = 0;
        ::waitpid(head.pid, &status, 0);
        ::close(head.out);
        check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "help: did not end with 0");
    }

    fs::remove_all(folder);
    std::printf("%s\n", failures ? "test_windowless_head: FAILED" : "test_windowless_head: passed");
    return failures ? 1 : 0;
}
