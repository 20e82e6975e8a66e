#pragma once
// PictureButton: the creator's picture button, an up picture lying over a down picture at the same place.
#include <QAbstractButton>
#include <QLabel>
#include <QPixmap>

namespace quillary {

// The widget is the up picture (it carries the up name and takes the mouse); its child label is the
// down picture (it carries the down name). Pressing any mouse button but the right one shows the down
// picture and hides the up one; releasing any button shows the up picture again; a left press and
// release over the button emits clicked(), which does the work.
//
// It is a real button for the keyboard and for screen readers: Tab reaches it (a mouse click does not
// take the focus, so a click never counts as leaving the editor the author was in), a ring around the
// picture marks the focus, Space presses it (down picture while held, click on release) and Enter clicks
// it. Screen readers announce it as a push button under its accessible name. While it or its window is
// disabled it is drawn faded and grey.
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    // Which presses show the down picture.
    enum class PressRule {
        AllButRight, // every picture button of the creator
        AnyButton,   // the warning window's OK: every button, the right one included
    };

    // Places the pair at `geometry` in `parent`. `up` is drawn at the button's size; `down` (the pressed
    // look, which may be a pixel lower or smaller) at its own size from the top left corner.
    // `accessibleName` is what a screen reader says for the button.
    PictureButton(const QString& upName, const QString& downName, const QPixmap& up, const QPixmap& down,
                  const QRect& geometry, QWidget* parent, PressRule rule = PressRule::AllButRight,
                  const QString& accessibleName = {});

    // Which of the pair is on top (whether or not its window is shown).
    bool upShown() const { return m_down->isHidden(); }
    bool downShown() const { return !m_down->isHidden(); }
    QLabel* downPicture() const { return m_down; }
    // Where the focus ring is drawn: around the picture's visible part, in widget coordinates.
    QRect focusRingRect() const { return m_ring; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showDown(bool down);

    QPixmap m_up;
    QPixmap m_disabled; // drawn while the button cannot be used
    QRect m_ring;
    QLabel* m_down;
    PressRule m_rule;
    bool m_leftPressed = false;
};

// Registers the creator's pictures and texts (":/creator/…"), compiled into this library. Safe to repeat.
void loadCreatorResources();
// A picture of ours, drawn from the creator's resources at `size` (sharp on high-density screens).
// An unknown name gives an empty pixmap of that size, never a failure.
QPixmap creatorPicture(const QString& name, QSize size);
// The pressed look of a picture: one pixel lower and to the right, a little darker.
QPixmap pressedPicture(const QPixmap& up);
// The disabled look of a picture: grey and faded, so a page that takes no input does not look active.
QPixmap disabledPicture(const QPixmap& up);

} // namespace quillary
