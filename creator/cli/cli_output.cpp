#include "creator/cli/cli_output.h"

#include <QTextStream>

namespace quillary {

void CliOutput::line(const QString& text) {
    // Flushed line by line, as a terminal shows them, so a long compile shows each status line at once.
    m_out << text + u'\n';
    m_out.flush();
}

void CliOutput::error(const QString& text) {
    m_out.flush();
    m_err << QStringLiteral("quillary: ") + text + u'\n';
    m_err.flush();
}

int CliOutput::usageError(const QString& reason) {
    error(reason + QStringLiteral(" (see quillary --help)"));
    return kExitUsage;
}

} // namespace quillary
