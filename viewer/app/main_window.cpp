#include "viewer/app/main_window.h"

#include "server/start_trace.h"
#include "viewer/app/book_pictures.h"
#include "viewer/app/splash_window.h"
#include "viewer/app/window_input.h"
#include "viewer/chrome/info_box.h"
#include "viewer/chrome/page_progress.h"
#include "viewer/chrome/toolbar.h"
#include "viewer/chrome/window_geometry.h"
#include "viewer/reading/page_overlays.h"
#include "viewer/reading/print_router.h"
#include "viewer/reading/search_panel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>
#include <cstdio>

// The pictures are compiled into this static library; a reference keeps the linker from dropping them.
static void initViewerPictures() {
    Q_INIT_RESOURCE(viewer);
}

namespace quillary::viewer {

using quillary::container::BookIndex;
using quillary::container::OptionField;

namespace {

const QColor kBackground(236, 232, 217);
// The book's own search page, which the creator adds to every book made with search.
constexpr char kSearchPage[] = "/quillary-search.html";

} // namespace

MainWindow::MainWindow(BookIndex book, RestrictionStore restrictions, Dialogs dialogs)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_book(std::move(book)), m_server(m_book), m_restrictions(std::move(restrictions)), m_dialogs(std::move(dialogs)),
      m_endApplication([] { QCoreApplication::exit(0); }) {
    initViewerPictures();
    setObjectName(QStringLiteral("mainWindow"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, kBackground);
    setPalette(background);
    resize(761, 531);
    // The toolbar's pictures are drawn aside while the browser starts.
    m_toolbar = new Toolbar(this);

    // The browser first: the engine starts its helper processes in the background as it is made, while
    // the rest of the window is put together.
    m_pageFrame = new QFrame(this);
    m_pageFrame->setObjectName(QStringLiteral("pageFrame"));
    m_pageFrame->setFrameShape(QFrame::Box);
    m_pageFrame->setLineWidth(1);
    m_pageFrame->setGeometry(7, 62, 750, 451);
    m_browser = new BrowserControl(m_pageFrame);
    quillary::server::traceStart("window", "browser made");
    m_browser->setObjectName(QStringLiteral("browser"));
    m_browser->setPrintDialog(m_dialogs.print);
    m_mediaPanel = new MediaPanel(m_pageFrame);
    m_overlays = new PageOverlays(m_browser, m_pageFrame, this);
    quillary::server::traceStart("window", "panels made");
    m_toolbar->makeButtons();
    quillary::server::traceStart("window", "toolbar made");

    m_progress = new PageProgress(this);

    m_router = new NavigationRouter(
        m_browser, m_mediaPanel, m_pageFrame, m_progress, [this] { return m_server.port(); }, this);
    m_printRouter = new PrintRouter(
        this, m_browser, m_book, [this] { return serverAddress(QString()); },
        [this] { return m_toolbar->print->isEnabled(); });
    connect(m_toolbar->home, &ClickablePicture::clicked, this, &MainWindow::goHome);
    connect(m_toolbar->back, &ClickablePicture::clicked, this, &MainWindow::backClicked);
    connect(m_toolbar->forward, &ClickablePicture::clicked, this, &MainWindow::forwardClicked);
    connect(m_toolbar->stop, &ClickablePicture::released, this, &MainWindow::stopReleased);
    connect(m_toolbar->refresh, &ClickablePicture::clicked, this, &MainWindow::refreshClicked);
    connect(m_toolbar->print, &ClickablePicture::clicked, m_printRouter, &PrintRouter::print);
    connect(m_toolbar->about, &ClickablePicture::clicked, this, &MainWindow::aboutClicked);
    connect(m_toolbar->quit, &ClickablePicture::clicked, this, &MainWindow::quitClicked);
    connect(m_toolbar->search, &ClickablePicture::clicked, this, &MainWindow::searchClicked);
    connect(m_browser, &BrowserControl::navigationFailed, this, &MainWindow::navigationFailed);
    connect(m_browser, &BrowserControl::progressChanged, m_progress, &PageProgress::step);
    connect(m_browser, &BrowserControl::loadCompleted, this, [this] { m_browser->setPageCursor(Qt::ArrowCursor); });
    m_placeKeeper = new PlaceKeeper(
        m_browser, m_book, ReadingPlaces::forCurrentUser(), [this] { return m_server.port(); }, this);
    connect(m_overlays->searchPanel(), &SearchPanel::openPage, m_router, &NavigationRouter::openInWindow);
    // Books made without their search page (or before there was one) show no search button.
    m_toolbar->search->setVisible(m_book.findExact(kSearchPage) >= 0);
    // The panel tells the reader; the framework's own words go to standard error for whoever looks.
    connect(m_mediaPanel, &MediaPanel::failed, this,
            [](const QString& detail) { std::fprintf(stderr, "bookview: media: %s\n", qPrintable(detail)); });

    // Start-up, in order. The application's activate, deactivate and message hooks come first.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationActivated();
        else
            m_restrictions.write(0, RestrictionStore::Order::Deactivate);
    });
    m_input = new WindowInput(this, m_browser,
                              {[this](ReaderAction action) { return readerAction(action); }, [this] { aboutClicked(); },
                               [this](int key) { keyPressed(key); }});
    m_firstNavigation = true;

    // Window geometry on the primary screen's free area.
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    const WindowGeometry geometry =
        computeWindowGeometry({option(OptionField::WindowTop), option(OptionField::WindowLeft),
                               option(OptionField::WindowHeight), option(OptionField::WindowWidth)},
                              desktop.size());
    move(geometry.rect.topLeft() + desktop.topLeft());
    setFixedSize(geometry.rect.size());

    // The caption is the title alone; an application display name would also be added to the
    // captions of the info box and every other window.
    setWindowTitle(option(OptionField::BookTitle));
    m_toolbar->placeLogo();

    m_quitsWithEscape = option(OptionField::QuitWithEsc) == QLatin1String("yes");
    if (option(OptionField::AllowPrint) == QLatin1String("no"))
        m_toolbar->disallowPrinting();

    m_mediaPanel->setBook(&m_book, [this] { return serverAddress(QString()); });
    if (!m_server.start()) {
        m_dialogs.message(nullptr, QMessageBox::Critical, QStringLiteral("Cannot create socket"),
                          QStringLiteral("I cannot create ebook winsocket port on your machine"));
        m_startFailed = true;
        return;
    }

    quillary::server::traceStart("window", "server listening");
    m_browser->navigate(QStringLiteral("about:blank"));
    m_browser->setFocus();
    m_firstShow = true;
}

MainWindow::~MainWindow() {
    // Ending by Escape or Quit leaves the event loop without closing the window first.
    shutDown();
    // The application-wide filter goes before anything it watches: destroying the browsers below moves
    // the focus and sends key events to objects already half destroyed.
    delete m_input;
    // The search panel's page shares the window page's profile, which goes with that page: the panel first.
    delete m_overlays;
}

void MainWindow::setDialogs(Dialogs dialogs) {
    m_dialogs = std::move(dialogs);
    m_browser->setPrintDialog(m_dialogs.print);
}

void MainWindow::setOpenExternal(std::function<void(const QUrl&)> open) {
    m_router->setOpenExternal(std::move(open));
}

void MainWindow::setReadingPlaces(ReadingPlaces places) {
    m_placeKeeper->setPlaces(std::move(places));
}

void MainWindow::attach(InfoBox* infoBox, SplashWindow* splash) {
    m_infoBox = infoBox;
    m_splash = splash;
}

QString MainWindow::serverAddress(const QString& bookPath) const {
    return m_server.address(bookPath);
}

QString MainWindow::option(OptionField field) const {
    return QString::fromStdString(m_book.options().get(field));
}

// ---- first show and toolbar -------------------------------------------------------------------

bool MainWindow::showsSplash() const {
    return m_splash && option(OptionField::SplashFile) != QLatin1String("Default");
}

void MainWindow::setVisible(bool visible) {
    // Without a splash, the first show's work comes before the window system's window is made and
    // mapped, which takes a while: the browser fetches the start page meanwhile. It is all done before
    // the window's first frame, as it would be from the show event. A splash is shown after the window,
    // which it covers.
    if (visible && m_firstShow && !showsSplash())
        firstShow();
    QWidget::setVisible(visible);
    if (visible && m_firstShow)
        firstShow();
}

void MainWindow::firstShow() {
    m_firstShow = false;
    quillary::server::traceStart("window", "first show");
    // Without a splash the start page is asked for first; the pictures below are ready long before
    // it arrives.
    const bool straightHome = !showsSplash();
    if (straightHome)
        goHome();
    showBookPictures(m_book, m_toolbar->logo, m_splash);
    m_toolbar->placeLogo();
    if (straightHome)
        return;
    m_splash->showSplash();
    setEnabled(false);
}

void MainWindow::goHome() {
    m_router->closePlayer();
    m_server.restart();
    m_toolbar->setNavigationButtons(false);
    const QString start = serverAddress(option(OptionField::StartPage));
    if (m_firstNavigation) {
        const QString address = m_placeKeeper->firstAddress(start, serverAddress(QString()));
        m_toolbar->buttonTimer->setInterval(3000);
        m_toolbar->startButtonTimer();
        m_firstNavigation = false;
        quillary::server::traceStart("window", "start page asked for");
        m_browser->navigate(address);
    } else {
        m_browser->stop();
        m_toolbar->startButtonTimer();
        m_browser->navigate(start);
    }
}

void MainWindow::backClicked() {
    m_router->closePlayer();
    m_toolbar->holdNavigationButtons();
    m_browser->back();
}

void MainWindow::forwardClicked() {
    m_router->closePlayer();
    m_router->rules().forwardPressed();
    m_toolbar->holdNavigationButtons();
    m_browser->forward();
}

void MainWindow::stopReleased() {
    m_router->closePlayer();
    m_toolbar->stop->restore();
    m_browser->stop();
}

void MainWindow::refreshClicked() {
    m_toolbar->setNavigationButtons(false);
    m_server.reopen();
    m_toolbar->startButtonTimer();
    m_browser->reload();
}

void MainWindow::aboutClicked() {
    if (m_infoBox)
        m_infoBox->showInfoBox();
}

// ---- browser events -----------------------------------------------------------------------------

void MainWindow::navigationFailed() {
    m_browser->setPageCursor(Qt::ArrowCursor);
    if (m_browser->locationUrl() == QLatin1String("about:blank")) {
        m_browser->reload();
        return;
    }
    m_toolbar->forward->setEnabled(true);
    m_toolbar->refresh->setEnabled(true);
    m_toolbar->home->setEnabled(true);
}

void MainWindow::paintEvent(QPaintEvent* event) {
    if (!m_toolbar->logoPlaced())
        m_toolbar->placeLogo();
    m_progress->keepSize();
    QWidget::paintEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // m_pageFrame keeps its margins on all four sides; the progress bar stays at the bottom left.
    m_pageFrame->setGeometry(7, 62, std::max(0, width() - 11), std::max(0, height() - 80));
    m_browser->setGeometry(m_pageFrame->contentsRect());
    m_mediaPanel->setGeometry(m_pageFrame->contentsRect());
    m_overlays->place();
    m_progress->move(7, height() - 15);
    m_toolbar->placeLogo();
}

// ---- application hooks and ending ---------------------------------------------------------------

void MainWindow::applicationActivated() {
    m_server.reopen();
    m_restrictions.write(1);
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_server.reopen();
    QWidget::changeEvent(event);
}

void MainWindow::keyPressed(int key) {
    if (key == Qt::Key_Escape && m_quitsWithEscape)
        m_endApplication();
}

void MainWindow::quitClicked() {
    shutDown();
    m_endApplication();
}

void MainWindow::stopSignalReceived() {
    close();
    m_endApplication();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The book's lists go first and the server stops last, with no event handled in between, so no
    // request meets the emptied book.
    m_book = BookIndex();
    shutDown();
    QWidget::closeEvent(event);
}

void MainWindow::shutDown() {
    m_placeKeeper->remember();
    m_browser->stop();
    if (m_mediaPanel->deviceOpen())
        m_mediaPanel->releaseMedia();
    m_mediaPanel->removeTempMediaFile(); // missing or in use: nothing to do
    m_restrictions.write(0);
    m_server.close();
}

// ---- the reader's keys ---------------------------------------

bool MainWindow::readerAction(ReaderAction action) {
    // A key does what its toolbar button does, and nothing while that button is disabled.
    auto press = [](ClickablePicture* button, auto handler) {
        if (button->isEnabled())
            handler();
        return true;
    };
    switch (action) {
    case ReaderAction::None:
        return false;
    case ReaderAction::Back:
        return press(m_toolbar->back, [this] { backClicked(); });
    case ReaderAction::Forward:
        return press(m_toolbar->forward, [this] { forwardClicked(); });
    case ReaderAction::Refresh:
        return press(m_toolbar->refresh, [this] { refreshClicked(); });
    case ReaderAction::Print:
        return press(m_toolbar->print, [this] { m_printRouter->print(); });
    case ReaderAction::ZoomIn:
    case ReaderAction::ZoomOut:
    case ReaderAction::ZoomReset:
        m_placeKeeper->zoom(action);
        return true;
    case ReaderAction::Find:
    case ReaderAction::FindNext:
    case ReaderAction::FindPrevious:
        m_overlays->find(action);
        return true;
    case ReaderAction::Search:
        if (m_toolbar->search->isVisible())
            searchClicked();
        return true;
    case ReaderAction::Close:
        // Escape closes what is open of ours first; only then does the book's Escape rule apply.
        return m_overlays->closeOne();
    }
    return false;
}

void MainWindow::searchClicked() {
    m_overlays->openSearch(QUrl(serverAddress(QString::fromLatin1(kSearchPage)) + QStringLiteral("?panel")));
}

} // namespace quillary::viewer
