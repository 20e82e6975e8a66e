#pragma once
// The browser control: the embedded web view the eBook shows its pages in, with the few operations
// and events the window uses.
#include <QElapsedTimer>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <memory>

class QPrinter;
class QWebEngineLoadingInfo;

class QWebEngineProfile;

namespace bookview {

// A page that asks its control before every navigation and never opens another window.
class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    BrowserPage(QWebEngineProfile* profile, QObject* parent);

signals:
    // Before every navigation, in the main frame and in frames: setting *cancel stops it. `fromPage`:
    // a link, a form or a script of the page asked for it, not the window (its address, back,
    // forward or reload).
    void beforeNavigate(const QString& url, bool isMainFrame, bool fromPage, bool* cancel);
    // A link or a script asked for `url` in a new window. No window ever opens, whatever *cancel says;
    // the address is only told.
    void newWindow(const QUrl& url, bool* cancel);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
};

class BrowserControl : public QWebEngineView {
    Q_OBJECT
public:
    // Owns a private, memory-only profile: the book's pages never reach a disk cache.
    explicit BrowserControl(QWidget* parent = nullptr);
    ~BrowserControl() override;

    void navigate(const QString& address);
    // Asks through the print dialog and prints the current page when the reader accepts it.
    void printPage();
    // Asks through the print dialog and prints the PDF document `pdf` (the one the view shows) when
    // the reader accepts it: its own pages, not the viewer around them. A document that cannot be
    // printed is reported through printFailed().
    void printDocument(const QByteArray& pdf);
    // The print dialog: sets the printer up with the reader and answers whether to print.
    void setPrintDialog(std::function<bool(QPrinter&, QWidget*)> dialog) { m_printDialog = std::move(dialog); }

    // The current page's address as text ("about:blank" before the first page).
    QString locationUrl() const;
    // True from the start of a load until it finishes or fails.
    bool isBusy() const { return m_busy; }
    // The cursor over the page, also over the page's own drawing surface.
    void setPageCursor(Qt::CursorShape shape);
    Qt::CursorShape pageCursor() const { return m_cursor; }

    BrowserPage* browserPage() const { return m_page; }
    // Whether the navigation navigationRequested() is asking about is the page's own (not a frame's), and
    // whether the page asked for it (a link, a form, a script) rather than the window.
    bool navigationInMainFrame() const { return m_mainFrameNavigation; }
    bool navigationFromPage() const { return m_navigationFromPage; }
    // True once for each click or Enter/Space the reader gave the page within the last 3 seconds: what
    // lets a link leave the window. A page that navigates by itself has no such action to take.
    bool takeReaderAction();

signals:
    // Before every navigation; setting *cancel stops it.
    void navigationRequested(const QString& url, bool* cancel);
    // A link or a script of the page asked for `url` in a new window, which never opens.
    void newWindowRequested(const QUrl& url, bool* cancel);
    void navigationFailed();
    void progressChanged(int progress, int progressMax);
    void loadCompleted();
    // A file the view could only have saved to disk was refused; `fileName` is its suggested name.
    void downloadRefused(const QString& fileName);
    // A print ended without printing, for the reason given.
    void printFailed(const QString& reason);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QElapsedTimer m_readerAction; // since the reader's last click or key on the page; invalid when taken
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    // The printer the reader set up in the print dialog; null when the reader cancelled.
    std::unique_ptr<QPrinter> askForPrinter();

    QWebEngineProfile* m_profile = nullptr;
    BrowserPage* m_page = nullptr;
    bool m_busy = false;
    bool m_mainFrameNavigation = true;
    bool m_navigationFromPage = false;
    Qt::CursorShape m_cursor = Qt::ArrowCursor;
    std::unique_ptr<QPrinter> m_printer; // alive while a print job runs
    std::function<bool(QPrinter&, QWidget*)> m_printDialog;
};

} // namespace bookview
