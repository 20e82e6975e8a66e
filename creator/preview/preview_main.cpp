// Entry of quillary-preview, which `quillary preview FOLDER` becomes: the book live from its folder.
#include "creator/cli/cli_build.h"
#include "creator/cli/cli_output.h"
#include "creator/core/preview_request.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillary"));
    QTextStream out(stdout), err(stderr);
    quillary::CliOutput output(out, err, ::isatty(STDOUT_FILENO) == 1);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.isEmpty() && args.first() == QLatin1String("preview"))
        args.removeFirst();
    // The creator whose stub carries the window program: the one that started this program, else the
    // quillary beside it.
    QString creator = qEnvironmentVariable(quillary::kPreviewCreatorVariable);
    qunsetenv(quillary::kPreviewCreatorVariable);
    if (creator.isEmpty())
        creator = QCoreApplication::applicationDirPath() + QStringLiteral("/quillary");
    return quillary::runPreview(args, output, creator);
}
