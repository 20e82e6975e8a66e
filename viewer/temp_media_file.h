#pragma once
// TempMediaFile: the file a book's audio or video is unpacked to while it plays. It lives in a folder
// only this user can enter, under the name "smedia." plus the kind's extension.
#include <QString>

namespace quillary::container {
class BookIndex;
}

namespace bookview {

class TempMediaFile {
public:
    // The name for a media kind 1..9 ("smedia.wav" … "smedia.wma"); empty for any other number.
    static QString nameFor(int kind);
    // The user's private folder for the file: "bookview" in the runtime folder, made 0700 when
    // missing. Empty, with `error` set, when it cannot be made or is not the user's own.
    static QString privateFolder(QString* error = nullptr);

    // Unpacks book file `index` to the kind's name in the private folder, creating or overwriting it.
    // The file passes through a buffer of at most 1,500,000 bytes, so a large file is never held
    // whole. On failure returns false, errorString() says why and no partial file is left behind;
    // path() is set as soon as the name is known, whether or not the write succeeded.
    bool write(const quillary::container::BookIndex& book, int index, int kind);

    // Deletes the file; false when there was none or it could not be removed (callers ignore it).
    bool remove();

    QString path() const { return m_path; }
    QString errorString() const { return m_error; }

private:
    QString m_path;
    QString m_error;
};

} // namespace bookview
