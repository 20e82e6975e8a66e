#include "creator/terminal_progress.h"

#include "creator/cli_output.h"
#include "creator/printable.h"

#include <QString>

#include <algorithm>

namespace quillary {

namespace {

constexpr int kBarWidth = 40;

} // namespace

void TerminalProgress::scanning(const QString& shownFolder, int percent) {
    if (!m_output.terminal() || percent == 0)
        return;
    m_output.write(QString::asprintf("\rScanning %s ... %3d%%", shownFolder.toUtf8().constData(), percent));
    m_drawn = true;
}

void TerminalProgress::bar(double part, int done, int total, qint64 bytes) {
    if (!m_output.terminal())
        return;
    static constexpr char kFull[kBarWidth + 1] = "########################################";
    const int filled = std::clamp(int(part * kBarWidth), 0, kBarWidth);
    m_output.write(QString::asprintf("\r[%.*s%*s] %3d%%  %d/%d files, %s", filled, kFull, kBarWidth - filled, "",
                                     int(part * 100), done, total, bytesText(bytes).toUtf8().constData()));
    m_drawn = true;
}

void TerminalProgress::clear() {
    if (m_drawn)
        m_output.write(QStringLiteral("\r\033[K"));
    m_drawn = false;
}

} // namespace quillary
