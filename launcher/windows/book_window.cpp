#include "book_window.h"

#include "server/platform.h"

#include <shellapi.h>

#include <algorithm>
#include <memory>

namespace quillary::windowshead {

namespace platform = server::platform;

namespace {

constexpr wchar_t kClassName[] = L"QuillaryBook";
// The client area, as large as the splash panel of the book's window on Linux.
constexpr int kClientWidth = 406;
constexpr int kClientHeight = 284;
constexpr int kMargin = 16;
constexpr int kLogoSize = 64;
constexpr UINT kServing = WM_APP + 1; // lParam: a new std::wstring with the start address
constexpr UINT kEnded = WM_APP + 2;   // lParam: a new std::wstring with why serving failed, or null
constexpr UINT_PTR kSplashTimer = 1;
constexpr UINT kSplashMs = 4000;
constexpr int kOpenId = 101;
constexpr int kCloseId = 102;
constexpr COLORREF kSplashBackground = RGB(236, 232, 217);

HFONT messageFont(int scalePercent, bool bold) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW font = metrics.lfMessageFont;
    font.lfHeight = font.lfHeight * scalePercent / 100;
    if (bold)
        font.lfWeight = FW_BOLD;
    return CreateFontIndirectW(&font);
}

} // namespace

BookWindow::BookWindow(BookFace face) : m_face(std::move(face)) {
    m_font = messageFont(100, false);
    m_titleFont = messageFont(150, true);
    m_icon = m_face.icon.makeIcon();
    create();
}

BookWindow::~BookWindow() {
    if (m_window)
        DestroyWindow(m_window);
    if (m_icon)
        DestroyIcon(m_icon);
    DeleteObject(m_font);
    DeleteObject(m_titleFont);
}

void BookWindow::create() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    windowClass.hIcon = m_icon;
    windowClass.hIconSm = m_icon;
    RegisterClassExW(&windowClass);

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRect(&frame, style, FALSE);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT desktop{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
    const std::wstring caption = m_face.title.empty() ? L"eBook" : m_face.title;
    m_window = CreateWindowExW(
        0, kClassName, caption.c_str(), style, desktop.left + (desktop.right - desktop.left - width) / 2,
        desktop.top + (desktop.bottom - desktop.top - height) / 2, width, height, nullptr, nullptr, instance, this);

    auto control = [&](const wchar_t* kind, const wchar_t* text, DWORD extraStyle, int id) {
        HWND child = CreateWindowExW(0, kind, text, WS_CHILD | extraStyle, 0, 0, 0, 0, m_window,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
        return child;
    };
    m_status = control(L"STATIC", L"Opening the book\x2026", SS_LEFT, 0);
    m_address = control(L"EDIT", L"", ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0);
    m_openButton = control(L"BUTTON", L"Open it again", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, kOpenId);
    m_closeButton = control(L"BUTTON", L"Close the book", BS_DEFPUSHBUTTON | WS_TABSTOP, kCloseId);
    layOut();
    if (m_icon) {
        SendMessageW(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
        SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
    }
    m_inSplash = m_face.splash;
    showReadingControls(!m_inSplash);
    if (m_inSplash)
        SetTimer(m_window, kSplashTimer, kSplashMs, nullptr);
}

void BookWindow::layOut() {
    const int buttonWidth = 120;
    const int buttonHeight = 28;
    const int bottom = kClientHeight - kMargin;
    MoveWindow(m_closeButton, kClientWidth - kMargin - buttonWidth, bottom - buttonHeight, buttonWidth, buttonHeight,
               FALSE);
    MoveWindow(m_openButton, kClientWidth - 2 * kMargin - 2 * buttonWidth + 8, bottom - buttonHeight, buttonWidth,
               buttonHeight, FALSE);
    MoveWindow(m_address, kMargin, bottom - buttonHeight - 16 - 24, kClientWidth - 2 * kMargin, 24, FALSE);
    MoveWindow(m_status, kMargin, bottom - buttonHeight - 16 - 24 - 8 - 40, kClientWidth - 2 * kMargin, 40, FALSE);
}

void BookWindow::showReadingControls(bool show) {
    for (HWND child : {m_status, m_address, m_openButton, m_closeButton})
        ShowWindow(child, show ? SW_SHOW : SW_HIDE);
    InvalidateRect(m_window, nullptr, TRUE);
}

void BookWindow::run() {
    ShowWindow(m_window, SW_SHOWNORMAL);
    UpdateWindow(m_window);
    SetForegroundWindow(m_window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(m_window, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void BookWindow::postServing(const std::string& startAddress) {
    PostMessageW(m_window, kServing, 0, reinterpret_cast<LPARAM>(new std::wstring(platform::widen(startAddress))));
}

void BookWindow::postEnded(const Result<void>& served) {
    PostMessageW(m_window, kEnded, 0,
                 reinterpret_cast<LPARAM>(served ? nullptr : new std::wstring(platform::widen(served.error()))));
}

void BookWindow::openInBrowser() {
    // The address is one argument of the "open" verb, never read by a command interpreter.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", m_startAddress.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    SetWindowTextW(m_status, result > 32 ? L"This eBook is open in your web browser"
                                         : L"No web browser could be started here: open this address in one.");
    EnableWindow(m_openButton, TRUE);
}

LRESULT CALLBACK BookWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<BookWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->m_window = window;
    }
    auto* self = reinterpret_cast<BookWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self ? self->handle(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT BookWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_window, &ps);
        paint(dc);
        EndPaint(m_window, &ps);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kSplashTimer) {
            KillTimer(m_window, kSplashTimer);
            m_inSplash = false;
            showReadingControls(true);
            if (m_served)
                openInBrowser();
        }
        return 0;
    case kServing: {
        const std::unique_ptr<std::wstring> address(reinterpret_cast<std::wstring*>(lParam));
        m_startAddress = *address;
        m_served = true;
        SetWindowTextW(m_address, m_startAddress.c_str());
        if (!m_inSplash)
            openInBrowser();
        return 0;
    }
    case kEnded: {
        const std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(lParam));
        if (text)
            MessageBoxW(m_window, text->c_str(), m_face.title.empty() ? L"eBook" : m_face.title.c_str(),
                        MB_OK | MB_ICONINFORMATION);
        DestroyWindow(m_window);
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == kOpenId && !m_startAddress.empty())
            openInBrowser();
        else if (LOWORD(wParam) == kCloseId || LOWORD(wParam) == IDCANCEL)
            DestroyWindow(m_window);
        return 0;
    case WM_DESTROY:
        m_window = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

void BookWindow::paint(HDC dc) {
    RECT client{0, 0, kClientWidth, kClientHeight};
    if (m_inSplash) {
        HBRUSH background = CreateSolidBrush(kSplashBackground);
        FillRect(dc, &client, background);
        DeleteObject(background);
        m_face.splashPicture.drawFitted(dc, client);
        return;
    }
    SetBkMode(dc, TRANSPARENT);
    int textRight = kClientWidth - kMargin;
    if (!m_face.logo.isNull()) {
        const RECT logoBox{kClientWidth - kMargin - kLogoSize, kMargin, kClientWidth - kMargin, kMargin + kLogoSize};
        m_face.logo.drawFitted(dc, logoBox);
        textRight = logoBox.left - kMargin;
    }
    HGDIOBJ old = SelectObject(dc, m_titleFont);
    // The title takes the lines it needs (three at most), the author's name follows right below it.
    const UINT titleFormat = DT_LEFT | DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX;
    RECT titleBox{kMargin, kMargin, textRight, kMargin};
    DrawTextW(dc, m_face.title.c_str(), -1, &titleBox, titleFormat | DT_CALCRECT);
    titleBox.right = textRight;
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    titleBox.bottom = std::min<LONG>(titleBox.bottom, kMargin + 3 * metrics.tmHeight);
    DrawTextW(dc, m_face.title.c_str(), -1, &titleBox, titleFormat);
    SelectObject(dc, m_font);
    if (!m_face.author.empty()) {
        const std::wstring byLine = L"by " + m_face.author;
        RECT authorBox{kMargin, titleBox.bottom + 6, textRight, titleBox.bottom + 30};
        DrawTextW(dc, byLine.c_str(), -1, &authorBox, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    SelectObject(dc, old);
}

} // namespace quillary::windowshead
