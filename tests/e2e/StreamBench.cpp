// Prints how long cv::VideoCapture takes on the local RTSP test stream: the open, a frame read
// at each picture size, and how long a read takes to fail when the server stops or goes silent,
// with OpenCV's default timeouts and with bounded ones.
#include "RtspServer.h"

#include <opencv2/videoio.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using orvane::test::RtspServer;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Reads until a read fails; returns the milliseconds from start to the failing read's return.
double msUntilReadFails(cv::VideoCapture& capture, Clock::time_point start)
{
    cv::Mat frame;
    while (capture.read(frame)) {
    }
    return msSince(start);
}

bool open(cv::VideoCapture& capture, const std::string& url, const std::vector<int>& params)
{
    return capture.open(url, cv::CAP_FFMPEG, params);
}

void measureReads(int width, int height)
{
    RtspServer server({width, height});
    cv::VideoCapture capture;
    auto start = Clock::now();
    if (!open(capture, server.url(), {})) {
        std::printf("%dx%d: open failed\n", width, height);
        return;
    }
    const double openMs = msSince(start);
    cv::Mat frame;
    start = Clock::now();
    capture.read(frame);
    const double firstMs = msSince(start);
    constexpr int kFrames = 90;
    double worst = 0;
    start = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
        const auto one = Clock::now();
        capture.read(frame);
        worst = std::max(worst, msSince(one));
    }
    const double meanMs = msSince(start) / kFrames;
    std::printf("%dx%d: open %.0f ms, first read %.1f ms, then %.1f ms a frame (worst %.1f ms) over %d frames\n",
        width, height, openMs, firstMs, meanMs, worst, kFrames);
}

enum class Fault { Stop, Freeze };

void measureFailure(Fault fault, const char* captureOptions, const std::vector<int>& params, const char* label)
{
    if (captureOptions)
        setenv("OPENCV_FFMPEG_CAPTURE_OPTIONS", captureOptions, 1);
    else
        unsetenv("OPENCV_FFMPEG_CAPTURE_OPTIONS");
    RtspServer server;
    cv::VideoCapture capture;
    if (!open(capture, server.url(), params)) {
        std::printf("%s: open failed\n", label);
        return;
    }
    cv::Mat frame;
    for (int i = 0; i < 10; ++i)
        capture.read(frame);
    const auto start = Clock::now();
    if (fault == Fault::Stop)
        server.stop();
    else
        server.freeze();
    const double failMs = msUntilReadFails(capture, start);
    std::printf("%s %s: read fails %.0f ms after the fault\n",
        fault == Fault::Stop ? "server stopped" : "server silent ", label, failMs);
}

} // namespace

int main()
{
    measureReads(1920, 960);
    measureReads(3840, 1920);
    const std::vector<int> bounded{cv::CAP_PROP_OPEN_TIMEOUT_MSEC, 5000, cv::CAP_PROP_READ_TIMEOUT_MSEC, 2000};
    for (const Fault fault : {Fault::Stop, Fault::Freeze}) {
        measureFailure(fault, nullptr, {}, "defaults (udp)");
        if (fault == Fault::Stop) // silent, it waits out OpenCV's 30 s read timeout like udp
            measureFailure(fault, "rtsp_transport;tcp", {}, "rtsp_transport;tcp");
        measureFailure(fault, nullptr, bounded, "udp, read timeout 2000 ms");
        measureFailure(fault, "rtsp_transport;tcp", bounded, "tcp, read timeout 2000 ms");
        measureFailure(fault, "rtsp_transport;tcp|timeout;2000000", {}, "rtsp_transport;tcp|timeout;2000000");
    }
    return 0;
}
