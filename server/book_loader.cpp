#include "book_loader.h"

#include "platform.h"

namespace quillary::server {

Result<container::BookIndex> loadBook(const std::string& path) {
    return container::BookIndex::load(path.empty() ? platform::ownProgramFile() : path, container::kViewerKeyCount);
}

} // namespace quillary::server
