#pragma once
// The creator's command line: `quillary build`, `quillary info`, --help and --version, handled before
// any window exists.
#include <QStringList>

namespace quillary {

// Exit codes of the command line.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1; // the compile failed, or the book given to `info` is no sound eBook
inline constexpr int kExitUsage = 2;  // the command line cannot be carried out; one line says why

// Runs the command named in `arguments` (the program's arguments without its own name) and returns the
// exit code. Prints results on standard output and reasons for failure on standard error.
int runCommandLine(const QStringList& arguments);

} // namespace quillary
