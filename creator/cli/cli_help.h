#pragma once
// The command line's help page: `quillary --help`, `build --help`, `check --help` and `info --help`.
// The manual page is made from it.
#include "creator/cli/cli_output.h"

namespace quillary {

// The help page, in UTF-8.
extern const char kHelpPage[];

// Shows the help page. Returns kExitDone.
inline int showHelp(CliOutput& output) {
    output.write(QString::fromUtf8(kHelpPage));
    return kExitDone;
}

} // namespace quillary
