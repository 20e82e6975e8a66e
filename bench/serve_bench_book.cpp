// Packs every file under a folder behind a viewer stub, for the serving benchmark:
//   serve_bench_book STUB FOLDER START_FILE OUT
// The stub is zero-padded to 380,000 bytes and an even length; book paths are the files' absolute
// paths in lower case, as the creator makes them.
#include "container/container_writer.h"
#include "container/key_table.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace quillary::container;
namespace fs = std::filesystem;

namespace {

// The start page and the packed files both go through here, so a start page inside the folder is
// spelt just like its entry in the file list. Normalising drops "." and ".." steps:
// "/srv/x/../Book/A.HTM" becomes "/srv/book/a.htm".
std::string bookPath(const fs::path& file) {
    std::string path = fs::absolute(file).lexically_normal().string();
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
    return path;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s STUB FOLDER START_FILE OUT\n", argv[0]);
        return 2;
    }
    std::ifstream stubIn(argv[1], std::ios::binary);
    std::vector<char> stub((std::istreambuf_iterator<char>(stubIn)), {});
    // The iterators read the buffer directly and leave the stream's state alone, so the failure
    // seen here is that of opening the stub.
    if (!stubIn && !stubIn.eof()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    stub.resize(std::max<std::size_t>(stub.size(), 380000));
    // A reader tries the first marker only at even distances from byte 380,000. A stub of 380,001
    // bytes gains one and puts the marker at distance 2.
    if (stub.size() % 2)
        stub.push_back(0);

    std::vector<fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(argv[2]))
        if (item.is_regular_file())
            files.push_back(item.path());
    // Directory order is unspecified, so it is fixed here. Paths, sizes and payloads must share
    // one order, because a reader adds up the sizes to find each payload.
    std::sort(files.begin(), files.end());
    std::vector<std::string> paths;
    std::vector<std::int64_t> sizes;
    for (const auto& f : files) {
        paths.push_back(bookPath(f));
        sizes.push_back(static_cast<std::int64_t>(fs::file_size(f)));
    }

    std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
    out.write(stub.data(), static_cast<std::streamsize>(stub.size()));
    StreamSink sink(out);
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    const KeyTable keys(chooseKeySeed(now), kCreatorKeyCount);
    ContainerWriter writer(sink, keys);
    BookSettings settings;
    settings.title = "Serving benchmark";
    settings.startPage = bookPath(argv[3]);
    if (!writer.writeSections(OptionsRecord::fromSettings(settings), paths, sizes))
        return 1;
    std::vector<std::uint8_t> piece(1 << 20);
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        writer.beginPayload();
        while (in) {
            in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
            // The last read can come up short and fail the stream, yet its bytes still count. A
            // file of exactly 1 MiB gives one full piece and then a read of 0 bytes, which is
            // skipped.
            if (in.gcount() > 0 &&
                !writer.writePayloadPiece(std::span(piece).first(static_cast<std::size_t>(in.gcount()))))
                return 1;
        }
    }
    // The trailer goes last because a reader takes the key seed from the file's final two bytes.
    if (!writer.writeTrailer(now) || !out.flush())
        return 1;
    fs::permissions(argv[4], fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add);
    return 0;
}
