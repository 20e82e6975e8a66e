// What the launcher adds before the window program runs, beside the other way to decide: unpacking the
// window program, deciding whether the system can load it by reading the loader's cache (what the
// launcher does) or by asking the loader itself (LD_TRACE_LOADED_OBJECTS, as ldd does), and handing it
// to the kernel through a memory file. Goal: the launcher's share (its own start, unpacking, the check and
// the second exec) stays within 20 ms.
#include "launcher/carried_program.h"
#include "launcher/library_check.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

template <typename Work> double medianMs(int runs, Work work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int memoryFile(const std::vector<std::uint8_t>& program) {
    const int fd = ::memfd_create("bookview", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, program.data(), program.size()) != static_cast<ssize_t>(program.size()))
        std::abort();
    return fd;
}

// The loader maps every library the program needs and prints where it found each, then stops.
void askTheLoader(const std::vector<std::uint8_t>& program) {
    const int fd = memoryFile(program);
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::setenv("LD_TRACE_LOADED_OBJECTS", "1", 1);
        char name[] = "bookview";
        char* argv[] = {name, nullptr};
        ::fexecve(fd, argv, environ);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fd);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
}

} // namespace

int main() {
    std::ifstream in(QUILLARY_PACKED_WINDOW, std::ios::binary);
    const std::vector<std::uint8_t> packed{std::istreambuf_iterator<char>(in), {}};
    const auto unpacked = quillary::launcher::unpackProgram(packed);
    if (!unpacked) {
        std::fprintf(stderr, "bench_launcher: %s\n", unpacked.error().c_str());
        return 1;
    }
    const std::vector<std::uint8_t>& program = *unpacked;
    const auto check = quillary::launcher::checkLibraries(program);
    if (!check.ok) {
        std::fprintf(stderr, "bench_launcher: the window program's libraries are not all here\n");
        return 1;
    }
    const double unpack = medianMs(50, [&] { static_cast<void>(quillary::launcher::unpackProgram(packed)); });
    const double cache = medianMs(50, [&] { quillary::launcher::checkLibraries(program); });
    const double namesOnly =
        medianMs(50, [&] { quillary::launcher::checkLibraries(program, {}, quillary::launcher::CheckDepth::Names); });
    const double loader = medianMs(20, [&] { askTheLoader(program); });
    const double memory = medianMs(50, [&] { ::close(memoryFile(program)); });

    std::printf("%-52s %10s %10s %8s\n", "figure (median, ms)", "launcher", "peer", "ratio");
    std::printf("%-52s %10.2f %10.2f %8.2f\n", "can the system load the window program? cache vs ldd", cache, loader,
                cache / loader);
    std::printf("%-52s %10.2f %10.2f %8.2f\n", "the check to the symbol version vs names alone", cache, namesOnly,
                cache / namesOnly);
    std::printf("%-52s %10.2f %10s %8s\n", "unpack the window program (zlib)", unpack, "-", "-");
    std::printf("%-52s %10.2f %10s %8s\n", "hand it to the kernel (memory file)", memory, "-", "-");
    std::printf("%-52s %10.2f %10.2f %8.2f  (goal <= 20 ms with the exec)\n",
                "launcher's work before the exec, of a 20 ms budget", unpack + cache + memory, 20.0,
                (unpack + cache + memory) / 20.0);
    return 0;
}
