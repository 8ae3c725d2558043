/*
 * Checks how GLFW errors reach the console. A child process started without a usable display must
 * fail and log exactly one GLFW error line. An in-process TestApp that makes two rejected queries
 * on every tick must print each message once and still shut down.
 */
#include "ConsoleCapture.h"
#include "Process.h"
#include "TestApp.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace ci::app;
using orvane::test::TestApp;

namespace {

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& start)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0)
            lines.push_back(line);
    return lines;
}

struct DisplayCase {
    std::string name;
    std::string display; // empty: DISPLAY unset
    std::string line;
};

void PrintTo(const DisplayCase& c, std::ostream* os)
{
    *os << c.name;
}

class GlfwInitFailure : public ::testing::TestWithParam<DisplayCase> {};

// The real application without a display to open: GLFW's own description, once, although the
// kit tries the connection again and again.
TEST_P(GlfwInitFailure, ReportsGlfwsDescriptionInOneLine)
{
    const auto& c = GetParam();
    // The process id keeps concurrent runs from sharing a log file.
    const std::string log = ::testing::TempDir() + "glfw-init-" + c.name + "-" + std::to_string(getpid()) + ".log";
    auto options = orvane::test::Process::toFile(log);
    if (c.display.empty())
        options.unsetEnv.push_back("DISPLAY");
    else
        options.env["DISPLAY"] = c.display;
    orvane::test::Process app(ORVANE_APP_LIFECYCLE_PATH, {}, options);
    // The wait is bounded, so a launch that hangs fails here instead of blocking the suite.
    ASSERT_TRUE(app.wait(std::chrono::seconds(20)));
    EXPECT_NE(app.exitCode(), 0);
    std::ifstream in(log);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(log.c_str());
    // Exactly one matching line is expected, and the whole output is shown on failure.
    EXPECT_EQ(linesStartingWith(output, "GLFW error"), std::vector<std::string>{c.line}) << output;
}

INSTANTIATE_TEST_SUITE_P(Table, GlfwInitFailure, ::testing::Values(
    DisplayCase{"NoSuchDisplay", ":65000", "GLFW error 0x10008: X11: Failed to open display :65000"},
    DisplayCase{"NoDisplaySet", "", "GLFW error 0x10008: X11: The DISPLAY environment variable is missing"}),
    [](const auto& info) { return info.param.name; });

// A fault made on every tick is reported the first time only; a different one gets its own line.
TEST(GlfwError, EachDistinctFaultIsReportedOnceNotEveryTick)
{
    TestApp::script = {};
    // Five ticks repeat the same two rejected queries, so repeated reports would show as extra
    // lines.
    TestApp::script.quitAfterTicks = 5;
    TestApp::script.onUpdate = [](TestApp& app, int) {
        glfwGetWindowAttrib(app.getWindow()->getNative(), 0x7fff0001);
        glfwGetWindowAttrib(app.getWindow()->getNative(), 0x7fff0002);
    };
    orvane::test::ConsoleCapture captured;
    orvane::test::launchTestApp();
    EXPECT_EQ(captured.text(), "GLFW error 0x10003: Invalid window attribute 0x7FFF0001\n"
                               "GLFW error 0x10003: Invalid window attribute 0x7FFF0002\n");
    // The errors must not stop the normal shutdown.
    EXPECT_EQ(TestApp::journal.back(), "destroy");
}

} // namespace
