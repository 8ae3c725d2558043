#include "Process.h"
#include "WindowManagerStandIn.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum class Stop { ControlQ, CloseRequest, Sigterm, Sigint };

struct ProcessCase {
    std::string name;
    std::vector<std::string> extraArgs;
    Stop stop;
    std::string layout = {}; // a keyboard layout switched to once the program runs
};

void PrintTo(const ProcessCase& c, std::ostream* os)
{
    *os << c.name;
}

class OrvaneAppProcess : public ::testing::TestWithParam<ProcessCase> {};

// The real application, built with lifecycle lines, on a private X server: a fixed 960x540
// window that tells the window manager it has a title bar only; Control-Q through the X server
// (in the layout switched to while it runs), the window manager's close request, SIGTERM and SIGINT
// each end it with status 0 after its destructor ran.
TEST_P(OrvaneAppProcess, OpensItsFixedWindowAndStopsCleanly)
{
    const auto& c = GetParam();
    orvane::test::XServer server;
    server.makeDefault();
    orvane::test::Process app(ORVANE_APP_LIFECYCLE_PATH, c.extraArgs);

    const std::string window = orvane::test::windowOf(app.pid(), std::chrono::seconds(20));
    ASSERT_FALSE(window.empty()) << "no window for pid " << app.pid();

    const std::string hints = orvane::test::runCommand("xprop -id " + window + " WM_NORMAL_HINTS");
    EXPECT_NE(hints.find("program specified minimum size: 960 by 540"), std::string::npos) << hints;
    EXPECT_NE(hints.find("program specified maximum size: 960 by 540"), std::string::npos) << hints;
    const std::string info = orvane::test::runCommand("xwininfo -id " + window);
    EXPECT_NE(info.find("Width: 960\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 540\n"), std::string::npos) << info;
    // Moving only; border and title, no buttons.
    const std::string motif = orvane::test::runCommand("xprop -id " + window + " _MOTIF_WM_HINTS");
    EXPECT_EQ(motif, "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x4, 0xa, 0x0, 0x0\n");
    if (!c.layout.empty()) {
        ASSERT_EQ(std::system(("setxkbmap " + c.layout).c_str()), 0);
    }

    switch (c.stop) {
    case Stop::ControlQ:
        orvane::test::runCommand("timeout 10 xdotool windowfocus --sync " + window + " key ctrl+q");
        break;
    case Stop::CloseRequest:
        orvane::test::WindowManagerStandIn().sendCloseRequest(std::stoul(window));
        break;
    case Stop::Sigterm:
        app.signal(SIGTERM);
        break;
    case Stop::Sigint:
        app.signal(SIGINT);
        break;
    }
    ASSERT_TRUE(app.wait(std::chrono::seconds(20))) << "still running";
    EXPECT_EQ(app.exitCode(), 0);
    std::string output;
    while (const auto line = app.readLine(std::chrono::seconds(5)))
        output += *line + "\n";
    // The application's own lines (stream and frame-sharing reports) come in between.
    EXPECT_EQ(output.rfind("OrvaneApp constructed\n", 0), 0u) << output;
    const std::string last = "OrvaneApp destroyed\n";
    EXPECT_TRUE(output.size() >= last.size() && output.compare(output.size() - last.size(), last.size(), last) == 0)
        << output;
}

INSTANTIATE_TEST_SUITE_P(Table, OrvaneAppProcess, ::testing::Values(
    ProcessCase{"ControlQ", {}, Stop::ControlQ},
    ProcessCase{"ControlQWithExtraArguments", {"--fullscreen", "-NSDocumentRevisionsDebugMode", "YES", "a b"}, Stop::ControlQ},
    ProcessCase{"ControlQFrenchLayout", {}, Stop::ControlQ, "fr"},
    ProcessCase{"ControlQGermanLayout", {}, Stop::ControlQ, "de"},
    ProcessCase{"CloseRequest", {}, Stop::CloseRequest},
    ProcessCase{"Sigterm", {}, Stop::Sigterm},
    ProcessCase{"Sigint", {"--extra"}, Stop::Sigint}),
    [](const auto& info) { return info.param.name; });

} // namespace
