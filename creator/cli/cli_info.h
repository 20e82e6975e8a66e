#pragma once
// `quillary info BOOK`: what an eBook holds, read as the viewer reads it, and whatever makes it unsound.
#include <QStringList>

namespace quillary {

class CliOutput;

// Returns kExitDone for a sound eBook, kExitFailed for a file that is none or an unsound one.
int runInfo(const QStringList& args, CliOutput& output);

} // namespace quillary
