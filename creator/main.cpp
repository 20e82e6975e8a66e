// Entry of quillary, the eBook creator. Command lines are handled here, before any window exists.
#include "creator/command_line.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillary"));
    return quillary::runCommandLine(QCoreApplication::arguments().mid(1));
}
