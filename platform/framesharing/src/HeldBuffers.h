#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace framesharing::detail {

// A stream's buffer pool, the clients linked to it, and the rule for when a buffer may be written.
//
// Every client linked to the stream shares its one pool. A client raises a buffer's busy count while
// it reads the buffer and lowers it when done; the stream hands out, and so writes, only buffers whose
// count is zero. The counts say how many hold a buffer, never who, so the rule is:
// - A hold is written off only once every client that could have it is gone: every link that stood
//   when the buffer last went out, and every link made since. A living client's link stands, so what it
//   holds is never written into; a link gone for kGoneForGood has had the pool taken from its client,
//   which can give nothing back later.
// - Holds a dead client leaves beside a living one cannot be told from the living one's. Once they
//   take most of the pool they are cleared by a new pool, which PipeWire hands the link afresh while
//   its client keeps the old buffers it holds. It is asked for only while a single link stands, made
//   a while ago: PipeWire hands a new pool to the first link of a port but not always to the others,
//   whose clients then get no frames again.
// Counts live in memory the clients write: any value is taken as it comes, with no arithmetic on it;
// one below zero (more given back than taken) is set to zero.
class HeldBuffers {
public:
    using Clock = std::chrono::steady_clock;
    using Link = uint32_t;

    // How long after its link goes a client is taken to map nothing of the pool any more.
    static constexpr std::chrono::seconds kGoneForGood{1};
    // How long the one link standing must have stood before a new pool is asked for.
    static constexpr std::chrono::seconds kSettled{2};
    // How long a new pool asked for and not given waits before it is asked for again.
    static constexpr std::chrono::seconds kRenewAgain{10};

    // A buffer without a busy count is never held: nothing to keep of it.
    void add(const void* buffer, uint32_t* busyCount);
    void remove(const void* buffer);
    // The pool is gone (the links stay).
    void clearPool();
    // The stream's node is gone, and every link with it.
    void clear();
    size_t size() const { return mBuffers.size(); }

    // A link from the stream's node was made or went away.
    void linkAdded(Link link, Clock::time_point now);
    void linkRemoved(Link link, Clock::time_point now);

    // The buffer goes out to the clients linked now.
    void handedOut(const void* buffer);

    // Looks at every count before a buffer is taken: a count below zero (a client gave back more than
    // it took) is set to zero; the holds of a buffer whose every possible holder is gone for good are
    // written off. Returns how many buffers were set free.
    size_t reclaim(Clock::time_point now);

    // Whether the pool should be replaced now: more than half of it is held, a client that could hold
    // some of it is gone, and a single link stands, made a while ago. Asked again after kRenewAgain.
    bool renewalDue(Clock::time_point now);

private:
    struct Entry {
        const void* buffer;
        uint32_t* count;
        std::vector<Link> holders; // every link that could hold it
    };
    bool goneForGood(Link link, Clock::time_point now) const;
    bool anyGone(const Entry& entry) const;
    void forgetUnheldLinks();

    std::vector<Entry> mBuffers;
    std::map<Link, Clock::time_point> mLinks; // standing, with when each was made
    std::map<Link, Clock::time_point> mGone;  // gone, with when, while a buffer may still name them
    Clock::time_point mRenewalAsked{};        // for this pool; the epoch when not yet
};

} // namespace framesharing::detail
