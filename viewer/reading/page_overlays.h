#pragma once
// What the window lays over its page: the find bar at the top right and the book's search panel at the
// left, placed for the page's size and closed by Escape before anything else.
#include "viewer/reading/reader_keys.h"

#include <QObject>

class QFrame;
class QUrl;
class QWebEnginePage;

namespace quillary::viewer {

class BrowserControl;
class FindBar;
class SearchPanel;

class PageOverlays : public QObject {
public:
    // Makes the find bar over `browser`'s page and the search panel, which shares the page's profile,
    // on `pageFrame`. Destroying the overlays destroys the search panel: before the page's profile goes.
    PageOverlays(BrowserControl* browser, QFrame* pageFrame, QObject* parent);
    ~PageOverlays() override;

    // Places both for the page frame's current size.
    void place();
    // Find, FindNext and FindPrevious.
    void find(ReaderAction action);
    // Shows the search panel with the search page at `address`.
    void openSearch(const QUrl& address);
    // Closes the find bar, else the search panel, and gives the page the keyboard; false when neither
    // was open.
    bool closeOne();

    FindBar* findBar() const { return m_findBar; }
    SearchPanel* searchPanel() const { return m_searchPanel; }

private:
    void placeFindBar();
    void placeSearchPanel();

    BrowserControl* m_browser;
    QFrame* m_pageFrame;
    FindBar* m_findBar;
    SearchPanel* m_searchPanel;
};

} // namespace quillary::viewer
