#include "viewer/app/book_pictures.h"

#include "viewer/app/splash_window.h"

#include <QApplication>
#include <QBuffer>
#include <QIcon>
#include <QImageReader>
#include <QLabel>

namespace quillary::viewer {

using quillary::container::OptionField;

QByteArray readBookFile(const quillary::container::BookIndex& book, const QString& name) {
    const int index = book.find(name.toStdString());
    if (index < 0)
        return {};
    auto bytes = book.read(static_cast<std::size_t>(index));
    if (!bytes)
        return {};
    return QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()));
}

void showBookPictures(const quillary::container::BookIndex& book, QLabel* logo, SplashWindow* splash) {
    const auto option = [&book](OptionField field) { return QString::fromStdString(book.options().get(field)); };
    const QString logoName = option(OptionField::LogoFile);
    const QByteArray logoFile = readBookFile(book, logoName);
    if (!logoFile.isEmpty() && logoName.contains(QLatin1String(".jpg"))) {
        const QImage image = QImage::fromData(logoFile, "JPEG");
        if (!image.isNull())
            logo->setPixmap(QPixmap::fromImage(image));
    }
    logo->resize(64, 60);

    const QByteArray icon = readBookFile(book, option(OptionField::IconFile));
    if (!icon.isEmpty()) {
        QBuffer buffer;
        buffer.setData(icon);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "ICO");
        QIcon appIcon;
        for (QImage image = reader.read(); !image.isNull(); image = reader.read()) {
            appIcon.addPixmap(QPixmap::fromImage(image));
            if (!reader.jumpToNextImage())
                break;
        }
        if (!appIcon.isNull())
            QApplication::setWindowIcon(appIcon);
    }

    const QString splashName = option(OptionField::SplashFile);
    const QByteArray splashFile = readBookFile(book, splashName);
    if (splash && !splashFile.isEmpty() &&
        (splashName.contains(QLatin1String(".jpg")) || splashName.contains(QLatin1String(".jpeg"))))
        splash->setPicture(QImage::fromData(splashFile, "JPEG"));
}

} // namespace quillary::viewer
