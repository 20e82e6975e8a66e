#pragma once
// How the command line shows text on a terminal: names and bytes with every control escaped, counts
// with their nouns and sizes in bytes or megabytes.
#include <QString>

#include <string_view>

namespace quillary {

// `text` with every code point that would act on the terminal instead of showing shown as an escape:
// C0 and C1 controls, DEL, line and paragraph separators and the bidirectional overrides. A backslash is
// doubled, so every escape reads back unambiguously.
QString printable(const QString& text);
// Bytes read from a book, shown as UTF-8 text; a byte that starts no valid UTF-8 sequence is \xNN.
QString printable(std::string_view bytes);

// "1 file", "2 files".
QString counted(qint64 n, const char* one, const char* many);

// "999 bytes", "1.5 MB".
QString bytesText(qint64 bytes);

} // namespace quillary
