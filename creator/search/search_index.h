#pragma once
// The book's own search and contents: built while the book is compiled, stored as one more file of the
// book (a page with its script and its index), so the window and a reader's own browser both use it.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace quillary {

// The reserved book path of the search page. An author's own file of that name wins.
inline constexpr char kSearchBookPath[] = "/quillary-search.html";

// What a page says, as the index takes it.
struct PageText {
    struct Heading {
        int level = 1; // 1 to 6
        QString text;
        QString id; // the heading's own id, or the id of an anchor inside it; empty when none
    };
    QString title; // the <title>, else the first heading, else empty
    QList<Heading> headings;
    QString text; // the visible text, words separated by single spaces
};

// Reads an HTML page in one pass: the title, the headings and the text outside scripts and styles.
// The bytes are read in the character set a browser reads them in (page_encoding.h). Never fails:
// broken markup gives what a browser would mostly show.
PageText extractPageText(const QByteArray& html);
// The same for a page already read as UTF-8 (utf8PageText gives it).
PageText extractPageTextFromUtf8(const QByteArray& utf8);

// Whether a book path names a page the index reads (.html, .htm, .xhtml, .shtml).
bool isIndexedPage(const QString& bookPath);

// The search terms of `text`, as the index stores them and the page's script finds them: letters
// without accents, lower case; words of other scripts whole; Chinese and Japanese as pairs of
// neighbouring characters (a lone character as itself). Common English words and one-letter words
// are left out.
QStringList searchTerms(const QString& text);

// A page with its search terms counted: made on any thread, several at once, so that adding it to
// the index in book order is only a merge.
struct CountedPage {
    struct Term {
        std::string term; // UTF-8
        int count = 0;    // in the text
        bool heading = false;
        bool title = false;
    };
    PageText page;
    std::vector<Term> terms; // each once, in the order the page first has them
};

CountedPage countTerms(PageText page);

// Builds the search page from the pages of one book, added in book order.
class SearchIndexBuilder {
public:
    SearchIndexBuilder();
    ~SearchIndexBuilder();

    void addPage(const QString& bookPath, const PageText& page);
    // The same for a page counted beforehand.
    void addPage(const QString& bookPath, const CountedPage& counted);
    int pageCount() const;
    // Characters of visible text read, for the index's size report.
    qint64 textChars() const;

    // The compact index alone (the terms and where they occur), as the page carries it.
    QByteArray index() const;
    // The complete search page: its script, the book's contents and the index.
    QByteArray page() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace quillary
