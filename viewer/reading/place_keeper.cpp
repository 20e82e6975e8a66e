#include "viewer/reading/place_keeper.h"

#include "viewer/browser/browser_control.h"

namespace quillary::viewer {

PlaceKeeper::PlaceKeeper(BrowserControl* browser, const quillary::container::BookIndex& book, ReadingPlaces places,
                         std::function<int()> bookPort, QObject* parent)
    : QObject(parent), m_browser(browser), m_book(book), m_places(std::move(places)), m_bookPort(std::move(bookPort)),
      m_identity(ReadingPlaces::bookIdentity(book)) {
    connect(m_browser->page(), &QWebEnginePage::scrollPositionChanged, this, [this](const QPointF& position) {
        if (!m_restore)
            m_place.scroll = position;
    });
    connect(m_browser, &BrowserControl::loadCompleted, this, &PlaceKeeper::pageLoaded);
}

QString PlaceKeeper::firstAddress(const QString& start, const QString& root) {
    m_restore = m_places.load(m_identity);
    if (!m_restore)
        return start;
    // A place in a page the book no longer holds is no place: the reader starts at the start page.
    const QUrl stored(m_restore->page);
    if (m_book.find(stored.path().toStdString()) < 0) {
        m_restore.reset();
        return start;
    }
    m_browser->setZoomFactor(m_restore->zoom);
    return root + m_restore->page;
}

void PlaceKeeper::pageLoaded() {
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
    remember();
}

QString PlaceKeeper::bookPathOf(const QUrl& url) const {
    if (url.scheme() != QLatin1String("http") || url.host() != QLatin1String("127.0.0.1") || url.port() != m_bookPort())
        return {};
    QString path = url.path(QUrl::FullyEncoded);
    if (url.hasQuery())
        path += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    // A text to highlight (":~:text=", from the search) belongs to that visit, not to the page's place.
    if (url.hasFragment() && !url.fragment().startsWith(QLatin1String(":~:")))
        path += QLatin1Char('#') + url.fragment(QUrl::FullyEncoded);
    return path;
}

void PlaceKeeper::zoom(ReaderAction action) {
    const double zoom = action == ReaderAction::ZoomReset
                            ? 1.0
                            : nextZoomFactor(m_browser->zoomFactor(), action == ReaderAction::ZoomIn ? 1 : -1);
    m_browser->setZoomFactor(zoom);
    remember();
}

void PlaceKeeper::remember() {
    // Before the first page of the book has shown, the place kept from last time still holds.
    if (m_place.page.isEmpty() || m_identity.isEmpty())
        return;
    m_place.zoom = m_browser->zoomFactor();
    m_places.save(m_identity, m_place);
}

} // namespace quillary::viewer
