#pragma once
// NavigationRules: where each navigation of the book's window goes, decided without the browser or any
// widget. The browser asks before every navigation (and for every new window a page asks for); the
// window only carries out the answer.
#include "viewer/media/media_kind.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace quillary::viewer {

// Milliseconds on a clock that only moves forward; the times of a Navigation are on it.
qint64 steadyMilliseconds();

// What started a navigation, as the browser reports it.
enum class NavigationKind { Link, Typed, Form, BackForward, Reload, Redirect, Other };

struct Navigation {
    // The address as it goes on the wire, escapes kept.
    QString url;
    NavigationKind kind = NavigationKind::Link;
    bool mainFrame = true;
    // A link or a script asked for the address in a new window, which never opens.
    bool newWindow = false;
    // When the navigation is asked about, and when the reader last clicked the page or pressed Enter or
    // Space on it (nothing when never).
    qint64 at = 0;
    std::optional<qint64> readerActionAt;
};

enum class NavigationAction {
    Stay,        // the window goes there: the book's pages, a frame's web content, the browser's own
    PlayMedia,   // the media panel plays it instead
    OpenOutside, // the reader's own browser or mail program opens it; the window stays where it is
    Refuse,      // nothing happens, without a word
    HoldForward, // Forward into a PDF, held back once; the window stays where it is
};

struct NavigationDecision {
    NavigationAction action = NavigationAction::Refuse;
    MediaKind media = MediaKind::None; // for PlayMedia
    // A navigation the window takes up: its progress starts again from 0.
    bool restartsProgress = false;
};

class NavigationRules {
public:
    // A reader's gesture lets an address leave the window for this long after it.
    static constexpr qint64 kReaderActionMs = 3000;
    // At most one address leaves the window in this time, however often a page asks.
    static constexpr qint64 kOutsideIntervalMs = 1000;

    // The book's own server on 127.0.0.1 listens on `port`; every other http address is a web site.
    void setBookPort(int port) { m_bookPort = port; }
    // Forward was pressed: the next navigation into a PDF is held back once.
    void forwardPressed() { m_forwardPending = true; }
    bool forwardPending() const { return m_forwardPending; }

    // What to do with `navigation`. Keeps what the next answers depend on: a reader's gesture opens
    // at most one outside address, the last outside open, and the held-back Forward.
    NavigationDecision decide(const Navigation& navigation);

    // Whether `url` is an address of the book's own server.
    bool isBookAddress(const QUrl& url) const;

    // The search panel's navigations, which have their own rule: its search page (`home`, any query
    // or fragment) stays in the panel when typed, reloaded or reached within the book; a page of the
    // book opens in the window instead; nothing else goes anywhere. Frames of the panel show the book,
    // about:, data: and blob: only.
    enum class PanelAction { Stay, OpenInWindow, Refuse };
    static PanelAction decideForPanel(const QUrl& url, NavigationKind kind, bool mainFrame, const QUrl& home);

private:
    // A web site (http, https outside the book) or a mail address.
    bool isWebAddress(const QUrl& url) const;
    NavigationDecision outside(const Navigation& navigation, const QUrl& url);

    int m_bookPort = -1;
    bool m_forwardPending = false;
    QString m_forwardRefusedPdf; // the PDF address Forward was last held from; the next Forward goes there
    std::optional<qint64> m_usedReaderAction;
    std::optional<qint64> m_lastOutsideOpen;
};

} // namespace quillary::viewer
