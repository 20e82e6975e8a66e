#include "creator/scan/in_order_pool.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillary {

void runInOrderOnAllCores(std::size_t count, std::size_t ahead, const std::function<void(std::size_t)>& produce,
                          const std::function<void(std::size_t)>& consume) {
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    if (cores == 1 || count < 2) {
        for (std::size_t i = 0; i < count; ++i) {
            produce(i);
            consume(i);
        }
        return;
    }
    // Each side wakes the other only when it waits for what just changed: a worker for room among the
    // waiting results, the caller for the very result it takes next. Waking every thread at every result
    // cost more than the reading of a small page.
    std::mutex mutex;
    std::condition_variable room;     // a worker may take one more i
    std::condition_variable ready;    // the result the caller waits for is done
    std::vector<char> done(ahead, 0); // whether result i, at i % ahead, is ready
    std::size_t next = 0;             // the next i a thread takes
    std::size_t taken = 0;            // results consumed so far
    std::size_t awaited = count;      // the i the caller waits for, count when it waits for none
    auto work = [&] {
        while (true) {
            std::size_t i = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                room.wait(lock, [&] { return next >= count || next < taken + ahead; });
                if (next >= count)
                    return;
                i = next++;
            }
            // The last one taken: every worker still waiting for room ends.
            if (i + 1 == count)
                room.notify_all();
            produce(i);
            bool wake = false;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                done[i % ahead] = 1;
                wake = awaited == i;
            }
            if (wake)
                ready.notify_one();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < cores; ++t)
        threads.emplace_back(work);
    for (std::size_t i = 0; i < count; ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            awaited = i;
            ready.wait(lock, [&] { return done[i % ahead] != 0; });
            awaited = count;
        }
        consume(i);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            done[i % ahead] = 0;
            taken = i + 1;
        }
        room.notify_one();
    }
    for (std::thread& t : threads)
        t.join();
}

} // namespace quillary
