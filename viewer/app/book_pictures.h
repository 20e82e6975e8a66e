#pragma once
// The book's own pictures for its window: the logo, the application icon and the splash picture, read
// from the book by the names its options give.
#include "container/book_index.h"

#include <QByteArray>
#include <QString>

class QLabel;

namespace quillary::viewer {

class SplashWindow;

// A book file named by an option text; empty when it is not in the book or cannot be read.
QByteArray readBookFile(const quillary::container::BookIndex& book, const QString& name);

// Shows the book's JPEG logo on `logo` (64 x 60), its ICO file as the application's icon and its JPEG
// splash picture on `splash` (when there is one). A picture the book lacks, or that cannot be read,
// leaves what was there.
void showBookPictures(const quillary::container::BookIndex& book, QLabel* logo, SplashWindow* splash);

} // namespace quillary::viewer
