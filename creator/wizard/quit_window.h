#pragma once
// The quit window, which asks whether to leave the creator.
#include <QWidget>

namespace quillary {

class PictureButton;

class QuitWindow : public QWidget {
    Q_OBJECT
public:
    QuitWindow();

signals:
    void quitConfirmed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Yes: emits quitConfirmed(); the shell ends the program at once, from whichever page is shown.
    void yesClicked();
    // No (and Escape): hides the window; the page below stays as it was.
    void noClicked();

    QWidget* m_no = nullptr;
};

} // namespace quillary
