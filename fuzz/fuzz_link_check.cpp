// The link check: any bytes as a page or as a style sheet, parsed and every reference followed.
#include "creator/link_check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace quillary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte says what the rest is: even, a page; odd, a style sheet.
    static QTemporaryDir folder;
    static const QString start = folder.path() + u'/';
    if (size == 0 || !folder.isValid())
        return 0;
    const QString path = start + ((data[0] & 1) ? QStringLiteral("sub/style.css") : QStringLiteral("sub/page.html"));
    QDir().mkpath(start + QStringLiteral("sub"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    file.close();
    const LinkReport report = checkLinks(start, {ScanEntry{path.toLower(), path}});
    for (const LinkFinding& f : report.broken + report.external)
        if (f.file != path || f.line < 1 || f.column < 1)
            std::abort();
    return 0;
}
