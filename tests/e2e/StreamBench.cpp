// Prints how long cv::VideoCapture takes on the local RTSP test stream: the open, a frame read
// at each picture size, and how long a read takes to fail when the server stops or goes silent,
// with OpenCV's default timeouts and with bounded ones.
#include "RtspServer.h"

#include <opencv2/videoio.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>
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
    for (int i = 0; i < 30; ++i) // past the frames queued while opening
        capture.read(frame);
    constexpr int kFrames = 90;
    start = Clock::now();
    for (int i = 0; i < kFrames; ++i)
        capture.read(frame);
    const double pacedMs = msSince(start) / kFrames;
    // With frames already waiting, a read costs what demuxing, decoding and converting cost.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    constexpr int kWaiting = 15;
    double cheapest = 1e9;
    start = Clock::now();
    for (int i = 0; i < kWaiting; ++i) {
        const auto one = Clock::now();
        capture.read(frame);
        cheapest = std::min(cheapest, msSince(one));
    }
    const double waitingMs = msSince(start) / kWaiting;
    std::printf("%dx%d: open %.0f ms, first read %.1f ms; live reads %.1f ms a frame over %d frames; "
                "a read with frames waiting %.1f ms (least %.1f ms)\n",
        width, height, openMs, firstMs, pacedMs, kFrames, waitingMs, cheapest);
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
    const auto again = Clock::now();
    capture.read(frame);
    std::printf("%s %s: read fails %.0f ms after the fault, the next read after %.0f ms\n",
        fault == Fault::Stop ? "server stopped" : "server silent ", label, failMs, msSince(again));
}

void measureFailedOpens()
{
    RtspServer server;
    const std::string url = server.url();
    server.freeze();
    for (const auto& [params, label] : {std::pair<std::vector<int>, const char*>{{}, "defaults"},
             {{cv::CAP_PROP_OPEN_TIMEOUT_MSEC, 2000}, "open timeout 2000 ms"}}) {
        cv::VideoCapture capture;
        const auto start = Clock::now();
        const bool opened = open(capture, url, params);
        std::printf("open on a silent server, %s: %s after %.0f ms\n", label, opened ? "opened" : "failed", msSince(start));
    }
    server.stop();
    cv::VideoCapture capture;
    const auto start = Clock::now();
    const bool opened = open(capture, url, {});
    std::printf("open with no server on the port: %s after %.0f ms\n", opened ? "opened" : "failed", msSince(start));
}

} // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    measureReads(1920, 960);
    measureReads(3840, 1920);
    measureFailedOpens();
    const std::vector<int> bounded{cv::CAP_PROP_OPEN_TIMEOUT_MSEC, 5000, cv::CAP_PROP_READ_TIMEOUT_MSEC, 2000};
    for (const Fault fault : {Fault::Stop, Fault::Freeze}) {
        measureFailure(fault, nullptr, {}, "defaults (udp)");
        if (fault == Fault::Stop) // silent, it waits out OpenCV's 30 s read timeout like udp
            measureFailure(fault, "rtsp_transport;tcp", {}, "rtsp_transport;tcp");
        measureFailure(fault, nullptr, bounded, "udp, read timeout 2000 ms");
        measureFailure(fault, "rtsp_transport;tcp", bounded, "tcp, read timeout 2000 ms");
        measureFailure(fault, "timeout;2000000", {}, "timeout;2000000 (udp)");
        measureFailure(fault, "rtsp_transport;tcp|timeout;2000000", {}, "rtsp_transport;tcp|timeout;2000000");
    }
    return 0;
}
