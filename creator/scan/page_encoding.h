#pragma once
// Reading a page's bytes as the text a browser shows: the one decoding the link check and the book's
// search share, so both read a page in the same character set as the book's window does.
#include <QByteArray>

namespace quillary {

// The text of a page (`html`) or style sheet as UTF-8, in the character set a browser reads it in: a
// byte order mark wins; then, for pages, the character set a <meta charset> or <meta http-equiv>
// declares in the page's first 1024 bytes (with the browsers' readings of some names: ISO-8859-1 and
// ASCII as Windows-1252, GB2312 as GBK, UTF-16 declared without a byte order mark as UTF-8); then UTF-8
// when the bytes are valid UTF-8, else Windows-1252, as browsers read undeclared old pages. A byte order
// mark is dropped. Bytes already in UTF-8 are handed back as they are, without a copy; others are
// decoded a piece at a time, so that the file and its UTF-8 form are all that is ever held.
QByteArray utf8PageText(QByteArray bytes, bool html);

} // namespace quillary
