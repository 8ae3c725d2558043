/*
 * Keeps one process-wide observer behind a mutex and hands events to it.
 */
#include "Notify.h"

#include <mutex>

namespace framesharing {

namespace {
std::mutex gObserverMutex;
std::function<void(const Event&)> gObserver;
} // namespace

void setObserver(std::function<void(const Event&)> observer)
{
    std::lock_guard<std::mutex> guard(gObserverMutex);
    gObserver = std::move(observer);
}

namespace detail {

void notify(const Event& event)
{
    std::function<void(const Event&)> observer;
    {
        std::lock_guard<std::mutex> guard(gObserverMutex);
        // Copied under the lock and called outside it, so the observer may itself call setObserver
        // without deadlock.
        observer = gObserver;
    }
    if (observer)
        observer(event);
}

} // namespace detail
} // namespace framesharing
