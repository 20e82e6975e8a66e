// Entry of quillary, the eBook creator. With arguments it runs the command line before any window
// exists (and needs no display); without, it opens the wizard.
#include "creator/command_line.h"
#include "creator/wizard/wizard_shell.h"

#include <QApplication>
#include <QCoreApplication>

int main(int argc, char** argv) {
    if (argc > 1) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Quillary"));
        return quillary::runCommandLine(QCoreApplication::arguments().mid(1));
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillary"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillary"));
    quillary::WizardShell wizard;
    wizard.start();
    return app.exec();
}
