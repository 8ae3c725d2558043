#include "HeldBuffers.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

using framesharing::detail::HeldBuffers;
using namespace std::chrono_literals;

namespace {

constexpr HeldBuffers::Link kWatcher = 40, kHolder = 41, kNewcomer = 42;

// A pool of four buffers whose busy counts the test sets as clients would, on a clock of its own.
class HeldBuffersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (uint32_t& count : mCounts)
            mHeld.add(&count, &count);
    }
    void after(std::chrono::milliseconds span) { mNow += span; }
    void link(HeldBuffers::Link id) { mHeld.linkAdded(id, mNow); }
    void unlink(HeldBuffers::Link id) { mHeld.linkRemoved(id, mNow); }
    void handOutAll()
    {
        for (const uint32_t& count : mCounts)
            mHeld.handedOut(&count);
    }
    size_t reclaim() { return mHeld.reclaim(mNow); }
    // The counts as the signed numbers they stand for.
    std::vector<int32_t> counts() const
    {
        std::vector<int32_t> result;
        for (const uint32_t count : mCounts)
            result.push_back(static_cast<int32_t>(count));
        return result;
    }

    std::array<uint32_t, 4> mCounts{};
    HeldBuffers::Clock::time_point mNow{std::chrono::hours(1)};
    HeldBuffers mHeld;
};

struct CountCase {
    const char* name;
    bool holderDies;    // the one link the buffers went out to
    int32_t count;      // what the clients left in every count
    int32_t expected;   // every count once reclaim has looked, the holder (if it died) gone for good
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class CountTest : public HeldBuffersTest, public ::testing::WithParamInterface<CountCase> {};

// Whatever a count holds: a living holder's stays as it is; a dead one's is written off; one below
// zero is set to zero (no client can hold a buffer a negative number of times).
TEST_P(CountTest, IsTakenAsItComes)
{
    const CountCase& c = GetParam();
    link(kHolder);
    handOutAll();
    for (uint32_t& count : mCounts)
        count = static_cast<uint32_t>(c.count);
    if (c.holderDies)
        unlink(kHolder);
    after(HeldBuffers::kGoneForGood);
    reclaim();
    EXPECT_EQ(counts(), std::vector<int32_t>(4, c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Values, CountTest,
    ::testing::Values(CountCase{"LivingHolds", false, 1, 1}, CountCase{"LivingHoldsMost", false, INT32_MAX, INT32_MAX},
                      CountCase{"DeadHolds", true, 2, 0}, CountCase{"DeadHoldsMost", true, INT32_MAX, 0},
                      CountCase{"BelowZero", false, -1, 0}, CountCase{"Lowest", false, INT32_MIN, 0},
                      CountCase{"DeadBelowZero", true, INT32_MIN, 0}, CountCase{"Free", true, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Holds are written off only once every link that could have them has been gone for good: not while
// a living client could read them, however long they stand, nor in the moment after a link goes.
TEST_F(HeldBuffersTest, HoldsAreWrittenOffOnlyOnceEveryPossibleHolderIsGoneForGood)
{
    link(kWatcher);
    link(kHolder);
    handOutAll();
    mCounts = {1, 1, 1, 0};
    unlink(kHolder);
    for (int minute = 0; minute < 10; ++minute) {
        after(1min);
        EXPECT_EQ(reclaim(), 0u) << "a living client may hold them";
    }
    unlink(kWatcher);
    after(HeldBuffers::kGoneForGood - 1ms);
    EXPECT_EQ(reclaim(), 0u) << "just unlinked";
    after(1ms);
    EXPECT_EQ(reclaim(), 3u);
    EXPECT_EQ(counts(), (std::vector<int32_t>{0, 0, 0, 0}));
}

// A link made after a buffer went out may still be given it: it counts among its possible holders.
TEST_F(HeldBuffersTest, LaterLinksKeepTheirHolds)
{
    link(kHolder);
    mHeld.handedOut(&mCounts[0]);
    link(kNewcomer);
    mCounts = {1, 0, 0, 0};
    unlink(kHolder);
    after(1min);
    EXPECT_EQ(reclaim(), 0u);
    unlink(kNewcomer);
    after(HeldBuffers::kGoneForGood);
    EXPECT_EQ(reclaim(), 1u);
    EXPECT_EQ(counts(), (std::vector<int32_t>{0, 0, 0, 0}));
}

// A buffer goes out again: the links standing then are its possible holders, and none other. One that
// went out while no link was known yet is left alone (a link not yet reported may hold it).
TEST_F(HeldBuffersTest, BufferHandedOutAgainHasOnlyTheLinksOfThen)
{
    link(kHolder);
    handOutAll();
    unlink(kHolder);
    mHeld.handedOut(&mCounts[0]);
    mCounts = {1, 1, 0, 0};
    after(1min);
    EXPECT_EQ(reclaim(), 1u);
    EXPECT_EQ(counts(), (std::vector<int32_t>{1, 0, 0, 0}));
}

struct RenewalCase {
    const char* name;
    std::vector<HeldBuffers::Link> standing; // after the holder went
    std::array<uint32_t, 4> held;
    std::chrono::milliseconds since; // since the links were made
    bool due;
    std::chrono::milliseconds gone{0}; // since the links were made, when the others went
};

void PrintTo(const RenewalCase& c, std::ostream* os) { *os << c.name; }

class RenewalTest : public HeldBuffersTest, public ::testing::WithParamInterface<RenewalCase> {};

// A dead holder's holds beside a living client's are cleared by a new pool, asked for only while one
// link stands, made a while ago, and more than half the pool is held; once, until some time has passed.
TEST_P(RenewalTest, IsDueOnlyForOneSettledLinkAndMostOfThePoolHeld)
{
    const RenewalCase& c = GetParam();
    link(kWatcher);
    link(kNewcomer);
    link(kHolder);
    handOutAll();
    mCounts = c.held;
    after(c.gone);
    for (const HeldBuffers::Link id : {kWatcher, kNewcomer, kHolder})
        if (std::find(c.standing.begin(), c.standing.end(), id) == c.standing.end())
            unlink(id);
    after(c.since - c.gone);
    reclaim();
    EXPECT_EQ(mHeld.renewalDue(mNow), c.due);
    if (c.due) {
        EXPECT_FALSE(mHeld.renewalDue(mNow));
        after(HeldBuffers::kRenewAgain);
        EXPECT_TRUE(mHeld.renewalDue(mNow));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pools, RenewalTest,
    ::testing::Values(RenewalCase{"OneLinkThreeHeld", {kWatcher}, {1, 1, 1, 0}, 2s, true},
                      RenewalCase{"OneLinkAllHeld", {kWatcher}, {1, 2, 1, 1}, 2s, true},
                      RenewalCase{"OneLinkHalfHeld", {kWatcher}, {1, 1, 0, 0}, 1min, false},
                      RenewalCase{"NotYetSettled", {kWatcher}, {1, 1, 1, 1}, 1999ms, false},
                      RenewalCase{"RightAfterTheOthersWent", {kWatcher}, {1, 1, 1, 1}, 1min, true, 1min},
                      RenewalCase{"TwoLinks", {kWatcher, kNewcomer}, {1, 1, 1, 1}, 1min, false},
                      RenewalCase{"NobodyGone", {kWatcher, kNewcomer, kHolder}, {1, 1, 1, 1}, 1min, false},
                      RenewalCase{"NoLink", {}, {1, 1, 1, 1}, 1min, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A buffer that goes is forgotten: it is not touched, and a new pool starts with nothing asked.
TEST_F(HeldBuffersTest, RemovedBuffersAreNotTouched)
{
    link(kHolder);
    handOutAll();
    mCounts = {1, 1, 1, 0};
    mHeld.remove(&mCounts[0]);
    mHeld.remove(&mCounts[1]);
    EXPECT_EQ(mHeld.size(), 2u);
    unlink(kHolder);
    after(HeldBuffers::kGoneForGood);
    EXPECT_EQ(reclaim(), 1u);
    EXPECT_EQ(counts(), (std::vector<int32_t>{1, 1, 0, 0}));
}

} // namespace
