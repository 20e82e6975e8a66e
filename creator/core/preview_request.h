#pragma once
// How the creator asks for a preview: the preview program it starts (`quillary preview`, the wizard's
// Preview button) and, for the wizard, the command line that previews its chosen files and settings.
#include "creator/core/ebook_compiler.h"

#include <QString>
#include <QStringList>

namespace quillary {

// The creator's file (whose viewer stub carries the window program) goes to the preview program in this
// variable.
inline constexpr char kPreviewCreatorVariable[] = "QUILLARY_CREATOR";

// The preview program: beside the creator's real file in a build, else in its installed libexec folder
// found from there. `creatorFile` empty: the running program.
QString previewProgramPath(const QString& creatorFile);

// The folder `job`'s chosen files were found in (the book's site root, ending in "/"), or empty.
QString chosenFolder(const CompileJob& job);

// The preview program's arguments for `job`: its folder, every file it would take (`onlyFile` names the
// file that lists the chosen files' book paths, one a line) and the book's settings, as the command line
// takes them.
QStringList previewArguments(const CompileJob& job, const QString& onlyFile);

} // namespace quillary
