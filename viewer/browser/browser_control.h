#pragma once
// The browser control: the embedded web view the eBook shows its pages in, with the few operations
// and events the window uses.
#include "viewer/browser/navigation_rules.h"

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <optional>

class QPrinter;
class QWebEngineLoadingInfo;

class QWebEngineProfile;

namespace quillary::viewer {

// Answers whether a navigation goes ahead in the window; a new window never opens, whatever it answers.
using NavigationCheck = std::function<bool(const Navigation&)>;

// The browser's report of what started a navigation, in the window's own terms.
NavigationKind navigationKindOf(QWebEnginePage::NavigationType type);

// A page that asks before every navigation, in the main frame and in frames, and for every new window,
// which never opens.
class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    // `ask` is called with the navigation's address, kind and frame, and answers whether it goes ahead.
    BrowserPage(QWebEngineProfile* profile, QObject* parent, NavigationCheck ask);
    bool ask(const Navigation& navigation) const { return m_ask(navigation); }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    NavigationCheck m_ask;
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
    // Who decides each navigation from now on; without one, every navigation goes ahead. The answer is
    // taken at once, inside the browser's own check.
    void setNavigationCheck(NavigationCheck check) { m_check = std::move(check); }

signals:
    // Before every navigation, told just before the check decides it.
    void navigationRequested(const QString& url);
    // A link or a script of the page asked for `url` in a new window, which never opens.
    void newWindowRequested(const QUrl& url);
    void navigationFailed();
    void progressChanged(int progress, int progressMax);
    void loadCompleted();
    // A file the view could only have saved to disk was refused; `fileName` is its suggested name.
    void downloadRefused(const QString& fileName);
    // A print ended without printing, for the reason given.
    void printFailed(const QString& reason);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool askAbout(Navigation navigation);
    // When the reader last clicked the page or pressed Enter or Space on it: what lets a link leave
    // the window. A page that navigates by itself has no such gesture behind it.
    std::optional<qint64> m_readerActionAt;
    NavigationCheck m_check;
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    // The printer the reader set up in the print dialog; null when the reader cancelled.
    std::unique_ptr<QPrinter> askForPrinter();

    QWebEngineProfile* m_profile = nullptr;
    BrowserPage* m_page = nullptr;
    bool m_busy = false;
    Qt::CursorShape m_cursor = Qt::ArrowCursor;
    std::unique_ptr<QPrinter> m_printer; // alive while a print job runs
    std::function<bool(QPrinter&, QWidget*)> m_printDialog;
};

} // namespace quillary::viewer
