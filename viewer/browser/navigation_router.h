#pragma once
// Carries out the window's navigation rules: every navigation of the page closes the media panel, and
// then goes on in the window, plays in the media panel, opens in the reader's own programs, is held
// back once (Forward into a PDF) or goes nowhere.
#include "viewer/browser/navigation_rules.h"

#include <QObject>
#include <QUrl>

#include <functional>

class QFrame;
class QProgressBar;

namespace quillary::viewer {

class BrowserControl;
class MediaPanel;

class NavigationRouter : public QObject {
public:
    // Becomes `browser`'s navigation check. The panel is laid over `pageFrame`; `progress` starts again
    // with each navigation the window takes up; `bookPort` gives the book server's port now. All must
    // outlive the router.
    NavigationRouter(BrowserControl* browser, MediaPanel* mediaPanel, QFrame* pageFrame, QProgressBar* progress,
                     std::function<int()> bookPort, QObject* parent);

    // How an address outside the book is opened; by default in the reader's own browser or mail program.
    void setOpenExternal(std::function<void(const QUrl&)> open) { m_openExternal = std::move(open); }
    NavigationRules& rules() { return m_rules; }

    // The window's page goes to `url` of the book (a link followed in the search panel).
    void openInWindow(const QUrl& url);
    // Closes the player when a device is open, as the toolbar's navigation buttons do.
    void closePlayer();

private:
    bool accept(const Navigation& navigation);
    void playMedia(const QString& url, MediaKind kind);
    void downloadRefused(const QString& fileName);

    BrowserControl* m_browser;
    MediaPanel* m_mediaPanel;
    QFrame* m_pageFrame;
    QProgressBar* m_progress;
    std::function<int()> m_bookPort;
    std::function<void(const QUrl&)> m_openExternal;
    NavigationRules m_rules;
};

} // namespace quillary::viewer
