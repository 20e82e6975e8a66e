#include "main_window.h"

#include "server/http_request.h"

#include "find_bar.h"
#include "info_box.h"
#include "search_panel.h"
#include "server/start_trace.h"
#include "splash_window.h"
#include "window_geometry.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>
#include <cstdio>

// The pictures are compiled into this static library; a reference keeps the linker from dropping them.
static void initViewerPictures() {
    Q_INIT_RESOURCE(viewer);
}

namespace bookview {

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
      m_book(std::move(book)), m_restrictions(std::move(restrictions)), m_dialogs(std::move(dialogs)),
      m_endApplication([] { QCoreApplication::exit(0); }), m_openExternal([](const QUrl& url) { openOutside(url); }),
      m_places(ReadingPlaces::forCurrentUser()) {
    initViewerPictures();
    setObjectName(QStringLiteral("mainWindow"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, kBackground);
    setPalette(background);
    resize(761, 531);

    // The toolbar, left to right; the search button sits in the gap between print and about.
    struct ToolbarPlace {
        PictureButton* MainWindow::*button;
        const char* name;
        const char* picture;
        QSize size;
        int left;
        int restTop;
        const char* hint;
    };
    static constexpr QSize kButton(68, 61);
    static constexpr ToolbarPlace kToolbar[] = {
        {&MainWindow::m_homeButton, "homeButton", "home.svg", kButton, 2, 0, "Home"},
        {&MainWindow::m_backButton, "backButton", "back.svg", kButton, 68, 0, "Back"},
        {&MainWindow::m_forwardButton, "forwardButton", "forward.svg", kButton, 134, 0, "Forward"},
        {&MainWindow::m_stopButton, "stopButton", "stop.svg", kButton, 200, 0, "Stop"},
        {&MainWindow::m_refreshButton, "refreshButton", "refresh.svg", kButton, 266, 0, "Refresh"},
        {&MainWindow::m_printButton, "printButton", "print.svg", kButton, 332, 0, "Print"},
        {&MainWindow::m_searchButton,
         "searchButton",
         "search.svg",
         {64, 61},
         400,
         0,
         "Search this eBook, and its contents (Ctrl+Shift+F)"},
        {&MainWindow::m_aboutButton, "aboutButton", "about.svg", kButton, 464, 0, "About this eBook"},
        {&MainWindow::m_quitButton, "quitButton", "quit.svg", {66, 60}, 530, 1, "Quit"},
    };
    // The toolbar's pictures are drawn aside while the browser starts.
    PicturesAside::Picture pictures[std::size(kToolbar)];
    for (std::size_t i = 0; i < std::size(kToolbar); ++i)
        pictures[i] = {kToolbar[i].picture, kToolbar[i].size};
    m_toolbarPictures = std::make_unique<PicturesAside>(pictures);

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
    m_findBar = new FindBar(m_browser->page(), m_pageFrame);
    m_searchPanel = new SearchPanel(m_browser->page()->profile(), m_pageFrame);
    quillary::server::traceStart("window", "panels made");

    for (const ToolbarPlace& place : kToolbar) {
        auto* button = new PictureButton(place.picture, place.size, place.restTop, this, m_toolbarPictures.get());
        button->setObjectName(QLatin1String(place.name));
        button->move(place.left, place.restTop);
        button->setToolTip(tr(place.hint));
        this->*place.button = button;
    }
    setNavigationButtons(false);
    m_stopButton->setEnabled(false);

    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("logo"));
    m_logo->setGeometry(698, 0, 64, 60);
    m_logo->setScaledContents(true);
    m_logo->setPixmap(viewerPicture("logo.svg", QSize(64, 60)));
    m_logo->setCursor(Qt::ArrowCursor);

    m_searchButton->raise();
    quillary::server::traceStart("window", "toolbar made");

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setGeometry(7, 516, 76, 6);

    m_buttonTimer = new QTimer(this);
    m_buttonTimer->setObjectName(QStringLiteral("buttonTimer"));
    m_buttonTimer->setInterval(900);
    m_buttonTimer->start();

    connect(m_homeButton, &PictureButton::clicked, this, &MainWindow::goHome);
    connect(m_backButton, &PictureButton::clicked, this, &MainWindow::backClicked);
    connect(m_forwardButton, &PictureButton::clicked, this, &MainWindow::forwardClicked);
    connect(m_stopButton, &PictureButton::released, this, &MainWindow::stopReleased);
    connect(m_refreshButton, &PictureButton::clicked, this, &MainWindow::refreshClicked);
    connect(m_printButton, &PictureButton::clicked, this, &MainWindow::printClicked);
    connect(m_aboutButton, &PictureButton::clicked, this, &MainWindow::aboutClicked);
    connect(m_quitButton, &PictureButton::clicked, this, &MainWindow::quitClicked);
    connect(m_buttonTimer, &QTimer::timeout, this, &MainWindow::buttonTimerFired);
    connect(m_browser, &BrowserControl::navigationRequested, this, &MainWindow::beforeNavigate);
    connect(m_browser, &BrowserControl::newWindowRequested, this, &MainWindow::newWindowRequested);
    connect(m_browser, &BrowserControl::navigationFailed, this, &MainWindow::navigationFailed);
    connect(m_browser, &BrowserControl::progressChanged, this, &MainWindow::progressChanged);
    connect(m_browser, &BrowserControl::loadCompleted, this, &MainWindow::loadCompleted);
    connect(m_browser, &BrowserControl::downloadRefused, this, &MainWindow::downloadRefused);
    connect(m_browser, &BrowserControl::printFailed, this, &MainWindow::printFailed);
    connect(m_browser, &BrowserControl::loadCompleted, this, &MainWindow::pageLoaded);
    connect(m_searchButton, &PictureButton::clicked, this, &MainWindow::searchClicked);
    connect(m_searchPanel, &SearchPanel::openPage, this, [this](const QUrl& url) {
        if (m_mediaPanel->deviceOpen())
            m_mediaPanel->closePlayer();
        m_browser->navigate(url.toString(QUrl::FullyEncoded));
    });
    connect(m_browser->page(), &QWebEnginePage::scrollPositionChanged, this, [this](const QPointF& position) {
        if (!m_restore)
            m_place.scroll = position;
    });
    m_bookIdentity = ReadingPlaces::bookIdentity(m_book);
    // Books made without their search page (or before there was one) show no search button.
    m_searchButton->setVisible(m_book.findExact(kSearchPage) >= 0);
    // The panel tells the reader; the framework's own words go to standard error for whoever looks.
    connect(m_mediaPanel, &MediaPanel::failed, this,
            [](const QString& detail) { std::fprintf(stderr, "bookview: media: %s\n", qPrintable(detail)); });
    // A page's own print request obeys the book's print switch like the toolbar does.
    connect(m_browser, &QWebEngineView::printRequested, this, [this] {
        if (m_printButton->isEnabled())
            printClicked();
    });

    // Start-up, in order. The application's activate, deactivate and message hooks come first.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationActivated();
        else
            applicationDeactivated();
    });
    qApp->installEventFilter(this);
    m_firstNavigation = true;

    // Window geometry on the primary screen's free area.
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    const WindowGeometry geometry =
        computeWindowGeometry({option(OptionField::WindowTop), option(OptionField::WindowLeft),
                               option(OptionField::WindowHeight), option(OptionField::WindowWidth)},
                              desktop.size());
    move(geometry.rect.topLeft() + desktop.topLeft());
    setFixedSize(geometry.rect.size());

    const QString title = option(OptionField::BookTitle);
    // The caption is the title alone; an application display name would also be added to the
    // captions of the info box and every other window.
    setWindowTitle(title);

    placeLogo();

    m_allowPrint = option(OptionField::AllowPrint);
    m_quitWithEsc = option(OptionField::QuitWithEsc);
    if (m_allowPrint == QLatin1String("no")) {
        m_printButton->setEnabled(false);
        m_printButton->setToolTip(tr("Printing disabled"));
    }

    m_server = std::make_unique<quillary::server::ContentServer>(m_book);
    m_serverPump = std::make_unique<quillary::server::ServerPump>(*m_server);
    if (quillary::server::startTraced())
        m_serverPump->onWake = [woken = 0]() mutable {
            if (++woken <= 4)
                quillary::server::traceStart("window", "server: woken by its sockets");
        };
    m_mediaPanel->setBook(&m_book, [this] { return serverAddress(QString()); });
    if (!m_server->start()) {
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
    cleanUpOnDestroy();
    // The panel's page shares the window page's profile, which goes with that page: the panel first.
    delete m_searchPanel;
    m_searchPanel = nullptr;
    qApp->removeEventFilter(this);
}

void MainWindow::setDialogs(Dialogs dialogs) {
    m_dialogs = std::move(dialogs);
    m_browser->setPrintDialog(m_dialogs.print);
}

void MainWindow::attach(InfoBox* infoBox, SplashWindow* splash) {
    m_infoBox = infoBox;
    m_splash = splash;
}

QString MainWindow::serverAddress(const QString& bookPath) const {
    if (m_previewPort)
        return QStringLiteral("http://127.0.0.1:%1").arg(m_previewPort) +
               QString::fromStdString(quillary::server::escapeUrlPath(bookPath.toStdString()));
    return QString::fromStdString(m_server->address(bookPath.toStdString()));
}

QString MainWindow::option(OptionField field) const {
    return QString::fromStdString(m_book.options().get(field));
}

QByteArray MainWindow::readBookFile(const QString& name) const {
    const int index = m_book.find(name.toStdString());
    if (index < 0)
        return {};
    auto bytes = m_book.read(static_cast<std::size_t>(index));
    if (!bytes)
        return {};
    return QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()));
}

void MainWindow::setNavigationButtons(bool enabled) {
    m_refreshButton->setEnabled(enabled);
    m_homeButton->setEnabled(enabled);
    m_backButton->setEnabled(enabled);
    m_forwardButton->setEnabled(enabled);
}

void MainWindow::startButtonTimer() {
    // Enabling a timer that already runs leaves it running; QTimer::start() would restart it.
    if (!m_buttonTimer->isActive())
        m_buttonTimer->start();
}

void MainWindow::placeLogo() {
    m_logo->move(width() - m_logo->width() - 5, 0);
}

void MainWindow::openServer() {
    if (m_server && !m_server->isListening())
        m_server->open();
}

void MainWindow::deleteTempMediaFile() {
    m_mediaPanel->removeTempMediaFile(); // missing or in use: nothing to do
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
    const QString splashName = option(OptionField::SplashFile);
    const bool straightHome = !showsSplash();
    if (straightHome)
        goHome();

    const QString logoName = option(OptionField::LogoFile);
    const QByteArray logo = readBookFile(logoName);
    if (!logo.isEmpty() && logoName.contains(QLatin1String(".jpg"))) {
        const QImage image = QImage::fromData(logo, "JPEG");
        if (!image.isNull())
            m_logo->setPixmap(QPixmap::fromImage(image));
    }
    m_logo->resize(64, 60);
    placeLogo();

    const QByteArray icon = readBookFile(option(OptionField::IconFile));
    if (!icon.isEmpty()) {
        QBuffer buffer;
        buffer.setData(icon);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "ICO");
        QIcon appIcon;
        for (QImage image = reader.read(); !image.isNull(); image = reader.read()) {
            appIcon.addPixmap(QPixmap::fromImage(image));
            if (!reader.jumpToNextImage())
                break;
        }
        if (!appIcon.isNull())
            QApplication::setWindowIcon(appIcon);
    }

    const QByteArray splash = readBookFile(splashName);
    if (m_splash && !splash.isEmpty() &&
        (splashName.contains(QLatin1String(".jpg")) || splashName.contains(QLatin1String(".jpeg"))))
        m_splash->setPicture(QImage::fromData(splash, "JPEG"));

    if (straightHome)
        return;
    m_splash->showSplash();
    setEnabled(false);
}

void MainWindow::goHome() {
    if (m_mediaPanel->deviceOpen())
        m_mediaPanel->closePlayer();
    if (m_server->isListening())
        m_server->close();
    m_server->open();
    setNavigationButtons(false);
    const QString address = m_firstNavigation ? firstAddress() : serverAddress(option(OptionField::StartPage));
    if (m_firstNavigation) {
        m_buttonTimer->setInterval(3000);
        startButtonTimer();
        m_firstNavigation = false;
        quillary::server::traceStart("window", "start page asked for");
        m_browser->navigate(address);
    } else {
        m_browser->stop();
        startButtonTimer();
        m_browser->navigate(address);
    }
}

void MainWindow::backClicked() {
    if (m_mediaPanel->deviceOpen())
        m_mediaPanel->closePlayer();
    setNavigationButtons(false);
    startButtonTimer();
    m_browser->back();
}

void MainWindow::forwardClicked() {
    if (m_mediaPanel->deviceOpen())
        m_mediaPanel->closePlayer();
    m_forwardPending = true;
    setNavigationButtons(false);
    startButtonTimer();
    m_browser->forward();
}

void MainWindow::stopReleased() {
    if (m_mediaPanel->deviceOpen())
        m_mediaPanel->closePlayer();
    m_stopButton->restore();
    m_browser->stop();
}

void MainWindow::refreshClicked() {
    setNavigationButtons(false);
    openServer();
    startButtonTimer();
    m_browser->reload();
}

void MainWindow::printClicked() {
    // A PDF of the book prints as the document it is; the browser would print its viewer instead.
    const QString path = bookPathOfLink(m_browser->locationUrl(), serverAddress(QString()));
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
    m_browser->printDocument(
        QByteArray(reinterpret_cast<const char*>(document->data()), static_cast<qsizetype>(document->size())));
}

void MainWindow::printFailed(const QString& reason) {
    // Told, not asked: the window stays usable while the message shows.
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                tr("The document was not printed.\n%1").arg(reason), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void MainWindow::aboutClicked() {
    if (m_infoBox)
        m_infoBox->showInfoBox();
}

void MainWindow::buttonTimerFired() {
    m_homeButton->setEnabled(true);
    m_backButton->setEnabled(true);
    m_forwardButton->setEnabled(true);
    m_stopButton->setEnabled(true);
    m_refreshButton->setEnabled(true);
    m_buttonTimer->stop();
    m_buttonTimer->setInterval(1000);
}

// ---- browser events -----------------------------------------------------------------------------

void MainWindow::beforeNavigate(const QString& url, bool* cancel) {
    if (m_mediaPanel->isVisible())
        m_mediaPanel->closePlayer();
    if (url == QLatin1String("about:blank"))
        return;
    switch (destinationOf(QUrl(url))) {
    case Destination::Window:
        break;
    case Destination::Outside:
        // Web sites and mail links open in the reader's own programs: this window has no address bar
        // and may be offline.
        *cancel = true;
        openOutsideOnReaderAction(QUrl(url));
        return;
    case Destination::Refused:
        *cancel = true;
        return;
    }
    // Forward into a PDF is held back once; pressing Forward again goes there.
    if (url.contains(QLatin1String(".pdf")) && m_forwardPending && url != m_forwardRefusedPdf) {
        *cancel = true;
        m_forwardPending = false;
        m_forwardRefusedPdf = url;
        return;
    }
    m_progress->setValue(0);
    m_forwardPending = false;
    m_forwardRefusedPdf.clear();

    // Pages and documents of the book are the browser's.
    const MediaKind kind = mediaKindOf(url);
    if (kind == MediaKind::None)
        return;
    m_mediaPanel->setGeometry(m_pageFrame->contentsRect());
    m_mediaPanel->show();
    m_mediaPanel->raise();
    *cancel = true;
    // The player runs from the event loop, once the panel is drawn and the browser has dropped the
    // navigation: it reads and writes files and must not run inside the browser's navigation check.
    // A navigation in between has closed the panel again; then there is nothing to play.
    QTimer::singleShot(0, m_mediaPanel, [panel = m_mediaPanel, url, kind] {
        if (panel->isVisible())
            panel->playMedia(url, kind);
    });
}

void MainWindow::navigationFailed() {
    m_browser->setPageCursor(Qt::ArrowCursor);
    if (m_browser->locationUrl() == QLatin1String("about:blank")) {
        m_browser->reload();
        return;
    }
    m_forwardButton->setEnabled(true);
    m_refreshButton->setEnabled(true);
    m_homeButton->setEnabled(true);
}

void MainWindow::newWindowRequested(const QUrl& url, bool* cancel) {
    // The book lives in one window: its own pages asked for in a new one open nothing. A web site or
    // a mail address goes to the reader's own programs, as it would from the same page.
    *cancel = true;
    if (isWebAddress(url))
        openOutsideOnReaderAction(url);
}

void MainWindow::openOutsideOnReaderAction(const QUrl& url) {
    // A page that navigates by itself (at load, from a timer, a meta refresh) reaches nothing outside;
    // one click opens one address, and no more than one a second.
    if (!m_browser->takeReaderAction() || !mayOpenOutside(url) || !m_outsideLimit.pass())
        return;
    m_openExternal(url);
}

void MainWindow::progressChanged(int progress, int progressMax) {
    if (progressMax > 0)
        m_progress->setMaximum(progressMax);
    // A step by the reported value, held at the bar's end.
    m_progress->setValue(std::clamp(m_progress->value() + progress, m_progress->minimum(), m_progress->maximum()));
}

void MainWindow::downloadRefused(const QString& fileName) {
    // A Word file or a slide show would only be saved to disk; say so instead of doing nothing.
    m_mediaPanel->setGeometry(m_pageFrame->contentsRect());
    m_mediaPanel->showMessage(
        tr("\"%1\" cannot be shown in this window, and this eBook does not save its files.").arg(fileName));
}

void MainWindow::loadCompleted() {
    m_browser->setPageCursor(Qt::ArrowCursor);
}

void MainWindow::paintEvent(QPaintEvent* event) {
    if (m_logo->pos() != QPoint(width() - m_logo->width() - 5, 0))
        placeLogo();
    if (m_progress->size() != QSize(76, 6))
        m_progress->resize(76, 6);
    QWidget::paintEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // m_pageFrame keeps its margins on all four sides; the progress bar stays at the bottom left.
    m_pageFrame->setGeometry(7, 62, std::max(0, width() - 11), std::max(0, height() - 80));
    m_browser->setGeometry(m_pageFrame->contentsRect());
    m_mediaPanel->setGeometry(m_pageFrame->contentsRect());
    placeFindBar();
    placeSearchPanel();
    m_progress->move(7, height() - 15);
    placeLogo();
}

// ---- application hooks and ending ---------------------------------------------------------------

bool MainWindow::webIsActiveControl() const {
    const QWidget* active = focusWidget();
    return active && (active == m_browser || m_browser->isAncestorOf(active));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Presses and keys only, before anything else: the filter also sees events of objects that are
    // half destroyed. Widgets only: every press and key also passes through its native window first.
    const QEvent::Type type = event->type();
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::KeyPress) ||
        !watched->isWidgetType())
        return false;
    switch (type) {
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonPress: {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        // The side buttons go back and forward once, on the press; their release goes nowhere.
        const ReaderAction sideButton = readerActionForButton(button);
        if (sideButton != ReaderAction::None && static_cast<QWidget*>(watched)->window() == this) {
            if (type == QEvent::MouseButtonPress)
                readerAction(sideButton);
            return true;
        }
        if (type == QEvent::MouseButtonRelease)
            return false;
        if (button == Qt::LeftButton && webIsActiveControl() && m_browser->isBusy()) {
            m_browser->setPageCursor(Qt::WaitCursor);
            return true;
        }
        if (button == Qt::RightButton && webIsActiveControl()) {
            aboutClicked();
            return true;
        }
        return false;
    }
    case QEvent::KeyPress: {
        // The window sees key presses before its controls. A key that a control ignores travels on to
        // its parents as the same event; that is still one press.
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != this)
            return false;
        const bool travelling =
            event == m_lastKey && m_lastKeyTarget && widget != m_lastKeyTarget && widget->isAncestorOf(m_lastKeyTarget);
        m_lastKey = event;
        m_lastKeyTarget = widget;
        if (!travelling) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (readerAction(readerActionForKey(key->key(), key->modifiers())))
                return true;
            keyPressed(key->key());
        }
        return false;
    }
    default:
        return false;
    }
}

void MainWindow::applicationActivated() {
    openServer();
    m_restrictions.write(1);
}

void MainWindow::applicationDeactivated() {
    m_restrictions.write(0, RestrictionStore::Order::Deactivate);
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        windowActivated();
    QWidget::changeEvent(event);
}

void MainWindow::windowActivated() {
    openServer();
}

void MainWindow::keyPressed(int key) {
    if (key == Qt::Key_Escape && m_quitWithEsc == QLatin1String("yes"))
        m_endApplication();
}

void MainWindow::quitClicked() {
    rememberPlace();
    m_browser->stop();
    m_server->close();
    if (m_mediaPanel->deviceOpen())
        m_mediaPanel->releaseMedia();
    deleteTempMediaFile();
    m_restrictions.write(0);
    m_endApplication();
}

void MainWindow::stopSignalReceived() {
    close();
    m_endApplication();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    cleanUpOnClose();
    QWidget::closeEvent(event);
}

void MainWindow::cleanUpOnClose() {
    rememberPlace();
    // The server is closed at the end, with no event handled in between, so no request meets the
    // emptied book.
    m_book = BookIndex();
    if (m_mediaPanel->deviceOpen())
        m_mediaPanel->releaseMedia();
    deleteTempMediaFile();
    m_restrictions.write(0);
    m_server->close();
}

void MainWindow::cleanUpOnDestroy() {
    // Ending by Escape or Quit leaves the event loop without closing the window first.
    rememberPlace();
    if (m_mediaPanel->deviceOpen())
        m_mediaPanel->releaseMedia();
    deleteTempMediaFile();
    m_restrictions.write(0);
}

// ---- the reader's keys, the find bar and the reading place -------------------------------------

bool MainWindow::readerAction(ReaderAction action) {
    // A key does what its toolbar button does, and nothing while that button is disabled.
    auto press = [](PictureButton* button, auto handler) {
        if (button->isEnabled())
            handler();
        return true;
    };
    switch (action) {
    case ReaderAction::None:
        return false;
    case ReaderAction::Back:
        return press(m_backButton, [this] { backClicked(); });
    case ReaderAction::Forward:
        return press(m_forwardButton, [this] { forwardClicked(); });
    case ReaderAction::Refresh:
        return press(m_refreshButton, [this] { refreshClicked(); });
    case ReaderAction::Print:
        return press(m_printButton, [this] { printClicked(); });
    case ReaderAction::ZoomIn:
    case ReaderAction::ZoomOut:
    case ReaderAction::ZoomReset: {
        const double zoom = action == ReaderAction::ZoomReset
                                ? 1.0
                                : nextZoomFactor(m_browser->zoomFactor(), action == ReaderAction::ZoomIn ? 1 : -1);
        m_browser->setZoomFactor(zoom);
        rememberPlace();
        return true;
    }
    case ReaderAction::Find:
        placeFindBar();
        m_findBar->open();
        return true;
    case ReaderAction::FindNext:
        placeFindBar();
        m_findBar->findNext();
        return true;
    case ReaderAction::FindPrevious:
        placeFindBar();
        m_findBar->findPrevious();
        return true;
    case ReaderAction::Search:
        if (m_searchButton->isVisible())
            searchClicked();
        return true;
    case ReaderAction::Close:
        // Escape closes what is open of ours first; only then does the book's Escape rule apply.
        if (m_findBar->isVisible()) {
            m_findBar->close();
            m_browser->setFocus();
            return true;
        }
        if (m_searchPanel->isVisible()) {
            m_searchPanel->close();
            m_browser->setFocus();
            return true;
        }
        return false;
    }
    return false;
}

void MainWindow::placeFindBar() {
    // Over the top right corner of the page, clear of its scroll bar, as browsers show it.
    const QRect area = m_pageFrame->contentsRect();
    const int width = std::min(400, area.width() - 24);
    const int height = m_findBar->sizeHint().height();
    m_findBar->setGeometry(area.right() - width - 18, area.top() + 4, width, height);
}

void MainWindow::searchClicked() {
    placeSearchPanel();
    m_searchPanel->open(QUrl(serverAddress(QString::fromLatin1(kSearchPage)) + QStringLiteral("?panel")));
}

void MainWindow::placeSearchPanel() {
    // Over the left of the page: the page stays readable beside it on the window's smallest size.
    const QRect area = m_pageFrame->contentsRect();
    const int width = std::min(360, std::max(220, area.width() * 2 / 5));
    m_searchPanel->setGeometry(area.left(), area.top(), std::min(width, area.width()), area.height());
}

QString MainWindow::bookPathOf(const QUrl& url) const {
    if (url.scheme() != QLatin1String("http") || url.host() != QLatin1String("127.0.0.1") ||
        url.port() != (m_previewPort ? m_previewPort : m_server->port()))
        return {};
    QString path = url.path(QUrl::FullyEncoded);
    if (url.hasQuery())
        path += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    // A text to highlight (":~:text=", from the search) belongs to that visit, not to the page's place.
    if (url.hasFragment() && !url.fragment().startsWith(QLatin1String(":~:")))
        path += QLatin1Char('#') + url.fragment(QUrl::FullyEncoded);
    return path;
}

QString MainWindow::firstAddress() {
    const QString start = serverAddress(option(OptionField::StartPage));
    m_restore = m_places.load(m_bookIdentity);
    if (!m_restore)
        return start;
    // A place in a page the book no longer holds is no place: the reader starts at the start page.
    const QUrl stored(m_restore->page);
    if (m_book.find(stored.path().toStdString()) < 0) {
        m_restore.reset();
        return start;
    }
    m_browser->setZoomFactor(m_restore->zoom);
    return serverAddress(QString()) + m_restore->page;
}

void MainWindow::pageLoaded() {
    const QString path = bookPathOf(m_browser->page()->url());
    if (path.isEmpty())
        return;
    if (m_restore && m_restore->page == path) {
        m_place = *m_restore;
        // The zoom again: the browser may have reset it for a new page.
        m_browser->setZoomFactor(m_restore->zoom);
        m_browser->page()->runJavaScript(QStringLiteral("window.scrollTo(%1, %2)")
                                             .arg(m_restore->scroll.x() / m_restore->zoom)
                                             .arg(m_restore->scroll.y() / m_restore->zoom));
        // The place is the one just read from the file: writing it back would only hold up the page's
        // first frame.
        m_restore.reset();
        return;
    }
    m_place.page = path;
    m_place.scroll = m_browser->page()->scrollPosition();
    m_restore.reset();
    rememberPlace();
}

void MainWindow::rememberPlace() {
    // Before the first page of the book has shown, the place kept from last time still holds.
    if (m_place.page.isEmpty() || m_bookIdentity.isEmpty())
        return;
    m_place.zoom = m_browser->zoomFactor();
    m_places.save(m_bookIdentity, m_place);
}

MainWindow::Destination MainWindow::destinationOf(const QUrl& url) const {
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("mailto"))
        return Destination::Outside;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // A frame of a page shows what its author put there; an address the window itself goes to (the
        // start page, back and forward) is the window's.
        if (!m_browser->navigationInMainFrame() || !m_browser->navigationFromPage())
            return Destination::Window;
        return isWebAddress(url) ? Destination::Outside : Destination::Window;
    }
    // The browser's own: blank and generated documents, and its PDF viewer's frame.
    if (scheme == QLatin1String("about") || scheme == QLatin1String("blob") || scheme == QLatin1String("data") ||
        scheme == QLatin1String("chrome-extension"))
        return Destination::Window;
    return Destination::Refused;
}

bool MainWindow::isWebAddress(const QUrl& url) const {
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("mailto"))
        return true;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return bookPathOf(url).isEmpty();
}

} // namespace bookview
