#pragma once
// What `quillary check` and `quillary build` report besides the compile itself: the link check's lines
// and the folders `--all` still leaves out. No widgets, no output: the command line prints the lines.
#include "creator/linkcheck/link_check.h"

#include <QString>
#include <QStringList>

namespace quillary {

// A link check put into words.
struct LinkReportText {
    QString summary;        // one line: references followed, broken ones by kind, addresses not checked
    QStringList broken;     // "FILE:LINE:COLUMN: KIND: REFERENCE (why)", one per broken reference
    QStringList external;   // "FILE:LINE:COLUMN: web address: ADDRESS", the same for e-mail addresses
    QStringList unreadable; // "FILE: cannot be read"
    QStringList unchecked;  // "FILE: not checked: REASON", for a file past one of the check's limits
};

// Words for `report`, a check of the folder `startFolder` (absolute, ending in "/"). Paths inside that
// folder are shown under `shownFolder`, the folder as the user named it, so they can be opened from
// where the command ran. `everyFileTaken` says the book takes every file (`--all`), so a file left out
// is one the book cannot hold rather than one the filters skip.
LinkReportText describeLinks(const LinkReport& report, const QString& startFolder, const QString& shownFolder,
                             bool everyFileTaken);

// The hidden folders (names starting with ".") inside `startFolder`, outermost only, in name order per
// level; links to folders are not followed, as the scan does not follow them. Never fails: a folder
// that cannot be read contributes nothing.
QStringList hiddenFoldersUnder(const QString& startFolder);

} // namespace quillary
