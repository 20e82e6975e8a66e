/*
 * Draws the scan's percentage and the compile's bar in place on a terminal: every draw starts with
 * a carriage return and sets m_drawn, which tells clear() that there is a line to wipe.
 */
#include "creator/cli/terminal_progress.h"

#include "creator/cli/printable.h"

#include <algorithm>

namespace quillary {

namespace {

constexpr int kBarWidth = 40;

} // namespace

void TerminalProgress::scanning(const QString& shownFolder, int percent) {
    if (!m_output.terminal() || percent == 0)
        return;
    // The folder goes in after the number: a name may hold "%1".
    m_output.write(QStringLiteral("\rScanning ") + shownFolder + QStringLiteral(" ... %1%").arg(percent, 3));
    m_drawn = true;
}

void TerminalProgress::bar(double part, int done, int total, qint64 bytes) {
    if (!m_output.terminal())
        return;
    // Clamped so that the two runs below always add up to 40: 0.5 gives 20 and 20, 1.2 gives 40
    // and 0.
    const int filled = std::clamp(int(part * kBarWidth), 0, kBarWidth);
    m_output.write(QStringLiteral("\r[%1%2] %3%  %4/%5 files, %6")
                       .arg(QString(filled, u'#'), QString(kBarWidth - filled, u' '))
                       .arg(int(part * 100), 3)
                       .arg(done)
                       .arg(total)
                       .arg(bytesText(bytes)));
    m_drawn = true;
}

} // namespace quillary
