#include "Process.h"
#include "TestApp.h"
#include "WindowManagerStandIn.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace ci::app;
using orvane::test::TestApp;

namespace {

struct HintsCase {
    std::string name;
    std::function<void(AppBase::Settings*)> settings;
    std::string motifHints; // as xprop prints them
};

void PrintTo(const HintsCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowManagerHints : public ::testing::TestWithParam<HintsCase> {};

// Only a window of fixed size is declared to move only, with a title bar and border and no
// buttons; a resizable one keeps the window manager's defaults, a borderless one GLFW's hints.
TEST_P(WindowManagerHints, AFixedWindowIsDeclaredTitledOnly)
{
    const auto& c = GetParam();
    std::string seen;
    TestApp::script = {};
    TestApp::script.onSetup = [&](TestApp& app) {
        const auto window = std::to_string(orvane::test::x11WindowOf(app.getWindow()->getNative()));
        seen = orvane::test::runCommand("xprop -id " + window + " _MOTIF_WM_HINTS");
    };
    orvane::test::launchTestApp(c.settings);
    EXPECT_EQ(seen, c.motifHints);
}

INSTANTIATE_TEST_SUITE_P(Table, WindowManagerHints, ::testing::Values(
    HintsCase{"Resizable", {}, "_MOTIF_WM_HINTS:  not found.\n"},
    HintsCase{"Fixed", [](AppBase::Settings* s) { s->setResizable(false); },
              "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x4, 0xa, 0x0, 0x0\n"},
    HintsCase{"FixedBorderless", [](AppBase::Settings* s) { s->setResizable(false); s->setBorderless(); },
              "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0, 0x0, 0x0\n"}),
    [](const auto& info) { return info.param.name; });

} // namespace
