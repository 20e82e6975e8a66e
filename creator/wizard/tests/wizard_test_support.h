#pragma once
// Helpers for the wizard's tests: a real folder tree on disk, finding controls by name, photographs.
#include "creator/wizard/picture_button.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <source_location>
#include <type_traits>

namespace quillary::test {

// Writes each of `files` (paths relative to `root`, "/" separated) with a little text; fails the test on error.
inline void writeTree(const QString& root, const QStringList& files) {
    for (const QString& name : files) {
        const QString path = QDir(root).filePath(name);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
        f.write("content of " + name.toUtf8());
    }
}

// The control named `name` in `window`. When there is none the test fails, and what comes back is a
// hidden stand-in without a name, so the test runs on to its end and the rest of the program with it.
template <typename T>
T* control(QWidget* window, const QString& name, std::source_location where = std::source_location::current()) {
    if (T* found = window->findChild<T*>(name))
        return found;
    const QByteArray message = "no control " + name.toUtf8() + " in " + window->objectName().toUtf8();
    QTest::qFail(message.constData(), where.file_name(), int(where.line()));
    T* standIn = nullptr;
    if constexpr (std::is_same_v<T, PictureButton>)
        standIn = new PictureButton({}, {}, QPixmap(), QPixmap(), QRect(), window);
    else
        standIn = new T(window);
    if constexpr (std::is_base_of_v<QWidget, T>)
        standIn->hide();
    return standIn;
}
template <typename T>
T* control(QWidget* window, const char* name, std::source_location where = std::source_location::current()) {
    return control<T>(window, QString::fromUtf8(name), where);
}

// A left click on a picture button, as the author makes it.
inline void click(QWidget* window, const char* buttonName,
                  std::source_location where = std::source_location::current()) {
    auto* button = control<PictureButton>(window, buttonName, where);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
}

// Saves a photograph of `window` as <screenshots>/<name>.png for a person to look at.
inline void photograph(QWidget* window, const QString& name) {
    QDir().mkpath(QStringLiteral(QUILLARY_SCREENSHOTS));
    QVERIFY(window->grab().save(QStringLiteral(QUILLARY_SCREENSHOTS "/") + name + QStringLiteral(".png")));
}

} // namespace quillary::test
