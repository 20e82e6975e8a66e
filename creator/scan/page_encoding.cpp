#include "creator/scan/page_encoding.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <algorithm>

namespace quillary {

namespace {

bool sameName(const char* name, const char* other) {
    return QByteArrayView(name).compare(QByteArrayView(other), Qt::CaseInsensitive) == 0;
}

// The decoder for the character set a page declares, as browsers read the names; invalid when the
// page declares none, declares one nobody knows, or declares UTF-8.
QStringDecoder declaredDecoder(const QByteArray& bytes) {
    // Only the declaration is looked for: a byte order mark is handled before.
    QStringDecoder declared =
        QStringDecoder::decoderForHtml(QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), 1024)));
    if (!declared.isValid())
        return {};
    const char* name = declared.name();
    // A page that says UTF-16 or UTF-32 in its own bytes cannot be in it: browsers read UTF-8.
    if (sameName(name, "UTF-8") || QByteArrayView(name).startsWith("UTF-16") ||
        QByteArrayView(name).startsWith("UTF-32"))
        return {};
    // Browsers read these names as the larger character sets that took their place.
    if (sameName(name, "ISO-8859-1") || sameName(name, "US-ASCII"))
        return QStringDecoder("windows-1252");
    if (sameName(name, "GB2312"))
        return QStringDecoder("GBK");
    return declared;
}

QByteArray decoded(const QByteArray& bytes, qsizetype from, QStringDecoder& decoder) {
    QByteArray utf8;
    utf8.reserve(bytes.size() - from + bytes.size() / 8);
    constexpr qsizetype kPiece = 1 << 20;
    for (qsizetype at = from; at < bytes.size(); at += kPiece)
        utf8 += QString(decoder.decode(QByteArrayView(bytes).sliced(at, std::min(kPiece, bytes.size() - at)))).toUtf8();
    return utf8;
}

} // namespace

QByteArray utf8PageText(QByteArray bytes, bool html) {
    struct Mark {
        const char* bytes;
        qsizetype size;
        QStringConverter::Encoding encoding;
    };
    // The marks browsers know (they read no UTF-32).
    static const Mark marks[] = {{"\xEF\xBB\xBF", 3, QStringConverter::Utf8},
                                 {"\xFF\xFE", 2, QStringConverter::Utf16LE},
                                 {"\xFE\xFF", 2, QStringConverter::Utf16BE}};
    for (const Mark& mark : marks) {
        if (!bytes.startsWith(QByteArrayView(mark.bytes, mark.size)))
            continue;
        if (mark.encoding == QStringConverter::Utf8) {
            bytes.remove(0, mark.size);
            return bytes;
        }
        QStringDecoder decoder(mark.encoding);
        return decoded(bytes, mark.size, decoder);
    }
    if (html) {
        if (QStringDecoder declared = declaredDecoder(bytes); declared.isValid())
            return decoded(bytes, 0, declared);
    }
    if (QByteArrayView(bytes).isValidUtf8())
        return bytes;
    QStringDecoder legacy("windows-1252");
    if (!legacy.isValid())
        legacy = QStringDecoder(QStringConverter::Latin1);
    return decoded(bytes, 0, legacy);
}

} // namespace quillary
