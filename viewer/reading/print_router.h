#pragma once
// Where a print goes: a PDF of the book prints as the document it is, any other page as the browser
// draws it; a page's own print request obeys the book's print switch like the toolbar does.
#include "container/book_index.h"

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace quillary::viewer {

class BrowserControl;

class PrintRouter : public QObject {
public:
    // `book` and `browser` must outlive the router; `serverRoot` gives the server's address of the
    // book's root; `allowed` says whether printing is allowed now. Failures are told in a message
    // box over `window`, which owns the router.
    PrintRouter(QWidget* window, BrowserControl* browser, const quillary::container::BookIndex& book,
                std::function<QString()> serverRoot, std::function<bool()> allowed);

    // Asks through the print dialog and prints the page the window shows.
    void print();

private:
    void printFailed(const QString& reason);

    QWidget* m_window;
    BrowserControl* m_browser;
    const quillary::container::BookIndex& m_book;
    std::function<QString()> m_serverRoot;
};

} // namespace quillary::viewer
