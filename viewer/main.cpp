// Entry of bookview, the program at the head of every eBook.
#include "server/serve_mode.h"
#include "window_mode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Compares whole arguments, case included, so "--serve=1" does not match "--serve"; the scan
// starts at 1 because argv[0] is the program's name.
bool hasFlag(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0)
            return true;
    return false;
}

bool displayAvailable() {
    // getenv returns null for an unset variable, so that test must come before the dereference; a
    // variable set to "" counts as unset.
    auto set = [](const char* name) { return std::getenv(name) && *std::getenv(name); };
    // QT_QPA_PLATFORM counts too, since a Qt platform such as "offscreen" needs no display server.
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char** argv) {
    // Tested first, so help wins over --serve and works without a display.
    if (hasFlag(argc, argv, "--help") || hasFlag(argc, argv, "-h")) {
        std::printf("Usage: %s [--serve]\n\n"
                    "This file is an eBook made with Quillary: started on its own it opens the book in its\n"
                    "window.\n\n"
                    "  --serve   serve the book on 127.0.0.1 without a window and print its address;\n"
                    "            stop with Ctrl+C. Used on its own when no display is available.\n"
                    "  --help    show this text\n",
                    argv[0]);
        return 0;
    }
    if (hasFlag(argc, argv, "--serve"))
        return bookview::runServeMode(argc, argv);
    // Must precede runWindow: Qt aborts the process when it cannot load a platform plugin.
    if (!displayAvailable()) {
        std::fputs("No display is available: serving the book instead of opening its window.\n", stderr);
        return bookview::runServeMode(argc, argv);
    }
    return bookview::runWindow(argc, argv);
}
