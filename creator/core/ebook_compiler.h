#pragma once
// The eBook compiler: copies the book's head (see book_head.h) and appends the book behind it.
#include "container/key_table.h"
#include "container/options_record.h"
#include "creator/core/book_head.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace quillary {

struct LinkCheckRun;

// One chosen file: the path the book knows it by, and the file on disk that fills it.
struct BookFile {
    QString bookPath;   // lower-case absolute path with "/" separators, as the FileList stores it
    QString sourcePath; // the real path to open
};

// Everything one compile reads from the wizard's pages (or from the command line).
struct CompileJob {
    QList<BookFile> chosenFiles; // in book order
    // The build settings page's controls and the product information. The compile writes a chosen
    // size preset into widthText/heightText, as the page's size editors show it afterwards.
    container::BookSettings settings;
    QString outputFolder;
    QString outputName = QStringLiteral("ebook.exe");
    // The creator's own file, which carries the viewer stub from byte 650000 and beside which the
    // Windows head lies. Empty: the running program.
    QString creatorFile;
    // The system the book runs on, which decides its head (see findBookHead). A book for Windows whose
    // output name has no extension is written with ".exe" added (see outputNameFor).
    HeadPlatform headFor = HeadPlatform::Linux;
    // Whether the book gets its own search page and contents (see search_file.h). The wizard and the
    // command line turn it on (the command line's --no-search off); a bare job makes the book as chosen.
    bool searchIndex = false;
    // When given, the book's search reads the pages for this link check too (see link_check.h), and
    // the compile leaves its report there. Not owned.
    LinkCheckRun* linkCheck = nullptr;
    // Whether text files (see book_compression.h) are stored as gzip, listed in the book's
    // /quillary-compressed.txt; the container's format is the same either way.
    bool compress = false;
};

enum class CompileOutcome {
    Done,
    NotCreated,  // the output file could not be created; nothing was written
    WriteFailed, // the output file could not be written; an earlier eBook of that name is kept
    Stopped,     // the compile could not start (no usable head, a book the viewer could not index)
    Cancelled,   // the author stopped it (see CompileObserver::stopRequested); nothing was written
};

// What a compile tells whoever shows it: the status window and the command line implement it.
class CompileObserver {
public:
    virtual ~CompileObserver() = default;
    // One line for the status list, in the product's own words.
    virtual void statusLine(const QString& line) = 0;
    // Once per chosen file, after its contents were stored or it was left out.
    virtual void progressStep() = 0;
    // A chosen file that is not in the book (unreadable, too large, a name a book cannot hold, another
    // file under the same book path). The status window shows it as one more line.
    virtual void leftOut(const QString& line) { statusLine(line); }
    // After every piece of a file's contents: bytes stored so far of all files' bytes, for a bar that
    // moves within a large file too.
    virtual void bytesStored(qint64 done, qint64 total) {
        Q_UNUSED(done);
        Q_UNUSED(total);
    }
    // Asked before each file is sized and after each piece is written, from the compiling thread: true ends
    // the compile within a piece (4 MB), as CompileOutcome::Cancelled, with the temporary file removed and
    // an earlier eBook of the same name as it was.
    virtual bool stopRequested() { return false; }
    // Last call of every compile, finished or stopped.
    virtual void compileEnded(CompileOutcome outcome) = 0;
};

struct CompileResult {
    CompileOutcome outcome = CompileOutcome::Stopped;
    QString outputPath;
    int storedFiles = 0;      // files in the book's FileList
    int leftOutFiles = 0;     // chosen files reported through CompileObserver::leftOut
    qint64 originalBytes = 0; // the stored files' own sizes, in all
    qint64 storedBytes = 0;   // what their payloads take in the book (less when compressed)
    int compressedFiles = 0;  // files stored as gzip
    int keySeed = 0;          // the seed the book was written with; 0 when none was chosen
};

// Product texts (title, author, home page, e-mail) are stored in 100-byte fields with their zero byte,
// and their editors take at most kProductTextChars characters (code points).
inline constexpr qsizetype kProductTextBytes = 99;
inline constexpr int kProductTextChars = 95;
// Book paths chosen as start page or picture have the same room.
inline constexpr qsizetype kPathFieldBytes = 99;

// Checks that the file at `path` may receive an eBook, failing with why not: an existing target must be
// a regular file whose mode allows writing, and neither one of `chosenFiles` nor the creator's own file
// `creatorFile` (compared as files, by device and inode, so links and other spellings of the same file
// count). A missing target is fine when its folder exists. Never changes anything.
Result<void, QString> checkOutputTarget(const QString& path, const QList<BookFile>& chosenFiles,
                                        const QString& creatorFile);

// The key seed for a book with `options`: the first of the twenty seeds, counted from `preferred` and
// wrapping from 29 to 10, under which no option text is cut short (options mode stores a byte whose
// value plus its key makes 256 as 0, which ends the text). When every seed cuts something, the seed
// that keeps every book path whole and cuts the fewest characters of the product texts is taken (the
// first of equals); `cutTexts` then names the cut fields. Returns 0 when every seed cuts a book path
// (start page or picture), which the book cannot do without.
int chooseBookSeed(const container::OptionsRecord& options, int preferred,
                   std::vector<container::OptionField>* cutTexts = nullptr);

// The output path from the output folder and file name. A folder that ends in a separator (a root
// such as "/" or "c:\") takes the name directly; any other folder gets a "/" between them.
QString outputPath(const QString& folder, const QString& name);

// The key seed of this run of the creator: drawn from the clock on first use, then the same for every
// compile, so books made in one run share their seed.
int runKeySeed();

// Runs compiles. Holds the key table of the run and the one work buffer every copy goes through.
class EbookCompiler {
public:
    // Compiles with this run's key seed.
    EbookCompiler();
    // Compiles with a given preferred seed (10..29); a book whose option texts it would cut gets the
    // next seed that keeps them whole (see chooseBookSeed). Tests pass each seed in turn.
    explicit EbookCompiler(int keySeed);

    int keySeed() const { return m_keys.seed(); }

    // Writes the eBook for `job` and reports every step to `observer`. The eBook is written to a
    // temporary file beside the target and renamed into place only when complete, so a failed compile
    // leaves an earlier eBook of the same name as it was. A target that may not be replaced (see
    // checkOutputTarget) ends the compile before anything is written, with the reason as the last line.
    // Unreadable files are left out of the book with a line each. Never throws for file problems; the
    // outcome says how it ended.
    CompileResult compile(CompileJob& job, CompileObserver& observer);

private:
    container::KeyTable m_keys;
    std::vector<std::uint8_t> m_buffer; // the work buffer, allocated on the first compile
};

} // namespace quillary
