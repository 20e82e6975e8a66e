/*
 * Answers the questions that come up while a book is being set up: whether its texts fit, which of
 * them are missing, where the eBook goes, which pictures can be picked and whether a target path
 * already holds an eBook. The functions keep no state, and those that look at the disk only read
 * it. Picture choices pass through two filters: imageFileList narrows the ticked files to images,
 * then pictureChoices asks offeredFor which of these suit one role.
 */
#include "creator/core/book_choices.h"

#include "container/book_index.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace quillary {

namespace {

// Case-sensitive: "a.JPG" does not match ".jpg".
bool containsAny(const QString& text, std::initializer_list<QLatin1String> parts) {
    return std::any_of(parts.begin(), parts.end(), [&](QLatin1String part) { return text.contains(part); });
}

} // namespace

Result<void, QString> checkProductText(const QString& text) {
    const qsizetype bytes = text.toUtf8().size();
    // Counted in code points, so an emoji that takes two QChars counts once. When both limits are
    // exceeded, this one is reported.
    if (text.toUcs4().size() > kProductTextChars)
        return Error{QStringLiteral("longer than %1 characters").arg(kProductTextChars)};
    if (bytes > kProductTextBytes)
        return Error{QStringLiteral("longer than %1 bytes of UTF-8 (its field's room), at %2 bytes")
                         .arg(kProductTextBytes)
                         .arg(bytes)};
    return {};
}

bool productTextFits(const QString& text) {
    return checkProductText(text).ok();
}

QString productTextFullNote() {
    return QStringLiteral("This field is full: it holds at most %1 characters and %2 bytes of text "
                          "(some %3 Chinese, Japanese or Korean characters).")
        .arg(kProductTextChars)
        .arg(kProductTextBytes)
        .arg(kProductTextBytes / 3);
}

bool productTextFull(const QString& text) {
    // An "a" costs one character and one byte, the least any addition can cost; if it does not
    // fit, nothing does.
    return !productTextFits(text + QLatin1Char('a'));
}

QStringList productWarnings(const container::BookSettings& settings) {
    QStringList lines;
    // Only an empty text counts: a title of blanks is the author's choice.
    if (settings.title.empty())
        lines << QStringLiteral("Warning: eBook has no Title.");
    if (settings.author.empty())
        lines << QStringLiteral("Warning: eBook has no Author.");
    if (settings.homePage.empty())
        lines << QStringLiteral("Warning: eBook has no Home Link.");
    if (settings.email.empty())
        lines << QStringLiteral("Warning: eBook has no Email Contact.");
    return lines;
}

bool folderTakesNewFiles(const QString& folder) {
    // The effective user's rights, which are the ones a write is checked against.
    return !folder.isEmpty() && QFileInfo(folder).isDir() &&
           ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

// The second member of the result stays empty when the first choice holds; otherwise it tells the
// user why the book goes elsewhere. The home folder is the last resort and is returned without
// being probed.
OutputFolderDefault defaultOutputFolder(const QString& creatorFolder, const QString& startFolder,
                                        const QString& homeFolder,
                                        const std::function<bool(const QString&)>& takesNewFiles) {
    if (takesNewFiles(creatorFolder))
        return {creatorFolder, {}};
    const QString why = QStringLiteral("Quillary's own folder %1 cannot take new files, so ").arg(creatorFolder);
    if (!startFolder.isEmpty()) {
        // cleanPath drops a trailing slash; with it, "/a/book/" would give "/a/book" as its own
        // parent instead of "/a".
        const QString parent = QFileInfo(QDir::cleanPath(startFolder)).absolutePath();
        if (takesNewFiles(parent))
            return {parent, why + QStringLiteral("the eBook goes beside the start folder, into %1.").arg(parent)};
    }
    return {homeFolder, why + QStringLiteral("the eBook goes into your home folder %1.").arg(homeFolder)};
}

QStringList imageFileList(const QStringList& ticked) {
    QStringList images;
    for (const QString& entry : ticked) {
        if (containsAny(entry, {QLatin1String(".jpg"), QLatin1String(".jpeg"), QLatin1String(".ico")}))
            images << entry;
    }
    return images;
}

bool offeredFor(PickRole role, const QString& bookPath) {
    switch (role) {
    case PickRole::Splash:
    case PickRole::Logo:
        return containsAny(bookPath, {QLatin1String(".jpg"), QLatin1String(".jpeg")});
    case PickRole::Icon:
        return bookPath.contains(QLatin1String(".ico"));
    case PickRole::StartPage:
        break;
    }
    return true;
}

QStringList pictureChoices(PickRole role, const QStringList& imageFiles) {
    // The default comes first and is offered even when no image suits the role.
    QStringList choices{QLatin1String(kDefaultPicture)};
    for (const QString& entry : imageFiles) {
        if (offeredFor(role, entry))
            choices << entry;
    }
    return choices;
}

// Returns the absolute path only for a file that loads as a book and has a container; a missing
// file, a folder or a failed load gives an empty string.
QString earlierEbookAt(const QString& path) {
    const QFileInfo target(path);
    if (!target.isFile())
        return {};
    const auto book = container::BookIndex::load(QFile::encodeName(target.absoluteFilePath()).toStdString());
    return book && book->hasContainer() ? target.absoluteFilePath() : QString();
}

} // namespace quillary
