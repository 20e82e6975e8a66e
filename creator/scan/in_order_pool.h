#pragma once
// Work on many files spread over the machine's cores, its results taken in the files' order: what is
// made of them (a report, an index) is the same as if one thread had read them one after another.
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace quillary {

// Calls `produce(i)` for every i below `count` on as many threads as the machine has cores, and
// `consume(i)` on the calling thread in the order of i, each as soon as it and all before it are done.
// At most `ahead` results wait to be taken, so memory stays bounded however many files there are; a
// result may be kept at index i % ahead. `produce` must not throw and may run on any thread; `consume`
// runs on this one only.
void runInOrderOnAllCores(std::size_t count, std::size_t ahead, const std::function<void(std::size_t)>& produce,
                          const std::function<void(std::size_t)>& consume);

// The same with the results carried: `produce(i)` returns one, `consume(i, result)` takes it.
template <typename Result, typename Produce, typename Consume>
void inOrderOnAllCores(std::size_t count, Produce&& produce, Consume&& consume) {
    constexpr std::size_t kAhead = 128;
    std::vector<std::optional<Result>> waiting(kAhead);
    runInOrderOnAllCores(
        count, kAhead, [&](std::size_t i) { waiting[i % kAhead].emplace(produce(i)); },
        [&](std::size_t i) {
            consume(i, std::move(*waiting[i % kAhead]));
            waiting[i % kAhead].reset();
        });
}

} // namespace quillary
