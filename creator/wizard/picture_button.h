#pragma once
// PictureButton: the creator's picture button, an up picture lying over a down picture at the same place.
#include <QLabel>
#include <QPixmap>
#include <QWidget>

namespace quillary {

// The widget is the up picture (it carries the up name and takes the mouse); its child label is the
// down picture (it carries the down name). Pressing any mouse button but the right one shows the down
// picture and hides the up one; releasing any button shows the up picture again; a left press and
// release over the button emits clicked(), which does the work.
class PictureButton : public QWidget {
    Q_OBJECT
public:
    // Which presses show the down picture.
    enum class PressRule {
        AllButRight, // every picture button of the creator
        AnyButton,   // the warning window's OK: every button, the right one included
    };

    // Places the pair at `geometry` in `parent`. `up` is drawn at the button's size; `down` (the pressed
    // look, which may be a pixel lower or smaller) at its own size from the top left corner.
    PictureButton(const QString& upName, const QString& downName, const QPixmap& up, const QPixmap& down,
                  const QRect& geometry, QWidget* parent, PressRule rule = PressRule::AllButRight);

    // Which of the pair is on top (whether or not its window is shown).
    bool upShown() const { return m_down->isHidden(); }
    bool downShown() const { return !m_down->isHidden(); }
    QLabel* downPicture() const { return m_down; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showDown(bool down);

    QPixmap m_up;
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

} // namespace quillary
