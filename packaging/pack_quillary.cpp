// Assembles the shipped quillary file: the creator program, zero bytes up to the stub offset, then the
// viewer stub that every eBook starts with. Refuses (exit 1) whenever a book made from the result could
// not be opened by its viewer.
#include "container/constants.h"
#include "container/markers.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace quillary::container;

// A book of this many files with paths of this length must still fit behind the stub in the viewer's
// window: the creator's file list is capped at 2000 files.
constexpr std::int64_t kRoomFiles = 2000;
constexpr std::int64_t kRoomPathLength = 100;

bool readFile(const char* path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int fail(const std::string& message) {
    std::fprintf(stderr, "quillary packaging failed: %s\n", message.c_str());
    return 1;
}

// Pads `stub` as every book's head must be and checks that a viewer could find a book behind it. Returns
// why not, or an empty text when it can head books.
std::string prepareStub(std::string& stub, const std::string& name) {
    // At least 380000 bytes, so a book's container starts inside the viewer's window; an even length,
    // because the viewer looks for the first marker only at even distances from byte 380000.
    std::size_t stubSize = std::max(stub.size(), static_cast<std::size_t>(kScanStart));
    stubSize += stubSize % 2;
    stub.resize(stubSize, '\0');

    for (Section s : {Section::Options, Section::FileList, Section::SizeTable}) {
        const std::size_t at = stub.find(marker(s), static_cast<std::size_t>(kScanStart));
        if (at != std::string::npos)
            return "the viewer program " + name + " holds the marker text " + marker(s) + " at byte " +
                   std::to_string(at) +
                   " of the stub; every book made with it would read the viewer's own bytes as its options";
    }

    const std::int64_t sections = static_cast<std::int64_t>(3 * 2 * kMarkerLength + kRecordLength) +
                                  kRoomFiles * (kRoomPathLength + 2 + static_cast<std::int64_t>(kSizeEntryLength));
    const std::int64_t tail = static_cast<std::int64_t>(stubSize) - kScanStart;
    if (tail + sections > kScanWindow)
        return "the viewer stub is " + std::to_string(stubSize) + " bytes; behind byte " + std::to_string(kScanStart) +
               " it leaves " + std::to_string(kScanWindow - tail) +
               " bytes of the viewer's window for a book's sections, which need up to " + std::to_string(sections);
    return {};
}

// Writes `parts` one after the other to `out` through a temporary file beside it, executable. The
// temporary file is this process's own: a second packing of the same file never removes or renames it.
int writeProgram(const std::string& out, std::initializer_list<const std::string*> parts) {
    const std::string partial = out + ".partial." + std::to_string(getpid());
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        for (const std::string* part : parts)
            file.write(part->data(), static_cast<std::streamsize>(part->size()));
        file.close();
        if (!file) {
            std::filesystem::remove(partial);
            return fail("cannot write " + partial);
        }
    }
    std::error_code error;
    using std::filesystem::perms;
    std::filesystem::permissions(
        partial, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec,
        error);
    if (!error)
        std::filesystem::rename(partial, out, error);
    if (error) {
        std::filesystem::remove(partial);
        return fail("cannot write " + out + ": " + error.message());
    }
    return 0;
}

// --stub VIEWER OUTPUT: a head of its own (the Windows one), which the creator copies into books as it is.
int packStub(const char* viewer, const std::string& out) {
    std::string stub;
    if (!readFile(viewer, stub))
        return fail(std::string("cannot read the viewer program ") + viewer);
    const std::size_t programSize = stub.size();
    if (const std::string why = prepareStub(stub, viewer); !why.empty())
        return fail(why);
    if (const int failed = writeProgram(out, {&stub}))
        return failed;
    std::printf("quillary: viewer stub %s: %zu bytes (%zu before padding); %lld bytes of the %lld-byte window "
                "left for a book's sections\n",
                out.c_str(), stub.size(), programSize, static_cast<long long>(kScanWindow - (stub.size() - kScanStart)),
                static_cast<long long>(kScanWindow));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--stub")
        return packStub(argv[2], argv[3]);
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: %s CREATOR_PROGRAM VIEWER_PROGRAM OUTPUT\n       %s --stub VIEWER_PROGRAM OUTPUT\n",
                     argv[0], argv[0]);
        return 2;
    }
    std::string creator;
    std::string stub;
    if (!readFile(argv[1], creator))
        return fail(std::string("cannot read the creator program ") + argv[1]);
    if (!readFile(argv[2], stub))
        return fail(std::string("cannot read the viewer program ") + argv[2]);

    if (static_cast<std::int64_t>(creator.size()) > kStubOffset)
        return fail("the creator program " + std::string(argv[1]) + " is " + std::to_string(creator.size()) +
                    " bytes after stripping; it must fit in the " + std::to_string(kStubOffset) +
                    " bytes before the viewer stub");

    const std::size_t programSize = stub.size();
    if (const std::string why = prepareStub(stub, argv[2]); !why.empty())
        return fail(why);

    const std::string fill(static_cast<std::size_t>(kStubOffset) - creator.size(), '\0');
    if (const int failed = writeProgram(argv[3], {&creator, &fill, &stub}))
        return failed;
    std::printf("quillary: creator %zu bytes, viewer stub %zu bytes (%zu before padding) from byte %lld, %lld bytes "
                "in all\n",
                creator.size(), stub.size(), programSize, static_cast<long long>(kStubOffset),
                static_cast<long long>(kStubOffset) + static_cast<long long>(stub.size()));
    return 0;
}
