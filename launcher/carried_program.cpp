#include "carried_program.h"

#include "server/book_loader.h"

#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace quillary::launcher {

namespace {

// The window program is a few megabytes at most; anything claiming more is damaged.
constexpr std::uint32_t kLargestProgram = 64u << 20;

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

Result<std::vector<std::uint8_t>> unpackProgram(std::span<const std::uint8_t> packed) {
    if (packed.size() < 5)
        return Error{"the window program is missing from this eBook"};
    const std::uint32_t size =
        packed[0] | packed[1] << 8 | packed[2] << 16 | static_cast<std::uint32_t>(packed[3]) << 24;
    if (size == 0 || size > kLargestProgram)
        return Error{"the window program in this eBook is damaged"};
    std::vector<std::uint8_t> program(size);
    uLongf unpacked = size;
    const int result =
        ::uncompress(program.data(), &unpacked, packed.data() + 4, static_cast<uLong>(packed.size() - 4));
    if (result != Z_OK || unpacked != size)
        return Error{"the window program in this eBook is damaged (zlib error " + std::to_string(result) + ")"};
    return program;
}

Result<void> startWindowProgram(const std::vector<std::uint8_t>& program, char** argv) {
    // Close-on-exec: the running program keeps its own image; the descriptor must not leak into it.
    const int memory = ::memfd_create("bookview", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory < 0)
        return Error{std::string("cannot hold the window program in memory: ") + std::strerror(errno)};
    // The book stays open across the exec: the window program reads it through this descriptor,
    // which keeps naming the file the reader started even if its path is replaced meanwhile.
    const int book = ::open("/proc/self/exe", O_RDONLY);
    if (!writeAll(memory, program.data(), program.size()) || book < 0) {
        Error failed{std::string("cannot prepare the window program: ") + std::strerror(errno)};
        ::close(memory);
        if (book >= 0)
            ::close(book);
        return failed;
    }
    ::fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    const std::string bookPath = "/proc/self/fd/" + std::to_string(book);
    ::setenv(server::kBookVariable, bookPath.c_str(), 1);
    ::fexecve(memory, argv, environ);
    Error failed{std::string("cannot start the window program: ") + std::strerror(errno)};
    ::unsetenv(server::kBookVariable);
    ::close(memory);
    ::close(book);
    return failed;
}

} // namespace quillary::launcher
