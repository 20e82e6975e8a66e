#include "creator/wizard/warning_window.h"

namespace quillary {

TFormWarn1::TFormWarn1() : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("TFormWarn1"));
    setWindowTitle(tr("Warning"));
    setFixedSize(253, 148);
}

void TFormWarn1::Image1Click() {
    emit acknowledged();
    close();
}

} // namespace quillary
