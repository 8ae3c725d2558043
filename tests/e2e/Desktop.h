#pragma once

#include "PipeWireSession.h"
#include "Process.h"
#include "ScratchDir.h"
#include "XServer.h"

#include <opencv2/core.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orvane::e2e {

// What the program needs around it, for this process and its children: a loopback of their own
// (when root; otherwise the shared one, said on standard error), an X server as the default
// display and a PipeWire session. Make it first, before any thread.
class PrivateDesktop {
public:
    PrivateDesktop();
    // Whether this process has a loopback of its own.
    bool privateNetwork() const { return mPrivateNetwork; }

private:
    bool mPrivateNetwork;
    orvane::test::XServer mDisplay;
    orvane::test::PipeWireSession mPipeWire;
};

// The program as users start it, on this process's display and PipeWire session: waits for its
// window and collects what it writes on standard output (unless options send it to a file).
class RunningApp {
public:
    explicit RunningApp(const std::string& program, const std::vector<std::string>& args = {},
                        const orvane::test::Process::Options& options = {});

    const std::string& window() const { return mWindow; }
    pid_t pid() const { return mProcess.pid(); }
    orvane::test::Process& process() { return mProcess; }

    // Reads standard output for the given time and returns the lines that came.
    std::vector<std::string> collectLines(std::chrono::milliseconds duration);
    // Reads standard output until the lines that came say enough, or the limit has passed (or the
    // output ended); returns those lines.
    std::vector<std::string> collectLinesUntil(const std::function<bool(const std::vector<std::string>&)>& enough,
                                               std::chrono::milliseconds limit);
    // Every line read so far.
    const std::vector<std::string>& lines() const { return mLines; }

    std::string title() const;
    // Waits (reading standard output meanwhile) until the title is the one the frame loop sets,
    // so the stream open is over and frames are being published; false after the time limit.
    bool waitForFrameLoop(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Resident memory in KiB (VmRSS of /proc/PID/status).
    long residentKib() const;

    // SIGTERM and the exit status (-1 when it did not end within the grace time).
    int terminate();

private:
    orvane::test::Process mProcess;
    std::string mWindow;
    std::vector<std::string> mLines;
};

using orvane::test::ScratchDir;

// One frame taken from a PipeWire node by name with GStreamer's pipewiresrc (BGR; empty when
// none came within the time limit, with the session's state on standard error).
cv::Mat grabServer(const std::string& node, const ScratchDir& scratch);
// The window's contents through the X server, without the pointer (BGR).
cv::Mat grabWindow(const std::string& window, const ScratchDir& scratch);

// Runs an xdotool command line (without "xdotool"), e.g. "mousemove --window W 10 10 click 5".
void xdotool(const std::string& arguments);

} // namespace orvane::e2e
