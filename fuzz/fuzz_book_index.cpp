// The book index over a whole eBook file: the input is everything behind the viewer stub (the scan
// window, the payloads and the trailer), so the section search, the lists, the sizes, the options and
// the reads of every entry all see outside bytes.
#include "container/book_index.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quillary::container;

namespace {

int g_file = -1;
std::string g_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A file in memory: the stub part is a hole of zeros and costs nothing to write.
    g_file = ::memfd_create("fuzz-book", MFD_CLOEXEC);
    if (g_file < 0)
        std::abort();
    g_path = "/proc/self/fd/" + std::to_string(g_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (::ftruncate(g_file, 0) != 0 || ::ftruncate(g_file, kScanStart) != 0 ||
        ::pwrite(g_file, data, size, kScanStart) != static_cast<ssize_t>(size))
        std::abort();
    const std::int64_t fileSize = kScanStart + static_cast<std::int64_t>(size);

    auto loaded = BookIndex::load(g_path);
    if (!loaded)
        return 0;
    const BookIndex& book = *loaded;
    for (std::size_t i = 0; i < book.count(); ++i) {
        const BookIndex::Entry& entry = book.entry(i);
        (void)book.find(entry.path);
        if (!entry.size)
            continue;
        // A readable entry lies inside the file: the loader promised it.
        if (*entry.size < 0 || book.position(i) < kScanStart || book.position(i) + *entry.size > fileSize)
            std::abort();
        if (*entry.size > 65536)
            continue;
        auto whole = book.read(i);
        if (!whole || whole->size() != static_cast<std::size_t>(*entry.size))
            std::abort();
        // Pieces one after another equal the whole.
        std::vector<std::uint8_t> pieces(whole->size());
        std::size_t at = 0;
        while (at < pieces.size()) {
            const std::size_t want = std::min<std::size_t>(7, pieces.size() - at);
            auto got = book.readPiece(i, static_cast<std::int64_t>(at), std::span(pieces.data() + at, want));
            if (!got || *got != want)
                std::abort();
            at += want;
        }
        if (pieces != *whole)
            std::abort();
    }
    return 0;
}
