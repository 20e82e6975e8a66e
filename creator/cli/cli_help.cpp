/*
 * Defines the text of the help page as one string constant that is fixed at compile time. showHelp
 * decodes it as UTF-8, writes it to the output in one piece and returns kExitDone, and runInfo
 * reaches it that way for a lone --help or -h. Nothing in the text is computed: the defaults,
 * limits, file patterns and exit codes it quotes are plain words, so a change to one of those
 * values in the program does not show here until the text is edited as well.
 */
#include "creator/cli/cli_help.h"

namespace quillary {

// A const array at namespace scope has internal linkage by default; the extern declaration in the
// included header is what makes this one visible to other source files, so that include has to
// stay. The raw string keeps line breaks, indentation, quotes and backslashes exactly as typed,
// which is why the text starts right behind the opening parenthesis: a line break there would
// print an empty first line. The literal ends at the first closing parenthesis directly followed
// by a double quote, so the text may not contain that pair. Readers find the end by the
// terminating null, since the header gives no array size.
const char kHelpPage[] = R"(Usage:
  quillary build FOLDER [options]   make an eBook of the web pages in FOLDER
  quillary build --list FOLDER      show what would go into the eBook, write nothing
  quillary check FOLDER [options]   name every link of the pages to a file the eBook would not hold
  quillary preview FOLDER [options] serve FOLDER as its eBook would, live: each save reloads the pages
  quillary info BOOK                show what an eBook holds and the system its head runs on
  quillary --help | --version       (also: quillary build --help, quillary info --help)

Build options:
  -o, --output FILE     the eBook to write (default: ebook.exe in the current folder); an existing
                        folder receives ebook.exe. An earlier eBook of that name is replaced only when
                        the new one is complete; anything else there (a folder, a device, a read-only
                        file, one of the book's own files, quillary itself) is never replaced.
  --for SYSTEM          the system the eBook runs on: linux (default) or windows. A book for Windows
                        is headed by bookview.exe, taken from beside quillary or from its installed
                        data folder (share/quillary); its name gets ".exe" when it has no extension.
                        The build says which head it wrote; the book's content is the same for both.
  --title T             the book's title (window caption); --author A, --home URL, --email E: shown
                        in the book's info box. Each at most 95 characters and 99 bytes of UTF-8.
  --start PAGE          the start page (default: FOLDER's own index.html or index.htm, else the first
                        page found); --splash IMG and --logo IMG: JPEG pictures (.jpg, .jpeg);
                        --icon ICO: an .ico file. Each names a file in FOLDER, as a path relative to
                        the current folder or to FOLDER.
  --size SIZE           800x600, 1024x768 (default), 1152x864, 1280x1024 or WxH (up to 4 digits each)
  --position POS        center (default), topleft, or TOP,LEFT in pixels (up to 4 digits each)
  --no-print            the reader cannot print the book
  --no-esc              the Escape key does not close the book
  --docs "*.htm*,..."   the document filter (default "*.htm*,*.txt,*.doc,*.pdf,*.js,*.swf,*.xml,*.css,*.ppt");
                        images "*.jpg,*.jpeg,*.gif,*.png,*.ico" are always included
  --no-multimedia       leave out audio and video (*.wav,*.mp3,*.wma,*.wmv,*.mpg,*.mpeg,*.avi,...)
  --all                 take every file of the folder tree, whatever its type (instead of the
                        filters); hidden folders, the eBook being made, files a book cannot hold,
                        pipes, sockets, devices, broken or looping links and folders deeper than
                        31 levels are still left out, and named with the reason
  --exclude PATTERN     leave out the files and folders PATTERN matches (repeatable): a pattern over
                        the path below FOLDER, "*" and "?" within one name, "**" across folders; a
                        pattern without "/" matches a name at any depth; a folder leaves its whole
                        tree out (--exclude "_sources" --exclude "**/*.map" --exclude "old/")
  --follow-outside-links
                        also take in what links on disk lead to outside FOLDER (each is named); by
                        default such a link is left out, as "a link leading out of the book's folder"
  --left-out FILE       write every file left out to FILE, one "PATH<tab>REASON" a line
  --list                print the files, their sizes, the start page and the total; write nothing
  --strict              any file left out or any broken link makes the build fail; files the scan
                        leaves out and broken links stop it before anything is written
  --verbose             name every broken link, every web and e-mail address not checked and every
                        file left out, with its reason
  --no-link-check       build without following the pages' links (large generated pages take time)
  --no-search           build without the book's own search and contents (the page
                        /quillary-search.html, opened in the window with Ctrl+Shift+F)
  --compress            store text files (pages, style sheets, scripts, SVG, JSON, XML, text) as
                        gzip, listed in /quillary-compressed.txt: a smaller book that every reader
                        still opens; the book sends them to browsers compressed or decoded

Preview options (with every build option that chooses files and settings):
  --browser             open the preview in your web browser, not in the book's own window
  --port N              serve on 127.0.0.1:N (default: a free port, as a book draws it)
The preview serves the files a book made with the same options would hold, with the same paths and
headers, from the folder itself; each HTML page gets one script at its end that reloads it when a file
changes. A path the book would not hold gets a page that says why. Ctrl+C (or closing the window) ends it.

The filters: the default document, image and multimedia filters are the classic lists of the wizard's
project page, so today's types (.svg, .webp, .mjs, .wasm, .woff2, .mp4, .webm, .json, ...) are not
taken by default. Add a type with --docs (for example --docs "*.htm*,*.css,*.js,*.svg,*.mp4"; images
"*.jpg,*.jpeg,*.gif,*.png,*.ico" are always added, and patterns of more than three letters after the
dot are cut to three, so "*.woff2" takes what "*.wof" takes), or take every file with --all.

FOLDER is the book's site root: a file is stored as "/" and its path below FOLDER, lower-cased, so a
link that starts with "/" finds the book's own files, as on a web server whose document root is FOLDER,
and no folder above it goes into the book. FOLDER is scanned as the wizard's project page scans it
(hidden folders skipped, also where a link leads into one; links within FOLDER followed, each file
stored under the link's own path; a link leading out of FOLDER left out and named, or followed and named
with --follow-outside-links; a link looping back skipped and named) and every file found goes into the book, except
the eBook being made, up to the 50000 files the viewer indexes and as many as the book's window holds:
the viewer finds the options, the file list and the size table only within 1500000 bytes behind byte
380000 (some 25000 files of short names); a book past that stops with the sizes, before it is written.
Files are ordered by their lower-case paths, letter by letter (Unicode code points), the same on
every machine. Files left out (unreadable, too large, a name a book cannot hold, past the limit) are
named on standard error, the others (--exclude, hidden folders, what the scan passes by) with --verbose;
the closing lines count them by reason and by top-level folder.

Links: after the scan, every href, src, srcset, poster, data, background, CSS url(...) and @import of
the book's pages (.htm, .html, .xhtml, .shtml) and style sheets (.css) is followed as the eBook's window
follows it. `build` prints one summary line (each broken link with --verbose); `check` takes the same
options, writes nothing and names each broken link with its file, line and column: missing, outside
the book's folder, left out of the book (by the filters or a hidden folder), by --exclude or by the
file limit, a folder, written in another letter case than the file's name, or naming one of two files
whose names differ only in letter case (the book serves the other). <link rel="canonical">,
"alternate" and the like, which no browser loads, are not followed. Web and e-mail addresses are listed
with --verbose only.
A page or style sheet past one of the check's limits (64 MB, elements nested 1000 deep, 500 attributes
on one element, 30 seconds, or four times its size plus 96 MB of memory) is named as not checked, with
the reason, and the check goes on.

Exit codes: 0 done; 1 the compile failed, `--strict` found files left out or broken links, or `info`
found no sound eBook; 2 the command line cannot be carried out (the reason is printed). Without arguments
quillary opens its wizard.
)";

} // namespace quillary
