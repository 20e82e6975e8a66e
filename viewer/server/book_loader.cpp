#include "book_loader.h"

namespace bookview {

quillary::container::Result<quillary::container::BookIndex> loadBook(const QString& path) {
    const std::string file = path.isEmpty() ? std::string(kOwnFile) : path.toStdString();
    return quillary::container::BookIndex::load(file, quillary::container::kViewerKeyCount);
}

} // namespace bookview
