/*
 * Tracks which links could hold each pooled buffer, so busy counts written by clients can be
 * written off or the pool renewed. add, remove and handedOut keep each buffer's holders; link
 * events keep the standing links and time-stamped gone ones, which are pruned once no buffer names
 * them.
 */
#include "HeldBuffers.h"

#include <algorithm>

namespace framesharing::detail {

namespace {
// Reads the client-written count as signed, so a value above 2^31-1 counts as below zero.
int32_t load(const uint32_t* count) { return static_cast<int32_t>(__atomic_load_n(count, __ATOMIC_ACQUIRE)); }

// Sets the count from expected to zero unless it has moved meanwhile.
bool clearFrom(uint32_t* count, int32_t expected)
{
    uint32_t value = static_cast<uint32_t>(expected);
    // Strong exchange: it fails only when a client moved the count since the load, and then the
    // buffer is left as it is for the next reclaim.
    return __atomic_compare_exchange_n(count, &value, 0u, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}
} // namespace

void HeldBuffers::add(const void* buffer, uint32_t* busyCount)
{
    if (busyCount)
        mBuffers.push_back(Entry{buffer, busyCount, {}});
}

void HeldBuffers::remove(const void* buffer)
{
    mBuffers.erase(std::remove_if(mBuffers.begin(), mBuffers.end(),
                                  [buffer](const Entry& entry) { return entry.buffer == buffer; }),
                   mBuffers.end());
    // An empty pool is treated as a gone pool: the gone-link records and the renewal time reset
    // with it.
    if (mBuffers.empty())
        clearPool();
}

void HeldBuffers::clearPool()
{
    mBuffers.clear();
    mGone.clear();
    mRenewalAsked = {};
}

void HeldBuffers::clear()
{
    clearPool();
    mLinks.clear();
}

void HeldBuffers::linkAdded(Link link, Clock::time_point now)
{
    mLinks[link] = now;
    // A link may be given a buffer that went out before it was made (the one waiting to be read).
    for (Entry& entry : mBuffers)
        if (std::find(entry.holders.begin(), entry.holders.end(), link) == entry.holders.end())
            entry.holders.push_back(link);
}

void HeldBuffers::linkRemoved(Link link, Clock::time_point now)
{
    if (mLinks.erase(link) == 0)
        return;
    mGone[link] = now;
    forgetUnheldLinks();
}

void HeldBuffers::handedOut(const void* buffer)
{
    for (Entry& entry : mBuffers)
        if (entry.buffer == buffer) {
            // Holders are replaced, not added to: the buffer only goes out at count zero, so
            // earlier holders hold none of it.
            entry.holders.clear();
            for (const auto& link : mLinks)
                entry.holders.push_back(link.first);
        }
    forgetUnheldLinks();
}

bool HeldBuffers::goneForGood(Link link, Clock::time_point now) const
{
    const auto gone = mGone.find(link);
    return gone != mGone.end() && now - gone->second >= kGoneForGood;
}

bool HeldBuffers::anyGone(const Entry& entry) const
{
    return std::any_of(entry.holders.begin(), entry.holders.end(),
                       [this](Link link) { return mGone.count(link) != 0; });
}

void HeldBuffers::forgetUnheldLinks()
{
    for (auto gone = mGone.begin(); gone != mGone.end();) {
        const bool named = std::any_of(mBuffers.begin(), mBuffers.end(), [&](const Entry& entry) {
            return std::find(entry.holders.begin(), entry.holders.end(), gone->first) != entry.holders.end();
        });
        // A gone link that no buffer names any more can hold nothing, so its record is dropped.
        gone = named ? std::next(gone) : mGone.erase(gone);
    }
}

size_t HeldBuffers::reclaim(Clock::time_point now)
{
    size_t freed = 0;
    for (Entry& entry : mBuffers) {
        const int32_t count = load(entry.count);
        if (count < 0) {
            clearFrom(entry.count, count);
            continue;
        }
        // No holder known: a link not yet reported may hold it.
        if (count == 0 || entry.holders.empty())
            continue;
        const bool allGone = std::all_of(entry.holders.begin(), entry.holders.end(),
                                         [&](Link link) { return goneForGood(link, now); });
        // E.g. count 2, holders 5 and 7 both gone over a second: cleared and freed; with 7 still
        // standing it stays held.
        if (allGone && clearFrom(entry.count, count))
            ++freed;
    }
    return freed;
}

bool HeldBuffers::renewalDue(Clock::time_point now)
{
    if (mLinks.size() != 1 || now - mLinks.begin()->second < kSettled || mBuffers.empty())
        return false;
    if (mRenewalAsked != Clock::time_point{} && now - mRenewalAsked < kRenewAgain)
        return false;
    size_t held = 0;
    bool goneHolder = false;
    for (const Entry& entry : mBuffers)
        if (load(entry.count) > 0) {
            ++held;
            goneHolder = goneHolder || anyGone(entry);
        }
    // E.g. 6 buffers: 4 held with a gone holder gives 8 > 6, due; 3 held gives 6 <= 6, not due.
    if (held * 2 <= mBuffers.size() || !goneHolder)
        return false;
    mRenewalAsked = now;
    return true;
}

} // namespace framesharing::detail
