#pragma once
// Web and mail addresses leave the book's window only here: to the reader's own programs, started with
// nothing of the window's but standard input, output and error.
#include <QUrl>

namespace quillary::viewer {

// Whether `url` may be handed to the reader's programs at all: http, https and mailto only. Every other
// scheme (ssh:, smb:, file:, a desktop application's own) could start a program with the page's words.
bool mayOpenOutside(const QUrl& url);

// Starts the desktop's opener (xdg-open, found on PATH) for `url`, detached from the window: its only
// descriptors are 0, 1 and 2, so the browser's sockets, shared memory and the book file never reach it.
// Without xdg-open the address goes to QDesktopServices. Returns false, and starts nothing, for an
// address mayOpenOutside() refuses or when no program could be started.
bool openOutside(const QUrl& url);

} // namespace quillary::viewer
