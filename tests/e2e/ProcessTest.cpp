#include "Process.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <stdexcept>
#include <string>

using orvane::test::Process;
using namespace std::chrono_literals;

namespace {

Process shell(const std::string& script, const Process::Options& options = {})
{
    return Process("/bin/sh", {"-c", script}, options);
}

// A process that is gone or only a zombie waiting for its (re)parent to reap it.
bool ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return true;
    const auto close = text.rfind(')');
    return close != std::string::npos && text.compare(close + 2, 1, "Z") == 0;
}

} // namespace

TEST(Process, ReadsLinesIncludingAnUnterminatedLastOneAndReportsTheExitCode)
{
    Process p = shell("echo one; echo; printf two; exit 3");
    EXPECT_EQ(p.readLine(5s), "one");
    EXPECT_EQ(p.readLine(5s), "");
    EXPECT_EQ(p.readLine(5s), "two");
    EXPECT_EQ(p.readLine(5s), std::nullopt);
    EXPECT_TRUE(p.outputEnded());
    ASSERT_TRUE(p.wait(5s));
    EXPECT_EQ(p.exitCode(), 3);
}

TEST(Process, ReadLineGivesUpAfterItsTimeoutWhileTheChildRuns)
{
    Process p = shell("sleep 30");
    EXPECT_EQ(p.readLine(100ms), std::nullopt);
    EXPECT_FALSE(p.outputEnded());
    EXPECT_TRUE(p.running());
    EXPECT_EQ(p.stop(), 128 + SIGTERM);
}

TEST(Process, PassesAddedAndRemovedEnvironment)
{
    Process::Options options;
    options.env = {{"ORVANE_PROCESS_TEST", "42"}};
    options.unsetEnv = {"HOME"};
    Process p = shell("echo \"$ORVANE_PROCESS_TEST-${HOME:-none}\"", options);
    EXPECT_EQ(p.readLine(5s), "42-none");
}

TEST(Process, StopKillsAChildThatIgnoresTerm)
{
    Process p = shell("trap '' TERM; echo armed; sleep 30");
    ASSERT_EQ(p.readLine(5s), "armed");
    EXPECT_EQ(p.stop(200ms), 128 + SIGKILL);
}

TEST(Process, DestructorEndsTheWholeProcessGroup)
{
    pid_t grandchild = 0;
    {
        Process p = shell("sleep 30 & echo $!; wait");
        const auto line = p.readLine(5s);
        ASSERT_TRUE(line);
        grandchild = std::stoi(*line);
        ASSERT_FALSE(ended(grandchild));
    }
    for (int i = 0; i < 200 && !ended(grandchild); ++i)
        usleep(10000);
    EXPECT_TRUE(ended(grandchild));
}

TEST(Process, MissingProgramThrows)
{
    EXPECT_THROW(Process("/nonexistent/orvane-no-such-program"), std::runtime_error);
}
