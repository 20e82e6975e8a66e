#pragma once
// ClickablePicture: a toolbar or media button that is one picture and moves one pixel down while pressed.
// It takes no keyboard focus, so Tab and the reader's keys stay with the page. (The creator's picture
// buttons are another widget: a pair of pictures that the keyboard reaches.)
#include <QImage>
#include <QLabel>

#include <span>
#include <thread>
#include <vector>

namespace quillary::viewer {

// The viewer's own picture `name` (an SVG of its resources, "home.svg") drawn to fit `size`, keeping
// its proportions, as QIcon would draw it; a null pixmap when there is no such picture. Drawn here
// rather than through QIcon, whose SVG engine is a plug-in that would be looked up and loaded while
// the window starts.
QPixmap viewerPicture(const char* name, QSize size);

// Viewer pictures drawn aside, on a thread of their own that starts when this is made: the window's
// toolbar is drawn while the browser starts on the main thread. Most pictures hold words, and the
// first words drawn also cost the font set-up.
class PicturesAside {
public:
    // `name` is a literal: it is kept, not copied.
    struct Picture {
        const char* name;
        QSize size;
    };
    explicit PicturesAside(std::span<const Picture> pictures);
    // Waits for the thread.
    ~PicturesAside();
    PicturesAside(const PicturesAside&) = delete;
    PicturesAside& operator=(const PicturesAside&) = delete;

    // The picture drawn for `name` at `size`, waiting for the thread while it still draws; null when it
    // was not asked for.
    QPixmap take(const char* name, QSize size);

private:
    std::vector<Picture> m_pictures;
    std::vector<QImage> m_images; // the thread's until it is joined
    std::thread m_thread;
};

// Gives `label` the picture `name` (a literal) drawn at `size` when the label is first shown, from
// `aside` when it was drawn there; `aside` must outlive that show. A picture never shown (a player's
// button before anything plays) costs nothing.
void showViewerPicture(QLabel* label, const char* name, QSize size, PicturesAside* aside = nullptr);

class ClickablePicture : public QLabel {
    Q_OBJECT
public:
    // Shows the viewer's picture `name` (showViewerPicture) at `size`, the picture's own size; `restTop`
    // is the picture's top when it is not pressed.
    ClickablePicture(const char* name, QSize size, int restTop, QWidget* parent, PicturesAside* aside = nullptr);

    // How a press moves the picture. Toolbar: down on any press but a right one, up on any release.
    // Media: up again only on a release with a button other than the right one. Still: never moves.
    enum class PressStyle { Toolbar, Media, Still };
    void setPressStyle(PressStyle style) { m_style = style; }

    int restTop() const { return m_restTop; }
    // Puts the picture back at its rest position, keeping its left.
    void restore() { move(x(), m_restTop); }

signals:
    // Every press and release, with the button that did it; disabled pictures receive neither.
    void pressed(Qt::MouseButton button);
    void released(Qt::MouseButton button);
    // A left press and release over the picture.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_restTop;
    PressStyle m_style = PressStyle::Toolbar;
    bool m_leftDown = false;
};

} // namespace quillary::viewer
