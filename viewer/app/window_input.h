#pragma once
// The main window's look at the reader's presses and keys before its controls see them: the mouse's
// side buttons, a press on a busy page, the right button's info box and the key preview.
#include "viewer/reading/reader_keys.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace quillary::viewer {

class BrowserControl;

class WindowInput : public QObject {
public:
    struct Handlers {
        // A reader's action; false when it is not the window's, so the key goes on to the page.
        std::function<bool(ReaderAction)> action;
        std::function<void()> about;  // the right button over the page
        std::function<void(int)> key; // every key press of the window, once
    };
    // Watches every press and key of the application for `window`, whose page is `browser`; both must
    // outlive the watcher.
    WindowInput(QWidget* window, BrowserControl* browser, Handlers handlers);
    ~WindowInput() override;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool pageIsActiveControl() const;

    QWidget* m_window;
    BrowserControl* m_browser;
    Handlers m_handlers;
    const QEvent* m_lastKey = nullptr; // compared, never followed
    QPointer<QWidget> m_lastKeyTarget;
};

} // namespace quillary::viewer
