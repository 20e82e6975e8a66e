#pragma once
// The small native window of a book read on Windows: the reader's own browser shows the pages, and this
// window says so, names the book, opens it again and closes it. Runs on the program's main thread; the
// server runs on another and talks to it only through the post*() calls.
#include "book_pictures.h"
#include "container/result.h"

#include <windows.h>

#include <string>

namespace quillary::windowshead {

struct BookFace {
    std::wstring title;
    std::wstring author;
    Picture icon;
    Picture logo;
    bool splash = false; // the book has a splash: shown for four seconds before the start page
    Picture splashPicture;
};

class BookWindow {
public:
    explicit BookWindow(BookFace face);
    ~BookWindow();
    BookWindow(const BookWindow&) = delete;
    BookWindow& operator=(const BookWindow&) = delete;

    // Shows the window and runs its messages until it is closed (by the reader, or by postEnded()).
    void run();

    // From any thread: the book is served at `startAddress`; the browser opens it (after the splash).
    void postServing(const std::string& startAddress);
    // From any thread: serving has ended, as `served` says; a failure's reason is shown before the window
    // closes.
    void postEnded(const Result<void>& served);

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void create();
    void layOut();
    void paint(HDC dc);
    void showReadingControls(bool show);
    // Hands the start address to the reader's default browser and says how that went.
    void openInBrowser();

    BookFace m_face;
    HWND m_window = nullptr;
    HWND m_status = nullptr;
    HWND m_address = nullptr;
    HWND m_openButton = nullptr;
    HWND m_closeButton = nullptr;
    HFONT m_font = nullptr;
    HFONT m_titleFont = nullptr;
    HICON m_icon = nullptr;
    std::wstring m_startAddress;
    bool m_inSplash = false;
    bool m_served = false;
};

} // namespace quillary::windowshead
