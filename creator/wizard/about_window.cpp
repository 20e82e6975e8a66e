#include "creator/wizard/about_window.h"

namespace quillary {

TForm9::TForm9(WizardModel& model) : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint), m_model(model) {
    setObjectName(QStringLiteral("TForm9"));
    setWindowTitle(tr("Quillary"));
    setFixedSize(375, 512);
}

} // namespace quillary
