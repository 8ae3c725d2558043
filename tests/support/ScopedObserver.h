#pragma once

#include "framesharing/Observer.h"

#include <functional>
#include <utility>

namespace orvane::test {

// Installs a frame-sharing observer for its lifetime.
class ScopedObserver {
public:
    explicit ScopedObserver(std::function<void(const framesharing::Event&)> observer)
    {
        framesharing::setObserver(std::move(observer));
    }
    ~ScopedObserver() { framesharing::setObserver({}); }
    ScopedObserver(const ScopedObserver&) = delete;
    ScopedObserver& operator=(const ScopedObserver&) = delete;
};

} // namespace orvane::test
