#pragma once
// The splash window that shows the book's cover for four seconds before the start page.
#include <QWidget>

class QLabel;
class QTimer;

namespace quillary::viewer {

class MainWindow;

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    // `mainWindow` must outlive the splash.
    explicit SplashWindow(MainWindow* mainWindow);

    // Takes the book's splash picture; a null image leaves the panel empty.
    void setPicture(const QImage& picture);
    // Starts the four seconds and shows the splash centred on the desktop, on top.
    void showSplash();

private:
    // Time is up: the main window becomes usable and goes to the start page; the splash closes.
    void timeUp();

    QLabel* m_picture = nullptr;
    QTimer* m_timer = nullptr;
    MainWindow* m_mainWindow;
};

} // namespace quillary::viewer
