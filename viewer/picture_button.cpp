#include "picture_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

#include <utility>

namespace bookview {

namespace {

// Any thread may draw into an image; a pixmap is the main thread's.
QImage viewerImage(const QString& name, QSize size) {
    QSvgRenderer renderer(QStringLiteral(":/bookview/") + name);
    QSize fitted = renderer.defaultSize();
    if (!renderer.isValid() || fitted.isEmpty())
        return {};
    fitted.scale(size, Qt::KeepAspectRatio);
    QImage picture(fitted, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    return picture;
}

// Waits for its label's first show, gives the label its picture and goes.
class PictureOnShow : public QObject {
public:
    PictureOnShow(QLabel* label, const QString& name, QSize size, std::shared_ptr<PicturesAside> aside)
        : QObject(label), m_name(name), m_size(size), m_aside(std::move(aside)) {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            QPixmap picture = m_aside ? m_aside->take(m_name, m_size) : QPixmap();
            static_cast<QLabel*>(watched)->setPixmap(picture.isNull() ? viewerPicture(m_name, m_size) : picture);
            m_aside.reset();
            deleteLater();
        }
        return false;
    }

private:
    QString m_name;
    QSize m_size;
    std::shared_ptr<PicturesAside> m_aside;
};

} // namespace

QPixmap viewerPicture(const QString& name, QSize size) {
    return QPixmap::fromImage(viewerImage(name, size));
}

PicturesAside::PicturesAside(std::vector<Picture> pictures) : m_pictures(std::move(pictures)) {
    m_images.resize(m_pictures.size());
    m_thread = std::thread([this] {
        for (std::size_t i = 0; i < m_pictures.size(); ++i)
            m_images[i] = viewerImage(m_pictures[i].name, m_pictures[i].size);
    });
}

PicturesAside::~PicturesAside() {
    if (m_thread.joinable())
        m_thread.join();
}

QPixmap PicturesAside::take(const QString& name, QSize size) {
    if (m_thread.joinable())
        m_thread.join();
    for (std::size_t i = 0; i < m_pictures.size(); ++i)
        if (m_pictures[i].name == name && m_pictures[i].size == size)
            return QPixmap::fromImage(std::exchange(m_images[i], QImage()));
    return {};
}

void showViewerPicture(QLabel* label, const QString& name, QSize size, std::shared_ptr<PicturesAside> aside) {
    new PictureOnShow(label, name, size, std::move(aside));
}

PictureButton::PictureButton(const QString& name, QSize size, int restTop, QWidget* parent,
                             std::shared_ptr<PicturesAside> aside)
    : QLabel(parent), m_restTop(restTop) {
    setFixedSize(size);
    showViewerPicture(this, name, size, std::move(aside));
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
