/*
 * Runs gst-launch-1.0 pipelines for tests. FrameGrab writes a number of frames from a source as
 * numbered PNG files and reads them back with OpenCV; startPipeWireConsumer runs a pipeline that
 * drops every frame. A FrameGrab starts its process at construction and fixes a deadline mEnd 20 s
 * later. running and wait both stop the process past that deadline, and both go through
 * restartIfMoved, which starts the same pipeline again when the log shows frames failing to map. A
 * restart keeps the original deadline.
 */
#include "FrameGrab.h"

#include "PipeWireNodes.h"
#include "WaitUntil.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace orvane::test {
namespace {

constexpr std::chrono::seconds kGrabTime{20};
// %03d pads the index to three digits, so index 7 becomes NAME-007.png. multifilesink is given the
// same pattern, so the names written and the names read agree.
constexpr char kFrameNumber[] = "-%03d.png"; // after the name in each frame's file

std::string frameFile(const std::string& directory, const std::string& name, int index)
{
    char number[16];
    std::snprintf(number, sizeof number, kFrameNumber, index);
    return directory + "/" + name + number;
}

// Removes what an earlier grab of the name left, then starts this one.
Process startGrab(const std::vector<std::string>& source, const std::string& directory, const std::string& name,
                  int frames, const std::string& log)
{
    // The error_code overload keeps a missing file from throwing. Removing old frames keeps a
    // failed grab from leaving an earlier run's picture for frame() to read.
    std::error_code ignored;
    for (int i = 0; i < frames; ++i)
        std::filesystem::remove(frameFile(directory, name, i), ignored);
    std::vector<std::string> args{"-q"};
    args.insert(args.end(), source.begin(), source.end());
    // num-buffers is appended right after the source's last argument, so it becomes a property of
    // the source element, which then ends the stream after that many frames.
    for (const std::string& element : {"num-buffers=" + std::to_string(frames), std::string("!"),
                                       std::string("videoconvert"), std::string("!"), std::string("pngenc"),
                                       std::string("!"), std::string("multifilesink"),
                                       "location=" + directory + "/" + name + kFrameNumber})
        args.push_back(element);
    return Process("gst-launch-1.0", args, Process::toFile(log));
}

} // namespace

FrameGrab::FrameGrab(const std::vector<std::string>& source, const std::string& directory, const std::string& name,
                     int frames)
    : mSource(source)
    , mFrames(frames)
    , mDirectory(directory)
    , mName(name)
    , mLog(directory + "/" + name + ".log")
    , mEnd(std::chrono::steady_clock::now() + kGrabTime)
    , mProcess(startGrab(source, directory, name, frames, mLog))
{
}

bool FrameGrab::restartIfMoved()
{
    // A restart is only considered for a process that has ended with a nonzero code. value_or(0)
    // treats a missing code as success, and after two restarts nothing more is tried.
    if (mProcess.running() || mProcess.exitCode().value_or(0) == 0 || mRestarts >= 2)
        return false;
    std::ifstream log(mLog);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    if (text.find("Failed to map video frame") == std::string::npos)
        return false;
    ++mRestarts;
    // mEnd is left as it was, so every restart shares the first start's 20 s.
    mProcess = startGrab(mSource, mDirectory, mName, mFrames, mLog);
    return true;
}

bool FrameGrab::running()
{
    // A process that was just restarted counts as running, so the deadline check below still
    // applies to it.
    if (!mProcess.running() && !restartIfMoved())
        return false;
    if (std::chrono::steady_clock::now() < mEnd)
        return true;
    mProcess.stop();
    return false;
}

int FrameGrab::wait()
{
    do {
        // The remaining time is clamped at zero, so a call made after the deadline waits for
        // nothing and stops the process at once. The loop runs again only when restartIfMoved
        // started a new process.
        const auto left = std::chrono::duration_cast<Process::Duration>(mEnd - std::chrono::steady_clock::now());
        if (!mProcess.wait(std::max(Process::Duration(0), left)))
            mProcess.stop();
    } while (restartIfMoved());
    // -1 stands for a process that has no exit code.
    const int status = mProcess.exitCode().value_or(-1);
    if (status != 0) {
        std::ifstream log(mLog);
        std::cerr << "no frames from gst-launch-1.0 (exit status " << status << "):\n" << log.rdbuf() << std::endl;
    }
    return status;
}

cv::Mat FrameGrab::frame(int index) const
{
    // imread returns an empty Mat when the file is missing or cannot be decoded.
    return cv::imread(frameFile(mDirectory, mName, index), cv::IMREAD_COLOR);
}

std::vector<std::string> pipeWireSource(const std::string& node)
{
    // A client started before its target is listed is linked to another source by the session
    // manager and moved once the target comes; pipewiresrc keeps the first source's format.
    waitUntil([&] { return nodeListed(node); }, std::chrono::seconds(20), std::chrono::milliseconds(20));
    return {"pipewiresrc", "target-object=" + node};
}

cv::Mat grabFrame(const std::vector<std::string>& source, const std::string& directory, const std::string& name)
{
    FrameGrab grab(source, directory, name);
    grab.wait();
    return grab.frame(0);
}

Process startPipeWireConsumer(const std::string& node, const std::string& log, const std::string& format)
{
    // Raw video caps: with ANY caps (a bare fakesink) the source never links.
    std::vector<std::string> args{"-q"};
    for (const std::string& element : pipeWireSource(node))
        args.push_back(element);
    args.emplace_back("!");
    // With no format given, the caps fix only raw video and leave the pixel format open.
    args.push_back(format.empty() ? "video/x-raw" : "video/x-raw,format=" + format);
    for (const char* element : {"!", "fakesink", "sync=false"})
        args.emplace_back(element);
    return Process("gst-launch-1.0", args, Process::toFile(log));
}

} // namespace orvane::test
