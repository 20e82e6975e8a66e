/*
 * Lays the find bar and the search panel over the page as children of its frame, positioned by
 * hand because no layout manages them. Each is placed again just before it is shown, and place()
 * must be called when the frame's size changes while one is open.
 */
#include "viewer/reading/page_overlays.h"

#include "viewer/browser/browser_control.h"
#include "viewer/reading/find_bar.h"
#include "viewer/reading/search_panel.h"

#include <QFrame>

#include <algorithm>

namespace quillary::viewer {

PageOverlays::PageOverlays(BrowserControl* browser, QFrame* pageFrame, QObject* parent)
    : QObject(parent), m_browser(browser), m_pageFrame(pageFrame), m_findBar(new FindBar(browser->page(), pageFrame)),
      m_searchPanel(new SearchPanel(browser->page()->profile(), pageFrame)) {}

PageOverlays::~PageOverlays() {
    // Must run while the page frame is alive, since the frame deletes its children. The find bar
    // is left to it.
    delete m_searchPanel;
}

void PageOverlays::place() {
    placeFindBar();
    placeSearchPanel();
}

void PageOverlays::find(ReaderAction action) {
    placeFindBar();
    if (action == ReaderAction::Find)
        m_findBar->open();
    else if (action == ReaderAction::FindNext)
        m_findBar->findNext();
    else if (action == ReaderAction::FindPrevious)
        m_findBar->findPrevious();
}

void PageOverlays::openSearch(const QUrl& address) {
    placeSearchPanel();
    m_searchPanel->open(address);
}

// Closes one overlay per call, so with both open the first call takes the find bar and the second
// the panel.
bool PageOverlays::closeOne() {
    if (m_findBar->isVisible()) {
        m_findBar->close();
        // FindBar::close() gives the focus to its parent, the frame; this moves it on to the
        // browser.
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

void PageOverlays::placeFindBar() {
    // Over the top right corner of the page, clear of its scroll bar, as browsers show it.
    const QRect area = m_pageFrame->contentsRect();
    // A frame 1000 wide gives a bar of 400 at x = 999 - 400 - 18 = 581; one 300 wide gives 276 at
    // x = 5.
    const int width = std::min(400, area.width() - 24);
    const int height = m_findBar->sizeHint().height();
    m_findBar->setGeometry(area.right() - width - 18, area.top() + 4, width, height);
}

void PageOverlays::placeSearchPanel() {
    // Over the left of the page: the page stays readable beside it on the window's smallest size.
    const QRect area = m_pageFrame->contentsRect();
    // Two fifths of the frame, kept within 220 to 360: 800 gives 320, 500 gives 220 and 1000 gives
    // 360. A frame narrower than 220 is covered whole.
    const int width = std::min(360, std::max(220, area.width() * 2 / 5));
    m_searchPanel->setGeometry(area.left(), area.top(), std::min(width, area.width()), area.height());
}

} // namespace quillary::viewer
