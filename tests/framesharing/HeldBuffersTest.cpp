#include "HeldBuffers.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using framesharing::detail::HeldBuffers;
using namespace std::chrono_literals;

namespace {

// A pool of four buffers whose busy counts the test sets as clients would, on a clock of its own.
class HeldBuffersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (uint32_t& count : mCounts)
            mHeld.add(&count, &count, mNow);
    }
    size_t reclaimAfter(std::chrono::milliseconds span)
    {
        mNow += span;
        return mHeld.reclaim(mNow);
    }
    // The counts as the signed numbers they stand for.
    std::vector<int32_t> counts() const
    {
        std::vector<int32_t> result;
        for (const uint32_t count : mCounts)
            result.push_back(static_cast<int32_t>(count));
        return result;
    }

    std::array<uint32_t, 4> mCounts{};
    HeldBuffers::Clock::time_point mNow{};
    HeldBuffers mHeld;
};

struct StuckCase {
    const char* name;
    std::array<uint32_t, 4> held; // the counts dead clients left
    std::chrono::milliseconds span;
    size_t freed;
    std::vector<int32_t> after;
};

void PrintTo(const StuckCase& c, std::ostream* os) { *os << c.name; }

class StuckCountsTest : public HeldBuffersTest, public ::testing::WithParamInterface<StuckCase> {};

// Counts that stand raised are given up only when more than half the pool has stood so for the limit.
TEST_P(StuckCountsTest, AreGivenUpOnlyWhenMoreThanHalfThePoolStandsHeld)
{
    const StuckCase& c = GetParam();
    mCounts = c.held;
    EXPECT_EQ(reclaimAfter(0ms), 0u);
    EXPECT_EQ(reclaimAfter(c.span), c.freed);
    EXPECT_EQ(counts(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Pools, StuckCountsTest,
    ::testing::Values(StuckCase{"HalfThePool", {1, 1, 0, 0}, 10s, 0, {1, 1, 0, 0}},
                      StuckCase{"ThreeOfFour", {1, 1, 1, 0}, 3s, 3, {0, 0, 0, 0}},
                      StuckCase{"TwoHoldersOnOne", {2, 1, 1, 0}, 3s, 3, {0, 0, 0, 0}},
                      StuckCase{"NotYetForGood", {1, 1, 1, 1}, 2999ms, 0, {1, 1, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// Buffers whose counts keep moving have living holders, however long each is raised.
TEST_F(HeldBuffersTest, MovingCountsAreLeftAlone)
{
    for (int step = 0; step < 10; ++step) {
        for (size_t i = 0; i < 3; ++i)
            mCounts[i] = 1 + (step + static_cast<uint32_t>(i)) % 2;
        EXPECT_EQ(reclaimAfter(1s), 0u) << "step " << step;
    }
    EXPECT_EQ(counts()[3], 0);
}

// A holder given up that was only slow hands its buffer back: the count it takes below zero is made
// good, once, and a buffer held for good again later is given up again.
TEST_F(HeldBuffersTest, SlowHolderGivenUpIsMadeGood)
{
    mCounts = {1, 1, 1, 0};
    reclaimAfter(0ms);
    ASSERT_EQ(reclaimAfter(3s), 3u);
    // The stream sends buffer 0 again and a living client takes it; the slow one gives back its own.
    mCounts[0] += 1;
    mCounts[0] -= 1;
    mCounts[1] -= 1;
    EXPECT_EQ(reclaimAfter(10ms), 0u);
    EXPECT_EQ(counts(), (std::vector<int32_t>{0, 0, 0, 0}));
    mCounts[1] -= 1; // more than was given up: not made good a second time
    reclaimAfter(10ms);
    EXPECT_EQ(counts()[1], -1);

    mCounts = {0, 1, 1, 1};
    reclaimAfter(0ms);
    EXPECT_EQ(reclaimAfter(3s), 3u);
    EXPECT_EQ(counts(), (std::vector<int32_t>{0, 0, 0, 0}));
}

// A buffer that goes is forgotten: what it held no longer counts towards the pool, nor is it touched.
TEST_F(HeldBuffersTest, RemovedBuffersNoLongerCount)
{
    mCounts = {1, 1, 1, 0};
    mHeld.remove(&mCounts[0]);
    mHeld.remove(&mCounts[1]);
    EXPECT_EQ(mHeld.size(), 2u);
    reclaimAfter(0ms);
    EXPECT_EQ(reclaimAfter(5s), 0u);
    EXPECT_EQ(counts(), (std::vector<int32_t>{1, 1, 1, 0}));
}

} // namespace
