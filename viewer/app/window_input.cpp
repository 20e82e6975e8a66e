#include "viewer/app/window_input.h"

#include "viewer/browser/browser_control.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace quillary::viewer {

WindowInput::WindowInput(QWidget* window, BrowserControl* browser, Handlers handlers)
    : QObject(window), m_window(window), m_browser(browser), m_handlers(std::move(handlers)) {
    qApp->installEventFilter(this);
}

WindowInput::~WindowInput() {
    qApp->removeEventFilter(this);
}

bool WindowInput::pageIsActiveControl() const {
    const QWidget* active = m_window->focusWidget();
    return active && (active == m_browser || m_browser->isAncestorOf(active));
}

bool WindowInput::eventFilter(QObject* watched, QEvent* event) {
    // Presses and keys only, before anything else: the filter also sees events of objects that are
    // half destroyed. Widgets only: every press and key also passes through its native window first.
    const QEvent::Type type = event->type();
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::KeyPress) ||
        !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (type == QEvent::KeyPress) {
        // The window sees key presses before its controls. A key that a control ignores travels on to
        // its parents as the same event; that is still one press.
        if (widget->window() != m_window)
            return false;
        const bool travelling =
            event == m_lastKey && m_lastKeyTarget && widget != m_lastKeyTarget && widget->isAncestorOf(m_lastKeyTarget);
        m_lastKey = event;
        m_lastKeyTarget = widget;
        if (!travelling) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (m_handlers.action(readerActionForKey(key->key(), key->modifiers())))
                return true;
            m_handlers.key(key->key());
        }
        return false;
    }
    const auto button = static_cast<QMouseEvent*>(event)->button();
    // The side buttons go back and forward once, on the press; their release goes nowhere.
    const ReaderAction sideButton = readerActionForButton(button);
    if (sideButton != ReaderAction::None && widget->window() == m_window) {
        if (type == QEvent::MouseButtonPress)
            m_handlers.action(sideButton);
        return true;
    }
    if (type == QEvent::MouseButtonRelease)
        return false;
    if (button == Qt::LeftButton && pageIsActiveControl() && m_browser->isBusy()) {
        m_browser->setPageCursor(Qt::WaitCursor);
        return true;
    }
    if (button == Qt::RightButton && pageIsActiveControl()) {
        m_handlers.about();
        return true;
    }
    return false;
}

} // namespace quillary::viewer
