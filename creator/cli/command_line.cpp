/*
 * Picks the command by the first argument, hands it the remaining ones and returns its exit code.
 * runCommandLine wraps the two streams in one CliOutput and passes that to the command. build,
 * info and check are called as functions in this process, while preview replaces the process, so
 * startPreviewProgram returns only when that start fails.
 */
#include "creator/cli/command_line.h"

#include "creator/cli/cli_build.h"
#include "creator/cli/cli_help.h"
#include "creator/cli/cli_info.h"
#include "creator/cli/printable.h"
#include "creator/core/book_head.h"
#include "creator/core/ebook_compiler.h"
#include "creator/core/preview_request.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace quillary {

namespace {

// `quillary preview` is the preview program beside quillary (in a build) or in its installed libexec
// folder, which takes over this process: its output, its Ctrl+C and its exit code are the command's.
int startPreviewProgram(const QStringList& args, CliOutput& output, const QString& creatorFile) {
    const QString program = previewProgramPath(creatorFile);
    // A program's argument list starts with its own path; "preview" is put back because the caller
    // has cut it off.
    std::vector<QByteArray> kept{QFile::encodeName(program), QByteArrayLiteral("preview")};
    for (const QString& arg : args)
        kept.push_back(arg.toLocal8Bit());
    // argv holds bare pointers into kept, so kept must be complete before this loop and stay alive
    // until execv.
    std::vector<char*> argv;
    for (QByteArray& arg : kept)
        argv.push_back(arg.data());
    // execv finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    // The preview takes its window program from this creator's file.
    const QString creator = QFileInfo(creatorFile.isEmpty() ? ownProgramFile() : creatorFile).canonicalFilePath();
    // Set before execv, since the new program inherits the environment as it stands then.
    qputenv(kPreviewCreatorVariable, QFile::encodeName(creator));
    ::execv(argv[0], argv.data());
    return output.cannotRun(QStringLiteral("cannot start the preview program %1 (%2); it comes with quillary: "
                                           "build or install Quillary whole")
                                .arg(program, QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

int runCommandLine(const QStringList& arguments, QTextStream& out, QTextStream& err, const CommandLineSetup& setup) {
    CliOutput output(out, err, setup.terminal);
    // first() below needs at least one argument.
    if (arguments.isEmpty())
        return output.usageError(QStringLiteral("no command given; use quillary build FOLDER"));
    const QString command = arguments.first();
    const QStringList rest = arguments.mid(1);
    // Only the first word is tested here; "build --help" is left to the build command.
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help"))
        return showHelp(output);
    if (command == QLatin1String("--version")) {
        output.line(QStringLiteral("quillary %1").arg(QStringLiteral(QUILLARY_VERSION)));
        return kExitDone;
    }
    if (command == QLatin1String("build"))
        return runBuild(rest, output, setup.creatorFile);
    if (command == QLatin1String("info"))
        return runInfo(rest, output);
    if (command == QLatin1String("check"))
        return runCheck(rest, output);
    if (command == QLatin1String("preview"))
        return startPreviewProgram(rest, output, setup.creatorFile);
    return output.usageError(QStringLiteral("unknown command \"%1\"").arg(printable(command)));
}

} // namespace quillary
