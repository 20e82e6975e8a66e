/*
 * Fills a Dialogs with the system's modal windows. Both functions build their dialog on the stack
 * and block until the reader answers.
 */
#include "viewer/chrome/dialogs.h"

#include <QPrintDialog>
#include <QPrinter>

namespace quillary::viewer {

Dialogs Dialogs::standard() {
    Dialogs dialogs;
    dialogs.message = [](QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
        QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
        box.exec();
    };
    dialogs.print = [](QPrinter& printer, QWidget* parent) {
        // The dialog works on the caller's own printer, so the reader's choices are in it
        // afterwards.
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    return dialogs;
}

} // namespace quillary::viewer
