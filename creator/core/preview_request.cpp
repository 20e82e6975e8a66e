/*
 * Finds the preview program and spells a compile job as its command line; the job is only read.
 * The arguments open with the site folder, worked out from how a chosen file's two paths overlap,
 * and the name of a list file that narrows the folder to the chosen files; nothing here writes
 * that list. Settings follow, and an empty text or a switch left on adds no argument.
 */
#include "creator/core/preview_request.h"

#include "creator/core/book_head.h"
#include "creator/core/display_editors.h"

#include <QDir>
#include <QFileInfo>

namespace quillary {

QString previewProgramPath(const QString& creatorFile) {
    const QString program = creatorFile.isEmpty() ? ownProgramFile() : creatorFile;
    // Links are followed first, so a creator started through a link still finds its neighbours.
    // The canonical path is empty when the file does not exist; the path as given then serves.
    const QString canonical = QFileInfo(program).canonicalFilePath();
    const QString folder = QFileInfo(canonical.isEmpty() ? program : canonical).absolutePath();
    const QString beside = folder + QStringLiteral("/quillary-preview");
    return QFileInfo(beside).isExecutable()
               ? beside
               : QDir::cleanPath(folder + QStringLiteral("/" QUILLARY_INSTALLED_PREVIEW_DIR "/quillary-preview"));
}

QString chosenFolder(const CompileJob& job) {
    for (const BookFile& file : job.chosenFiles) {
        // The real path ends in the book path's letters, in their own case.
        const qsizetype root = file.sourcePath.size() - file.bookPath.size();
        // With "/home/ann/Book/Ch/A.htm" known as "/ch/a.htm", root is 23 - 9 = 14, and the first
        // 15 characters give "/home/ann/Book/". A file stored under an unrelated book path fails
        // the comparison and the next one is tried.
        if (root >= 0 && file.sourcePath.mid(root).compare(file.bookPath, Qt::CaseInsensitive) == 0)
            return file.sourcePath.left(root + 1);
    }
    return {};
}

QStringList previewArguments(const CompileJob& job, const QString& onlyFile) {
    const container::BookSettings& s = job.settings;
    // Every file the wizard ticked is found, whatever the filters it was ticked under; --only keeps those.
    QStringList args{QStringLiteral("preview"), chosenFolder(job),
                     QStringLiteral("--only"),  onlyFile,
                     QStringLiteral("--all"),   QStringLiteral("--follow-outside-links")};
    const struct {
        const char* option;
        const std::string& value;
    } texts[] = {{"--title", s.title}, {"--author", s.author}, {"--home", s.homePage}, {"--email", s.email}};
    for (const auto& [option, value] : texts)
        if (!value.empty())
            args << QLatin1String(option) << QString::fromStdString(value);
    const struct {
        const char* option;
        const std::string& bookPath;
    } picks[] = {{"--start", s.startPage}, {"--splash", s.splashFile}, {"--logo", s.logoFile}, {"--icon", s.iconFile}};
    // The settings hold book paths, but the option takes the file on disk. A pick that matches no
    // chosen file, such as an empty one, adds no option.
    for (const auto& [option, bookPath] : picks)
        for (const BookFile& file : job.chosenFiles)
            if (file.bookPath.toStdString() == bookPath)
                args << QLatin1String(option) << file.sourcePath;
    const QString size = QString::fromStdString(s.sizePreset);
    if (!size.isEmpty())
        args << QStringLiteral("--size")
             << (size == DisplayEditors::sizeEntries().value(DisplayEditors::kCustomSize)
                     ? QStringLiteral("%1x%2").arg(QString::fromStdString(s.widthText),
                                                   QString::fromStdString(s.heightText))
                     : size);
    // Other positions are written as numbers, top before left.
    args << QStringLiteral("--position")
         << (s.positionIndex == DisplayEditors::kTopAndLeft ? QStringLiteral("topleft")
             : s.positionIndex == DisplayEditors::kDesktopCenter
                 ? QStringLiteral("center")
                 : QStringLiteral("%1,%2").arg(QString::fromStdString(s.topText), QString::fromStdString(s.leftText)));
    if (!s.allowPrint)
        args << QStringLiteral("--no-print");
    if (!s.quitWithEsc)
        args << QStringLiteral("--no-esc");
    if (!job.searchIndex)
        args << QStringLiteral("--no-search");
    return args;
}

} // namespace quillary
