#include "creator/wizard/picture_button.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

// The pictures are compiled into this static library; a reference keeps the linker from dropping them.
static void initCreatorResources() {
    Q_INIT_RESOURCE(creator);
}

namespace quillary {

namespace {

// The focus ring: amber, so it stands out on the blue, green and beige pictures alike.
const QColor kFocusRing(217, 72, 15);
constexpr int kFocusRingWidth = 2;

// The part of `picture` that is not transparent, in its device-independent pixels; the whole picture
// when it has no transparent border.
QRect visiblePart(const QPixmap& picture) {
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    const qreal ratio = picture.devicePixelRatio();
    if (right < 0)
        return QRect(QPoint(0, 0), picture.deviceIndependentSize().toSize());
    return QRectF(QPointF(left, top) / ratio, QPointF(right + 1, bottom + 1) / ratio).toAlignedRect();
}

} // namespace

PictureButton::PictureButton(const QString& upName, const QString& downName, const QPixmap& up, const QPixmap& down,
                             const QRect& geometry, QWidget* parent, PressRule rule, const QString& accessibleName)
    : QAbstractButton(parent), m_up(up), m_disabled(disabledPicture(up)), m_down(new QLabel(this)), m_rule(rule) {
    setObjectName(upName);
    setGeometry(geometry);
    // Tab reaches the button; a mouse click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(accessibleName.isEmpty() ? upName : accessibleName);
    m_ring = visiblePart(up).intersected(rect());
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
    painter.drawPixmap(rect(), isEnabled() ? m_up : m_disabled);
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kFocusRing, kFocusRingWidth));
        painter.setBrush(Qt::NoBrush);
        const qreal inset = kFocusRingWidth / 2.0;
        painter.drawRoundedRect(QRectF(m_ring).adjusted(inset, inset, -inset, -inset), 7, 7);
    }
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
    const bool isClick =
        event->button() == Qt::LeftButton && m_leftPressed && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_leftPressed = false;
    event->accept();
    if (isClick)
        click();
}

void PictureButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
        // Held down, the button shows its down picture; letting go clicks it (the base class's rule).
        if (!event->isAutoRepeat())
            showDown(true);
        QAbstractButton::keyPressEvent(event);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!event->isAutoRepeat() && event->modifiers() == Qt::NoModifier) {
            event->accept();
            click();
            return;
        }
        break;
    default:
        break;
    }
    QAbstractButton::keyPressEvent(event);
}

void PictureButton::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        showDown(false);
    QAbstractButton::keyReleaseEvent(event);
}

void PictureButton::focusOutEvent(QFocusEvent* event) {
    // Space held while the focus moves on: no click, and the button comes back up.
    if (!m_leftPressed)
        showDown(false);
    QAbstractButton::focusOutEvent(event);
}

void PictureButton::hideEvent(QHideEvent* event) {
    // A window hidden while the button is held comes back with the button up.
    showDown(false);
    m_leftPressed = false;
    setDown(false);
    QAbstractButton::hideEvent(event);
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

QPixmap disabledPicture(const QPixmap& up) {
    QImage image = up.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Grey, lightened towards the page's background, and half transparent.
            const int grey = 150 + qGray(line[x]) * 90 / 255;
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) / 2);
        }
    }
    QPixmap disabled = QPixmap::fromImage(image);
    disabled.setDevicePixelRatio(up.devicePixelRatio());
    return disabled;
}

} // namespace quillary
