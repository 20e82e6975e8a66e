#pragma once
// The eBook's main window, a fixed browser frame with its own picture toolbar.
#include "browser_control.h"
#include "dialogs.h"
#include "media_panel.h"
#include "outside_opener.h"
#include "picture_button.h"
#include "reader_keys.h"
#include "reading_place.h"
#include "restriction_store.h"
#include "server/content_server.h"
#include "server/qt/server_pump.h"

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
    MainWindow(quillary::container::BookIndex book, RestrictionStore restrictions,
               Dialogs dialogs = Dialogs::standard());
    // Runs the last clean-up.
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

    // The message boxes and the print dialog the window shows from now on.
    void setDialogs(Dialogs dialogs);

    // A preview's window: the pages come from the creator's preview server on 127.0.0.1:`port` (only ever
    // a port of this computer's loopback), and the book given holds the settings, pictures and media.
    // Takes effect for the first page when set before the window is first shown.
    void setPreviewPort(std::uint16_t port) { m_previewPort = port; }

    bool startFailed() const { return m_startFailed; }
    const quillary::container::BookIndex& book() const { return m_book; }
    quillary::server::ContentServer& server() { return *m_server; }
    // The server's address of a book path ("http://127.0.0.1:PORT/...").
    QString serverAddress(const QString& bookPath) const;
    const RestrictionStore& restrictions() const { return m_restrictions; }
    bool forwardPending() const { return m_forwardPending; }
    bool firstNavigationPending() const { return m_firstNavigation; }

    // The first show also loads the book's pictures and goes to the start page, or shows the splash.
    void setVisible(bool visible) override;
    // Goes to the book's start page, as the home button does (also when the splash's time is up).
    void goHome();
    // A stop signal (SIGTERM, SIGINT, SIGHUP) arrived: the window closes with its usual clean-up and
    // the application ends.
    void stopSignalReceived();

    // A reader's key or mouse button: does what the toolbar would (nothing when its button is
    // disabled), zooms, finds. Returns false when the key is not ours (None, or Escape with nothing of
    // ours open), so it goes on to the page and the book's own Escape rule.
    bool readerAction(ReaderAction action);
    // The place kept for this book when the window closes (the current page, scroll and zoom).
    const ReadingPlace& readingPlace() const { return m_place; }
    const QString& bookIdentity() const { return m_bookIdentity; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override; // presses and the key preview
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The toolbar's handlers.
    void backClicked();
    void forwardClicked();
    void stopReleased();
    void refreshClicked();
    void printClicked();
    void aboutClicked();
    void searchClicked();
    void quitClicked();
    void buttonTimerFired();

    // The browser's events.
    void beforeNavigate(const QString& url, bool* cancel);
    void navigationFailed();
    void newWindowRequested(const QUrl& url, bool* cancel);
    void progressChanged(int progress, int progressMax);
    void loadCompleted();
    void downloadRefused(const QString& fileName);
    void printFailed(const QString& reason);

    void applicationActivated();
    void applicationDeactivated();
    void windowActivated();
    void keyPressed(int key);
    void firstShow();
    bool showsSplash() const;
    void cleanUpOnClose();
    void cleanUpOnDestroy();
    bool webIsActiveControl() const;
    void setNavigationButtons(bool enabled);
    void startButtonTimer();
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
    // Where a navigation the page asked for goes: the window (the book's pages, a frame's web content,
    // about:, blob: and data: as the browser allows them), the reader's own programs (web sites and
    // mail addresses), or nowhere (every other scheme).
    enum class Destination { Window, Outside, Refused };
    Destination destinationOf(const QUrl& url) const;
    // A web site (http, https outside this book's server) or a mail address.
    bool isWebAddress(const QUrl& url) const;
    // Hands `url` to the reader's programs when the reader's own click or key asked for it, at most
    // once a second; otherwise drops it without a word.
    void openOutsideOnReaderAction(const QUrl& url);

    quillary::container::BookIndex m_book;
    std::unique_ptr<quillary::server::ContentServer> m_server; // after m_book: it reads the book until it is gone
    std::uint16_t m_previewPort = 0;                           // the port the pages come from, when not ours
    std::unique_ptr<quillary::server::ServerPump> m_serverPump;
    RestrictionStore m_restrictions;
    Dialogs m_dialogs;
    InfoBox* m_infoBox = nullptr;
    SplashWindow* m_splash = nullptr;
    std::function<void()> m_endApplication;

    std::unique_ptr<PicturesAside> m_toolbarPictures; // until the toolbar first shows
    PictureButton* m_homeButton = nullptr;
    PictureButton* m_backButton = nullptr;
    PictureButton* m_forwardButton = nullptr;
    PictureButton* m_stopButton = nullptr;
    PictureButton* m_refreshButton = nullptr;
    PictureButton* m_printButton = nullptr;
    PictureButton* m_aboutButton = nullptr;
    PictureButton* m_searchButton = nullptr; // shown only in books that carry their search page
    PictureButton* m_quitButton = nullptr;
    QLabel* m_logo = nullptr;
    QFrame* m_pageFrame = nullptr;
    BrowserControl* m_browser = nullptr;
    MediaPanel* m_mediaPanel = nullptr;
    QProgressBar* m_progress = nullptr;
    QTimer* m_buttonTimer = nullptr; // brings the toolbar back after a trip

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
    OutsideOpenLimit m_outsideLimit;
    ReadingPlaces m_places;
    QString m_bookIdentity;
    ReadingPlace m_place;
    std::optional<ReadingPlace> m_restore; // applied once the first page has loaded
    const QEvent* m_lastKey = nullptr;     // compared, never followed
    QPointer<QWidget> m_lastKeyTarget;
};

} // namespace bookview
