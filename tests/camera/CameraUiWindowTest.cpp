#include "camera/CameraUi.h"

#include "TestWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cinder;
using app::MouseEvent;
using orvane::test::ProbeApp;
using orvane::test::runInApp;

namespace {

std::size_t slotCount(app::Window& window)
{
    const std::size_t down = window.getSignalMouseDown().getNumSlots();
    EXPECT_EQ(window.getSignalMouseUp().getNumSlots(), down);
    EXPECT_EQ(window.getSignalMouseDrag().getNumSlots(), down);
    EXPECT_EQ(window.getSignalMouseWheel().getNumSlots(), down);
    EXPECT_EQ(window.getSignalResize().getNumSlots(), down);
    EXPECT_EQ(window.getSignalMouseMove().getNumSlots(), 0u);
    return down;
}

// Sends a press, a drag, a release, a wheel step and a move through the window's dispatch.
void sendEach(app::Window& window)
{
    MouseEvent down(ivec2(10, 10), MouseEvent::LEFT_DOWN);
    window.emitMouseDown(&down);
    MouseEvent drag(ivec2(20, 10), MouseEvent::LEFT_DOWN);
    window.emitMouseDrag(&drag);
    MouseEvent up(ivec2(20, 10), MouseEvent::LEFT_DOWN);
    window.emitMouseUp(&up);
    MouseEvent wheel(ivec2(20, 10), 0, 1.0f);
    window.emitMouseWheel(&wheel);
    MouseEvent move(ivec2(30, 10), 0);
    window.emitMouseMove(&move);
}

// A window with no native window: size (0, 0).
class BareWindow : public app::Window {};

// ---- slot mapping ----

struct MappingCase {
    std::string name;
    unsigned modifiers;
    int gesture;
};

void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

class SlotMapping : public testing::TestWithParam<MappingCase> {};

TEST_P(SlotMapping, ButtonsAndKeysChooseTheGesture)
{
    const MappingCase& c = GetParam();
    const auto window = orvane::test::openTestWindow(960, 540);
    CameraPersp camera;
    CameraUi ui(&camera, window, 0);
    for (const unsigned extra : {0u, unsigned(MouseEvent::SHIFT_DOWN | MouseEvent::META_DOWN)}) {
        MouseEvent down(ivec2(100, 100), c.modifiers | extra);
        window->emitMouseDown(&down);
        EXPECT_TRUE(down.isHandled());
        MouseEvent drag(ivec2(100, 100), c.modifiers | extra);
        window->emitMouseDrag(&drag);
        EXPECT_TRUE(drag.isHandled());
        EXPECT_EQ(ui.getCurrentGesture(), c.gesture) << "extra keys " << extra;
        MouseEvent up(ivec2(100, 100), c.modifiers | extra);
        window->emitMouseUp(&up);
        EXPECT_TRUE(up.isHandled());
        EXPECT_EQ(ui.getCurrentGesture(), CameraUi::GESTURE_NONE);
    }
}

constexpr unsigned L = MouseEvent::LEFT_DOWN, R = MouseEvent::RIGHT_DOWN, M = MouseEvent::MIDDLE_DOWN;
constexpr unsigned ALT = MouseEvent::ALT_DOWN, CTRL = MouseEvent::CTRL_DOWN;

INSTANTIATE_TEST_SUITE_P(
    Drags, SlotMapping,
    testing::Values(MappingCase{"Left", L, CameraUi::GESTURE_TUMBLE},
                    MappingCase{"LeftAlt", L | ALT, CameraUi::GESTURE_PAN},
                    MappingCase{"LeftControl", L | CTRL, CameraUi::GESTURE_DOLLY},
                    MappingCase{"LeftAltControl", L | ALT | CTRL, CameraUi::GESTURE_DOLLY},
                    MappingCase{"Middle", M, CameraUi::GESTURE_PAN},
                    MappingCase{"MiddleAlt", M | ALT, CameraUi::GESTURE_PAN},
                    MappingCase{"MiddleControl", M | CTRL, CameraUi::GESTURE_DOLLY},
                    MappingCase{"Right", R, CameraUi::GESTURE_DOLLY},
                    MappingCase{"RightAlt", R | ALT, CameraUi::GESTURE_DOLLY},
                    MappingCase{"RightControl", R | CTRL, CameraUi::GESTURE_DOLLY},
                    MappingCase{"NoButton", 0, CameraUi::GESTURE_NONE}),
    [](const testing::TestParamInfo<MappingCase>& info) { return info.param.name; });

TEST(CameraUiSlots, WheelStepsAreIgnoredFromTheFirstDragToTheRelease)
{
    const auto window = orvane::test::openTestWindow(960, 540);
    CameraPersp camera;
    CameraUi ui(&camera, window, 0);
    int changes = 0;
    ui.getSignalCameraChange().connect([&changes] { ++changes; });
    auto wheel = [&] {
        MouseEvent event(ivec2(0, 0), 0, -1.0f);
        window->emitMouseWheel(&event);
        EXPECT_TRUE(event.isHandled());
    };

    MouseEvent down(ivec2(50, 50), R);
    window->emitMouseDown(&down);
    wheel(); // before the first drag event: applied
    EXPECT_EQ(changes, 1);
    EXPECT_NEAR(camera.getPivotDistance(), 37.35155f, 5e-5f);

    MouseEvent drag(ivec2(60, 50), R);
    window->emitMouseDrag(&drag);
    EXPECT_EQ(changes, 2);
    const vec3 eye = camera.getEyePoint();
    wheel();
    wheel();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(camera.getEyePoint(), eye);

    MouseEvent up(ivec2(60, 50), R);
    window->emitMouseUp(&up);
    wheel(); // after the release: applied again
    EXPECT_EQ(changes, 3);
    EXPECT_NE(camera.getEyePoint(), eye);
}

TEST(CameraUiSlots, ReleaseEndsTheGestureWithoutCameraOrWhileInactive)
{
    const auto window = orvane::test::openTestWindow(960, 540);
    CameraPersp camera;
    CameraUi ui(&camera, window, 0);
    ui.mouseDrag(ivec2(0, 0), true, false, false);
    ui.setActive(false);
    MouseEvent up(ivec2(0, 0), L);
    window->emitMouseUp(&up);
    EXPECT_EQ(ui.getCurrentGesture(), CameraUi::GESTURE_NONE);
    EXPECT_TRUE(up.isHandled());

    // Without a camera the mouse slots still take every event.
    CameraUi empty(nullptr, orvane::test::openTestWindow(320, 200), 0);
    MouseEvent drag(ivec2(5, 5), L);
    empty.getWindow()->emitMouseDrag(&drag);
    EXPECT_TRUE(drag.isHandled());
}

TEST(CameraUiSlots, WindowWithoutAreaLeavesTheCameraAlone)
{
    const auto window = std::make_shared<BareWindow>();
    CameraPersp camera;
    CameraUi ui(&camera, window, 0);
    int changes = 0;
    ui.getSignalCameraChange().connect([&changes] { ++changes; });

    window->emitResize();
    EXPECT_EQ(ui.getFallbackWindowSize(), ivec2(0, 0));
    EXPECT_EQ(camera.getAspectRatio(), 1.3333f);

    for (const unsigned buttons : {R, M}) {
        MouseEvent down(ivec2(0, 0), buttons);
        window->emitMouseDown(&down);
        for (const ivec2& pos : {ivec2(0, 0), ivec2(40, 30)}) {
            MouseEvent drag(pos, buttons);
            window->emitMouseDrag(&drag);
        }
        EXPECT_NE(ui.getCurrentGesture(), CameraUi::GESTURE_NONE);
    }
    EXPECT_EQ(camera.getEyePoint(), vec3(28.0f, 21.0f, 28.0f));
    EXPECT_EQ(changes, 0);
}

// ---- lifecycle with the application's window ----

TEST(CameraUiLifecycle, AttachedControllerTakesTheMouseFromTheApplication)
{
    runInApp(960, 540, [](ProbeApp& app) {
        const auto window = app.getWindow();
        CameraPersp camera;
        std::vector<std::string> calls;
        window->getSignalMouseDown().connect(5, [&calls](MouseEvent&) { calls.push_back("high"); });
        window->getSignalMouseDown().connect(-5, [&calls](MouseEvent&) { calls.push_back("low"); });
        {
            CameraUi ui(&camera, window, 0);
            EXPECT_EQ(ui.getWindow(), window);
            EXPECT_EQ(ui.getConnectPriority(), 0);
            window->getSignalMouseDown().connect(0, [&calls](MouseEvent&) { calls.push_back("same"); });
            sendEach(*window);
            // Higher priority first; the controller's slot stops the rest.
            EXPECT_EQ(calls, std::vector<std::string>{"high"});
            EXPECT_EQ(app.mouseButtonHooks(), 0);
            EXPECT_EQ(app.mouseMoves, 1);

            // A higher slot that handles the event keeps it from the controller.
            const vec3 eye = camera.getEyePoint();
            auto blocker = window->getSignalMouseWheel().connect(1, [](MouseEvent& e) { e.setHandled(); });
            MouseEvent wheel(ivec2(0, 0), 0, 1.0f);
            window->emitMouseWheel(&wheel);
            EXPECT_EQ(camera.getEyePoint(), eye);
            blocker.disconnect();

            // Detached, the application's own handlers receive the events again.
            ui.connect(nullptr, 0);
            EXPECT_EQ(ui.getWindow(), nullptr);
            calls.clear();
            sendEach(*window);
            EXPECT_EQ(calls, (std::vector<std::string>{"high", "same", "low"}));
            EXPECT_EQ(app.mouseDowns, 1);
            EXPECT_EQ(app.mouseDrags, 1);
            EXPECT_EQ(app.mouseUps, 1);
            EXPECT_EQ(app.mouseWheels, 1);
            // A resize no longer reaches the controller.
            camera.setAspectRatio(0.5f);
            window->emitResize();
            EXPECT_EQ(ui.getFallbackWindowSize(), ivec2(640, 480));
            EXPECT_EQ(camera.getAspectRatio(), 0.5f);
        }
    });
}

TEST(CameraUiLifecycle, DestructionRemovesTheFiveSlots)
{
    runInApp(960, 540, [](ProbeApp& app) {
        const auto window = app.getWindow();
        CameraPersp camera;
        {
            CameraUi ui(&camera, window, 3);
            EXPECT_EQ(slotCount(*window), 1u);
            sendEach(*window);
            EXPECT_EQ(app.mouseButtonHooks(), 0);
        }
        EXPECT_EQ(slotCount(*window), 0u);
        sendEach(*window);
        EXPECT_EQ(app.mouseButtonHooks(), 4);
    });
}

TEST(CameraUiLifecycle, AssignmentFromADetachedSource)
{
    runInApp(960, 540, [](ProbeApp& app) {
        CameraPersp camera;
        CameraPersp other;
        CameraUi target(&other);
        int targetChanges = 0;
        target.getSignalCameraChange().connect([&targetChanges] { ++targetChanges; });
        target.mouseDrag(ivec2(0, 0), false, true, false);

        CameraUi source(&camera, nullptr, 7);
        source.setWheelFactor(1.5f);
        source.setPivotDistanceFloor(2.0f);
        source.setActive(false);
        target = source;
        targetChanges = 0;
        EXPECT_EQ(target.getCamera(), &camera);
        EXPECT_EQ(target.getWindow(), nullptr);
        EXPECT_EQ(target.getConnectPriority(), 7);
        EXPECT_EQ(target.getWheelFactor(), 1.5f);
        EXPECT_EQ(target.getPivotDistanceFloor(), 2.0f);
        EXPECT_FALSE(target.isActive());
        EXPECT_EQ(target.getCurrentGesture(), CameraUi::GESTURE_NONE);
        EXPECT_EQ(slotCount(*app.getWindow()), 0u);

        // The listeners stay with their own controller.
        target.setActive(true);
        target.mouseWheel(1.0f);
        EXPECT_EQ(targetChanges, 1);
    });
}

TEST(CameraUiLifecycle, AssignmentFromAnAttachedSourceQueuesBehindIt)
{
    runInApp(960, 540, [](ProbeApp& app) {
        const auto window = app.getWindow();
        CameraPersp camera;
        CameraUi source(&camera, window, 2);
        CameraUi target;
        target = source;
        EXPECT_EQ(target.getWindow(), window);
        EXPECT_EQ(target.getConnectPriority(), 2);
        EXPECT_EQ(slotCount(*window), 2u);

        int sourceChanges = 0, targetChanges = 0;
        source.getSignalCameraChange().connect([&sourceChanges] { ++sourceChanges; });
        target.getSignalCameraChange().connect([&targetChanges] { ++targetChanges; });
        MouseEvent wheel(ivec2(0, 0), 0, 1.0f);
        window->emitMouseWheel(&wheel);
        EXPECT_EQ(sourceChanges, 1);
        EXPECT_EQ(targetChanges, 0);

        // Both resize slots run.
        window->emitResize();
        EXPECT_EQ(source.getFallbackWindowSize(), ivec2(960, 540));
        EXPECT_EQ(target.getFallbackWindowSize(), ivec2(960, 540));
    });
}

TEST(CameraUiLifecycle, ResizeSlotFollowsTheWindowBeforeTheApplicationHook)
{
    CameraPersp camera;
    CameraUi ui;
    float aspectSeenByHook = 0.0f;
    int hookResizes = 0;
    runInApp(960, 540, [&](ProbeApp& app) {
        ui = CameraUi(&camera);
        ui.connect(app.getWindow(), 0);
        EXPECT_EQ(ui.getFallbackWindowSize(), ivec2(640, 480));
        app.onResize = [&] {
            aspectSeenByHook = camera.getAspectRatio();
            ++hookResizes;
        };
    });
    // The kit's resize after setup.
    EXPECT_EQ(hookResizes, 1);
    EXPECT_EQ(ui.getFallbackWindowSize(), ivec2(960, 540));
    EXPECT_EQ(camera.getAspectRatio(), 960.0f / 540.0f);
    EXPECT_FLOAT_EQ(aspectSeenByHook, 1.7777778f);
    EXPECT_FALSE(camera.isProjectionMatrixValid());

    // With no camera the slot stores the size only.
    CameraUi bare;
    runInApp(320, 200, [&](ProbeApp& app) { bare.connect(app.getWindow(), 0); });
    EXPECT_EQ(bare.getFallbackWindowSize(), ivec2(320, 200));
}

TEST(CameraUiLifecycle, ConnectingAgainLeavesTheEarlierWindow)
{
    const auto first = orvane::test::openTestWindow(400, 300);
    const auto second = orvane::test::openTestWindow(800, 600);
    CameraPersp camera;
    CameraUi ui(&camera, first, 0);
    ui.connect(second, 0);
    EXPECT_EQ(slotCount(*first), 0u);
    EXPECT_EQ(slotCount(*second), 1u);
}

} // namespace
