#include "viewer/browser/browser_control.h"

#include "server/start_trace.h"
#include "viewer/browser/pdf_printing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPrinter>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <memory>

namespace quillary::viewer {

BrowserPage::BrowserPage(QWebEngineProfile* profile, QObject* parent, NavigationCheck ask)
    : QWebEnginePage(profile, parent), m_ask(std::move(ask)) {
    // The book is a fixed frame: it never takes the whole screen.
    connect(this, &QWebEnginePage::fullScreenRequested, [](QWebEngineFullScreenRequest request) { request.reject(); });
    // Camera, microphone, location and the like are never granted to a book's pages.
    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
        setFeaturePermission(origin, feature, PermissionDeniedByUser);
    });
}

NavigationKind navigationKindOf(QWebEnginePage::NavigationType type) {
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
        return NavigationKind::Link;
    case QWebEnginePage::NavigationTypeTyped:
        return NavigationKind::Typed;
    case QWebEnginePage::NavigationTypeFormSubmitted:
        return NavigationKind::Form;
    case QWebEnginePage::NavigationTypeBackForward:
        return NavigationKind::BackForward;
    case QWebEnginePage::NavigationTypeReload:
        return NavigationKind::Reload;
    case QWebEnginePage::NavigationTypeRedirect:
        return NavigationKind::Redirect;
    default:
        return NavigationKind::Other;
    }
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    Navigation navigation;
    // The address as it goes on the wire, escapes kept, as the media player expects it.
    navigation.url = url.toString(QUrl::FullyEncoded);
    navigation.kind = navigationKindOf(type);
    navigation.mainFrame = isMainFrame;
    return m_ask(navigation);
}

namespace {

// Stands in for the window a link or a script asked for: the browser tells the address only to a
// page that takes the window, with that page's first navigation. The page hands it on, refuses it and
// goes; it never shows anything.
class NewWindowCatcher : public QWebEnginePage {
public:
    NewWindowCatcher(BrowserPage* opener) : QWebEnginePage(opener->profile(), opener), m_opener(opener) {
        // A window that never navigates (an empty window.open()) goes with its opener's next load.
        connect(opener, &QWebEnginePage::loadStarted, this, &QObject::deleteLater);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (!isMainFrame || m_told)
            return false;
        m_told = true;
        Navigation navigation;
        navigation.url = url.toString(QUrl::FullyEncoded);
        navigation.newWindow = true;
        m_opener->ask(navigation);
        deleteLater();
        return false;
    }

private:
    BrowserPage* m_opener;
    bool m_told = false;
};

} // namespace

QWebEnginePage* BrowserPage::createWindow(WebWindowType) {
    // A book lives in one window: pop-ups and links into a new window open nothing, whatever the flag.
    return new NewWindowCatcher(this);
}

BrowserControl::BrowserControl(QWidget* parent) : QWebEngineView(parent) {
    // No storage name: an off-the-record profile that keeps cache and cookies in memory only.
    m_profile = new QWebEngineProfile();
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    // A scheme the browser does not know itself (mailto:, ssh:, smb:, a desktop application's own) is
    // asked about only when the reader's own gesture started it, and only the page's navigation check
    // decides: it takes mailto: to the reader's mail program and refuses every other, so the browser
    // never hands one to the desktop. Refusing them all here would take mailto: links too, before any
    // check could see them. Every page of this profile, the search panel's too, has this policy.
    m_profile->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
    // Saving the book's files to disk is not offered.
    connect(m_profile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest* download) {
        download->cancel();
        emit downloadRefused(download->downloadFileName());
    });

    m_page = new BrowserPage(m_profile, this, [this](const Navigation& navigation) { return askAbout(navigation); });
    // The profile must outlive its page; it goes once the page is gone, whoever deletes the page.
    connect(m_page, &QObject::destroyed, [profile = m_profile] { delete profile; });
    m_page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    m_page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
    // The book's PDFs show in the window, in the browser's own viewer; its print and save buttons go
    // through the same print request and download refusal as everything else.
    m_page->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    m_page->settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    setPage(m_page);
    // Right presses open the book's info box instead (the window's message hook).
    setContextMenuPolicy(Qt::NoContextMenu);

    connect(m_page, &QWebEnginePage::loadingChanged, this, &BrowserControl::onLoadingChanged);
    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int progress) { emit progressChanged(progress, 100); });
    // The page's drawing surface is made and replaced by the browser: the reader's input is watched
    // on its way to any widget inside this view.
    qApp->installEventFilter(this);
}

bool BrowserControl::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    bool readerAction = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease;
    if (type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        readerAction = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    }
    if (readerAction && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget == this || isAncestorOf(widget))
            m_readerActionAt = steadyMilliseconds();
    }
    return false;
}

bool BrowserControl::askAbout(Navigation navigation) {
    navigation.at = steadyMilliseconds();
    navigation.readerActionAt = m_readerActionAt;
    if (navigation.newWindow)
        emit newWindowRequested(QUrl(navigation.url));
    else
        emit navigationRequested(navigation.url);
    return m_check ? m_check(navigation) : !navigation.newWindow;
}

BrowserControl::~BrowserControl() = default;

void BrowserControl::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        quillary::server::traceStart("window", "page load started");
        m_busy = true;
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        quillary::server::traceStart("window", "page loaded");
        m_busy = false;
        emit loadCompleted();
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // Unreachable addresses and HTTP errors such as a page missing from the book.
        m_busy = false;
        emit navigationFailed();
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        // Stopped by the reader or cancelled before it began: no error, and no hourglass left behind.
        m_busy = false;
        setPageCursor(Qt::ArrowCursor);
        break;
    }
}

void BrowserControl::navigate(const QString& address) {
    load(QUrl(address));
}

std::unique_ptr<QPrinter> BrowserControl::askForPrinter() {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!m_printDialog)
        return nullptr;
    return m_printDialog(*printer, this) ? std::move(printer) : nullptr;
}

void BrowserControl::printDocument(const QByteArray& pdf) {
    if (m_printer)
        return; // the previous page is still being printed
    const std::unique_ptr<QPrinter> printer = askForPrinter();
    QString error;
    if (printer && !printPdfDocument(pdf, *printer, &error))
        emit printFailed(error);
}

void BrowserControl::printPage() {
    if (m_printer)
        return; // the previous page is still being printed
    m_printer = askForPrinter();
    if (!m_printer)
        return;
    connect(
        this, &QWebEngineView::printFinished, this, [this] { m_printer.reset(); }, Qt::SingleShotConnection);
    print(m_printer.get());
}

QString BrowserControl::locationUrl() const {
    const QUrl current = m_page->url();
    return current.isEmpty() ? QStringLiteral("about:blank") : current.toString(QUrl::FullyEncoded);
}

void BrowserControl::setPageCursor(Qt::CursorShape shape) {
    m_cursor = shape;
    setCursor(shape);
    if (QWidget* surface = focusProxy())
        surface->setCursor(shape);
}

} // namespace quillary::viewer
