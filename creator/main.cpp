// Entry of quillary, the eBook creator. With arguments it runs the command line before any window
// exists (and needs no display); without, it opens the wizard.
#include "creator/cli/command_line.h"
#include "creator/wizard/wizard_shell.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

// True when the wizard has somewhere to show its windows. Without, Qt would abort with a message about
// platform plugins that tells an author nothing.
bool displayAvailable() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
#else
    return true;
#endif
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Quillary"));
        QTextStream out(stdout), err(stderr);
        return quillary::runCommandLine(QCoreApplication::arguments().mid(1), out, err,
                                        {::isatty(STDOUT_FILENO) == 1, {}});
    }
    if (!displayAvailable()) {
        std::fputs("quillary: no display to open the wizard on; make books with quillary build FOLDER "
                   "(see quillary --help)\n",
                   stderr);
        return quillary::kExitUsage;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillary"));
    quillary::WizardShell wizard;
    wizard.start();
    return app.exec();
}
