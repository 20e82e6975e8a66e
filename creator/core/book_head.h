#pragma once
// The head of an eBook: the program every book starts with, which serves the book appended behind it.
// A book for Linux gets the viewer stub the creator's own file carries from byte 650000; a book for
// Windows gets bookview.exe, a finished Windows head installed beside the creator. The container behind
// either head is the same to the byte.
#include "container/result.h"

#include <QString>

namespace quillary {

enum class HeadPlatform { Linux, Windows };

// The file name of the Windows head, beside the creator's program file or in its installed data folder.
inline constexpr char kWindowsHeadName[] = "bookview.exe";

// Where the bytes of a book's head come from: `size` bytes of `file` from `offset` on.
struct BookHead {
    HeadPlatform platform = HeadPlatform::Linux;
    QString file;
    qint64 offset = 0;
    qint64 size = 0;

    // The line a build prints about the head, e.g. "eBook for Windows: head bookview.exe, 380000 bytes,
    // from /usr/share/quillary/bookview.exe" ("head bookview" for Linux).
    QString summary() const;
};

// "linux" or "windows", as the command line and the wizard's settings spell them.
QString platformKey(HeadPlatform platform);
// The platform `key` names (letter case ignored), or false when it names none.
bool platformFromKey(const QString& key, HeadPlatform* platform);

// The path of the running program's own file.
QString ownProgramFile();

// Finds and checks the head for `platform` of the creator whose program file is `creatorFile` (empty:
// the running program). Linux: the creator file from byte 650000 on. Windows: bookview.exe in the
// creator file's folder, else in the installed data folder (share/quillary beside bin/); the one beside
// is taken whenever it exists, fit or not. Either head must be readable, at least 380000 bytes long and of
// even length, and hold no section marker behind byte 380000 (a reader would take it for the book); a
// Windows head must also start with "MZ". Reads the head; changes nothing. Fails when no fit head is
// there (missing, damaged, unreadable), saying why in one sentence that names the places looked at, and
// for Windows that books for Linux are still made.
Result<BookHead, QString> findBookHead(HeadPlatform platform, const QString& creatorFile);

// The output name for a book with a head for `platform`: a Windows book whose name has no extension (no
// dot) gets ".exe", which Windows runs programs by; any other name is kept as it is.
QString outputNameFor(const QString& name, HeadPlatform platform);

} // namespace quillary
