#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace kelvara {

// Runs work(i) for every i in [0, count), spread over a few threads when there is enough of it, and
// returns when all are done. For pure work on separate elements only: no Qt objects with
// affinity, no database, nothing that throws.
template <class Work> void parallelFor(std::size_t count, Work&& work, std::size_t minimumPerThread = 512)
{
    const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    const std::size_t threads =
        std::min<std::size_t>({cores, 4, std::max<std::size_t>(1, count / minimumPerThread)});
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i)
            work(i);
        return;
    }
    const std::size_t chunk = (count + threads - 1) / threads;
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) {
        helpers.emplace_back([&work, t, chunk, count] {
            for (std::size_t i = t * chunk; i < std::min(count, (t + 1) * chunk); ++i)
                work(i);
        });
    }
    for (std::size_t i = 0; i < std::min(count, chunk); ++i)
        work(i);
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace kelvara
