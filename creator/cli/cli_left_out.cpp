/*
 * Collects what a build or check passes over as entries of path, reason and two flags, all stored
 * through add, and reports from that one list. close prints a summary of it and write saves it in
 * the order recorded, so both belong after the last entry. Neither changes the list.
 */
#include "creator/cli/cli_left_out.h"

#include "creator/cli/cli_output.h"
#include "creator/cli/printable.h"

#include <QFile>
#include <QStringList>

#include <map>

namespace quillary {

void LeftOutLog::compileLine(const QString& line) {
    // The marker is 11 characters long, hence at + 11. "a.html left out: too big.." gives the path
    // "a.html" and the reason "too big"; without the dots, equal reasons count together in close.
    const qsizetype at = line.indexOf(QStringLiteral(" left out: "));
    QString reason = at >= 0 ? line.mid(at + 11) : QStringLiteral("cannot be read");
    while (reason.endsWith(u'.'))
        reason.chop(1);
    if (line.endsWith(QStringLiteral(" read error..")))
        reason = QStringLiteral("it cannot be read");
    // Without the marker the line is taken to end in " read error..", whose 13 characters are cut
    // off to leave the path.
    add(at >= 0 ? line.left(at) : line.left(line.size() - 13), reason, false, true, false);
}

void LeftOutLog::close() const {
    for (const bool faults : {true, false}) {
        std::map<QString, int> byReason;
        std::map<QString, int> byFolder;
        int n = 0;
        for (const Entry& e : m_entries) {
            if (e.fault != faults || (e.quiet && !m_shown))
                continue;
            ++n;
            ++byReason[e.reason];
            ++byFolder[topFolder(e.path)];
        }
        if (n == 0)
            continue;
        QStringList reasons;
        for (const auto& [reason, count] : byReason)
            reasons << QStringLiteral("%1 %2").arg(count).arg(reason);
        QStringList folders;
        for (const auto& [folder, count] : byFolder)
            folders << QStringLiteral("%1 %2").arg(folder).arg(count);
        m_output.error(printable(QStringLiteral("%1 %2 (%3; by folder: %4)")
                                     .arg(faults ? counted(n, "file", "files") : counted(n, "entry", "entries"),
                                          faults ? QStringLiteral("left out") : QStringLiteral("not taken"),
                                          reasons.join(QStringLiteral(", ")), folders.join(QStringLiteral(", ")))));
    }
}

Result<void, QString> LeftOutLog::write(const QString& file) const {
    QFile f(file);
    const auto failed = [&] {
        return Error{QStringLiteral("--left-out: %1: %2").arg(printable(file), f.errorString())};
    };
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return failed();
    for (const Entry& e : m_entries)
        f.write((printable(e.path) + u'\t' + e.reason + u'\n').toUtf8());
    // Written data may still sit in the buffer, so a full disk can show only here.
    if (!f.flush())
        return failed();
    return {};
}

void LeftOutLog::add(const QString& path, const QString& reason, bool named, bool fault, bool quiet) {
    m_entries.push_back({path, reason, fault, quiet});
    m_faults += fault ? 1 : 0;
    if (named)
        m_output.error(printable(path + QStringLiteral(" left out: ") + reason + u'.'));
}

QString LeftOutLog::topFolder(const QString& path) const {
    if (!path.startsWith(m_start))
        return QStringLiteral("(outside)");
    // m_start has to end in a slash: with "/book/", the path "/book/img/a.png" gives "img/", and
    // "/book/a.html" counts as the folder itself.
    const QString rest = path.mid(m_start.size());
    const qsizetype slash = rest.indexOf(u'/');
    return slash < 0 ? QStringLiteral("(the folder itself)") : rest.left(slash + 1);
}

} // namespace quillary
