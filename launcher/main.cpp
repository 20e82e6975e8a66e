// The launcher at the head of every eBook. It needs nothing but the C library: it serves the book itself
// when asked to or when there is no display, starts the window program it carries when the system can
// load it, and otherwise opens the book in the reader's own web browser.
#include "browser.h"
#include "carried_program.h"
#include "library_check.h"

#include "server/serve_mode.h"
#include "server/start_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// What ends the program when an exception escapes. The C++ library's default prints the exception's type
// through its demangler, which would cost the launcher some 40 KB; every byte of it heads every eBook.
namespace __cxxabiv1 {
std::terminate_handler __terminate_handler = std::abort;
}

// Placed by the assembler from the packed window program (see carried_program.S.in).
extern "C" const std::uint8_t quillary_carried_program[];
extern "C" const std::uint8_t quillary_carried_program_end[];

namespace {

using namespace quillary;

// Whether this head carries the window program: a build without Qt makes one that does not, and opens every
// book in the reader's browser.
constexpr bool kCarriesWindow = QUILLARY_CARRIES_WINDOW;

std::span<const std::uint8_t> packedWindowProgram() {
    return {quillary_carried_program,
            static_cast<std::size_t>(quillary_carried_program_end - quillary_carried_program)};
}

// The book in the reader's browser ends by itself after this long without a single connection: a
// launcher started from a file manager has no terminal in which to press Ctrl+C.
constexpr std::chrono::minutes kBrowserQuietLimit{60};

// What the window program needs, as the reader's package manager names it. The Wayland plug-in lets the
// window open in a Wayland session without X.
constexpr const char* kDebianPackages =
    "libqt6webenginewidgets6 libqt6multimedia6 libqt6pdf6 libqt6svg6 libqt6printsupport6 qt6-qpa-plugins "
    "qt6-wayland qt6-image-formats-plugins gstreamer1.0-plugins-base gstreamer1.0-plugins-good "
    "gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav";
constexpr const char* kFedoraPackages =
    "qt6-qtwebengine qt6-qtpdf qt6-qtmultimedia qt6-qtsvg qt6-qtwayland gstreamer1-plugins-base "
    "gstreamer1-plugins-good gstreamer1-plugins-bad-free gstreamer1-plugins-ugly-free gstreamer1-plugin-libav";

struct Arguments {
    bool help = false;
    bool serve = false;
    bool browser = false;
    std::uint16_t port = 0; // 0: chosen at random
};

// "1".."65535" as a port; 0 for anything else.
std::uint16_t portNumber(const std::string& text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return value >= 1 && value <= 65535 ? static_cast<std::uint16_t>(value) : 0;
}

// The words of the command line, or the last of them that cannot be carried out; --help wins over that.
Result<Arguments> readArguments(int argc, char** argv) {
    Arguments arguments;
    std::optional<std::string> refused;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            arguments.help = true;
        } else if (word == "--serve") {
            arguments.serve = true;
        } else if (word == "--browser") {
            arguments.browser = true;
        } else if (word == "--port" || word.starts_with("--port=")) {
            const bool joined = word.size() > 6;
            if (!joined && i + 1 >= argc) {
                refused = "--port needs a port number from 1 to 65535";
                continue;
            }
            const std::string value = joined ? word.substr(7) : argv[++i];
            arguments.port = portNumber(value);
            if (arguments.port == 0)
                refused = "--port takes a port number from 1 to 65535, not '" + value + "'";
        } else {
            // Anything else is ignored, and never reaches the window program: desktops may pass file names
            // or addresses to a program they start, and the browser inside the window obeys switches of
            // its own (a debugging port, a program to run before each page's process).
            std::fprintf(stderr,
                         "bookview: \"%s\" ignored: this eBook takes only --serve, --browser, --port and --help\n",
                         word.c_str());
        }
    }
    if (refused && !arguments.help)
        return Error{*refused};
    return arguments;
}

void printUsage(const char* program) {
    if (!kCarriesWindow) {
        std::printf("Usage: %s [--serve | --browser] [--port N]\n\n"
                    "This file is an eBook made with Quillary: started on its own it opens the book in your web\n"
                    "browser (it carries no window of its own).\n\n"
                    "  --serve     serve the book on 127.0.0.1 and print its address; stop with Ctrl+C.\n"
                    "              Used on its own when no display is available.\n"
                    "  --browser   open the book in your web browser (what it does anyway)\n"
                    "  --port N    serve on port N of 127.0.0.1 instead of one chosen at random\n"
                    "  --help      show this text\n\n"
                    "It takes no other arguments.\n",
                    program);
        return;
    }
    std::printf("Usage: %s [--serve | --browser] [--port N]\n\n"
                "This file is an eBook made with Quillary: started on its own it opens the book in its\n"
                "window, or in your web browser where the window cannot run.\n\n"
                "  --serve     serve the book on 127.0.0.1 without a window and print its address;\n"
                "              stop with Ctrl+C. Used on its own when no display is available.\n"
                "  --browser   open the book in your web browser instead of its own window\n"
                "  --port N    serve on port N of 127.0.0.1 instead of one chosen at random\n"
                "  --help      show this text\n\n"
                "It takes no other arguments, and passes none to its window.\n\n"
                "The book's own window needs Qt 6 WebEngine and Multimedia. To install them:\n"
                "  Debian, Ubuntu:  sudo apt install %s\n"
                "  Fedora:          sudo dnf install %s\n",
                program, kDebianPackages, kFedoraPackages);
}

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

void trace(const char* step) {
    server::traceStart("head", step);
}

// A display to open a window on. QT_QPA_PLATFORM counts too: it names the window system to use
// ("offscreen" draws without one).
bool displayAvailable() {
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
}

// How a reader who is logged in over SSH reaches the book from their own computer: a tunnel to the same
// port, since the server answers only requests addressed to 127.0.0.1 with its own port. Empty when the
// session is not an SSH one.
std::string sshLine(const std::string& address) {
    const char* connection = std::getenv("SSH_CONNECTION"); // "CLIENT PORT SERVER PORT"
    if (!connection || !*connection)
        return {};
    std::vector<std::string> words;
    for (const char* at = connection; *at;) {
        const std::size_t length = std::strcspn(at, " ");
        if (length)
            words.emplace_back(at, length);
        at += length + (at[length] ? 1 : 0);
    }
    const std::size_t portAt = address.find(':', 7) + 1; // behind "http://127.0.0.1"
    const std::string port = address.substr(portAt, address.find('/', portAt) - portAt);
    const char* user = std::getenv("USER");
    std::string host = words.size() >= 3 ? words[2] : "THIS-COMPUTER";
    if (user && *user)
        host = std::string(user) + "@" + host;
    const std::string sshPort = words.size() >= 4 && words[3] != "22" ? " -p " + words[3] : "";
    return "Reading from another computer over SSH? Run there: ssh -L " + port + ":127.0.0.1:" + port + sshPort + " " +
           host + " and open the address above in its web browser.\n";
}

// Serves the book without a window: its address first, then what ends it and how to reach it.
int serveOnly(std::uint16_t port) {
    server::ServeOptions options;
    options.port = port;
    options.announce = [](const std::string& address) {
        std::printf("%s\nPress Ctrl+C to stop serving this eBook.\n%s", address.c_str(), sshLine(address).c_str());
    };
    return server::runServeMode(options);
}

// Serves the book and opens it in the reader's browser; `paragraph` says why the window is not used and
// what would bring it, or is empty when the reader asked for the browser. The first line says where the
// book is once a browser took the address, or that none could.
int openInBrowser(std::uint16_t port, const std::string& paragraph) {
    launcher::BrowserOpener browser;
    server::ServeOptions options;
    options.port = port;
    options.quietLimit = kBrowserQuietLimit;
    std::string address;
    bool told = false;
    const auto tell = [&] {
        if (told || (!browser.opened() && !browser.failed()))
            return;
        told = true;
        if (browser.opened())
            std::printf("This eBook is open in your web browser at %s\n", address.c_str());
        else
            std::printf("No web browser could be started here: open %s in one to read this eBook.\n", address.c_str());
        std::printf("%sPress Ctrl+C to close the book; it also closes by itself when no page has been asked for "
                    "in %s.\n%s",
                    paragraph.c_str(), server::describeDuration(kBrowserQuietLimit).c_str(), sshLine(address).c_str());
        std::fflush(stdout);
    };
    options.announce = [&](const std::string& startAddress) {
        address = startAddress;
        browser.open(address);
        tell();
    };
    options.everySecond = [&] {
        browser.poll();
        tell();
    };
    return server::runServeMode(options);
}

// The paragraph for a window that needs what this computer lacks, with what to install.
std::string installParagraph(const std::string& lack, const char* debian = kDebianPackages,
                             const char* fedora = kFedoraPackages, const char* them = "them") {
    return lack + "\nFor the book's own window, install " + them +
           " and start the eBook again:\n  Debian, Ubuntu:  sudo apt install " + debian +
           "\n  Fedora:          sudo dnf install " + fedora + "\n";
}

std::string describeMissing(const std::vector<std::string>& missing) {
    std::string text = missing.size() == 1 ? "missing: " : "missing " + std::to_string(missing.size()) + " libraries: ";
    for (std::size_t i = 0; i < missing.size() && i < 3; ++i)
        text += (i ? ", " : "") + missing[i];
    if (missing.size() > 3)
        text += ", …";
    return text;
}

// A whole file, or nothing when it cannot be read.
std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info;
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size < (64 << 20)) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            bytes.clear();
    }
    if (fd >= 0)
        ::close(fd);
    return bytes;
}

// In a Wayland session without X, Qt opens the window through its Wayland plug-in, which Qt's own
// packages leave out. Whether that plug-in is there, and loadable, for the Qt the check found.
bool waylandPluginLoadable(const launcher::LibraryCheck& check) {
    std::string folders = isSet("QT_PLUGIN_PATH") ? std::getenv("QT_PLUGIN_PATH") : "";
    for (const auto& [name, path] : check.found)
        if (name == "libQt6Core.so.6")
            folders += ":" + path.substr(0, path.rfind('/')) + "/qt6/plugins";
    for (std::size_t begin = 0; begin < folders.size();) {
        const std::size_t end = std::min(folders.find(':', begin), folders.size());
        const std::string folder = folders.substr(begin, end - begin);
        begin = end + 1;
        for (const char* plugin : {"/platforms/libqwayland-egl.so", "/platforms/libqwayland-generic.so"}) {
            const std::vector<std::uint8_t> bytes =
                folder.empty() ? std::vector<std::uint8_t>() : readWholeFile(folder + plugin);
            if (!bytes.empty() && launcher::checkLibraries(bytes).ok)
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    trace("started");
    const Result<Arguments> read = readArguments(argc, argv);
    if (!read) {
        std::fprintf(stderr, "bookview: %s (see %s --help).\n", read.error().c_str(), argv[0]);
        return 2;
    }
    const Arguments& arguments = *read;
    if (arguments.help) {
        printUsage(argv[0]);
        return 0;
    }
    if (arguments.serve)
        return serveOnly(arguments.port);
    if (arguments.browser)
        return openInBrowser(arguments.port, {});
    if (!displayAvailable()) {
        std::fputs("No display is available: serving the book instead of opening its window.\n", stderr);
        return serveOnly(arguments.port);
    }

    if (!kCarriesWindow)
        return openInBrowser(arguments.port, "This eBook's head was built without a window of its own: it always "
                                             "opens in your web browser.\n");

    const Result<std::vector<std::uint8_t>> unpacked = launcher::unpackProgram(packedWindowProgram());
    trace("window program unpacked");
    if (!unpacked)
        return openInBrowser(arguments.port, "Its own window cannot start: " + unpacked.error() + ".\n");
    const std::vector<std::uint8_t>& program = *unpacked;
    const launcher::LibraryCheck check = launcher::checkLibraries(program);
    trace("libraries checked");
    if (!check.missing.empty())
        return openInBrowser(arguments.port,
                             installParagraph("Its own window needs Qt 6 WebEngine and Multimedia, which this computer "
                                              "lacks (" +
                                              describeMissing(check.missing) + ")."));
    if (!check.ok)
        return openInBrowser(arguments.port,
                             "Its own window needs newer libraries than this computer has: it " +
                                 launcher::describeTooOld(check.tooOld) +
                                 ".\nA newer release of this system brings them; there, the book's own window "
                                 "needs:\n  Debian, Ubuntu:  sudo apt install " +
                                 kDebianPackages + "\n  Fedora:          sudo dnf install " + kFedoraPackages + "\n");
    // A Wayland session without X: Qt has its Wayland plug-in alone to open the window with, and is told
    // so (on some desktops it would try X first).
    if (isSet("WAYLAND_DISPLAY") && !isSet("DISPLAY") && !isSet("QT_QPA_PLATFORM")) {
        if (!waylandPluginLoadable(check))
            return openInBrowser(arguments.port,
                                 installParagraph("Its own window cannot open in this Wayland session: Qt's Wayland "
                                                  "plug-in is missing, and there is no X display to use instead.",
                                                  "qt6-wayland", "qt6-qtwayland", "it"));
        ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    }
    // The window gets the program's name alone: nothing the reader typed reaches the browser in it.
    char* windowArguments[] = {argv[0], nullptr};
    trace("starting the window program");
    const Result<void> started = launcher::startWindowProgram(program, windowArguments);
    // Still here: the window program could not be started. The reader still gets the book.
    std::fprintf(stderr, "bookview: %s\n", started.error().c_str());
    return openInBrowser(arguments.port, "Its own window cannot start: " + started.error() + ".\n");
}
