#include "creator/wizard/placeholder_page.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillary {

PlaceholderPage::PlaceholderPage(const QString& objectName, const QString& caption, const QString& text, QSize size)
    : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setFixedSize(size);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("placeholderText"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    auto* back = new QPushButton(tr("Previous"), this);
    back->setObjectName(QStringLiteral("placeholderPrevious"));
    layout->addWidget(back, 0, Qt::AlignLeft);
    connect(back, &QPushButton::clicked, this, &PlaceholderPage::previousRequested);
}

} // namespace quillary
