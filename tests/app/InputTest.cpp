/*
 * Drives a TestApp with real X input. A private X server becomes the default display. xdotool,
 * started from setup, replays a fixed script of pointer moves, button presses and key presses. The
 * test then compares the mouse events recorded by the app's hooks with the expected sequence of
 * positions, modifiers and wheel increments.
 */
#include "Process.h"
#include "TestApp.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace ci;
using namespace ci::app;
using orvane::test::TestApp;

namespace {

// Real pointer and keyboard input through a private X server: the events that reach the
// application's hooks (nothing is connected to the window's signals).
TEST(XInput, PointerAndWheelBecomeMouseEventsInWindowPoints)
{
    orvane::test::XServer server;
    server.makeDefault();
    // The 640x480 window is centred on the 1920x1080 screen: its content starts at (640, 300).
    auto at = [](int x, int y) { return std::vector<std::string>{"mousemove", std::to_string(640 + x), std::to_string(300 + y)}; };
    std::vector<std::string> script;
    // Ctrl is held only while button 3 goes down. Buttons 4 and 5 are clicked as wheel steps, the
    // first with Shift held.
    for (const auto& step : std::vector<std::vector<std::string>>{
             at(10, 20), {"mousedown", "1"}, at(30, 40), {"keydown", "ctrl"}, {"mousedown", "3"}, {"keyup", "ctrl"},
             at(50, 60), {"mouseup", "1"}, at(55, 65), {"mouseup", "3"}, {"mousedown", "2"}, {"mouseup", "2"},
             {"keydown", "shift"}, {"click", "4"}, {"keyup", "shift"}, {"click", "5"}})
        script.insert(script.end(), step.begin(), step.end());

    std::optional<orvane::test::Process> xdotool;
    TestApp::script = {};
    TestApp::script.quitAfterTicks = 0;
    TestApp::script.onSetup = [&](TestApp&) { xdotool.emplace("/usr/bin/xdotool", script); };
    TestApp::script.onUpdate = [](TestApp& app, int tick) {
        int wheels = 0;
        for (const auto& e : TestApp::mouseEvents)
            wheels += e.first == "wheel";
        // Two wheel events mark the end of the script; 600 ticks bound the wait if they never
        // arrive.
        if (wheels == 2 || tick > 600)
            app.quit();
    };
    orvane::test::launchTestApp();
    ASSERT_TRUE(xdotool);
    ASSERT_TRUE(xdotool->wait(std::chrono::seconds(10)));
    ASSERT_EQ(xdotool->exitCode(), 0);

    using E = MouseEvent;
    using Seen = std::tuple<std::string, ivec2, unsigned, float>;
    std::vector<Seen> seen;
    bool movedTo10x20 = false;
    // Moves must carry no button and are checked only for reaching the first position. Every other
    // event is compared in order.
    for (const auto& [hook, e] : TestApp::mouseEvents) {
        if (hook == "move") {
            EXPECT_EQ(e.getModifiers() & (E::LEFT_DOWN | E::RIGHT_DOWN | E::MIDDLE_DOWN), 0u);
            movedTo10x20 = movedTo10x20 || e.getPos() == ivec2(10, 20);
            continue;
        }
        seen.emplace_back(hook, e.getPos(), e.getModifiers(), e.getWheelIncrement());
    }
    EXPECT_TRUE(movedTo10x20);
    // Ctrl shows only on the press it accompanied. A wheel click reports 0.25, positive for button
    // 4 and negative for button 5.
    const std::vector<Seen> expected{
        {"down", {10, 20}, E::LEFT_DOWN, 0.0f},
        {"drag", {30, 40}, E::LEFT_DOWN, 0.0f},
        {"down", {30, 40}, E::RIGHT_DOWN | E::CTRL_DOWN, 0.0f},
        {"drag", {50, 60}, E::LEFT_DOWN, 0.0f}, // both held: the one pressed first
        {"up", {50, 60}, E::LEFT_DOWN, 0.0f},
        {"drag", {55, 65}, E::RIGHT_DOWN, 0.0f},
        {"up", {55, 65}, E::RIGHT_DOWN, 0.0f},
        {"down", {55, 65}, E::MIDDLE_DOWN, 0.0f},
        {"up", {55, 65}, E::MIDDLE_DOWN, 0.0f},
        {"wheel", {55, 65}, E::SHIFT_DOWN, 0.25f},
        {"wheel", {55, 65}, 0u, -0.25f},
    };
    EXPECT_EQ(seen, expected);
}

} // namespace
