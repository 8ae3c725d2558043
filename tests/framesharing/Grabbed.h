#pragma once

#include "Process.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace orvane::test::sharing {

struct GrabbedFrame {
    unsigned width = 0, height = 0, bytes = 0;
    std::string format; // as negotiated: rgba, rgbx, bgra or bgrx
    cv::Mat rgba;       // the bytes that arrived, each pixel put in R, G, B, fourth byte order
    cv::Mat picture;    // BGR, as the PNG clients give it
};

// The frames a consumer that follows format changes wrote, in the order they arrived.
inline std::vector<GrabbedFrame> grabbedFrames(const std::filesystem::path& directory)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        for (const char* format : {".rgba", ".rgbx", ".bgra", ".bgrx"})
            if (entry.path().extension() == format)
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<GrabbedFrame> frames;
    for (const auto& file : files) {
        GrabbedFrame frame;
        int index = 0;
        std::sscanf(file.filename().c_str(), "%d-%ux%u-%u.", &index, &frame.width, &frame.height, &frame.bytes);
        frame.format = file.extension().string().substr(1);
        std::ifstream in(file, std::ios::binary);
        std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (data.size() == static_cast<size_t>(frame.width) * frame.height * 4) {
            const cv::Mat arrived(static_cast<int>(frame.height), static_cast<int>(frame.width), CV_8UC4, data.data());
            if (frame.format[0] == 'b')
                cv::cvtColor(arrived, frame.rgba, cv::COLOR_BGRA2RGBA);
            else
                frame.rgba = arrived.clone();
            cv::cvtColor(frame.rgba, frame.picture, cv::COLOR_RGBA2BGR);
        }
        frames.push_back(frame);
    }
    return frames;
}

// The consumer that follows format changes, taking a number of frames from the target into directory;
// a format given (RGBA, RGBx, BGRA or BGRx) is the only one it takes.
inline Process startGrabber(const std::string& target, int frames, const std::filesystem::path& directory,
                            const std::string& format = "")
{
    std::vector<std::string> args{target, std::to_string(frames), directory.string()};
    if (!format.empty())
        args.push_back(format);
    return Process(FRAMESHARING_GRAB, args, Process::toFile((directory / "grab.log").string()));
}

// Calls publish once a tick until the client has exited, or the time given has passed.
inline void publishUntilExited(Process& client, const std::function<void()>& publish,
                               std::chrono::milliseconds limit = std::chrono::seconds(25))
{
    waitUntil(
        [&] {
            if (!client.running())
                return true;
            publish();
            return false;
        },
        limit, std::chrono::milliseconds(10));
}

// Calls publish once a tick until the grabber has exited (25 s at most); the frames it wrote, or none
// (and a failure) when it did not take them all.
inline std::vector<GrabbedFrame> grabbedWhile(Process& grabber, const std::filesystem::path& directory,
                                              const std::function<void()>& publish)
{
    using namespace std::chrono_literals;
    publishUntilExited(grabber, publish);
    if (!grabber.wait(30s) || grabber.exitCode() != 0) {
        ADD_FAILURE() << "the grabber did not take its frames";
        return {};
    }
    return grabbedFrames(directory);
}

} // namespace orvane::test::sharing
