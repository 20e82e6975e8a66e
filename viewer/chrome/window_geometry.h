#pragma once
// Where the eBook's window goes and how large it is, from the book's size and position settings.
#include <QRect>
#include <QSize>
#include <QString>

namespace quillary::viewer {

struct WindowSettings {
    QString top;    // WindowTop: a number, or "d" / empty when the author left the position open
    QString left;   // WindowLeft
    QString height; // WindowHeight: a number, or empty / " " when not given
    QString width;  // WindowWidth
};

struct WindowGeometry {
    QRect rect;           // left, top, width, height of the window on the desktop
    bool centred = false; // the window was placed in the middle of the desktop
};

// Applies the book's window settings to a desktop of `desktop` size. Pure; never fails. A value that is
// not a whole number counts as not given, so a damaged record still gives a usable window.
WindowGeometry computeWindowGeometry(const WindowSettings& settings, QSize desktop);

} // namespace quillary::viewer
