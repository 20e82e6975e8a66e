#include "media_panel.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace bookview {

int mediaKindOf(const QString& url) {
    // Tested in this order, anywhere in the address (a query or a longer name still counts).
    static const std::array<std::pair<const char*, int>, 8> kinds{{
        {".wav", 1},
        {".mp3", 2},
        {".avi", 3},
        {".mpe", 4},
        {".mpg", 5},
        {".asf", 7},
        {".wmv", 8},
        {".wma", 9},
    }};
    for (const auto& [text, kind] : kinds)
        if (url.contains(QLatin1String(text)))
            return kind;
    return 0;
}

MediaPanel::MediaPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("MediaPanel"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    VideoDisplay = new QLabel(this);
    VideoDisplay->setAlignment(Qt::AlignCenter);
    VideoDisplay->setWordWrap(true);
    ClickToHideimg = new QPushButton(tr("Click to hide this player"), this);
    ClickToHideimg->setCursor(Qt::PointingHandCursor);
    connect(ClickToHideimg, &QPushButton::clicked, this, &MediaPanel::ClickToHideimgClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(VideoDisplay, 1);
    layout->addWidget(ClickToHideimg, 0, Qt::AlignHCenter);
    hide();
}

void MediaPanel::PlayMedia(const QString& url, int kind) {
    VideoDisplay->setText(tr("Please wait...loading multimedia"));
    emit playRequested(url, kind);
}

void MediaPanel::ReleaseMedia() {}

void MediaPanel::ClickToHideimgClick() {
    if (deviceOpen())
        ReleaseMedia();
    if (!m_tempMediaFile.isEmpty() && m_tempMediaFile.contains(QLatin1String("smedia")))
        QFile::remove(m_tempMediaFile); // a file in use or already gone is left as it is
    QCoreApplication::processEvents();
    VideoDisplay->clear();
    hide();
    emit closed();
}

} // namespace bookview
