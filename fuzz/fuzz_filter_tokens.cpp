// The folder scan's filter fields: tokenizing any text, and matching names against every token.
#include "creator/scan/folder_scan.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace quillary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The text up to the first line break is the field; what follows is a file name to match.
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = bytes.indexOf('\n');
    const QString field = QString::fromUtf8(split < 0 ? bytes : bytes.first(split));
    const QString name = split < 0 ? QStringLiteral("index.html") : QString::fromUtf8(bytes.sliced(split + 1));
    for (const QString& five : {kDocumentLongToken, kImageLongToken, kMultimediaLongToken}) {
        const QStringList tokens = tokenizeFilter(field, five);
        for (const QString& token : tokens) {
            if (token.isEmpty())
                std::abort();
            (void)matchesExtensionToken(name, token);
        }
    }
    return 0;
}
