#pragma once
// TFormWarn1: the warning window shown when Next finds no page among the ticked files.
#include <QWidget>

namespace quillary {

class TFormWarn1 : public QWidget {
    Q_OBJECT
public:
    TFormWarn1();

    // OK: emits acknowledged() (the shell enables the project page again) and closes the window.
    void Image1Click();

signals:
    void acknowledged();
};

} // namespace quillary
