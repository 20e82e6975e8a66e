#pragma once
// TForm9: the about window, with the product picture and the licence agreement.
#include "creator/wizard/wizard_model.h"

#include <QWidget>

namespace quillary {

class TForm9 : public QWidget {
    Q_OBJECT
public:
    // Writes WizardPosition into `model` when activated; `model` must outlive the window.
    explicit TForm9(WizardModel& model);

signals:
    // Every way the window is dismissed: the shell shows the project page again.
    void dismissed();

private:
    WizardModel& m_model;
};

} // namespace quillary
