#include "Process.h"
#include "TestApp.h"
#include "WindowManagerStandIn.h"
#include "XServer.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace ci;
using namespace ci::app;
using orvane::test::TestApp;

namespace {

// What a key press did to the application.
enum class Did { Nothing, Hide, AskQuit };

struct KeyStep {
    std::string keys; // xdotool key names: characters of the layout, not key positions
    Did expected;
};

struct LayoutCase {
    std::string name;
    std::string layout;
    std::vector<KeyStep> steps;
    std::string quitKeys; // ends the launch at last
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

std::ostream& operator<<(std::ostream& os, Did did)
{
    return os << (did == Did::Nothing ? "nothing" : did == Did::Hide ? "hide" : "ask to quit");
}

class KeyEquivalent : public ::testing::TestWithParam<LayoutCase> {};

// The layout is switched after the program started, as people do; each key goes through the X
// server, followed by a pointer move that shows the key was handled before it. Quit is refused
// until the last key, which must end the launch.
TEST_P(KeyEquivalent, MatchTheCharacterOfTheLayoutSwitchedToWhileRunning)
{
    const auto& c = GetParam();
    orvane::test::XServer server;
    server.makeDefault();
    orvane::test::WindowManagerStandIn windowManager;

    std::vector<Did> seen;
    int quitAsked = 0, hidden = 0;
    bool grant = false, gaveUp = false;
    size_t step = 0;
    ivec2 origin;
    unsigned long windowId = 0;
    std::optional<orvane::test::Process> xdotool;
    // Where the pointer goes after key number mark, in window points.
    auto markAt = [](size_t mark) { return ivec2(20 + int(mark) * 7, 30); };
    auto send = [&](const std::string& keys, size_t mark) {
        const ivec2 at = origin + markAt(mark);
        xdotool.emplace("/usr/bin/xdotool", std::vector<std::string>{"key", keys, "mousemove", std::to_string(at.x),
                                                                      std::to_string(at.y)});
    };
    auto markSeen = [&](size_t mark) {
        for (const auto& [hook, e] : TestApp::mouseEvents)
            if (hook == "move" && e.getPos() == markAt(mark))
                return true;
        return false;
    };

    TestApp::script = {};
    TestApp::script.quitAfterTicks = 0;
    TestApp::script.onSetup = [&](TestApp& app) {
        app.getSignalShouldQuit().connect([&] {
            ++quitAsked;
            return grant;
        });
        GLFWwindow* native = app.getWindow()->getNative();
        glfwGetWindowPos(native, &origin.x, &origin.y);
        windowId = orvane::test::x11WindowOf(native);
        ASSERT_EQ(std::system(("setxkbmap " + c.layout).c_str()), 0);
        orvane::test::runCommand("xdotool windowfocus --sync " + std::to_string(windowId));
        send(c.steps.front().keys, 0);
    };
    TestApp::script.onUpdate = [&](TestApp& app, int tick) {
        if (tick > 60 * 30) { // far beyond any machine's pace: give up
            gaveUp = grant = true;
            app.quit();
            return;
        }
        if (step >= c.steps.size() || !markSeen(step))
            return;
        // A round trip on each connection brings any request the key made to the stand-in.
        orvane::test::roundTripGlfwDisplay();
        const int nowHidden = windowManager.iconifyRequests(windowId);
        seen.push_back(nowHidden > hidden ? Did::Hide : quitAsked > 0 ? Did::AskQuit : Did::Nothing);
        hidden = nowHidden;
        quitAsked = 0;
        ++step;
        if (step < c.steps.size()) {
            send(c.steps[step].keys, step);
        } else {
            grant = true;
            send(c.quitKeys, step);
        }
    };
    orvane::test::launchTestApp();

    std::vector<Did> expected;
    for (const auto& s : c.steps)
        expected.push_back(s.expected);
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(gaveUp) << "the last key did not end the launch";
    EXPECT_EQ(quitAsked, 1);
    EXPECT_EQ(TestApp::journal.back(), "destroy");
}

// Control-H hides, Control-Q quits; a key in the place of US "q" or "h" that gives another
// character, letters of no menu item, keys with other modifiers, and keys that give no character
// do nothing. The Cyrillic layout has no Latin letters: its keys count as the US letters in
// their places.
const std::vector<KeyStep> commonSteps{
    {"ctrl+h", Did::Hide},   {"ctrl+q", Did::AskQuit}, {"ctrl+w", Did::Nothing}, {"ctrl+shift+q", Did::Nothing},
    {"ctrl+alt+q", Did::Nothing}, {"q", Did::Nothing},  {"ctrl+F1", Did::Nothing}, {"ctrl+Escape", Did::Nothing},
    {"ctrl+comma", Did::Nothing}};

std::vector<KeyStep> with(std::vector<KeyStep> extra)
{
    extra.insert(extra.begin(), commonSteps.begin(), commonSteps.end());
    return extra;
}

INSTANTIATE_TEST_SUITE_P(Table, KeyEquivalent, ::testing::Values(
    LayoutCase{"US", "us", with({{"ctrl+a", Did::Nothing}}), "ctrl+q"},
    // French: "a" sits where US "q" is, "q" where US "a" is.
    LayoutCase{"French", "fr", with({{"ctrl+a", Did::Nothing}, {"ctrl+eacute", Did::Nothing}}), "ctrl+q"},
    // German: "z" and "y" swapped; "q" and "h" in the US places.
    LayoutCase{"German", "de", with({{"ctrl+z", Did::Nothing}, {"ctrl+y", Did::Nothing}}), "ctrl+q"},
    LayoutCase{"Russian", "ru", {{"ctrl+Cyrillic_er", Did::Hide}, {"ctrl+Cyrillic_shorti", Did::AskQuit},
                                 {"ctrl+Cyrillic_ef", Did::Nothing}, {"ctrl+F1", Did::Nothing}},
               "ctrl+Cyrillic_shorti"}),
    [](const auto& info) { return info.param.name; });

} // namespace
