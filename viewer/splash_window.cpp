#include "splash_window.h"

#include "main_window.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace bookview {

SplashWindow::SplashWindow(MainWindow* mainWindow)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_mainWindow(mainWindow) {
    setFixedSize(406, 284);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::Box);
    panel->setAutoFillBackground(true);
    QPalette background = panel->palette();
    background.setColor(QPalette::Window, QColor(236, 232, 217));
    background.setColor(QPalette::WindowText, QColor(160, 154, 136));
    panel->setPalette(background);
    Image1 = new QLabel(panel);
    Image1->setScaledContents(true);
    Image1->setCursor(Qt::BusyCursor);
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(1, 1, 1, 1);
    inner->addWidget(Image1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    Timer1.setInterval(4000);
    connect(&Timer1, &QTimer::timeout, this, &SplashWindow::Timer1Timer);
}

void SplashWindow::setPicture(const QImage& picture) {
    Image1->setPixmap(QPixmap::fromImage(picture));
}

void SplashWindow::showSplash() {
    if (!Timer1.isActive())
        Timer1.start();
    show();
    QRect place = frameGeometry();
    place.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
    move(place.topLeft());
    raise();
}

void SplashWindow::Timer1Timer() {
    m_mainWindow->setEnabled(true);
    m_mainWindow->home1Click();
    Timer1.stop();
    close();
}

} // namespace bookview
