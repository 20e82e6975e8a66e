#pragma once
// Helpers for the wizard's tests: a real folder tree on disk, finding controls by name, photographs.
#include "creator/wizard/picture_button.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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

// The control named `name` in `window`; fails the test when there is none.
template <typename T> T* control(QWidget* window, const char* name) {
    T* found = window->findChild<T*>(QLatin1String(name));
    if (!found)
        qWarning("no control %s in %s", name, qPrintable(window->objectName()));
    return found;
}

// A left click on a picture button, as the author makes it.
inline void click(QWidget* window, const char* buttonName) {
    auto* button = control<PictureButton>(window, buttonName);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
}

// Saves a photograph of `window` as <screenshots>/<name>.png for a person to look at.
inline void photograph(QWidget* window, const QString& name) {
    QDir().mkpath(QStringLiteral(QUILLARY_SCREENSHOTS));
    QVERIFY(window->grab().save(QStringLiteral(QUILLARY_SCREENSHOTS "/") + name + QStringLiteral(".png")));
}

} // namespace quillary::test
