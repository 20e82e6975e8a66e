#include "book_loader.h"

namespace quillary::server {

container::Result<container::BookIndex> loadBook(const std::string& path) {
    return container::BookIndex::load(path.empty() ? std::string(kOwnFile) : path, container::kViewerKeyCount);
}

} // namespace quillary::server
