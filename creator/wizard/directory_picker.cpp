#include "creator/wizard/directory_picker.h"

#include "creator/wizard/picture_button.h"

#include <QDir>

namespace quillary {

TForm2::TForm2() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(tr("eBook Directory"));
    setFixedSize(398, 279);
}

void TForm2::setCurrentFolder(const QString& folder) {
    m_folder = QDir::cleanPath(folder);
}

void TForm2::Image1Click() {
    emit accepted();
    hide();
}

} // namespace quillary
