#pragma once
// The link check: reads the pages and style sheets that go into a book and names every reference to a
// local file the book will not hold, with the page, line and column where it is written. Runs before a
// book is made (`quillary check`) and after `quillary build`. No widgets; the HTML parser stays inside.
#include "creator/folder_scan.h"

#include <QList>
#include <QString>

namespace quillary {

enum class LinkKind {
    Missing,     // no file of that name exists
    Outside,     // the file lies outside the book's folder (or is a file: address), so no book can hold it
    LeftOut,     // the file exists in the folder but the filters (or a hidden folder) leave it out
    LetterCase,  // written in another letter case than the file's name: the book finds it (it ignores
                 // case), a case-sensitive web server does not
    Folder,      // names a folder; the book serves files only
    WebAddress,  // http:, https:, ftp: or //host: not checked, listed on request
    MailAddress, // mailto:, listed on request
};

// One reference. `line` and `column` count from 1, columns in characters, a tab as one.
struct LinkFinding {
    QString file; // the page or style sheet, as a real path
    int line = 0;
    int column = 0;
    LinkKind kind = LinkKind::Missing;
    QString reference; // as written in the page, entities decoded
    QString target;    // the real path it names (for LetterCase: the file that exists); the address itself
                       // for web and mail addresses
};

struct LinkReport {
    QList<LinkFinding> broken;   // local references the book cannot serve as written, in page and line order
    QList<LinkFinding> external; // web and mail addresses, in the same order
    int filesChecked = 0;        // pages and style sheets read
    int referencesChecked = 0;   // local references followed, the sound ones included
    QStringList unreadable;      // pages or style sheets that could not be read
};

// True for the book paths the check reads as pages (.htm, .html, .xhtml, .shtml) or as style sheets (.css).
bool isLinkCheckedPage(const QString& bookPath);
bool isLinkCheckedStyleSheet(const QString& bookPath);

// Checks every page and style sheet among `bookFiles` (the files the book will hold) against that same
// list. `startFolder` is the folder the book is made from (absolute, as normalizeStartFolder gives it);
// references that resolve outside it are Outside. References are resolved as the book's window resolves
// them: against the page's own address (or its <base href>), with "?query" and "#fragment" dropped,
// percent escapes decoded and backslashes read as "/". Pages that are not UTF-8 are read in the character
// set they declare. Never fails: a file that cannot be read is listed in `unreadable` and skipped.
LinkReport checkLinks(const QString& startFolder, const QList<ScanEntry>& bookFiles);

// A short description of a kind for reports, e.g. "missing" or "left out by the filters".
QString linkKindText(LinkKind kind);

} // namespace quillary
