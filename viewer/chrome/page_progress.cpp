/*
 * Adds up reported load steps in a textless bar of fixed size.
 */
#include "viewer/chrome/page_progress.h"

#include <algorithm>

namespace quillary::viewer {

namespace {
constexpr QSize kSize(76, 6);
}

PageProgress::PageProgress(QWidget* parent) : QProgressBar(parent) {
    setObjectName(QStringLiteral("progressBar"));
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
    setGeometry(QRect(QPoint(7, 516), kSize));
}

void PageProgress::step(int progress, int progressMax) {
    // The end is set before the sum is clamped: at 90 of 100, a step of 20 stops at 100.
    if (progressMax > 0)
        setMaximum(progressMax);
    setValue(std::clamp(value() + progress, minimum(), maximum()));
}

void PageProgress::keepSize() {
    if (size() != kSize)
        resize(kSize);
}

} // namespace quillary::viewer
