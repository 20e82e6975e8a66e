#pragma once
// The main window's picture toolbar: its buttons left to right, the book's logo at the right edge, and
// the timer that brings the buttons back after a trip.
#include "viewer/widgets/clickable_picture.h"

#include <QObject>

#include <memory>

class QLabel;
class QTimer;
class QWidget;

namespace quillary::viewer {

class Toolbar : public QObject {
public:
    // Starts drawing the buttons' pictures aside, so they are ready when makeButtons() puts them on
    // `window`, which owns everything made here.
    explicit Toolbar(QWidget* window);
    ~Toolbar() override;

    // Puts the buttons and the logo on the window, the navigation buttons and Stop disabled, and starts
    // the button timer at its first interval.
    void makeButtons();
    // Home, back, forward and refresh.
    void setNavigationButtons(bool enabled);
    // Holds the navigation buttons until the button timer fires.
    void holdNavigationButtons();
    void startButtonTimer();
    // The print switch: with printing off the print button is disabled and says so.
    void disallowPrinting();
    // The logo at the window's top right, 5 pixels from its edge.
    void placeLogo();
    bool logoPlaced() const;

    ClickablePicture* home = nullptr;
    ClickablePicture* back = nullptr;
    ClickablePicture* forward = nullptr;
    ClickablePicture* stop = nullptr;
    ClickablePicture* refresh = nullptr;
    ClickablePicture* print = nullptr;
    ClickablePicture* search = nullptr; // shown only in books that carry their search page
    ClickablePicture* about = nullptr;
    ClickablePicture* quit = nullptr;
    QLabel* logo = nullptr;
    QTimer* buttonTimer = nullptr;

private:
    void buttonTimerFired();

    QWidget* m_window;
    std::unique_ptr<PicturesAside> m_pictures; // until the toolbar first shows
};

} // namespace quillary::viewer
