#pragma once
// The eBook's main window, a fixed browser frame with its own picture toolbar.
#include "viewer/app/book_server.h"
#include "viewer/browser/browser_control.h"
#include "viewer/browser/navigation_router.h"
#include "viewer/chrome/dialogs.h"
#include "viewer/chrome/restriction_store.h"
#include "viewer/media/media_panel.h"
#include "viewer/reading/place_keeper.h"
#include "viewer/reading/reader_keys.h"
#include "viewer/reading/reading_place.h"

#include "container/book_index.h"

#include <QWidget>

#include <functional>
#include <memory>

class QFrame;
class QUrl;

namespace quillary::viewer {

class PageOverlays;
class WindowInput;
class PageProgress;
class PrintRouter;
class Toolbar;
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
    void setOpenExternal(std::function<void(const QUrl&)> open);
    // Where the reader's places are kept; by default in the user's configuration folder. Takes effect
    // for the first page only when set before the window is first shown.
    void setReadingPlaces(ReadingPlaces places);

    // The message boxes and the print dialog the window shows from now on.
    void setDialogs(Dialogs dialogs);

    // A preview's window: the pages come from the creator's preview server on 127.0.0.1:`port` (only ever
    // a port of this computer's loopback), and the book given holds the settings, pictures and media.
    // Takes effect for the first page when set before the window is first shown.
    void setPreviewPort(std::uint16_t port) { m_server.takePagesFrom(port); }

    bool startFailed() const { return m_startFailed; }
    const quillary::container::BookIndex& book() const { return m_book; }
    quillary::server::ContentServer& server() { return m_server.content(); }
    // The server's address of a book path ("http://127.0.0.1:PORT/...").
    QString serverAddress(const QString& bookPath) const;
    const RestrictionStore& restrictions() const { return m_restrictions; }
    bool forwardPending() const { return m_router->rules().forwardPending(); }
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
    const ReadingPlace& readingPlace() const { return m_placeKeeper->place(); }
    const QString& bookIdentity() const { return m_placeKeeper->identity(); }

protected:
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
    void aboutClicked();
    void searchClicked();
    void quitClicked();

    void navigationFailed();
    void applicationActivated();
    void keyPressed(int key);
    void firstShow();
    bool showsSplash() const;
    // Every ending's clean-up, harmless when run again: the place kept, the browser stopped, the
    // player released before its temporary file is deleted, the restriction values at 0, the server
    // stopped. No event is handled in between.
    void shutDown();
    QString option(quillary::container::OptionField field) const;

    quillary::container::BookIndex m_book;
    BookServer m_server; // after m_book: it reads the book until it is gone
    RestrictionStore m_restrictions;
    Dialogs m_dialogs;
    InfoBox* m_infoBox = nullptr;
    SplashWindow* m_splash = nullptr;
    std::function<void()> m_endApplication;

    Toolbar* m_toolbar = nullptr;
    QFrame* m_pageFrame = nullptr;
    BrowserControl* m_browser = nullptr;
    MediaPanel* m_mediaPanel = nullptr;
    PageProgress* m_progress = nullptr;
    NavigationRouter* m_router = nullptr;
    PrintRouter* m_printRouter = nullptr;
    PlaceKeeper* m_placeKeeper = nullptr;
    PageOverlays* m_overlays = nullptr;
    WindowInput* m_input = nullptr;

    bool m_quitsWithEscape = false; // the book lets Escape end it
    bool m_firstShow = false;
    bool m_firstNavigation = false;
    bool m_startFailed = false;
};

} // namespace quillary::viewer
