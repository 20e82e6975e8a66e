#include "main_window.h"

#include "find_bar.h"
#include "info_box.h"
#include "search_panel.h"
#include "splash_window.h"
#include "window_geometry.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDesktopServices>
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

QPixmap picture(const QString& name, QSize size) {
    return QIcon(QStringLiteral(":/bookview/") + name).pixmap(size);
}

} // namespace

MainWindow::MainWindow(BookIndex book, RestrictionStore restrictions, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_book(std::move(book)), m_restrictions(std::move(restrictions)),
      m_endApplication([] { QCoreApplication::exit(0); }),
      m_openExternal([](const QUrl& url) { QDesktopServices::openUrl(url); }),
      m_places(ReadingPlaces::forCurrentUser()) {
    initViewerPictures();
    setObjectName(QStringLiteral("MainWindow"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, kBackground);
    setPalette(background);
    resize(761, 531);

    // The design-time controls.
    const QSize button(68, 61);
    home1 = new PictureButton(picture(QStringLiteral("home.svg"), button), 0, this);
    back1 = new PictureButton(picture(QStringLiteral("back.svg"), button), 0, this);
    forward1 = new PictureButton(picture(QStringLiteral("forward.svg"), button), 0, this);
    stop1 = new PictureButton(picture(QStringLiteral("stop.svg"), button), 0, this);
    refresh1 = new PictureButton(picture(QStringLiteral("refresh.svg"), button), 0, this);
    print1 = new PictureButton(picture(QStringLiteral("print.svg"), button), 0, this);
    about1 = new PictureButton(picture(QStringLiteral("about.svg"), button), 0, this);
    quit1 = new PictureButton(picture(QStringLiteral("quit.svg"), QSize(66, 60)), 1, this);
    const std::pair<PictureButton*, int> lefts[] = {{home1, 2},      {back1, 68},   {forward1, 134}, {stop1, 200},
                                                    {refresh1, 266}, {print1, 332}, {about1, 464},   {quit1, 530}};
    for (const auto& [picture, left] : lefts)
        picture->move(left, picture->restTop());
    home1->setToolTip(tr("Home"));
    back1->setToolTip(tr("Back"));
    forward1->setToolTip(tr("Forward"));
    stop1->setToolTip(tr("Stop"));
    refresh1->setToolTip(tr("Refresh"));
    print1->setToolTip(tr("Print"));
    about1->setToolTip(tr("About this eBook"));
    quit1->setToolTip(tr("Quit"));
    setNavigationButtons(false);
    stop1->setEnabled(false);

    TheLogo = new QLabel(this);
    TheLogo->setGeometry(698, 0, 64, 60);
    TheLogo->setScaledContents(true);
    TheLogo->setPixmap(picture(QStringLiteral("logo.svg"), QSize(64, 60)));
    TheLogo->setCursor(Qt::ArrowCursor);

    Panel5 = new QFrame(this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setFrameShape(QFrame::Box);
    Panel5->setLineWidth(1);
    Panel5->setGeometry(7, 62, 750, 451);
    Web = new BrowserControl(Panel5);
    MediaPanel = new bookview::MediaPanel(Panel5);
    m_findBar = new FindBar(Web->page(), Panel5);
    m_searchPanel = new SearchPanel(Web->page()->profile(), Panel5);
    // The search button sits in the toolbar's gap between print and about.
    search1 = new PictureButton(picture(QStringLiteral("search.svg"), QSize(64, 61)), 0, this);
    search1->setObjectName(QStringLiteral("search1"));
    search1->move(400, search1->restTop());
    search1->setToolTip(tr("Search this eBook, and its contents (Ctrl+Shift+F)"));

    BrowseProgress = new QProgressBar(this);
    BrowseProgress->setRange(0, 100);
    BrowseProgress->setValue(0);
    BrowseProgress->setTextVisible(false);
    BrowseProgress->setGeometry(7, 516, 76, 6);

    ButtonUP.setInterval(900);
    ButtonUP.start();

    connect(home1, &PictureButton::clicked, this, &MainWindow::home1Click);
    connect(back1, &PictureButton::clicked, this, &MainWindow::back1Click);
    connect(forward1, &PictureButton::clicked, this, &MainWindow::forward1Click);
    connect(stop1, &PictureButton::released, this, &MainWindow::stop1MouseUp);
    connect(refresh1, &PictureButton::clicked, this, &MainWindow::refresh1Click);
    connect(print1, &PictureButton::clicked, this, &MainWindow::print1Click);
    connect(about1, &PictureButton::clicked, this, &MainWindow::about1Click);
    connect(quit1, &PictureButton::clicked, this, &MainWindow::quit1Click);
    connect(&ButtonUP, &QTimer::timeout, this, &MainWindow::ButtonUPTimer);
    connect(Web, &BrowserControl::BeforeNavigate2, this, &MainWindow::WebBeforeNavigate2);
    connect(Web, &BrowserControl::NewWindow2, this, &MainWindow::WebNewWindow2);
    connect(Web, &BrowserControl::NavigateError, this, &MainWindow::WebNavigateError);
    connect(Web, &BrowserControl::ProgressChange, this, &MainWindow::WebProgressChange);
    connect(Web, &BrowserControl::DocumentComplete, this, &MainWindow::WebDocumentComplete);
    connect(Web, &BrowserControl::downloadRefused, this, &MainWindow::WebDownloadRefused);
    connect(Web, &BrowserControl::printFailed, this, &MainWindow::WebPrintFailed);
    connect(Web, &BrowserControl::DocumentComplete, this, &MainWindow::pageLoaded);
    connect(search1, &PictureButton::clicked, this, &MainWindow::search1Click);
    connect(m_searchPanel, &SearchPanel::openPage, this, [this](const QUrl& url) {
        if (MediaPanel->deviceOpen())
            MediaPanel->ClickToHideimgClick();
        Web->Navigate(url.toString(QUrl::FullyEncoded));
    });
    connect(Web->page(), &QWebEnginePage::scrollPositionChanged, this, [this](const QPointF& position) {
        if (!m_restore)
            m_place.scroll = position;
    });
    m_bookIdentity = ReadingPlaces::bookIdentity(m_book);
    // Books made without their search page (or before there was one) show no search button.
    search1->setVisible(m_book.findExact(kSearchPage) >= 0);
    // The panel tells the reader; the framework's own words go to standard error for whoever looks.
    connect(MediaPanel, &MediaPanel::failed, this,
            [](const QString& detail) { std::fprintf(stderr, "bookview: media: %s\n", qPrintable(detail)); });
    // A page's own print request obeys the book's print switch like the toolbar does.
    connect(Web, &QWebEngineView::printRequested, this, [this] {
        if (print1->isEnabled())
            print1Click();
    });

    // Start-up, in order. The application's activate, deactivate and message hooks come first.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            AppActivate();
        else
            AppDeactivate();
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
        print1->setEnabled(false);
        print1->setToolTip(tr("Printing disabled"));
    }

    m_server = std::make_unique<quillary::server::ContentServer>(m_book);
    m_serverPump = std::make_unique<ServerPump>(*m_server);
    MediaPanel->setBook(&m_book, [this] { return serverAddress(QString()); });
    if (!m_server->start()) {
        QMessageBox::critical(nullptr, QStringLiteral("Cannot create socket"),
                              QStringLiteral("I cannot create ebook winsocket port on your machine"), QMessageBox::Ok);
        m_startFailed = true;
        return;
    }

    Web->Navigate(QStringLiteral("about:blank"));
    Web->setFocus();
    m_firstShow = true;
}

MainWindow::~MainWindow() {
    FormDestroy();
    // The panel's page shares the window page's profile, which goes with that page: the panel first.
    delete m_searchPanel;
    m_searchPanel = nullptr;
    qApp->removeEventFilter(this);
}

void MainWindow::attach(InfoBox* infoBox, SplashWindow* splash) {
    m_infoBox = infoBox;
    m_splash = splash;
}

QString MainWindow::serverAddress(const QString& bookPath) const {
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
    refresh1->setEnabled(enabled);
    home1->setEnabled(enabled);
    back1->setEnabled(enabled);
    forward1->setEnabled(enabled);
}

void MainWindow::enableButtonUP() {
    // Enabling a timer that already runs leaves it running; QTimer::start() would restart it.
    if (!ButtonUP.isActive())
        ButtonUP.start();
}

void MainWindow::placeLogo() {
    TheLogo->move(width() - TheLogo->width() - 5, 0);
}

void MainWindow::openServer() {
    if (m_server && !m_server->isListening())
        m_server->open();
}

void MainWindow::deleteTempMediaFile() {
    MediaPanel->removeTempMediaFile(); // missing or in use: nothing to do
}

// ---- first show and toolbar -------------------------------------------------------------------

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_firstShow)
        FormShow();
}

void MainWindow::FormShow() {
    m_firstShow = false;

    const QString logoName = option(OptionField::LogoFile);
    const QByteArray logo = readBookFile(logoName);
    if (!logo.isEmpty() && logoName.contains(QLatin1String(".jpg"))) {
        const QImage image = QImage::fromData(logo, "JPEG");
        if (!image.isNull())
            TheLogo->setPixmap(QPixmap::fromImage(image));
    }
    TheLogo->resize(64, 60);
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

    const QString splashName = option(OptionField::SplashFile);
    const QByteArray splash = readBookFile(splashName);
    if (m_splash && !splash.isEmpty() &&
        (splashName.contains(QLatin1String(".jpg")) || splashName.contains(QLatin1String(".jpeg"))))
        m_splash->setPicture(QImage::fromData(splash, "JPEG"));

    if (splashName == QLatin1String("Default") || !m_splash) {
        home1Click();
        return;
    }
    m_splash->showSplash();
    setEnabled(false);
}

void MainWindow::home1Click() {
    if (MediaPanel->deviceOpen())
        MediaPanel->ClickToHideimgClick();
    if (m_server->isListening())
        m_server->close();
    m_server->open();
    setNavigationButtons(false);
    const QString address = m_firstNavigation ? firstAddress() : serverAddress(option(OptionField::StartPage));
    if (m_firstNavigation) {
        ButtonUP.setInterval(3000);
        enableButtonUP();
        m_firstNavigation = false;
        Web->Navigate(address);
    } else {
        Web->Stop();
        enableButtonUP();
        Web->Navigate(address);
    }
}

void MainWindow::back1Click() {
    if (MediaPanel->deviceOpen())
        MediaPanel->ClickToHideimgClick();
    setNavigationButtons(false);
    enableButtonUP();
    Web->GoBack();
}

void MainWindow::forward1Click() {
    if (MediaPanel->deviceOpen())
        MediaPanel->ClickToHideimgClick();
    m_forwardPending = true;
    setNavigationButtons(false);
    enableButtonUP();
    Web->GoForward();
}

void MainWindow::stop1MouseUp() {
    if (MediaPanel->deviceOpen())
        MediaPanel->ClickToHideimgClick();
    stop1->restore();
    Web->Stop();
}

void MainWindow::refresh1Click() {
    setNavigationButtons(false);
    openServer();
    enableButtonUP();
    Web->Refresh();
}

void MainWindow::print1Click() {
    // A PDF of the book prints as the document it is; the browser would print its viewer instead.
    const QString path = bookPathOfLink(Web->LocationURL(), serverAddress(QString()));
    const int index = path.endsWith(QLatin1String(".pdf")) ? m_book.find(path.toStdString()) : -1;
    if (index < 0) {
        Web->Print();
        return;
    }
    auto document = m_book.read(static_cast<std::size_t>(index));
    if (!document) {
        WebPrintFailed(QString::fromStdString(document.error()));
        return;
    }
    Web->PrintDocument(
        QByteArray(reinterpret_cast<const char*>(document->data()), static_cast<qsizetype>(document->size())));
}

void MainWindow::WebPrintFailed(const QString& reason) {
    // Told, not asked: the window stays usable while the message shows.
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                tr("The document was not printed.\n%1").arg(reason), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void MainWindow::about1Click() {
    if (m_infoBox)
        m_infoBox->showInfoBox();
}

void MainWindow::ButtonUPTimer() {
    home1->setEnabled(true);
    back1->setEnabled(true);
    forward1->setEnabled(true);
    stop1->setEnabled(true);
    refresh1->setEnabled(true);
    ButtonUP.stop();
    ButtonUP.setInterval(1000);
}

// ---- browser events -----------------------------------------------------------------------------

void MainWindow::WebBeforeNavigate2(const QString& url, bool* cancel) {
    if (MediaPanel->isVisible())
        MediaPanel->ClickToHideimgClick();
    if (url == QLatin1String("about:blank"))
        return;
    // Forward into a PDF is held back once; pressing Forward again goes there.
    if (url.contains(QLatin1String(".pdf")) && m_forwardPending && url != m_forwardRefusedPdf) {
        *cancel = true;
        m_forwardPending = false;
        m_forwardRefusedPdf = url;
        return;
    }
    BrowseProgress->setValue(0);
    m_forwardPending = false;
    m_forwardRefusedPdf.clear();

    const int kind = mediaKindOf(url);
    if (kind == 0) {
        // Web sites and mail links open in the reader's own programs: this window has no address bar
        // and may be offline. Pages and documents of the book are the browser's.
        if (opensOutside(url)) {
            *cancel = true;
            m_openExternal(QUrl(url));
        }
        return;
    }
    MediaPanel->setGeometry(Panel5->contentsRect());
    MediaPanel->show();
    MediaPanel->raise();
    *cancel = true;
    // The player runs from the event loop, once the panel is drawn and the browser has dropped the
    // navigation: it reads and writes files and must not run inside the browser's navigation check.
    // A navigation in between has closed the panel again; then there is nothing to play.
    QTimer::singleShot(0, MediaPanel, [panel = MediaPanel, url, kind] {
        if (panel->isVisible())
            panel->PlayMedia(url, kind);
    });
}

void MainWindow::WebNavigateError() {
    Web->setPageCursor(Qt::ArrowCursor);
    if (Web->LocationURL() == QLatin1String("about:blank")) {
        Web->Refresh();
        return;
    }
    forward1->setEnabled(true);
    refresh1->setEnabled(true);
    home1->setEnabled(true);
}

void MainWindow::WebNewWindow2(bool* cancel) {
    *cancel = true;
}

void MainWindow::WebProgressChange(int progress, int progressMax) {
    if (progressMax > 0)
        BrowseProgress->setMaximum(progressMax);
    // A step by the reported value, held at the bar's end.
    BrowseProgress->setValue(
        std::clamp(BrowseProgress->value() + progress, BrowseProgress->minimum(), BrowseProgress->maximum()));
}

void MainWindow::WebDownloadRefused(const QString& fileName) {
    // A Word file or a slide show would only be saved to disk; say so instead of doing nothing.
    MediaPanel->setGeometry(Panel5->contentsRect());
    MediaPanel->showMessage(
        tr("\"%1\" cannot be shown in this window, and this eBook does not save its files.").arg(fileName));
}

void MainWindow::WebDocumentComplete() {
    Web->setPageCursor(Qt::ArrowCursor);
}

void MainWindow::paintEvent(QPaintEvent* event) {
    if (TheLogo->pos() != QPoint(width() - TheLogo->width() - 5, 0))
        placeLogo();
    if (BrowseProgress->size() != QSize(76, 6))
        BrowseProgress->resize(76, 6);
    QWidget::paintEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Panel5 keeps its margins on all four sides; the progress bar stays at the bottom left.
    Panel5->setGeometry(7, 62, std::max(0, width() - 11), std::max(0, height() - 80));
    Web->setGeometry(Panel5->contentsRect());
    MediaPanel->setGeometry(Panel5->contentsRect());
    placeFindBar();
    placeSearchPanel();
    BrowseProgress->move(7, height() - 15);
    placeLogo();
}

// ---- application hooks and ending ---------------------------------------------------------------

bool MainWindow::webIsActiveControl() const {
    const QWidget* active = focusWidget();
    return active && (active == Web || Web->isAncestorOf(active));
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
        if (button == Qt::LeftButton && webIsActiveControl() && Web->Busy()) {
            Web->setPageCursor(Qt::WaitCursor);
            return true;
        }
        if (button == Qt::RightButton && webIsActiveControl()) {
            about1Click();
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
            FormKeyDown(key->key());
        }
        return false;
    }
    default:
        return false;
    }
}

void MainWindow::AppActivate() {
    openServer();
    m_restrictions.write(1);
}

void MainWindow::AppDeactivate() {
    m_restrictions.write(0, RestrictionStore::Order::Deactivate);
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
    QWidget::changeEvent(event);
}

void MainWindow::FormActivate() {
    openServer();
}

void MainWindow::FormKeyDown(int key) {
    if (key == Qt::Key_Escape && m_quitWithEsc == QLatin1String("yes"))
        m_endApplication();
}

void MainWindow::quit1Click() {
    rememberPlace();
    Web->Stop();
    m_server->close();
    if (MediaPanel->deviceOpen())
        MediaPanel->ReleaseMedia();
    deleteTempMediaFile();
    m_restrictions.write(0);
    QCoreApplication::processEvents();
    m_endApplication();
}

void MainWindow::StopSignalReceived() {
    close();
    m_endApplication();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}

void MainWindow::FormClose() {
    rememberPlace();
    // The server is closed at the end, with no event handled in between, so no request meets the
    // emptied book.
    m_book = BookIndex();
    if (MediaPanel->deviceOpen())
        MediaPanel->ReleaseMedia();
    deleteTempMediaFile();
    m_restrictions.write(0);
    m_server->close();
}

void MainWindow::FormDestroy() {
    // Ending by Escape or Quit leaves the event loop without closing the window first.
    rememberPlace();
    if (MediaPanel->deviceOpen())
        MediaPanel->ReleaseMedia();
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
        return press(back1, [this] { back1Click(); });
    case ReaderAction::Forward:
        return press(forward1, [this] { forward1Click(); });
    case ReaderAction::Refresh:
        return press(refresh1, [this] { refresh1Click(); });
    case ReaderAction::Print:
        return press(print1, [this] { print1Click(); });
    case ReaderAction::ZoomIn:
    case ReaderAction::ZoomOut:
    case ReaderAction::ZoomReset: {
        const double zoom = action == ReaderAction::ZoomReset
                                ? 1.0
                                : nextZoomFactor(Web->zoomFactor(), action == ReaderAction::ZoomIn ? 1 : -1);
        Web->setZoomFactor(zoom);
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
        if (search1->isVisible())
            search1Click();
        return true;
    case ReaderAction::Close:
        // Escape closes what is open of ours first; only then does the book's Escape rule apply.
        if (m_findBar->isVisible()) {
            m_findBar->close();
            Web->setFocus();
            return true;
        }
        if (m_searchPanel->isVisible()) {
            m_searchPanel->close();
            Web->setFocus();
            return true;
        }
        return false;
    }
    return false;
}

void MainWindow::placeFindBar() {
    // Over the top right corner of the page, clear of its scroll bar, as browsers show it.
    const QRect area = Panel5->contentsRect();
    const int width = std::min(400, area.width() - 24);
    const int height = m_findBar->sizeHint().height();
    m_findBar->setGeometry(area.right() - width - 18, area.top() + 4, width, height);
}

void MainWindow::search1Click() {
    placeSearchPanel();
    m_searchPanel->open(QUrl(serverAddress(QString::fromLatin1(kSearchPage)) + QStringLiteral("?panel")));
}

void MainWindow::placeSearchPanel() {
    // Over the left of the page: the page stays readable beside it on the window's smallest size.
    const QRect area = Panel5->contentsRect();
    const int width = std::min(360, std::max(220, area.width() * 2 / 5));
    m_searchPanel->setGeometry(area.left(), area.top(), std::min(width, area.width()), area.height());
}

QString MainWindow::bookPathOf(const QUrl& url) const {
    if (url.scheme() != QLatin1String("http") || url.host() != QLatin1String("127.0.0.1") ||
        url.port() != m_server->port())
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
    Web->setZoomFactor(m_restore->zoom);
    return serverAddress(QString()) + m_restore->page;
}

void MainWindow::pageLoaded() {
    const QString path = bookPathOf(Web->page()->url());
    if (path.isEmpty())
        return;
    if (m_restore && m_restore->page == path) {
        m_place = *m_restore;
        // The zoom again: the browser may have reset it for a new page.
        Web->setZoomFactor(m_restore->zoom);
        Web->page()->runJavaScript(QStringLiteral("window.scrollTo(%1, %2)")
                                       .arg(m_restore->scroll.x() / m_restore->zoom)
                                       .arg(m_restore->scroll.y() / m_restore->zoom));
    } else {
        m_place.page = path;
        m_place.scroll = Web->page()->scrollPosition();
    }
    m_restore.reset();
    rememberPlace();
}

void MainWindow::rememberPlace() {
    // Before the first page of the book has shown, the place kept from last time still holds.
    if (m_place.page.isEmpty() || m_bookIdentity.isEmpty())
        return;
    m_place.zoom = Web->zoomFactor();
    m_places.save(m_bookIdentity, m_place);
}

bool MainWindow::opensOutside(const QString& url) const {
    const QUrl address(url);
    const QString scheme = address.scheme();
    if (scheme == QLatin1String("mailto"))
        return true;
    // A frame of a page shows what its author put there; an address the window itself goes to (the
    // start page, back and forward) is the window's.
    if (!Web->navigationInMainFrame() || !Web->navigationFromPage())
        return false;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return bookPathOf(address).isEmpty();
}

} // namespace bookview
