#include "viewer/reading/search_panel.h"

#include "viewer/browser/browser_control.h"

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace quillary::viewer {

namespace {

// The search page stays in the panel; the book's own pages it links to are the window's to open, and
// nothing else is opened at all: the search page is the author's, and may have been written by hand.
class PanelPage : public QWebEnginePage {
public:
    PanelPage(QWebEngineProfile* profile, SearchPanel* panel) : QWebEnginePage(profile, panel), m_panel(panel) {}
    QUrl home;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        switch (NavigationRules::decideForPanel(url, navigationKindOf(type), isMainFrame, home)) {
        case NavigationRules::PanelAction::Stay:
            return true;
        case NavigationRules::PanelAction::OpenInWindow:
            emit m_panel->openPage(url);
            return false;
        case NavigationRules::PanelAction::Refuse:
            return false;
        }
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    SearchPanel* m_panel;
};

} // namespace

SearchPanel::SearchPanel(QWebEngineProfile* profile, QWidget* parent) : QFrame(parent), m_profile(profile) {
    setObjectName(QStringLiteral("searchPanel"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    hide();
}

void SearchPanel::open(const QUrl& address) {
    // The view and its page come with the first search: a page of the browser has its own process
    // made for it at once, which would compete with the book's first page while the window starts.
    if (!m_view) {
        m_view = new QWebEngineView(this);
        auto* page = new PanelPage(m_profile, this);
        page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        // Its navigation check refuses every scheme but the book's own address.
        page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
        m_view->setPage(page);
        // Right presses open the book's info box, as over the page.
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        layout()->addWidget(m_view);
    }
    auto* page = static_cast<PanelPage*>(m_view->page());
    // The server's port changes only when it restarts; a new address is a new load.
    if (m_loaded != address) {
        m_loaded = address;
        page->home = address;
        m_view->load(address);
    }
    show();
    raise();
    m_view->setFocus();
    page->runJavaScript(
        QStringLiteral("(function(){var q=document.getElementById('q'); if(q){q.focus(); q.select();}})()"));
}

void SearchPanel::close() {
    hide();
    emit closed();
}

} // namespace quillary::viewer
