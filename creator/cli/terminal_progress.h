#pragma once
// The progress line of long work on a terminal: the scan's percentage, then the compile's bar, each
// redrawn in place and wiped before the next line of results. Off a terminal it draws nothing, so
// piped output holds only the lines.
#include "creator/cli/cli_output.h"

#include <QString>

namespace quillary {

class TerminalProgress {
public:
    explicit TerminalProgress(CliOutput& output) : m_output(output) {}

    // "Scanning FOLDER ...  42%"; 0 draws nothing (a scan reports 0 once it is over, which is no news).
    void scanning(const QString& shownFolder, int percent);
    // The compile's bar: `part` of the work done (0..1), `done` of `total` files, `bytes` stored.
    void bar(double part, int done, int total, qint64 bytes);
    // Wipes the line drawn last, if any, so the next line of results starts on a clean line.
    void clear() {
        if (m_drawn)
            m_output.write(QStringLiteral("\r\033[K"));
        m_drawn = false;
    }

private:
    CliOutput& m_output;
    bool m_drawn = false;
};

} // namespace quillary
