/*
 * Chooses between printing the browser's page and printing the bytes of a PDF stored in the book.
 * Both the page's own request and direct calls go through print(), and failures to read or to
 * print end in the same message box.
 */
#include "viewer/reading/print_router.h"

#include "viewer/browser/browser_control.h"
#include "viewer/media/media_panel.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace quillary::viewer {

PrintRouter::PrintRouter(QWidget* window, BrowserControl* browser, const quillary::container::BookIndex& book,
                         std::function<QString()> serverRoot, std::function<bool()> allowed)
    : QObject(window), m_window(window), m_browser(browser), m_book(book), m_serverRoot(std::move(serverRoot)) {
    connect(m_browser, &BrowserControl::printFailed, this, &PrintRouter::printFailed);
    // The switch is asked at each request, so a change takes effect at once. Only this path asks
    // it: print() itself does not, and its callers must decide first.
    connect(m_browser, &QWebEngineView::printRequested, this, [this, allowed = std::move(allowed)] {
        if (allowed())
            print();
    });
}

void PrintRouter::print() {
    // A PDF of the book prints as the document it is; the browser would print its viewer instead.
    const QString path = bookPathOfLink(m_browser->locationUrl(), m_serverRoot());
    // A negative index stands for both a page that is no PDF and a PDF the book does not hold; the
    // browser prints either.
    const int index = path.endsWith(QLatin1String(".pdf")) ? m_book.find(path.toStdString()) : -1;
    if (index < 0) {
        m_browser->printPage();
        return;
    }
    auto document = m_book.read(static_cast<std::size_t>(index));
    if (!document) {
        printFailed(QString::fromStdString(document.error()));
        return;
    }
    // This QByteArray constructor copies the bytes, so the print job does not depend on
    // `document`, which ends with this function.
    m_browser->printDocument(
        QByteArray(reinterpret_cast<const char*>(document->data()), static_cast<qsizetype>(document->size())));
}

// The class has no Q_OBJECT and so no tr() context of its own; the translation is looked up under
// the context named here.
void PrintRouter::printFailed(const QString& reason) {
    // Told, not asked: the window stays usable while the message shows.
    auto* box = new QMessageBox(
        QMessageBox::Warning, m_window->windowTitle(),
        QCoreApplication::translate("quillary::viewer::MainWindow", "The document was not printed.\n%1").arg(reason),
        QMessageBox::Ok, m_window);
    // show() returns at once, so the box lives on the heap and deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

} // namespace quillary::viewer
