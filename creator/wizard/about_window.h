#pragma once
// The about window, with the product picture and the licence agreement.
#include "creator/wizard/wizard_model.h"

#include <QWidget>

class QTextBrowser;

namespace quillary {

class AboutWindow : public QWidget {
    Q_OBJECT
public:
    // On activation writes the project page's place into the model's WizardPosition; `model` and
    // `projectPage` must outlive the window.
    AboutWindow(WizardModel& model, QWidget* projectPage);

    // Every way the window goes away (close button, background click, closing, losing activation,
    // Escape, Enter) ends here: emits dismissed() (the shell shows the project page) and hides.
    void dismiss();

signals:
    // `toPage`: the project page should take the activation too. Not so when the window went away because
    // the author turned to another window, which keeps it.
    void dismissed(bool toPage);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    WizardModel& m_model;
    QWidget* m_projectPage;
    QTextBrowser* m_licence = nullptr;
};

} // namespace quillary
