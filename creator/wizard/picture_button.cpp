#include "creator/wizard/picture_button.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

// The pictures are compiled into this static library; a reference keeps the linker from dropping them.
static void initCreatorResources() {
    Q_INIT_RESOURCE(creator);
}

namespace quillary {

PictureButton::PictureButton(const QString& upName, const QString& downName, const QPixmap& up, const QPixmap& down,
                             const QRect& geometry, QWidget* parent, PressRule rule)
    : QWidget(parent), m_up(up), m_down(new QLabel(this)), m_rule(rule) {
    setObjectName(upName);
    setGeometry(geometry);
    m_down->setObjectName(downName);
    m_down->setPixmap(down);
    m_down->setGeometry(0, 0, geometry.width(), geometry.height());
    m_down->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_down->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_down->hide();
}

void PictureButton::paintEvent(QPaintEvent*) {
    if (!m_down->isHidden())
        return;
    QPainter painter(this);
    painter.drawPixmap(rect(), m_up);
}

void PictureButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_leftPressed = true;
    if (event->button() != Qt::RightButton || m_rule == PressRule::AnyButton)
        showDown(true);
    event->accept();
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event) {
    showDown(false);
    const bool click =
        event->button() == Qt::LeftButton && m_leftPressed && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_leftPressed = false;
    event->accept();
    if (click)
        emit clicked();
}

void PictureButton::hideEvent(QHideEvent* event) {
    // A window hidden while the button is held comes back with the button up.
    showDown(false);
    m_leftPressed = false;
    QWidget::hideEvent(event);
}

void PictureButton::showDown(bool down) {
    if (m_down->isHidden() != down)
        return;
    m_down->setVisible(down);
    update();
}

void loadCreatorResources() {
    static const bool loaded = [] {
        initCreatorResources();
        return true;
    }();
    (void)loaded;
}

QPixmap creatorPicture(const QString& name, QSize size) {
    loadCreatorResources();
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/creator/") + name);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return pixmap;
}

QPixmap pressedPicture(const QPixmap& up) {
    QPixmap pressed(up.size());
    pressed.setDevicePixelRatio(up.devicePixelRatio());
    pressed.fill(Qt::transparent);
    QPainter painter(&pressed);
    painter.drawPixmap(QPointF(1, 1), up);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(pressed.rect(), QColor(0, 0, 0, 40));
    return pressed;
}

} // namespace quillary
