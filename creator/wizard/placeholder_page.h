#pragma once
// PlaceholderPage: stands in for a window of the wizard that is not built yet, so the shell can create
// every window in its order and the project page has somewhere to hand over to.
#include <QWidget>

class QLabel;

namespace quillary {

class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    // A top-level window named `objectName` that shows `caption` as its title and `text` in its middle.
    PlaceholderPage(const QString& objectName, const QString& caption, const QString& text, QSize size);

signals:
    // The page's back button: the shell shows the project page again.
    void previousRequested();
};

} // namespace quillary
