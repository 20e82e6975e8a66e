// Unpacking a large film for the media panel: our way, through one 1,500,000-byte buffer, beside the
// plain way of reading the whole file into memory and writing it out. Each runs in a child process of
// its own; the figures are the child's peak memory above what it held before, and the time taken.
#include "viewer/media/temp_media_file.h"

#include "bench_book.h"

#include "container/book_index.h"
#include "container/container_writer.h"
#include "container/key_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillary::container;

namespace {

constexpr std::int64_t kFilmSize = 64 * 1024 * 1024;

bool writeBook(const std::string& target) {
    return benchbook::writeOneFileBook(
        target, "/book/film.mpg", kFilmSize, [](std::span<std::uint8_t> piece, std::int64_t at) {
            for (std::size_t i = 0; i < piece.size(); ++i)
                piece[i] = static_cast<std::uint8_t>((at + static_cast<std::int64_t>(i)) * 2654435761u >> 13);
            return true;
        });
}

long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs `work` in a child; returns its peak memory growth in KiB and its time in milliseconds.
template <typename Work> std::pair<long, double> measure(Work work) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {-1, -1};
    const pid_t child = fork();
    if (child == 0) {
        const long before = peakKiB();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = work();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const std::pair<long, double> result{ok ? peakKiB() - before : -1, ms};
        [[maybe_unused]] auto written = write(pipeFds[1], &result, sizeof result);
        _exit(0);
    }
    std::pair<long, double> result{-1, -1};
    [[maybe_unused]] auto got = read(pipeFds[0], &result, sizeof result);
    waitpid(child, nullptr, 0);
    close(pipeFds[0]);
    close(pipeFds[1]);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    const std::string book = QDir(dir.path()).filePath(QStringLiteral("film.exe")).toStdString();
    if (!writeBook(book)) {
        std::fputs("cannot write the benchmark book\n", stderr);
        return 1;
    }
    auto index = BookIndex::load(book);
    if (!index || index->find("/book/film.mpg") < 0) {
        std::fputs("cannot read the benchmark book\n", stderr);
        return 1;
    }
    const int film = index->find("/book/film.mpg");

    const auto ours = measure([&] {
        quillary::viewer::TempMediaFile temp;
        return temp.write(*index, film, quillary::viewer::MediaKind::Mpg);
    });
    const auto whole = measure([&] {
        auto bytes = index->read(static_cast<std::size_t>(film));
        QFile out(QDir(dir.path()).filePath(QStringLiteral("whole.mpg")));
        return bytes && out.open(QIODevice::WriteOnly) &&
               out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<qint64>(bytes->size())) ==
                   static_cast<qint64>(bytes->size());
    });
    std::printf("unpacking a %lld MiB film      peak memory growth      time\n",
                static_cast<long long>(kFilmSize >> 20));
    std::printf("  in 1,500,000-byte pieces     %8ld KiB          %7.0f ms\n", ours.first, ours.second);
    std::printf("  whole file in memory         %8ld KiB          %7.0f ms\n", whole.first, whole.second);
    if (ours.first > 0)
        std::printf("  memory ratio whole/pieces: %.1f, time ratio: %.2f\n",
                    static_cast<double>(whole.first) / static_cast<double>(ours.first), whole.second / ours.second);
    return 0;
}
