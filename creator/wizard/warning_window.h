#pragma once
// The warning window shown when Next finds no page among the ticked files.
#include <QWidget>

namespace quillary {

class WarningWindow : public QWidget {
    Q_OBJECT
public:
    WarningWindow();

signals:
    // The window went away: by OK (mouse, Enter or Space), Escape, or closed from its frame (the close
    // box, Alt+F4). Every way counts as OK, so the project page is never left disabled.
    void acknowledged();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // OK: closes the window, which emits acknowledged() (the shell enables the project page again).
    void okClicked();

    QWidget* m_ok = nullptr;
};

} // namespace quillary
