#include "creator/cli/build_report.h"

#include <QDir>
#include <QFileInfo>

#include <map>

namespace quillary {

namespace {

QString counted(qsizetype n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

class Shower {
public:
    Shower(const QString& startFolder, const QString& shownFolder) : m_start(startFolder) {
        m_shown = shownFolder;
        while (m_shown.size() > 1 && m_shown.endsWith(u'/'))
            m_shown.chop(1);
    }
    // A real path as the user would type it from where the command ran.
    QString path(const QString& real) const {
        if (!real.startsWith(m_start))
            return real;
        const QString rest = real.mid(m_start.size());
        return m_shown == u'/' ? u'/' + rest : m_shown + u'/' + rest;
    }
    bool inHiddenFolder(const QString& real) const {
        if (!real.startsWith(m_start))
            return false;
        const QStringList parts = real.mid(m_start.size()).split(u'/', Qt::SkipEmptyParts);
        for (qsizetype i = 0; i + 1 < parts.size(); ++i)
            if (parts[i].startsWith(u'.'))
                return true;
        return false;
    }
    QString place(const LinkFinding& f) const {
        return QStringLiteral("%1:%2:%3").arg(path(f.file)).arg(f.line).arg(f.column);
    }

private:
    QString m_start;
    QString m_shown;
};

QString why(const LinkFinding& f, const Shower& shower, bool everyFileTaken) {
    switch (f.kind) {
    case LinkKind::Missing:
        return QStringLiteral("no file %1").arg(shower.path(f.target));
    case LinkKind::Outside:
        return f.target.startsWith(u'/') ? QStringLiteral("%1 lies outside the book's folder").arg(f.target)
                                         : QStringLiteral("the book's window opens no file: or drive address");
    case LinkKind::LeftOut:
        if (shower.inHiddenFolder(f.target))
            return QStringLiteral("%1 lies in a hidden folder, which no book takes").arg(shower.path(f.target));
        if (everyFileTaken)
            return QStringLiteral("%1 is one of the files the book cannot hold").arg(shower.path(f.target));
        return QStringLiteral("the filters leave it out; --all takes every file");
    case LinkKind::Excluded:
        return QStringLiteral("%1 matches an --exclude pattern").arg(shower.path(f.target));
    case LinkKind::OverLimit:
        return QStringLiteral("%1 did not fit: the book was full").arg(shower.path(f.target));
    case LinkKind::CaseTwin:
        return QStringLiteral("%1 and %2 differ only in letter case, a book holds one file under both names, "
                              "and it serves %2")
            .arg(shower.path(f.target), shower.path(f.served));
    case LinkKind::LetterCase:
        return QStringLiteral(
                   "the book serves %1 for it, as it ignores letter case; a web server that minds case would not")
            .arg(shower.path(f.target));
    case LinkKind::Folder:
        return QStringLiteral("%1 is a folder; name a page in it").arg(shower.path(f.target));
    case LinkKind::WebAddress:
    case LinkKind::MailAddress:
        break;
    }
    return {};
}

} // namespace

LinkReportText describeLinks(const LinkReport& report, const QString& startFolder, const QString& shownFolder,
                             bool everyFileTaken) {
    QString start = startFolder;
    if (!start.endsWith(u'/'))
        start += u'/';
    const Shower shower(start, shownFolder);
    LinkReportText text;
    std::map<LinkKind, int> byKind;
    for (const LinkFinding& f : report.broken) {
        ++byKind[f.kind];
        text.broken << QStringLiteral("%1: %2: %3 (%4)")
                           .arg(shower.place(f), linkKindText(f.kind), f.reference, why(f, shower, everyFileTaken));
    }
    for (const LinkFinding& f : report.external)
        text.external << QStringLiteral("%1: %2: %3").arg(shower.place(f), linkKindText(f.kind), f.reference);
    for (const QString& file : report.unreadable)
        text.unreadable << QStringLiteral("%1: cannot be read").arg(shower.path(file));
    for (const UncheckedFile& file : report.unchecked)
        text.unchecked << QStringLiteral("%1: not checked: %2").arg(shower.path(file.file), file.reason);
    // Past the listing limits, findings are only counted.
    for (auto it = report.notListed.cbegin(); it != report.notListed.cend(); ++it)
        if (it.key() != LinkKind::WebAddress && it.key() != LinkKind::MailAddress)
            byKind[it.key()] += it.value();
    const int brokenNotListed = report.brokenCount() - int(report.broken.size());
    if (brokenNotListed > 0)
        text.broken << QStringLiteral("... and %1, not listed")
                           .arg(counted(brokenNotListed, "more broken link", "more broken links"));
    const int externalNotListed = report.externalCount() - int(report.external.size());
    if (externalNotListed > 0)
        text.external << QStringLiteral("... and %1, not listed")
                             .arg(counted(externalNotListed, "more address", "more addresses"));

    text.summary = QStringLiteral("Links: %1 in %2")
                       .arg(counted(report.referencesChecked, "local reference", "local references"),
                            counted(report.filesChecked, "page or style sheet", "pages and style sheets"));
    if (report.brokenCount() == 0) {
        text.summary += QStringLiteral(", none broken");
    } else {
        QStringList kinds;
        for (const auto& [kind, count] : byKind)
            kinds << QStringLiteral("%1 %2").arg(count).arg(linkKindText(kind));
        text.summary +=
            QStringLiteral(", %1 broken (%2)").arg(report.brokenCount()).arg(kinds.join(QStringLiteral(", ")));
    }
    if (report.externalCount() > 0)
        text.summary += QStringLiteral("; %1 not checked")
                            .arg(counted(report.externalCount(), "web or e-mail address", "web and e-mail addresses"));
    if (!report.unreadable.isEmpty())
        text.summary +=
            QStringLiteral("; %1 could not be read").arg(counted(report.unreadable.size(), "file", "files"));
    if (!report.unchecked.isEmpty())
        text.summary += QStringLiteral("; %1 not checked (past a limit of the check)")
                            .arg(counted(report.unchecked.size(), "file", "files"));
    return text;
}

QStringList hiddenFoldersUnder(const QString& startFolder) {
    QStringList hidden;
    QStringList level{QDir::cleanPath(startFolder)};
    while (!level.isEmpty()) {
        QStringList next;
        for (const QString& folder : level) {
            const QFileInfoList children = QDir(folder).entryInfoList(
                QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
            for (const QFileInfo& child : children) {
                if (child.fileName().startsWith(u'.'))
                    hidden << child.absoluteFilePath() + u'/';
                else
                    next << child.absoluteFilePath();
            }
        }
        level = next;
    }
    return hidden;
}

} // namespace quillary
