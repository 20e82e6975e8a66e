#pragma once
// The book's search and contents beside the page: the book's own search page, shown in a narrow view
// over the left of the window's page; every link followed in it opens in the window's page instead.
#include <QFrame>
#include <QUrl>

class QWebEngineProfile;
class QWebEngineView;

namespace quillary::viewer {

class SearchPanel : public QFrame {
    Q_OBJECT
public:
    // Shares `profile` with the window's page (the same memory-only cache, the same refusals); the
    // profile must outlive the panel.
    SearchPanel(QWebEngineProfile* profile, QWidget* parent = nullptr);

    // Shows the panel with the search page at `address` (loaded on first use, kept afterwards, so a
    // query stays while the reader reads its results) and gives it the keyboard.
    void open(const QUrl& address);
    void close();
    // The panel's browser view, made by the first open(); null before.
    QWebEngineView* view() const { return m_view; }

signals:
    // A link of the panel was followed: the window's page goes there.
    void openPage(const QUrl& url);
    // The panel was closed (Escape or the window's button).
    void closed();

private:
    QWebEngineProfile* m_profile;
    QWebEngineView* m_view = nullptr;
    QUrl m_loaded;
};

} // namespace quillary::viewer
