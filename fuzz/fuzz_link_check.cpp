// The link check: any bytes as a page or as a style sheet, parsed and every reference followed, under
// the default limits or small ones.
#include "creator/linkcheck/link_check.h"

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
    // The second bit picks small limits, so that every limit is met on small inputs too.
    LinkCheckLimits limits;
    limits.maxSeconds = 10; // well inside the run's 30-second time-out, which would count as a fault
    if (data[0] & 2) {
        limits.maxNesting = 40;
        limits.maxAttributes = 8;
        limits.listedPerFile = 5;
        limits.addressesPerFile = 3;
    }
    const LinkReport report = checkLinks(start, {ScanEntry{path.toLower(), path}}, limits);
    for (const LinkFinding& f : report.broken + report.external)
        if (f.file != path || f.line < 1 || f.column < 1)
            std::abort();
    // A file past a limit reports nothing of what it held; one that was checked lists at most its share.
    if (!report.unchecked.isEmpty() && (report.brokenCount() > 0 || report.externalCount() > 0 || report.filesChecked))
        std::abort();
    if (report.broken.size() > limits.listedPerFile || report.external.size() > limits.addressesPerFile ||
        report.brokenCount() < report.broken.size() || report.externalCount() < report.external.size())
        std::abort();
    return 0;
}
