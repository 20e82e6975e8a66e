#pragma once
// The rules by which the author's choices become a book, shared by the wizard's pages and the command
// line: the product information limits and the warnings for what is left empty, the output folder and an
// earlier book in the output's place, the picture lists offered for splash, logo and icon, and the move of
// a picked file towards the front of the chosen files. No widgets.
#include "container/result.h"
#include "creator/core/ebook_compiler.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace quillary {

// Checks that `text` can be stored whole in a product information field (title, author, home page,
// e-mail): at most kProductTextChars characters and kProductTextBytes bytes of UTF-8 (both limits are
// the compiler's). A longer text is refused, never cut; the failure says which limit it passes:
// "longer than 95 characters", or "longer than 99 bytes of UTF-8 (its field's room), at 136 bytes".
Result<void, QString> checkProductText(const QString& text);
// True when checkProductText takes `text`.
bool productTextFits(const QString& text);

// What a product information editor says once it is full: no more text fits its field, in characters
// or in bytes (about 33 Chinese, Japanese or Korean characters fill it, at three bytes each).
QString productTextFullNote();
// True when `text` has no room left for one more character of plain Latin text.
bool productTextFull(const QString& text);

// The status window's warnings for empty product information, in its order.
QStringList productWarnings(const container::BookSettings& settings);

// True when `folder` can take a new file from this user: the compiler writes a book beside its target
// and renames it into place, so the folder itself must be writable and searchable.
bool folderTakesNewFiles(const QString& folder);

// Where the wizard's output folder starts, and why when it is not the creator's own folder.
struct OutputFolderDefault {
    QString folder;
    QString note; // for the output folder's hint; empty when the folder is the creator's own
};

// The output folder starts as `creatorFolder`, the folder that holds the creator, as long as it can take
// new files. A creator installed in a system folder cannot write there, so the book then goes to the
// parent of the chosen start folder (`startFolder`, empty before one is chosen: the author's own place,
// and outside the folder the next scan reads), and failing that to `homeFolder`. `takesNewFiles` is the
// folder test (tests pass their own).
OutputFolderDefault defaultOutputFolder(const QString& creatorFolder, const QString& startFolder,
                                        const QString& homeFolder,
                                        const std::function<bool(const QString&)>& takesNewFiles = folderTakesNewFiles);

// The absolute path of the file at `path` when that file is an eBook (a book container behind a viewer),
// else an empty string. A new build into the place of an earlier one leaves that one out of its scan,
// so that no build swallows the book before it. Never fails: an unreadable file is no eBook.
QString earlierEbookAt(const QString& path);

// The first entry of the splash, logo and icon lists: no picture of the book's own.
inline constexpr char kDefaultPicture[] = "Default";

// What a picked file is for, and where it moves in the chosen files.
enum class PickRole {
    StartPage = 0,
    Splash = 1,
    Logo = 2,
    Icon = 3,
};

// ImageFileList: the entries of `ticked` (the file list's ticked entries, in list order) whose names
// contain ".jpg", ".jpeg" or ".ico".
QStringList imageFileList(const QStringList& ticked);

// True when `bookPath` may be offered for `role` among pictures: ".jpg"/".jpeg" for the splash and the
// logo, ".ico" for the icon. Any name is a candidate start page here (the content file list decides).
bool offeredFor(PickRole role, const QString& bookPath);

// The choices of a picture box: "Default", then every ImageFileList entry that fits `role`.
QStringList pictureChoices(PickRole role, const QStringList& imageFiles);

// Moves the first chosen file named `bookPath` to the place of `role` (0 start page, 1 splash, 2 logo,
// 3 icon), only when more than 5 files are chosen; the files between shift by one. "Default" and a path
// that is not chosen move nothing. Returns true when the list changed. `Entry` has a `bookPath` member
// (BookFile, ScanEntry).
template <typename Entry> bool moveForward(QList<Entry>& chosenFiles, const QString& bookPath, PickRole role) {
    if (chosenFiles.size() <= 5 || (role != PickRole::StartPage && bookPath == QLatin1String(kDefaultPicture)))
        return false;
    qsizetype from = 0;
    while (from < chosenFiles.size() && chosenFiles[from].bookPath != bookPath)
        ++from;
    const auto to = static_cast<qsizetype>(role);
    if (from == chosenFiles.size() || from == to)
        return false;
    chosenFiles.move(from, to);
    return true;
}

} // namespace quillary
