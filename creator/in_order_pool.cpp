/*
 * Worker threads take indexes from a shared counter and produce results, while the calling thread
 * consumes them strictly in order; one mutex guards the counters and the ring of ready flags, and
 * one condition variable wakes both sides.
 */
#include "creator/in_order_pool.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillary {

void runInOrderOnAllCores(std::size_t count, std::size_t ahead, const std::function<void(std::size_t)>& produce,
                          const std::function<void(std::size_t)>& consume) {
    // hardware_concurrency() may return 0 when the number is unknown; that counts as one core.
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    if (cores == 1 || count < 2) {
        for (std::size_t i = 0; i < count; ++i) {
            produce(i);
            consume(i);
        }
        return;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> done(ahead, 0); // whether result i, at i % ahead, is ready
    std::size_t next = 0;             // the next i a thread takes
    std::size_t taken = 0;            // results consumed so far
    auto work = [&] {
        while (true) {
            std::size_t i = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Keeps a slot from being reused too early: with `ahead` 32, index 32 waits until
                // result 0 is taken. `ahead` must not be 0.
                changed.wait(lock, [&] { return next >= count || next < taken + ahead; });
                if (next >= count)
                    return;
                i = next++;
            }
            produce(i);
            {
                // Setting the flag under the lock also makes what produce() wrote visible to the
                // consuming thread.
                std::lock_guard<std::mutex> lock(mutex);
                done[i % ahead] = 1;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < cores; ++t)
        threads.emplace_back(work);
    for (std::size_t i = 0; i < count; ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return done[i % ahead] != 0; });
        }
        consume(i);
        {
            std::lock_guard<std::mutex> lock(mutex);
            done[i % ahead] = 0;
            taken = i + 1;
        }
        changed.notify_all();
    }
    for (std::thread& t : threads)
        t.join();
}

} // namespace quillary
