#include "viewer/browser/navigation_router.h"

#include "viewer/browser/browser_control.h"
#include "viewer/browser/outside_opener.h"
#include "viewer/media/media_panel.h"

#include <QCoreApplication>
#include <QFrame>
#include <QProgressBar>
#include <QTimer>

namespace quillary::viewer {

NavigationRouter::NavigationRouter(BrowserControl* browser, MediaPanel* mediaPanel, QFrame* pageFrame,
                                   QProgressBar* progress, std::function<int()> bookPort, QObject* parent)
    : QObject(parent), m_browser(browser), m_mediaPanel(mediaPanel), m_pageFrame(pageFrame), m_progress(progress),
      m_bookPort(std::move(bookPort)), m_openExternal([](const QUrl& url) { openOutside(url); }) {
    m_browser->setNavigationCheck([this](const Navigation& navigation) { return accept(navigation); });
    connect(m_browser, &BrowserControl::downloadRefused, this, &NavigationRouter::downloadRefused);
}

void NavigationRouter::openInWindow(const QUrl& url) {
    closePlayer();
    m_browser->navigate(url.toString(QUrl::FullyEncoded));
}

void NavigationRouter::closePlayer() {
    if (m_mediaPanel->deviceOpen())
        m_mediaPanel->closePlayer();
}

bool NavigationRouter::accept(const Navigation& navigation) {
    if (!navigation.newWindow && m_mediaPanel->isVisible())
        m_mediaPanel->closePlayer();
    m_rules.setBookPort(m_bookPort());
    const NavigationDecision decision = m_rules.decide(navigation);
    if (decision.restartsProgress)
        m_progress->setValue(0);
    switch (decision.action) {
    case NavigationAction::Stay:
        return true;
    case NavigationAction::PlayMedia:
        playMedia(navigation.url, decision.media);
        return false;
    case NavigationAction::OpenOutside:
        m_openExternal(QUrl(navigation.url));
        return false;
    case NavigationAction::Refuse:
    case NavigationAction::HoldForward:
        return false;
    }
    return false;
}

void NavigationRouter::playMedia(const QString& url, MediaKind kind) {
    m_mediaPanel->setGeometry(m_pageFrame->contentsRect());
    m_mediaPanel->show();
    m_mediaPanel->raise();
    // The player runs from the event loop, once the panel is drawn and the browser has dropped the
    // navigation: it reads and writes files and must not run inside the browser's navigation check.
    // A navigation in between has closed the panel again; then there is nothing to play.
    QTimer::singleShot(0, m_mediaPanel, [panel = m_mediaPanel, url, kind] {
        if (panel->isVisible())
            panel->playMedia(url, kind);
    });
}

void NavigationRouter::downloadRefused(const QString& fileName) {
    // A Word file or a slide show would only be saved to disk; say so instead of doing nothing.
    m_mediaPanel->setGeometry(m_pageFrame->contentsRect());
    m_mediaPanel->showMessage(
        QCoreApplication::translate("quillary::viewer::MainWindow",
                                    "\"%1\" cannot be shown in this window, and this eBook does not save its files.")
            .arg(fileName));
}

} // namespace quillary::viewer
