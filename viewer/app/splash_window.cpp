/*
 * Covers the main window with a picture for a fixed time, then hands control back to it.
 * MainWindow::firstShow() calls showSplash() and disables itself; when m_timer fires, timeUp()
 * enables it again and sends it to the start page.
 */
#include "viewer/app/splash_window.h"

#include "viewer/app/main_window.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace quillary::viewer {

SplashWindow::SplashWindow(MainWindow* mainWindow)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_mainWindow(mainWindow) {
    setObjectName(QStringLiteral("splashWindow"));
    setFixedSize(406, 284);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::Box);
    panel->setAutoFillBackground(true);
    QPalette background = panel->palette();
    background.setColor(QPalette::Window, QColor(236, 232, 217));
    background.setColor(QPalette::WindowText, QColor(160, 154, 136));
    panel->setPalette(background);
    m_picture = new QLabel(panel);
    m_picture->setObjectName(QStringLiteral("splashPicture"));
    // Stretches a picture of any size to fill the label, without keeping its proportions.
    m_picture->setScaledContents(true);
    m_picture->setCursor(Qt::BusyCursor);
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(1, 1, 1, 1);
    inner->addWidget(m_picture);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("splashTimer"));
    m_timer->setInterval(4000);
    connect(m_timer, &QTimer::timeout, this, &SplashWindow::timeUp);
}

void SplashWindow::setPicture(const QImage& picture) {
    m_picture->setPixmap(QPixmap::fromImage(picture));
}

void SplashWindow::showSplash() {
    // A repeated call while the time runs does not extend it.
    if (!m_timer->isActive())
        m_timer->start();
    show();
    QRect place = frameGeometry();
    // On a free area of 800 × 800 at the origin the centre is (399, 399), which puts the 406 × 284
    // splash at (197, 258).
    place.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
    move(place.topLeft());
    raise();
}

void SplashWindow::timeUp() {
    m_mainWindow->setEnabled(true);
    m_mainWindow->goHome();
    // The timer repeats by default; left running, it would send the reader home every four
    // seconds.
    m_timer->stop();
    close();
}

} // namespace quillary::viewer
