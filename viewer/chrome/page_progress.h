#pragma once
// The small progress bar under the page's bottom left corner: each load report adds its value, held at
// the bar's end, and every navigation the window takes up starts it again from 0.
#include <QProgressBar>

namespace quillary::viewer {

class PageProgress : public QProgressBar {
public:
    explicit PageProgress(QWidget* parent);

    // A step by the reported value; a positive `progressMax` becomes the bar's end.
    void step(int progress, int progressMax);
    // Back to the bar's own size when something changed it.
    void keepSize();
};

} // namespace quillary::viewer
