/*
 * Sets up and drives the program under test for end-to-end runs. The desktop enters its own
 * network namespace before starting its X server and PipeWire session. RunningApp starts the
 * program, then waits up to 20 s for its window. It reads the program's standard output in timed
 * slices and keeps every line read in mLines, so all readers share one history. Frames are grabbed
 * through GStreamer, either from a PipeWire node or from the X window.
 */
#include "Desktop.h"

#include "FrameGrab.h"
#include "PrivateNetwork.h"
#include "WaitUntil.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace orvane::e2e {

using orvane::test::runCommand;

namespace {

bool enterPrivateNetwork()
{
    std::string why;
    if (orvane::test::enterPrivateNetwork(&why))
        return true;
    std::cerr << "no private network (" << why << "): the fixed port on the shared loopback" << std::endl;
    return false;
}

} // namespace

// The namespace comes first, so the X server and the PipeWire session start inside it.
PrivateDesktop::PrivateDesktop()
    : mPrivateNetwork(enterPrivateNetwork())
{
    mDisplay.makeDefault();
}

RunningApp::RunningApp(const std::string& program, const std::vector<std::string>& args,
                       const orvane::test::Process::Options& options)
    : mProcess(program, args, options)
    , mWindow(orvane::test::windowOf(mProcess.pid(), std::chrono::seconds(20)))
{
    if (mWindow.empty())
        throw std::runtime_error("the program opened no window");
}

std::vector<std::string> RunningApp::collectLines(std::chrono::milliseconds duration)
{
    std::vector<std::string> lines;
    const auto end = std::chrono::steady_clock::now() + duration;
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        // Each read waits at most the time left, so the loop stops at the deadline. No line means
        // either the output ended, which stops the loop, or a timeout, after which the clock is
        // checked again.
        const auto line = mProcess.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(end - now));
        if (!line) {
            if (mProcess.outputEnded())
                break;
            continue;
        }
        lines.push_back(*line);
        mLines.push_back(*line);
    }
    return lines;
}

std::vector<std::string> RunningApp::collectLinesUntil(
    const std::function<bool(const std::vector<std::string>&)>& enough, std::chrono::milliseconds limit)
{
    std::vector<std::string> lines;
    const auto end = std::chrono::steady_clock::now() + limit;
    // enough is checked before any read, so a predicate that is true on an empty list returns at
    // once. Otherwise the output is read in 50 ms slices.
    while (!enough(lines) && std::chrono::steady_clock::now() < end && !mProcess.outputEnded())
        for (const std::string& line : collectLines(std::chrono::milliseconds(50)))
            lines.push_back(line);
    return lines;
}

std::string RunningApp::title() const
{
    // _NET_WM_NAME(UTF8_STRING) = "..."
    const std::string out = runCommand("xprop -id " + mWindow + " _NET_WM_NAME");
    const auto first = out.find('"'), last = out.rfind('"');
    // Keeps the text between the first and last quote, e.g. `= "Cam 30 fps"` gives `Cam 30 fps`.
    // With fewer than two quotes it gives an empty string.
    return first == std::string::npos || last == first ? std::string() : out.substr(first + 1, last - first - 1);
}

bool RunningApp::waitForFrameLoop(std::chrono::milliseconds limit)
{
    return orvane::test::waitUntil(
        [&] {
            const std::string now = title();
            if (now.size() > 4 && now.compare(now.size() - 4, 4, " fps") == 0)
                return true;
            // Reading for 100 ms drains the output pipe and also paces the polling.
            collectLines(std::chrono::milliseconds(100));
            return false;
        },
        // With the output in a file there is nothing to read while waiting.
        limit, std::chrono::milliseconds(mProcess.outputEnded() ? 100 : 0));
}

long RunningApp::residentKib() const
{
    std::ifstream status("/proc/" + std::to_string(mProcess.pid()) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

int RunningApp::terminate()
{
    mProcess.terminate();
    if (!mProcess.wait(std::chrono::seconds(20)))
        return -1;
    // Also -1 when exitCode has no value.
    return mProcess.exitCode().value_or(-1);
}

cv::Mat grabServer(const std::string& node, const ScratchDir& scratch)
{
    cv::Mat image = orvane::test::grabFrame(orvane::test::pipeWireSource(node), scratch.path(), "server-" + node);
    if (image.empty())
        std::cerr << "no picture from \"" << node << "\":\n"
                  << runCommand("ls -l $XDG_RUNTIME_DIR; tail -n 20 $XDG_RUNTIME_DIR/*.log; pgrep -a pipewire")
                  << std::endl;
    return image;
}

cv::Mat grabWindow(const std::string& window, const ScratchDir& scratch)
{
    return orvane::test::grabFrame({"ximagesrc", "xid=" + window, "use-damage=false", "show-pointer=false"},
                                   scratch.path(), "window");
}

void xdotool(const std::string& arguments)
{
    runCommand("timeout 20 xdotool " + arguments + " >/dev/null 2>&1");
}

} // namespace orvane::e2e
