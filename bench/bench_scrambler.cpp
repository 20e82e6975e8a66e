// Data-mode scramble and unscramble throughput against memcpy of the same buffer, as ratios.
#include "container/constants.h"
#include "container/key_table.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace quillary::container;
using Clock = std::chrono::steady_clock;

namespace {

template <typename F> double bestSeconds(int rounds, F&& work) {
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

} // namespace

int main() {
    constexpr std::size_t kSize = 64u << 20;
    std::vector<std::uint8_t> source(kSize), target(kSize);
    for (std::size_t i = 0; i < kSize; ++i)
        source[i] = static_cast<std::uint8_t>(i * 131u);
    std::memcpy(target.data(), source.data(), kSize); // touch every page before timing
    const KeyTable keys(17, kViewerKeyCount);

    const double copy = bestSeconds(7, [&] { std::memcpy(target.data(), source.data(), kSize); });
    const double scramble = bestSeconds(7, [&] { keys.scramble(target); });
    const double unscramble = bestSeconds(7, [&] { keys.unscramble(target); });
    // Pieces of 1,500,000 bytes with the key index running on, as the viewer streams a large file.
    const double pieces = bestSeconds(7, [&] {
        for (std::size_t at = 0; at < kSize; at += 1500000)
            keys.unscramble(std::span(target).subspan(at, std::min<std::size_t>(1500000, kSize - at)), at);
    });

    const double mib = double(kSize) / (1 << 20);
    std::printf("buffer: %.0f MiB, best of 7 runs\n", mib);
    std::printf("%-28s %9.0f MiB/s  ratio 1.00\n", "memcpy", mib / copy);
    std::printf("%-28s %9.0f MiB/s  ratio %.2f\n", "scramble (data mode)", mib / scramble, copy / scramble);
    std::printf("%-28s %9.0f MiB/s  ratio %.2f\n", "unscramble (data mode)", mib / unscramble, copy / unscramble);
    std::printf("%-28s %9.0f MiB/s  ratio %.2f\n", "unscramble, 1.5 MB pieces", mib / pieces, copy / pieces);
    return 0;
}
