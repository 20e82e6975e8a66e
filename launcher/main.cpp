// The launcher at the head of every eBook. It needs nothing but the C library: it serves the book itself
// when asked to or when there is no display, starts the window program it carries when the system can
// load it, and otherwise opens the book in the reader's own web browser.
#include "browser.h"
#include "carried_program.h"
#include "library_check.h"

#include "server/serve_mode.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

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

std::span<const std::uint8_t> packedWindowProgram() {
    return {quillary_carried_program,
            static_cast<std::size_t>(quillary_carried_program_end - quillary_carried_program)};
}

// The book in the reader's browser ends by itself after this long without a single connection: a
// launcher started from a file manager has no terminal in which to press Ctrl+C.
constexpr std::chrono::minutes kBrowserQuietLimit{60};

// What the window program needs, as the reader's package manager names it.
constexpr const char* kDebianPackages =
    "libqt6webenginewidgets6 libqt6multimedia6 libqt6pdf6 libqt6svg6 libqt6printsupport6 qt6-qpa-plugins "
    "qt6-image-formats-plugins gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly "
    "gstreamer1.0-libav";
constexpr const char* kFedoraPackages =
    "qt6-qtwebengine qt6-qtpdf qt6-qtmultimedia qt6-qtsvg gstreamer1-plugins-good "
    "gstreamer1-plugins-bad-free gstreamer1-plugins-ugly-free gstreamer1-plugin-libav";

struct Arguments {
    bool help = false;
    bool serve = false;
    bool browser = false;
};

Arguments readArguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h")
            arguments.help = true;
        else if (word == "--serve")
            arguments.serve = true;
        else if (word == "--browser")
            arguments.browser = true;
        // Anything else is ignored, and never reaches the window program: desktops may pass file names
        // or addresses to a program they start, and the browser inside the window obeys switches of its
        // own (a debugging port, a program to run before each page's process).
        else
            std::fprintf(stderr, "bookview: \"%s\" ignored: this eBook takes only --serve, --browser and --help\n",
                         word.c_str());
    }
    return arguments;
}

void printUsage(const char* program) {
    std::printf("Usage: %s [--serve | --browser]\n\n"
                "This file is an eBook made with Quillary: started on its own it opens the book in its\n"
                "window, or in your web browser where the window cannot run.\n\n"
                "  --serve     serve the book on 127.0.0.1 without a window and print its address;\n"
                "              stop with Ctrl+C. Used on its own when no display is available.\n"
                "  --browser   open the book in your web browser instead of its own window\n"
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

// A display to open a window on. QT_QPA_PLATFORM counts too: it names the window system to use
// ("offscreen" draws without one).
bool displayAvailable() {
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
}

// Serves the book and opens it in the reader's browser; `reason` says why the window is not used, or
// is empty when the reader asked for the browser.
int openInBrowser(const std::string& reason) {
    launcher::BrowserOpener browser;
    server::ServeOptions options;
    options.quietLimit = kBrowserQuietLimit;
    options.announce = [&](const std::string& address) {
        const bool started = browser.open(address);
        std::printf("This eBook is open in your web browser at %s\n", address.c_str());
        if (!started)
            std::printf("No web browser could be started here: open that address in one.\n");
        if (!reason.empty())
            std::printf("Its own window needs Qt 6 WebEngine and Multimedia, which this computer lacks (%s).\n"
                        "For the book's own window, install them and start the eBook again:\n"
                        "  Debian, Ubuntu:  sudo apt install %s\n"
                        "  Fedora:          sudo dnf install %s\n",
                        reason.c_str(), kDebianPackages, kFedoraPackages);
        std::printf("Press Ctrl+C to close the book; it also closes by itself when no page has been asked for "
                    "in %s.\n",
                    server::describeDuration(kBrowserQuietLimit).c_str());
    };
    options.everySecond = [&] { browser.poll(); };
    return server::runServeMode(options);
}

std::string describeMissing(const std::vector<std::string>& missing) {
    std::string text = missing.size() == 1 ? "missing: " : "missing " + std::to_string(missing.size()) + " libraries: ";
    for (std::size_t i = 0; i < missing.size() && i < 3; ++i)
        text += (i ? ", " : "") + missing[i];
    if (missing.size() > 3)
        text += ", …";
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const Arguments arguments = readArguments(argc, argv);
    if (arguments.help) {
        printUsage(argv[0]);
        return 0;
    }
    if (arguments.serve)
        return server::runServeMode({});
    if (arguments.browser)
        return openInBrowser({});
    if (!displayAvailable()) {
        std::fputs("No display is available: serving the book instead of opening its window.\n", stderr);
        return server::runServeMode({});
    }

    std::string error;
    const std::vector<std::uint8_t> program = launcher::unpackProgram(packedWindowProgram(), error);
    if (program.empty())
        return openInBrowser(error);
    const launcher::LibraryCheck check = launcher::checkLibraries(program);
    if (!check.ok)
        return openInBrowser(describeMissing(check.missing));
    // The window gets the program's name alone: nothing the reader typed reaches the browser in it.
    char* windowArguments[] = {argv[0], nullptr};
    launcher::startWindowProgram(program, windowArguments, error);
    // Still here: the window program could not be started. The reader still gets the book.
    std::fprintf(stderr, "bookview: %s\n", error.c_str());
    return openInBrowser(error);
}
