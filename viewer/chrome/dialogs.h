#pragma once
// Dialogs: the modal questions the windows put to the reader, behind one small seam. The program
// shows the real dialogs; a test puts its own answers in and never hunts for a modal window.
#include <QMessageBox>

#include <functional>

class QPrinter;
class QWidget;

namespace quillary::viewer {

struct Dialogs {
    // A modal message box with an OK button over `parent` (none: over the desktop).
    std::function<void(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)> message;
    // The print dialog: sets `printer` up with the reader; false when the reader cancelled.
    std::function<bool(QPrinter& printer, QWidget* parent)> print;

    // The system's own message box and print dialog.
    static Dialogs standard();
};

} // namespace quillary::viewer
