#pragma once
// PictureButton: a toolbar or media button that is one picture and moves one pixel down while pressed.
#include <QLabel>

namespace bookview {

// The viewer's own picture `name` (an SVG of its resources, "home.svg") drawn to fit `size`, keeping
// its proportions, as QIcon would draw it; a null pixmap when there is no such picture. Drawn here
// rather than through QIcon, whose SVG engine is a plug-in that would be looked up and loaded while
// the window starts.
QPixmap viewerPicture(const QString& name, QSize size);
// Gives `label` the picture `name` drawn at `size` when the label is first shown. Most pictures hold
// words, and the first words drawn cost the font set-up: a picture drawn at its first show costs the
// window's start nothing while its page is being fetched, and one never shown (a player's button
// before anything plays) costs nothing at all.
void showViewerPicture(QLabel* label, const QString& name, QSize size);

class PictureButton : public QLabel {
    Q_OBJECT
public:
    // Shows the viewer's picture `name` (showViewerPicture) at `size`, the picture's own size; `restTop`
    // is the picture's top when it is not pressed.
    PictureButton(const QString& name, QSize size, int restTop, QWidget* parent);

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

} // namespace bookview
