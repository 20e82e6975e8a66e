#pragma once
// The arguments of `build` and `check` read into one request, with the reason when they cannot be
// carried out. The product texts follow the project page's rules and the window size and position the
// build settings page's editors, so a command line accepts what the wizard accepts.
#include "container/options_record.h"
#include "creator/core/book_head.h"
#include "creator/core/display_editors.h"
#include "creator/scan/folder_scan.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quillary {

class CliOutput;

struct BuildRequest {
    QString command = QStringLiteral("build"); // or "check", which reads the same options
    QString folder;
    QString output;
    container::BookSettings settings;
    ScanFilters filters;
    QString start, splash, logo, icon;
    bool list = false;
    bool strict = false;
    bool help = false;
    bool all = false;      // every file, not the filters
    bool verbose = false;  // every broken link and every address not checked
    bool linkCheck = true; // off with --no-link-check, for build only
    bool search = true;    // off with --no-search
    bool compress = false; // --compress: text files stored as gzip
    bool filtersGiven = false;
    QString leftOutFile;                        // --left-out: where the list of files left out goes
    HeadPlatform headFor = HeadPlatform::Linux; // --for: the system the book runs on
    bool browser = false;                       // preview --browser: in the author's browser, not the book's window
    int port = 0;                               // preview --port: the port to serve on; 0 draws one
    QString onlyFile;                           // preview --only: the files the wizard ticked, one book path a line
};

// Reads the arguments of `request.command` into `request`. Returns an exit code when the command ends
// here: after --help (the help shown), or with the reason it cannot be carried out (shown on `output`).
std::optional<int> readRequest(const QStringList& args, BuildRequest& request, CliOutput& output);

} // namespace quillary
