#pragma once
// The eBook's main window, a fixed browser frame with its own picture toolbar.
#include "browser_control.h"
#include "media_panel.h"
#include "picture_button.h"
#include "reader_keys.h"
#include "reading_place.h"
#include "restriction_store.h"
#include "server/content_server.h"
#include "server_pump.h"

#include "container/book_index.h"

#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QUrl;

namespace bookview {

class FindBar;
class SearchPanel;
class InfoBox;
class SplashWindow;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Runs the start-up sequence over the loaded `book`: hooks, window geometry on the primary screen,
    // caption, logo place, print switch, server start and the blank first page. When no port can be
    // had, says so in a message box and startFailed() is true; the caller then ends.
    MainWindow(quillary::container::BookIndex book, RestrictionStore restrictions, QWidget* parent = nullptr);
    // Runs the last clean-up (FormDestroy).
    ~MainWindow() override;

    // The info box and splash window, made after this window; both must outlive it or be detached.
    void attach(InfoBox* infoBox, SplashWindow* splash);
    // What ending the application means; by default leaving the event loop.
    void setEndApplication(std::function<void()> end) { m_endApplication = std::move(end); }

    // How an address outside the book (a web site, a mail link) is opened; by default in the reader's
    // own browser or mail program.
    void setOpenExternal(std::function<void(const QUrl&)> open) { m_openExternal = std::move(open); }
    // Where the reader's places are kept; by default in the user's configuration folder. Takes effect
    // for the first page only when set before the window is first shown.
    void setReadingPlaces(ReadingPlaces places) { m_places = std::move(places); }

    bool startFailed() const { return m_startFailed; }
    const quillary::container::BookIndex& book() const { return m_book; }
    quillary::server::ContentServer& server() { return *m_server; }
    // The server's address of a book path ("http://127.0.0.1:PORT/...").
    QString serverAddress(const QString& bookPath) const;
    const RestrictionStore& restrictions() const { return m_restrictions; }
    bool forwardPending() const { return m_forwardPending; }
    bool firstNavigationPending() const { return m_firstNavigation; }

    // The toolbar's actions and the window's handlers, named as the reader's documentation names them.
    void home1Click();
    void back1Click();
    void forward1Click();
    void stop1MouseUp();
    void refresh1Click();
    void print1Click();
    void about1Click();
    void quit1Click();
    void ButtonUPTimer();

    void WebBeforeNavigate2(const QString& url, bool* cancel);
    void WebNavigateError();
    void WebNewWindow2(bool* cancel);
    void WebProgressChange(int progress, int progressMax);
    void WebDocumentComplete();
    void WebDownloadRefused(const QString& fileName);
    void WebPrintFailed(const QString& reason);

    // A stop signal (SIGTERM, SIGINT, SIGHUP) arrived: the window closes with its usual clean-up and
    // the application ends.
    void StopSignalReceived();

    void AppActivate();
    void AppDeactivate();
    void FormActivate();
    void FormKeyDown(int key);

    // A reader's key or mouse button: does what the toolbar would (nothing when its button is
    // disabled), zooms, finds. Returns false when the key is not ours (None, or Escape with nothing of
    // ours open), so it goes on to the page and the book's own Escape rule.
    bool readerAction(ReaderAction action);
    FindBar* findBar() const { return m_findBar; }
    SearchPanel* searchPanel() const { return m_searchPanel; }
    // The book's search and contents beside the page, when the book carries its search page.
    void search1Click();
    // The place kept for this book when the window closes (the current page, scroll and zoom).
    const ReadingPlace& readingPlace() const { return m_place; }
    const QString& bookIdentity() const { return m_bookIdentity; }

    // The window's controls.
    PictureButton* home1 = nullptr;
    PictureButton* back1 = nullptr;
    PictureButton* forward1 = nullptr;
    PictureButton* stop1 = nullptr;
    PictureButton* refresh1 = nullptr;
    PictureButton* print1 = nullptr;
    PictureButton* about1 = nullptr;
    PictureButton* search1 = nullptr; // only in books that carry their search page
    PictureButton* quit1 = nullptr;
    QLabel* TheLogo = nullptr;
    QFrame* Panel5 = nullptr;
    BrowserControl* Web = nullptr;
    bookview::MediaPanel* MediaPanel = nullptr;
    QProgressBar* BrowseProgress = nullptr;
    QTimer ButtonUP;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override; // AppMessage and the key preview
    void showEvent(QShowEvent* event) override;                 // FormShow
    void paintEvent(QPaintEvent* event) override;               // FormPaint
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;     // FormActivate
    void closeEvent(QCloseEvent* event) override; // FormClose

private:
    void FormShow();
    void FormClose();
    void FormDestroy();
    bool webIsActiveControl() const;
    void setNavigationButtons(bool enabled);
    void enableButtonUP();
    void placeLogo();
    void openServer();
    void deleteTempMediaFile();
    // Reads a book file named by an option text; empty when it is not in the book or cannot be read.
    QByteArray readBookFile(const QString& name) const;
    QString option(quillary::container::OptionField field) const;
    // The first page of a run: where the reader left this book, else the start page.
    QString firstAddress();
    // The book path of a server address of ours, with query and fragment; empty for any other address.
    QString bookPathOf(const QUrl& url) const;
    void pageLoaded();
    void placeFindBar();
    void placeSearchPanel();
    void rememberPlace();
    bool opensOutside(const QString& url) const;

    quillary::container::BookIndex m_book;
    std::unique_ptr<quillary::server::ContentServer> m_server; // after m_book: it reads the book until it is gone
    std::unique_ptr<ServerPump> m_serverPump;
    RestrictionStore m_restrictions;
    InfoBox* m_infoBox = nullptr;
    SplashWindow* m_splash = nullptr;
    std::function<void()> m_endApplication;

    QString m_allowPrint;
    QString m_quitWithEsc;
    bool m_firstShow = false;
    bool m_firstNavigation = false;
    bool m_forwardPending = false;
    // The PDF address Forward was last kept from; the next Forward there goes through.
    QString m_forwardRefusedPdf;
    bool m_startFailed = false;
    FindBar* m_findBar = nullptr;
    SearchPanel* m_searchPanel = nullptr;
    std::function<void(const QUrl&)> m_openExternal;
    ReadingPlaces m_places;
    QString m_bookIdentity;
    ReadingPlace m_place;
    std::optional<ReadingPlace> m_restore; // applied once the first page has loaded
    const QEvent* m_lastKey = nullptr; // compared, never followed
    QPointer<QWidget> m_lastKeyTarget;
};

} // namespace bookview
