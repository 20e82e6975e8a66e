#include "picture_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace bookview {

QPixmap viewerPicture(const QString& name, QSize size) {
    QSvgRenderer renderer(QStringLiteral(":/bookview/") + name);
    QSize fitted = renderer.defaultSize();
    if (!renderer.isValid() || fitted.isEmpty())
        return {};
    fitted.scale(size, Qt::KeepAspectRatio);
    QPixmap picture(fitted);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    return picture;
}

namespace {

// Waits for its label's first show, draws the label's picture and goes.
class PictureOnShow : public QObject {
public:
    PictureOnShow(QLabel* label, const QString& name, QSize size) : QObject(label), m_name(name), m_size(size) {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            static_cast<QLabel*>(watched)->setPixmap(viewerPicture(m_name, m_size));
            deleteLater();
        }
        return false;
    }

private:
    QString m_name;
    QSize m_size;
};

} // namespace

void showViewerPicture(QLabel* label, const QString& name, QSize size) {
    new PictureOnShow(label, name, size);
}

PictureButton::PictureButton(const QString& name, QSize size, int restTop, QWidget* parent)
    : QLabel(parent), m_restTop(restTop) {
    setFixedSize(size);
    showViewerPicture(this, name, size);
    move(x(), restTop);
    setCursor(Qt::PointingHandCursor);
}

void PictureButton::mousePressEvent(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    if (m_style != PressStyle::Still && button != Qt::RightButton && y() == m_restTop)
        move(x(), m_restTop + 1);
    if (button == Qt::LeftButton)
        m_leftDown = true;
    event->accept();
    emit pressed(button);
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    const bool raises = m_style == PressStyle::Toolbar || (m_style == PressStyle::Media && button != Qt::RightButton);
    if (raises && y() == m_restTop + 1)
        move(x(), m_restTop);
    // The picture moved under the pointer; its rectangle at rest decides whether the release is on it.
    const bool inside = QRect(QPoint(0, 0), size()).adjusted(0, -1, 0, 1).contains(event->position().toPoint());
    const bool click = button == Qt::LeftButton && m_leftDown && inside;
    if (button == Qt::LeftButton)
        m_leftDown = false;
    event->accept();
    emit released(button);
    if (click)
        emit clicked();
}

} // namespace bookview
