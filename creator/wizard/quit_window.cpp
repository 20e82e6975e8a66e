#include "creator/wizard/quit_window.h"

#include "creator/wizard/picture_button.h"

namespace quillary {

TForm6::TForm6() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("TForm6"));
    setWindowTitle(tr("Quit Window"));
    setFixedSize(184, 100);
}

void TForm6::yesupClick() {
    emit quitConfirmed();
}

void TForm6::noupClick() {
    hide();
}

} // namespace quillary
