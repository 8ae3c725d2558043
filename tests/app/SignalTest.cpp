#include "TestApp.h"

#include "cinder/Signals.h"
#include "cinder/app/MouseEvent.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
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

const auto dispatchCases = ::testing::Values(
    DispatchCase{"NoSlots", {}, {}, false},
    DispatchCase{"HigherPriorityFirst", {{0, false}, {5, false}, {-3, false}}, {1, 0, 2}, false},
    DispatchCase{"TiesInConnectionOrder", {{1, false}, {1, false}, {1, false}}, {0, 1, 2}, false},
    DispatchCase{"StopsAtFirstHandled", {{0, false}, {0, true}, {0, false}}, {0, 1}, true},
    DispatchCase{"HandledAtHigherPriorityHidesLower", {{0, false}, {2, true}}, {1}, true},
    DispatchCase{"NewSlotGoesAfterEqualPriorities", {{0, false}, {3, false}, {0, false}, {3, false}}, {1, 3, 0, 2}, false});
const auto caseName = [](const auto& info) { return info.param.name; };

INSTANTIATE_TEST_SUITE_P(Table, MouseDispatch, dispatchCases, caseName);

// The same table through a real window's emit functions, for each of the five mouse signals, and
// on to the application's hook of that kind when no slot handled the event. The resize signal has
// no handled flag: every slot runs, in the same order, and then the hook.
class WindowDispatch : public ::testing::TestWithParam<DispatchCase> {};

struct MouseKind {
    std::string hook;
    app::Window::SignalMouse& (app::Window::*signal)();
    void (app::Window::*emit)(app::MouseEvent*);
};

const std::vector<MouseKind> mouseKinds{
    {"down", &app::Window::getSignalMouseDown, &app::Window::emitMouseDown},
    {"up", &app::Window::getSignalMouseUp, &app::Window::emitMouseUp},
    {"drag", &app::Window::getSignalMouseDrag, &app::Window::emitMouseDrag},
    {"wheel", &app::Window::getSignalMouseWheel, &app::Window::emitMouseWheel},
    {"move", &app::Window::getSignalMouseMove, &app::Window::emitMouseMove},
};

TEST_P(WindowDispatch, MouseEventsReachSlotsThenTheHookAndResizeReachesAll)
{
    const auto& c = GetParam();
    using orvane::test::TestApp;
    TestApp::script = {};
    TestApp::script.onSetup = [&](TestApp& app) {
        app::Window& window = *app.getWindow();
        for (const auto& kind : mouseKinds) {
            SCOPED_TRACE(kind.hook);
            std::vector<int> calls;
            std::vector<signals::Connection> connections;
            for (int i = 0; i < int(c.slots.size()); ++i) {
                const auto slot = c.slots[i];
                connections.push_back((window.*kind.signal)().connect(slot.priority, [&calls, i, slot](app::MouseEvent& e) {
                    calls.push_back(i);
                    if (slot.marksHandled)
                        e.setHandled();
                }));
            }
            TestApp::mouseEvents.clear();
            app::MouseEvent event({10, 20}, app::MouseEvent::LEFT_DOWN | app::MouseEvent::SHIFT_DOWN, 0.5f);
            (window.*kind.emit)(&event);
            EXPECT_EQ(calls, c.expectedCalls);
            EXPECT_EQ(event.isHandled(), c.expectedHandled);
            if (c.expectedHandled) {
                EXPECT_TRUE(TestApp::mouseEvents.empty());
            } else {
                ASSERT_EQ(TestApp::mouseEvents.size(), 1u);
                const auto& [hook, copy] = TestApp::mouseEvents[0];
                EXPECT_EQ(hook, kind.hook);
                EXPECT_EQ(copy.getPos(), ivec2(10, 20));
                EXPECT_EQ(copy.getModifiers(), event.getModifiers());
                EXPECT_EQ(copy.getWheelIncrement(), 0.5f);
            }
            // Disconnected slots are gone: the next event goes straight to the hook.
            for (auto& connection : connections)
                connection.disconnect();
            calls.clear();
            TestApp::mouseEvents.clear();
            app::MouseEvent again({1, 2}, 0);
            (window.*kind.emit)(&again);
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(TestApp::mouseEvents.size(), 1u);
        }

        // Resize: the renderer's viewport first, then every slot whatever it does, then the hook.
        std::vector<int> calls;
        std::vector<int> viewport(4);
        std::vector<signals::Connection> resizeConnections;
        for (int i = 0; i < int(c.slots.size()); ++i) {
            resizeConnections.push_back(window.getSignalResize().connect(c.slots[i].priority, [&calls, &viewport, i] {
                if (calls.empty())
                    glGetIntegerv(GL_VIEWPORT, viewport.data());
                calls.push_back(i);
                TestApp::journal.push_back("resize slot");
            }));
        }
        glViewport(0, 0, 1, 1);
        TestApp::journal.clear();
        window.emitResize();
        std::vector<int> expected(c.slots.size());
        std::vector<std::string> expectedJournal(c.slots.size(), "resize slot");
        expectedJournal.push_back("resize");
        for (int i = 0; i < int(expected.size()); ++i)
            expected[i] = i;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](int a, int b) { return c.slots[a].priority > c.slots[b].priority; });
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(TestApp::journal, expectedJournal);
        if (!calls.empty()) {
            EXPECT_EQ(viewport, (std::vector<int>{0, 0, 640, 480}));
        }
        for (auto& connection : resizeConnections)
            connection.disconnect();
    };
    orvane::test::launchTestApp();
}

INSTANTIATE_TEST_SUITE_P(Table, WindowDispatch, dispatchCases, caseName);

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
