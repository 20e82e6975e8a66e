#include "viewer/browser/navigation_rules.h"

#include "viewer/browser/outside_opener.h"

#include <chrono>

namespace quillary::viewer {

qint64 steadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

bool isOneOf(const QString& scheme, std::initializer_list<const char*> schemes) {
    for (const char* one : schemes)
        if (scheme == QLatin1String(one))
            return true;
    return false;
}

bool fromPage(NavigationKind kind) {
    return kind != NavigationKind::Typed && kind != NavigationKind::BackForward && kind != NavigationKind::Reload;
}

} // namespace

bool NavigationRules::isBookAddress(const QUrl& url) const {
    return url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1") &&
           url.port() == m_bookPort;
}

bool NavigationRules::isWebAddress(const QUrl& url) const {
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("mailto"))
        return true;
    return isOneOf(scheme, {"http", "https"}) && !isBookAddress(url);
}

NavigationDecision NavigationRules::outside(const Navigation& navigation, const QUrl& url) {
    // A page that navigates by itself (at load, from a timer, a meta refresh) reaches nothing outside;
    // one gesture opens one address, and no more than one a second. Asking takes up the gesture,
    // whatever the answer.
    const bool gesture = navigation.readerActionAt && navigation.readerActionAt != m_usedReaderAction &&
                         navigation.at - *navigation.readerActionAt < kReaderActionMs;
    if (navigation.readerActionAt)
        m_usedReaderAction = navigation.readerActionAt;
    if (!gesture || !mayOpenOutside(url) ||
        (m_lastOutsideOpen && navigation.at - *m_lastOutsideOpen < kOutsideIntervalMs))
        return {NavigationAction::Refuse};
    m_lastOutsideOpen = navigation.at;
    return {NavigationAction::OpenOutside};
}

NavigationDecision NavigationRules::decide(const Navigation& navigation) {
    const QUrl url(navigation.url);
    if (navigation.newWindow) {
        // The book lives in one window: its own pages asked for in a new one open nothing. A web site or
        // a mail address goes to the reader's own programs, as it would from the same page.
        return isWebAddress(url) ? outside(navigation, url) : NavigationDecision{NavigationAction::Refuse};
    }
    if (navigation.url == QLatin1String("about:blank"))
        return {NavigationAction::Stay};

    const QString scheme = url.scheme();
    if (scheme == QLatin1String("mailto"))
        return outside(navigation, url);
    if (isOneOf(scheme, {"http", "https"})) {
        // A frame of a page shows what its author put there; an address the window itself goes to (the
        // start page, back and forward) is the window's. Web sites a page links to open in the reader's
        // own browser: this window has no address bar and may be offline.
        if (navigation.mainFrame && fromPage(navigation.kind) && isWebAddress(url))
            return outside(navigation, url);
    } else if (!isOneOf(scheme, {"about", "blob", "data", "chrome-extension"})) {
        // The browser's own (blank and generated documents, its PDF viewer's frame) stay; every other
        // scheme could start a program with the page's words.
        return {NavigationAction::Refuse};
    }

    if (navigation.url.contains(QLatin1String(".pdf")) && m_forwardPending && navigation.url != m_forwardRefusedPdf) {
        m_forwardPending = false;
        m_forwardRefusedPdf = navigation.url;
        return {NavigationAction::HoldForward};
    }
    m_forwardPending = false;
    m_forwardRefusedPdf.clear();

    const MediaKind media = mediaKindOf(navigation.url);
    return {media == MediaKind::None ? NavigationAction::Stay : NavigationAction::PlayMedia, media, true};
}

NavigationRules::PanelAction NavigationRules::decideForPanel(const QUrl& url, NavigationKind kind, bool mainFrame,
                                                             const QUrl& home) {
    const bool ofTheBook = url.scheme() == home.scheme() && url.host() == home.host() && url.port() == home.port();
    if (!mainFrame)
        return ofTheBook || isOneOf(url.scheme(), {"about", "data", "blob"}) ? PanelAction::Stay : PanelAction::Refuse;
    if (url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment) ==
        home.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment))
        return kind == NavigationKind::Typed || kind == NavigationKind::Reload || ofTheBook ? PanelAction::Stay
                                                                                            : PanelAction::Refuse;
    return ofTheBook ? PanelAction::OpenInWindow : PanelAction::Refuse;
}

} // namespace quillary::viewer
