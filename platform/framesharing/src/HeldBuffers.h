#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace framesharing::detail {

// The busy counts of a stream's buffers, kept so that the holds of clients that died holding buffers
// can be given up. A client raises a buffer's count while it reads it and lowers it when done; one
// killed in between leaves it raised for good, and the stream never hands that buffer out again.
// Counts live in memory shared with the clients and are changed only atomically; one taken below
// zero wraps, and is read here as the negative number it stands for.
class HeldBuffers {
public:
    using Clock = std::chrono::steady_clock;

    // A count that has stood raised, unchanged, this long is taken for a dead client's.
    static constexpr std::chrono::seconds kHeldForGood{3};

    // A buffer without a busy count is never held: nothing to keep of it.
    void add(const void* buffer, uint32_t* busyCount, Clock::time_point now);
    void remove(const void* buffer);
    void clear() { mBuffers.clear(); }
    size_t size() const { return mBuffers.size(); }

    // Looks at every count. A few buffers held for good are left alone (the stream goes round the
    // others); once more than half the pool is, their holds are written off and the count set free.
    // A holder written off that was only slow hands its buffer back later and takes the count below
    // zero: what it gave back is put back. Returns how many buffers were set free.
    size_t reclaim(Clock::time_point now);

private:
    struct Entry {
        const void* buffer;
        uint32_t* count;
        int32_t seen = 0;            // the count as last looked at
        Clock::time_point seenSince; // since when it has stood at that
        int32_t writtenOff = 0;      // holds given up and not given back
    };
    bool heldForGood(const Entry& entry, Clock::time_point now) const
    {
        return entry.seen > 0 && now - entry.seenSince >= kHeldForGood;
    }

    std::vector<Entry> mBuffers;
};

} // namespace framesharing::detail
