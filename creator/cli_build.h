#pragma once
// `quillary build` and `quillary check`: the scan of a folder, the link check of its pages and, for
// build, the compile of the eBook.
#include <QString>
#include <QStringList>

namespace quillary {

class CliOutput;

// `build FOLDER [options]`: writes the eBook (or with --list only lists its files). `creatorFile` is
// the creator file whose viewer stub the book starts with; empty: the running program. Returns the
// exit code.
int runBuild(const QStringList& args, CliOutput& output, const QString& creatorFile);

// `check FOLDER [options]`: the scan and the link check of `build`, and nothing written.
int runCheck(const QStringList& args, CliOutput& output);

} // namespace quillary
