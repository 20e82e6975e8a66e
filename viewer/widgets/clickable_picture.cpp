/*
 * Draws SVG pictures from the resources, puts them on labels and moves a picture button under the
 * mouse. All drawing ends in viewerImage, either on the spot or ahead of need on the thread of
 * PicturesAside. A label takes its picture at its first show and draws it itself when none was
 * drawn ahead. The image list is shared without a lock, so take reads it only after the join.
 */
#include "viewer/widgets/clickable_picture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

#include <utility>

namespace quillary::viewer {

namespace {

// Any thread may draw into an image; a pixmap is the main thread's.
QImage viewerImage(const char* name, QSize size) {
    QSvgRenderer renderer(QStringLiteral(":/bookview/") + QLatin1String(name));
    QSize fitted = renderer.defaultSize();
    if (!renderer.isValid() || fitted.isEmpty())
        return {};
    // A default size of 100 by 50 fitted into 40 by 40 becomes 40 by 20, so the image may be
    // smaller than `size`.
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
    PictureOnShow(QLabel* label, const char* name, QSize size, PicturesAside* aside)
        : QObject(label), m_name(name), m_size(size), m_aside(aside) {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            // This object lives until its deferred delete runs, so the filter goes first and a
            // further show cannot set the picture twice.
            watched->removeEventFilter(this);
            QPixmap picture = m_aside ? m_aside->take(m_name, m_size) : QPixmap();
            static_cast<QLabel*>(watched)->setPixmap(picture.isNull() ? viewerPicture(m_name, m_size) : picture);
            deleteLater();
        }
        return false;
    }

private:
    const char* m_name;
    QSize m_size;
    PicturesAside* m_aside;
};

} // namespace

QPixmap viewerPicture(const char* name, QSize size) {
    return QPixmap::fromImage(viewerImage(name, size));
}

PicturesAside::PicturesAside(std::span<const Picture> pictures)
    : m_pictures(pictures.begin(), pictures.end()), m_images(pictures.size()) {
    // Both vectors have their full length before the thread starts and are not resized later.
    m_thread = std::thread([this] {
        for (std::size_t i = 0; i < m_pictures.size(); ++i)
            m_images[i] = viewerImage(m_pictures[i].name, m_pictures[i].size);
    });
}

PicturesAside::~PicturesAside() {
    // Destroying a std::thread that is still joinable would end the program.
    if (m_thread.joinable())
        m_thread.join();
}

QPixmap PicturesAside::take(const char* name, QSize size) {
    if (m_thread.joinable())
        m_thread.join();
    // The image is moved out: a second take of the same name and size gets a null pixmap, and its
    // label draws its own.
    for (std::size_t i = 0; i < m_pictures.size(); ++i)
        if (qstrcmp(m_pictures[i].name, name) == 0 && m_pictures[i].size == size)
            return QPixmap::fromImage(std::exchange(m_images[i], QImage()));
    return {};
}

void showViewerPicture(QLabel* label, const char* name, QSize size, PicturesAside* aside) {
    new PictureOnShow(label, name, size, aside);
}

ClickablePicture::ClickablePicture(const char* name, QSize size, int restTop, QWidget* parent, PicturesAside* aside)
    : QLabel(parent), m_restTop(restTop) {
    setFixedSize(size);
    showViewerPicture(this, name, size, aside);
    move(x(), restTop);
    setCursor(Qt::PointingHandCursor);
}

void ClickablePicture::mousePressEvent(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    // A second button pressed while the first is held finds the top at m_restTop + 1 and lowers
    // nothing further.
    if (m_style != PressStyle::Still && button != Qt::RightButton && y() == m_restTop)
        move(x(), m_restTop + 1);
    if (button == Qt::LeftButton)
        m_leftDown = true;
    event->accept();
    emit pressed(button);
}

void ClickablePicture::mouseReleaseEvent(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    const bool raises = m_style == PressStyle::Toolbar || (m_style == PressStyle::Media && button != Qt::RightButton);
    if (raises && y() == m_restTop + 1)
        move(x(), m_restTop);
    // The picture moved under the pointer; its rectangle at rest decides whether the release is on it.
    const bool inside = QRect(QPoint(0, 0), size()).adjusted(0, -1, 0, 1).contains(event->position().toPoint());
    // On a lowered picture, the row that was its top at rest is y = -1, which the widened
    // rectangle takes in.
    const bool click = button == Qt::LeftButton && m_leftDown && inside;
    if (button == Qt::LeftButton)
        m_leftDown = false;
    event->accept();
    emit released(button);
    if (click)
        emit clicked();
}

} // namespace quillary::viewer
