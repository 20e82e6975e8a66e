#pragma once
// The creator's command line: `quillary build`, `check`, `info`, --help and --version, handled before
// any window exists. It writes only to the two streams it is given, so it runs the same in the program
// and in a test.
#include "creator/cli/cli_output.h"

#include <QString>
#include <QStringList>

namespace quillary {

// What the command line cannot tell from its streams: whether `out` is a terminal (the program asks its
// standard output) and, for a test, the creator file to build with.
struct CommandLineSetup {
    // Whether `out` is a terminal, which gets progress lines redrawn in place.
    bool terminal = false;
    // The creator file whose viewer stub every book starts with. Empty: the running program.
    QString creatorFile;
};

// Runs the command named in `arguments` (the program's arguments without its own name) and returns the
// exit code (kExitDone, kExitFailed, kExitUsage). Results go to `out`, reasons for failure to `err`.
int runCommandLine(const QStringList& arguments, QTextStream& out, QTextStream& err,
                   const CommandLineSetup& setup = {});

} // namespace quillary
