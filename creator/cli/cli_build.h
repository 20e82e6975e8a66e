#pragma once
// `quillary build` and `quillary check`: the scan of a folder, the link check of its pages and, for
// build, the compile of the eBook.
#include "creator/scan/folder_scan.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quillary {

class CliOutput;
class LeftOutLog;
struct BuildRequest;
struct ChosenBook;
namespace container {
struct BookSettings;
}

// The steps `build`, `check` and `preview` share, so each rule of what a book holds lives once.
// The scan of `folder`, with a sign of life on a terminal; `excluded` is the one file it never takes.
ScanResult scanWithProgress(const QString& folder, const ScanFilters& filters, const QString& excluded,
                            CliOutput& output);
// Past the viewer's index: what goes in first, said on `output`.
void chooseUnderTheLimit(ScanResult& scan, const BuildRequest& request, CliOutput& output);
// The book's files and its start page (the folder's own index.html, else its index.htm, else the first
// page), with --start, --splash, --logo and --icon applied to `s`. An exit code, with the reason said,
// when the folder holds no page or a choice names no fitting file.
std::optional<int> chooseBook(const BuildRequest& request, const ScanResult& scan, ChosenBook& book,
                              container::BookSettings& s, CliOutput& output);
// What the scan left out, into `log`.
void logScanLeftOut(const ScanResult& scan, LeftOutLog& log, CliOutput& output);

// `build FOLDER [options]`: writes the eBook (or with --list only lists its files). `creatorFile` is
// the creator file whose viewer stub the book starts with; empty: the running program. Returns the
// exit code.
int runBuild(const QStringList& args, CliOutput& output, const QString& creatorFile);

// `check FOLDER [options]`: the scan and the link check of `build`, and nothing written.
int runCheck(const QStringList& args, CliOutput& output);

// `preview FOLDER [options]`: serves FOLDER as the book made with the same options would, from the files
// on disk, and reloads its open pages on every save, until Ctrl+C. Needs a running Qt event loop's
// application object. Returns the exit code.
int runPreview(const QStringList& args, CliOutput& output, const QString& creatorFile);

} // namespace quillary
