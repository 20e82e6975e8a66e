#pragma once
// What every window of the creator shares: its look, its place on the desktop, key preview, and the
// shell's "open" requests for web pages and the help file.
#include <QColor>
#include <QLabel>
#include <QUrl>
#include <QWidget>

#include <initializer_list>

class QComboBox;

namespace quillary {

// The background of the pages, the quit and the about window.
inline const QColor kFormBackground(236, 232, 217);
// The directory picker's background.
inline const QColor kPickerBackground(248, 241, 228);

// Names the window, sets its caption, fixes its client area and fills it with `background`.
void setUpForm(QWidget* form, const QString& objectName, const QString& caption, QSize clientSize,
               const QColor& background);
// Moves `form` to the middle of the available area of the screen it is on.
void centreOnDesktop(QWidget* form);
// Moves `form` to the middle of `over`.
void centreOver(QWidget* form, const QWidget* over);
// Key preview: `filter` sees the key events of `form` and of all its children before they do.
// Call after the children exist.
void installKeyPreview(QWidget* form, QObject* filter);

// The Tab order of a window: `controls`, in that order.
void chainTabOrder(std::initializer_list<QWidget*> controls);
// A disabled window loses its keyboard focus. Once `form` is enabled again the control that had the
// focus last gets it back, so a keyboard user goes on where they were.
void restoreFocusOnEnable(QWidget* form);

// Every drop-down list of the creator opens at most this many rows high and scrolls beyond.
inline constexpr int kOpenListRows = 30;
// Holds `box`'s open list to kOpenListRows rows, whatever the style: some styles open a list as a menu
// that ignores the row limit and grows as tall as the screen.
void limitOpenList(QComboBox* box);

// The maker's web site (a build setting), its what's-new page (the site + "/whatsnew"), and the help page
// quillaryhelp.html: the one in the folder that holds the creator's own program file, or else, for an
// installed creator, the one in the installed data folder (share/quillary beside bin/). When neither
// exists it names the first, so the request fails quietly.
QUrl makerSiteUrl();
QUrl whatsNewUrl();
QUrl helpPageUrl();
QUrl helpPageUrl(const QString& programFolder);
// A picture that opens a web page when clicked with the left button (the product logo). A press on it
// is its own, so it never counts as a click on the window behind.
class LinkPicture : public QLabel {
    Q_OBJECT
public:
    // Shows the creator's picture `pictureName` at `geometry` in `parent`; a click opens `url`.
    LinkPicture(const QString& objectName, const QString& pictureName, const QRect& geometry, QUrl url,
                QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QUrl m_url;
};

// Asks the desktop to open `url` in its usual program. The result is ignored: a missing browser or help
// page leaves the creator as it was, without a message.
void openInShell(const QUrl& url);

} // namespace quillary
