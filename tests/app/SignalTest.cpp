#include "cinder/Signals.h"
#include "cinder/app/MouseEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cinder;

namespace {

using MouseSignal = signals::Signal<void(app::MouseEvent&), app::CollectorEvent<app::MouseEvent>>;

struct SlotSpec {
    int priority;
    bool marksHandled;
};

struct DispatchCase {
    std::string name;
    std::vector<SlotSpec> slots; // connected in this order; slot i records i
    std::vector<int> expectedCalls;
    bool expectedHandled;
};

void PrintTo(const DispatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class MouseDispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(MouseDispatch, CallsSlotsByPriorityAndStopsAtHandled)
{
    const auto& c = GetParam();
    MouseSignal signal;
    std::vector<int> calls;
    std::vector<signals::Connection> connections;
    for (int i = 0; i < int(c.slots.size()); ++i) {
        const auto slot = c.slots[i];
        connections.push_back(signal.connect(slot.priority, [&calls, i, slot](app::MouseEvent& e) {
            calls.push_back(i);
            if (slot.marksHandled)
                e.setHandled();
        }));
    }
    app::MouseEvent event({10, 20}, app::MouseEvent::LEFT_DOWN);
    signal.emit(event);
    EXPECT_EQ(calls, c.expectedCalls);
    EXPECT_EQ(event.isHandled(), c.expectedHandled);
}

INSTANTIATE_TEST_SUITE_P(Table, MouseDispatch, ::testing::Values(
    DispatchCase{"NoSlots", {}, {}, false},
    DispatchCase{"HigherPriorityFirst", {{0, false}, {5, false}, {-3, false}}, {1, 0, 2}, false},
    DispatchCase{"TiesInConnectionOrder", {{1, false}, {1, false}, {1, false}}, {0, 1, 2}, false},
    DispatchCase{"StopsAtFirstHandled", {{0, false}, {0, true}, {0, false}}, {0, 1}, true},
    DispatchCase{"HandledAtHigherPriorityHidesLower", {{0, false}, {2, true}}, {1}, true},
    DispatchCase{"NewSlotGoesAfterEqualPriorities", {{0, false}, {3, false}, {0, false}, {3, false}}, {1, 3, 0, 2}, false}),
    [](const auto& info) { return info.param.name; });

TEST(Connection, DroppingOrOverwritingAHandleLeavesTheSlotConnected)
{
    signals::Signal<void()> signal;
    int a = 0, b = 0;
    {
        auto dropped = signal.connect([&] { ++a; });
    }
    signals::Connection handle = signal.connect([&] { ++b; });
    handle = signals::Connection();
    signal.emit();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(signal.getNumSlots(), 2u);
}

TEST(Connection, DisconnectRemovesTheSlotAndIsSafeOnEmptyOrDeadSignals)
{
    int calls = 0;
    signals::Connection connection;
    connection.disconnect(); // empty handle
    {
        signals::Signal<void()> signal;
        connection = signal.connect([&] { ++calls; });
        EXPECT_TRUE(connection.isConnected());
        signal.emit();
        connection.disconnect();
        EXPECT_FALSE(connection.isConnected());
        signal.emit();
        EXPECT_EQ(signal.getNumSlots(), 0u);
        connection = signal.connect([&] { ++calls; });
    }
    EXPECT_FALSE(connection.isConnected());
    connection.disconnect(); // signal destroyed
    EXPECT_EQ(calls, 1);
}

TEST(Connection, SlotMayDisconnectItselfWhileEmitting)
{
    signals::Signal<void()> signal;
    signals::Connection self;
    int first = 0, second = 0;
    self = signal.connect([&] { ++first; self.disconnect(); });
    signal.connect([&] { ++second; });
    signal.emit();
    signal.emit();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

TEST(Collector, BooleanAndIsTrueWithoutSlotsAndStopsAtFalse)
{
    signals::Signal<bool(), signals::CollectorBooleanAnd> shouldQuit;
    EXPECT_TRUE(shouldQuit.emit());
    int asked = 0;
    shouldQuit.connect([&] { ++asked; return false; });
    shouldQuit.connect([&] { ++asked; return true; });
    EXPECT_FALSE(shouldQuit.emit());
    EXPECT_EQ(asked, 1);
}

} // namespace
