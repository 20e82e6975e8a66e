#pragma once
// TempMediaFile: the file a book's audio or video is unpacked to while it plays. It lives in a folder
// of this running book alone, inside a folder only this user can enter, under the name "smedia." plus
// the kind's extension.
#include "viewer/media/media_kind.h"

#include <QString>

#include <sys/types.h>

namespace quillary::container {
class BookIndex;
}

namespace quillary::viewer {

class TempMediaFile {
public:
    // The name for a media kind ("smedia.wav" … "smedia.wma"); empty for None or any other value.
    static QString nameFor(MediaKind kind);
    // The user's private folder for every book's media: "bookview" in the runtime folder, made 0700
    // when missing. Empty, with `error` set, when it cannot be made or is not the user's own.
    static QString privateFolder(QString* error = nullptr);
    // This process's own folder inside the private folder ("PID-START", START being the process's
    // start time, so a later process that gets the same number is another book), made 0700 when
    // missing. Empty, with `error` set, when it cannot be made or is not the user's own.
    static QString processFolder(QString* error = nullptr);
    // The folder name for process `pid`, or an empty text when that process does not run.
    static QString processFolderName(pid_t pid);
    // Removes the folders of books that no longer run (their process is gone, or its number now
    // belongs to a process started later), with what they hold. Folders of running books and
    // anything not named like a book's folder stay. Returns how many folders went; failures are
    // skipped silently.
    static int removeStaleFolders();

    // Unpacks book file `index` to the kind's name in the process's folder, creating or overwriting it.
    // The file passes through a buffer of at most 1,500,000 bytes, so a large file is never held
    // whole. On failure returns false, errorString() says why and no partial file is left behind;
    // path() is set as soon as the name is known, whether or not the write succeeded.
    bool write(const quillary::container::BookIndex& book, int index, MediaKind kind);

    // Deletes the file, and the process's folder with it when nothing else is left there; false when
    // there was no file or it could not be removed (callers ignore it).
    bool remove();

    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

private:
    QString m_path;
    QString m_error;
};

} // namespace quillary::viewer
