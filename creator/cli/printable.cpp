/*
 * Makes text fit to show on a terminal, and puts counts and sizes into words. Both printable
 * functions go through their input by code point and hand each one to appendPrintable, which holds
 * the escape rules, so Qt strings and raw bytes follow the same ones. The byte version decodes
 * UTF-8 itself because it has to show every invalid byte.
 */
#include "creator/cli/printable.h"

#include <QList>
#include <QString>

namespace quillary {

namespace {

void appendPrintable(QString& to, char32_t c) {
    switch (c) {
    case U'\\':
        to += QStringLiteral("\\\\");
        return;
    case U'\n':
        to += QStringLiteral("\\n");
        return;
    case U'\r':
        to += QStringLiteral("\\r");
        return;
    case U'\t':
        to += QStringLiteral("\\t");
        return;
    case U'\x1b':
        to += QStringLiteral("\\e");
        return;
    default:
        break;
    }
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F))
        to += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    else if (c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
             (c >= 0x2066 && c <= 0x2069))
        to += QStringLiteral("\\u{%1}").arg(uint(c), 4, 16, QLatin1Char('0'));
    else
        to += QString::fromUcs4(&c, 1);
}

} // namespace

QString printable(const QString& text) {
    QString shown;
    // toUcs4 joins surrogate pairs, so a character beyond U+FFFF is judged as one.
    for (char32_t c : text.toUcs4())
        appendPrintable(shown, c);
    return shown;
}

QString printable(std::string_view bytes) {
    QString shown;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = b < 0x80                 ? 1
                                   : b >= 0xC2 && b <= 0xDF ? 2
                                   : b >= 0xE0 && b <= 0xEF ? 3
                                   : b >= 0xF0 && b <= 0xF4 ? 4
                                                            : 0;
        // The length is checked against the end first, so the loop below never reads past the
        // bytes.
        bool valid = length > 0 && i + length <= bytes.size();
        char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            // For C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 is 0xE9.
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        valid = valid && !(length == 3 && c < 0x800) && !(length == 4 && (c < 0x10000 || c > 0x10FFFF)) &&
                !(c >= 0xD800 && c <= 0xDFFF);
        if (!valid) {
            shown += QStringLiteral("\\x%1").arg(uint(b), 2, 16, QLatin1Char('0'));
            // Only one byte is passed over and decoding resumes at the next, so a cut-off E2 82
            // shows as \xe2\x82.
            ++i;
            continue;
        }
        appendPrintable(shown, c);
        i += length;
    }
    return shown;
}

QString counted(qint64 n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

QString bytesText(qint64 bytes) {
    // 999999 is still shown in bytes; 1000000 becomes "1.0 MB".
    if (bytes < 1000 * 1000)
        return counted(bytes, "byte", "bytes");
    return QStringLiteral("%1 MB").arg(double(bytes) / 1e6, 0, 'f', 1);
}

} // namespace quillary
