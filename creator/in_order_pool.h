#pragma once
// Work on many files spread over the machine's cores, its results taken in the files' order: what is
// made of them (a report, an index) is the same as if one thread had read them one after another.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quillary {

// Calls `produce(i)` for every i below `count` on as many threads as the machine has cores, and
// `consume(i, result)` on the calling thread in the order of i, each as soon as it and all before it
// are done. At most `ahead` results wait to be taken, so memory stays bounded however many files
// there are. `produce` must not throw and may run on any thread; `consume` runs on this one only.
template <typename Result, typename Produce, typename Consume>
void inOrderOnAllCores(std::size_t count, Produce&& produce, Consume&& consume, std::size_t ahead = 32) {
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    if (cores == 1 || count < 2) {
        for (std::size_t i = 0; i < count; ++i)
            consume(i, produce(i));
        return;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<Result>> waiting(ahead); // result i at i % ahead
    std::size_t next = 0;                              // the next i a thread takes
    std::size_t taken = 0;                             // results consumed so far
    auto work = [&] {
        while (true) {
            std::size_t i = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return next >= count || next < taken + ahead; });
                if (next >= count)
                    return;
                i = next++;
            }
            Result result = produce(i);
            {
                std::lock_guard<std::mutex> lock(mutex);
                waiting[i % ahead] = std::move(result);
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < cores; ++t)
        threads.emplace_back(work);
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<Result> result;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return waiting[i % ahead].has_value(); });
            result = std::move(waiting[i % ahead]);
            waiting[i % ahead].reset();
            taken = i + 1;
        }
        changed.notify_all();
        consume(i, std::move(*result));
    }
    for (std::thread& t : threads)
        t.join();
}

} // namespace quillary
