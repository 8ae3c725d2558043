#pragma once

#include "Patience.h"

#include <chrono>
#include <functional>
#include <thread>

namespace orvane::test {

// Polls condition until it holds, pausing poll between tries; false once limit (scaled by
// patience()) has passed without it. The condition is tried once more at the limit, and may do work of its own between
// tries (publish a frame, read output).
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(10),
                      std::chrono::milliseconds poll = std::chrono::milliseconds(50))
{
    const auto end = std::chrono::steady_clock::now() + patient(limit);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(poll);
    }
}

} // namespace orvane::test
