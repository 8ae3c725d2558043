#include "HeldBuffers.h"

#include <algorithm>

namespace framesharing::detail {

namespace {
int32_t load(const uint32_t* count) { return static_cast<int32_t>(__atomic_load_n(count, __ATOMIC_ACQUIRE)); }

// Sets the count from expected to desired unless it has moved; expected then holds what it is.
bool exchange(uint32_t* count, int32_t& expected, int32_t desired)
{
    uint32_t value = static_cast<uint32_t>(expected);
    const bool done = __atomic_compare_exchange_n(count, &value, static_cast<uint32_t>(desired), false,
                                                  __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    expected = static_cast<int32_t>(value);
    return done;
}
} // namespace

void HeldBuffers::add(const void* buffer, uint32_t* busyCount, Clock::time_point now)
{
    if (busyCount)
        mBuffers.push_back(Entry{buffer, busyCount, load(busyCount), now});
}

void HeldBuffers::remove(const void* buffer)
{
    mBuffers.erase(std::remove_if(mBuffers.begin(), mBuffers.end(),
                                  [buffer](const Entry& entry) { return entry.buffer == buffer; }),
                   mBuffers.end());
}

size_t HeldBuffers::reclaim(Clock::time_point now)
{
    size_t held = 0;
    for (Entry& entry : mBuffers) {
        int32_t count = load(entry.count);
        if (count < 0 && entry.writtenOff > 0) {
            const int32_t owed = std::min(-count, entry.writtenOff);
            if (exchange(entry.count, count, count + owed)) {
                entry.writtenOff -= owed;
                count += owed;
            }
        }
        if (count != entry.seen) {
            entry.seen = count;
            entry.seenSince = now;
        }
        held += heldForGood(entry, now) ? 1 : 0;
    }
    if (held * 2 <= mBuffers.size())
        return 0;
    size_t freed = 0;
    for (Entry& entry : mBuffers) {
        if (!heldForGood(entry, now))
            continue;
        // Only the holds seen: a count that has just moved has a living holder.
        int32_t expected = entry.seen;
        if (exchange(entry.count, expected, 0)) {
            entry.writtenOff += entry.seen;
            expected = 0;
            ++freed;
        }
        entry.seen = expected;
        entry.seenSince = now;
    }
    return freed;
}

} // namespace framesharing::detail
