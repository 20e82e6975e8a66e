// The head of every eBook made for Windows. It serves the book behind it on 127.0.0.1 and opens the start
// page in the reader's default browser, with a small window of the book's own; `--serve` serves without
// a window until Ctrl+C. There is no embedded browser: the reader's browser is the book's window.
#include "book_window.h"

#include "container/book_index.h"
#include "container/options_record.h"
#include "server/book_loader.h"
#include "server/platform.h"
#include "server/serve_mode.h"
#include "server/stop_signals.h"

#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

using namespace quillary;

// The book in the reader's browser ends by itself after this long without a single connection, as on
// Linux: closing the browser's tab cannot tell the book to end.
constexpr std::chrono::minutes kQuietLimit{60};

struct Arguments {
    bool help = false;
    bool serve = false;
    int port = 0; // 0: chosen at random
};

// A port from 1 to 65535 written as decimal digits, else 0.
int portNumber(const std::wstring& text) {
    if (text.empty() || text.size() > 5)
        return 0;
    int port = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return 0;
        port = port * 10 + (c - L'0');
    }
    return port <= 65535 ? port : 0;
}

// The words of the command line, or a --port the book cannot take; --help wins over that.
Result<Arguments> readArguments() {
    Arguments arguments;
    bool portRefused = false;
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; words && i < count; ++i) {
        const std::wstring word = words[i];
        if (word == L"--help" || word == L"-h" || word == L"/?")
            arguments.help = true;
        else if (word == L"--serve")
            arguments.serve = true;
        else if (word == L"--port" || word.starts_with(L"--port=")) {
            const std::wstring value = word.size() > 6 ? word.substr(7) : i + 1 < count ? words[++i] : L"";
            arguments.port = portNumber(value);
            if (!arguments.port)
                portRefused = true;
        }
        // Anything else is ignored: Explorer and "Open with" may pass file names.
    }
    LocalFree(words);
    if (portRefused && !arguments.help)
        return Error{"--port takes a port number from 1 to 65535"};
    return arguments;
}

void printUsage() {
    std::printf("Usage: book.exe [--serve] [--port N]\n\n"
                "This file is an eBook made with Quillary. Started on its own it opens the book in your web\n"
                "browser and shows a small window of the book; closing that window closes the book.\n\n"
                "  --serve     serve the book on 127.0.0.1 without a window and print its address;\n"
                "              stop with Ctrl+C\n"
                "  --port N    serve on port N of 127.0.0.1 instead of one chosen at random\n"
                "  --help      show this text\n\n"
                "Nothing needs to be installed: the book is read in the browser Windows already has.\n");
}

// The book file named by an options field, decoded; empty when the book has no such file or the
// system cannot read it.
windowshead::Picture pictureOf(const container::BookIndex& book, container::OptionField field) {
    const int index = book.find(book.options().get(field));
    if (index < 0)
        return {};
    const auto bytes = book.read(static_cast<std::size_t>(index));
    return bytes ? windowshead::Picture::decode(*bytes) : windowshead::Picture();
}

windowshead::BookFace faceOf(const container::BookIndex& book) {
    using container::OptionField;
    windowshead::BookFace face;
    face.title = server::platform::widen(book.options().get(OptionField::BookTitle));
    face.author = server::platform::widen(book.options().get(OptionField::AuthorName));
    face.icon = pictureOf(book, OptionField::IconFile);
    face.logo = pictureOf(book, OptionField::LogoFile);
    // The splash rule of every book: a field other than "Default" shows the splash for four seconds,
    // with its picture where the name says JPEG, else empty.
    const std::string splash = book.options().get(OptionField::SplashFile);
    face.splash = splash != "Default";
    if (face.splash && (splash.find(".jpg") != std::string::npos || splash.find(".jpeg") != std::string::npos))
        face.splashPicture = pictureOf(book, OptionField::SplashFile);
    return face;
}

// Whether the book can be served, and if not what is wrong with it, for a reader who has no console to
// read it in.
Result<void> servable(const Result<container::BookIndex>& loaded) {
    if (!loaded)
        return Error{"This eBook cannot be opened: " + loaded.error()};
    if (loaded->hasContainer() && loaded->problems().empty() && loaded->count() > 0)
        return {};
    std::string text =
        loaded->hasContainer() ? "This eBook is damaged and cannot be served:" : "This file holds no book to serve:";
    for (const std::string& problem : loaded->problems())
        text += "\n  " + problem;
    if (loaded->problems().empty())
        text += "\n  the book has no files";
    return Error{text};
}

struct Serving {
    windowshead::BookWindow* window = nullptr;
    int port = 0;
    int exitCode = 0;
};

DWORD WINAPI serveForWindow(void* parameter) {
    auto* serving = static_cast<Serving*>(parameter);
    server::ServeOptions options;
    options.port = static_cast<std::uint16_t>(serving->port);
    options.quietLimit = kQuietLimit;
    bool announced = false;
    options.announce = [&](const std::string& address) {
        announced = true;
        serving->window->postServing(address);
    };
    serving->exitCode = server::runServeMode(options);
    if (announced)
        serving->window->postEnded({});
    else
        serving->window->postEnded(Error{"This eBook could not start its server on this computer (127.0.0.1)."});
    return 0;
}

int openInWindow(int port) {
    const auto loaded = server::loadBook();
    if (const Result<void> sound = servable(loaded); !sound) {
        MessageBoxW(nullptr, server::platform::widen(sound.error()).c_str(), L"eBook", MB_OK | MB_ICONERROR);
        return 1;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int exitCode = 0;
    {
        windowshead::BookWindow window(faceOf(*loaded));
        Serving serving{&window, port};
        HANDLE server = CreateThread(nullptr, 0, serveForWindow, &serving, 0, nullptr);
        if (!server) {
            MessageBoxW(nullptr, L"This eBook could not start.", L"eBook", MB_OK | MB_ICONERROR);
            return 1;
        }
        window.run();
        // The window is closed: the book ends, through the server's own clean-up.
        // Asked again until it ends: the server may not be watching for the request yet.
        do
            server::StopSignals::request(SIGTERM);
        while (WaitForSingleObject(server, 100) == WAIT_TIMEOUT);
        CloseHandle(server);
        exitCode = serving.exitCode;
    }
    CoUninitialize();
    return exitCode;
}

// True when the console this program runs in was made for it alone: the book was double-clicked.
bool ownsItsConsole() {
    DWORD processes[2];
    return GetConsoleWindow() != nullptr && GetConsoleProcessList(processes, 2) == 1;
}

} // namespace

int main() {
    const Result<Arguments> read = readArguments();
    if (!read) {
        std::fprintf(stderr, "%s\n", read.error().c_str());
        return 2;
    }
    const Arguments& arguments = *read;
    if (arguments.help) {
        printUsage();
        return 0;
    }
    if (arguments.serve) {
        server::ServeOptions options;
        options.port = static_cast<std::uint16_t>(arguments.port);
        return server::runServeMode(options);
    }
    // A reader who double-clicked the book wants its window, not a console.
    if (ownsItsConsole())
        FreeConsole();
    return openInWindow(arguments.port);
}
