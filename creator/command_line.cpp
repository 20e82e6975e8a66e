/*
 * Picks a command by the first argument alone and hands the arguments after it to that command's
 * function, whose return value becomes the exit code.
 */
#include "creator/command_line.h"

#include "creator/cli_build.h"
#include "creator/cli_help.h"
#include "creator/cli_info.h"
#include "creator/printable.h"

namespace quillary {

int runCommandLine(const QStringList& arguments, QTextStream& out, QTextStream& err, const CommandLineSetup& setup) {
    CliOutput output(out, err, setup.terminal);
    if (arguments.isEmpty())
        return output.usageError(QStringLiteral("no command given; use quillary build FOLDER"));
    // first() needs a non-empty list, which the check above guarantees.
    const QString command = arguments.first();
    // `build docs` leaves `docs`; a lone `build` passes on an empty list.
    const QStringList rest = arguments.mid(1);
    // Matches only in first place: in `build --help` the option goes to runBuild with the rest.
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
    // The comparisons are case-sensitive, so `Build` ends here too.
    return output.usageError(QStringLiteral("unknown command \"%1\"").arg(printable(command)));
}

} // namespace quillary
