/*
 * Tests the helpers that run child processes and set up private services: Process reading a
 * child's output line by line, its exit status, environment, stop and destructor, then XServer and
 * PipeWireSession. Two /proc readers, ended and childOf, let tests see processes they did not
 * start directly, such as a background grandchild or the X server a forked child owns. Tests that
 * fork or change the environment reap or restore what they touched.
 */
#include "PipeWireSession.h"
#include "Process.h"
#include "WaitUntil.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

using orvane::test::Process;
using namespace std::chrono_literals;

namespace {

// Runs script under /bin/sh -c, so tests can use traps, background jobs and $!.
Process shell(const std::string& script, const Process::Options& options = {})
{
    return Process("/bin/sh", {"-c", script}, options);
}

// A process that is gone or only a zombie waiting for its (re)parent to reap it.
bool ended(pid_t pid)
{
    // An unreadable stat file means the pid no longer exists, so the process counts as ended.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return true;
    // The state letter sits two characters past the last ')', because the command name in
    // parentheses may hold spaces or ')'; in "123 (sh) Z 1", close+2 is 'Z'.
    const auto close = text.rfind(')');
    return close != std::string::npos && text.compare(close + 2, 1, "Z") == 0;
}

// A child process of parent, or 0 when it has none.
pid_t childOf(pid_t parent)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        if (!std::getline(stat, text))
            continue;
        // pid (comm) state ppid ...
        const auto close = text.rfind(')');
        // The parent id starts four characters after ')' (space, state, space); in "7 (sh) S 45
        // ...", atoi reads 45. The first matching entry wins.
        if (close != std::string::npos && std::atoi(text.c_str() + close + 4) == parent)
            return std::atoi(entry.path().filename().c_str());
    }
    return 0;
}

} // namespace

TEST(Process, ReadsLinesIncludingAnUnterminatedLastOneAndReportsTheExitCode)
{
    Process p = shell("echo one; echo; printf two; exit 3");
    EXPECT_EQ(p.readLine(5s), "one");
    EXPECT_EQ(p.readLine(5s), "");
    EXPECT_EQ(p.readLine(5s), "two");
    // After the unterminated last line, a closed output gives nullopt, unlike an empty line, which
    // gives "".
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
    // The test expects a signal death reported as 128 plus the signal number.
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
    // "armed" proves the trap is set before stop; with TERM ignored, the 200 ms grace runs out and
    // KILL follows.
    EXPECT_EQ(p.stop(200ms), 128 + SIGKILL);
}

TEST(Process, DestructorEndsTheWholeProcessGroup)
{
    pid_t grandchild = 0;
    {
        // The shell prints its background sleep's pid and waits, so the sleep is a grandchild
        // reached only through the group.
        Process p = shell("sleep 30 & echo $!; wait");
        const auto line = p.readLine(5s);
        ASSERT_TRUE(line);
        grandchild = std::stoi(*line);
        ASSERT_FALSE(ended(grandchild));
    }
    // A grandchild outliving the shell is reparented, so ended also accepts a zombie not yet
    // reaped.
    EXPECT_TRUE(orvane::test::waitUntil([&] { return ended(grandchild); }, 2s, 10ms));
}

TEST(Process, MissingProgramThrows)
{
    EXPECT_THROW(Process("/nonexistent/orvane-no-such-program"), std::runtime_error);
}

// A test process that dies holding its private X server takes the server with it.
TEST(XServer, EndsWithATestProcessThatDies)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Flushing first keeps buffered output from being written by both processes after fork.
    std::fflush(nullptr);
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        close(fds[0]);
        try {
            const orvane::test::XServer server;
            const std::string number = server.display().substr(1) + "\n";
            if (write(fds[1], number.data(), number.size()) > 0)
                pause(); // until killed
        } catch (...) {
        }
        // _exit skips the forked copy's exit handlers and test teardown; it is reached only if the
        // server or the write failed.
        _exit(1);
    }
    // With the parent's write end closed, read sees end of file if the child dies without writing.
    close(fds[1]);
    // The stand-in test process goes on every path out of here.
    const std::unique_ptr<void, std::function<void(void*)>> reaper(&fds, [test](void*) {
        kill(test, SIGKILL);
        waitpid(test, nullptr, 0);
    });
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "no X server started";
    // The X server is the forked child's own child.
    const pid_t server = childOf(test);
    ASSERT_GT(server, 0);
    ASSERT_FALSE(ended(server));

    kill(test, SIGKILL);
    EXPECT_TRUE(orvane::test::waitUntil([&] { return ended(server); }, 5s, 10ms)) << "Xvfb " << server << " left behind";
}

// The session's variables while it lives, and the environment as it was once it is gone.
TEST(PipeWireSession, ExportsItsRuntimeDirectoryAndRestoresTheEnvironment)
{
    // Known values, and an absent bus address, let the later checks confirm each variable is put
    // back, including unset.
    setenv("XDG_RUNTIME_DIR", "/orvane/before", 1);
    setenv("PIPEWIRE_REMOTE", "orvane-before", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::string dir;
    {
        const orvane::test::PipeWireSession session(false);
        dir = session.runtimeDir();
        EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), dir);
        EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=" + dir + "/bus");
        EXPECT_EQ(std::getenv("PIPEWIRE_REMOTE"), nullptr);
        EXPECT_TRUE(std::filesystem::is_directory(dir));
    }
    EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), std::string("/orvane/before"));
    EXPECT_EQ(std::getenv("PIPEWIRE_REMOTE"), std::string("orvane-before"));
    EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir));
}
