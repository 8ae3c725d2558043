// Prints how livestream::Capture, the program's stream reader, does on the local RTSP test stream
// (stamped pictures, 30 a second) with the program's timeouts. At 1920x960 and 3840x1920: the open
// (to the first picture), the first read after it, live reads paced by the camera with the age of
// their pictures, and one read after the reader was busy (at once, with the newest picture). At
// 1920x960: how long reads take to fail while the server is silent and whether pictures come back
// once it resumes; how long a read takes to fail once the server stops, and the reads after that
// (at once, the session broken).
#include "Figures.h"
#include "RtspServer.h"
#include "Stamp.h"

#include "livestream/Capture.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using livestream::Capture;
using orvane::test::RtspServer;
using orvane::test::Stamp;

namespace {

// As src/OrvaneApp.cpp opens the stream.
constexpr int kOpenTimeoutMs = 5000;
constexpr int kReadTimeoutMs = 250;
const std::vector<int> kAppTimeouts{
    cv::CAP_PROP_OPEN_TIMEOUT_MSEC, kOpenTimeoutMs, cv::CAP_PROP_READ_TIMEOUT_MSEC, kReadTimeoutMs};

constexpr int kOpens = 3;
constexpr int kSettleReads = 15;
constexpr int kLiveReads = 90;
constexpr int kBusyReads = 5;
constexpr auto kBusy = 500ms;
constexpr int kPauses = 2;
constexpr auto kPause = 1500ms;
constexpr int kStops = 3;
constexpr int kReadsAfterBreak = 20;

using Samples = std::vector<double>;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// "mean 12.3, median 11.0 (n 5)"; "no samples" when there are none.
std::string figures(const Samples& samples)
{
    if (samples.empty())
        return "no samples";
    char text[96];
    std::snprintf(text, sizeof text, "mean %.1f, median %.1f (n %zu)", orvane::test::mean(samples),
        orvane::test::median(samples), samples.size());
    return text;
}

RtspServer::Options stamped(int width, int height)
{
    RtspServer::Options options;
    options.width = width;
    options.height = height;
    options.stamp = true;
    return options;
}

// One read, timed, with the stamp of its picture; the age is taken as the read returns.
struct Read {
    bool ok = false;
    double ms = 0;
    std::optional<Stamp> stamp;
    double ageMs = 0;
};

Read timedRead(Capture& capture, cv::Mat& picture)
{
    Read read;
    const auto start = Clock::now();
    read.ok = capture.read(picture);
    read.ms = msSince(start);
    if (read.ok)
        read.stamp = orvane::test::readStamp(picture);
    if (read.stamp)
        read.ageMs = read.stamp->ageMs();
    return read;
}

bool open(Capture& capture, const RtspServer& server, const char* label)
{
    if (capture.open(server.url(), cv::CAP_GSTREAMER, kAppTimeouts))
        return true;
    std::printf("%s: open failed\n", label);
    return false;
}

void measureSize(int width, int height)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const char* const label = size.c_str();
    RtspServer server(stamped(width, height));
    Capture capture;
    cv::Mat picture;

    Samples openMs, firstReadMs;
    int firstReadsFailed = 0;
    for (int i = 0; i < kOpens; ++i) {
        capture.release();
        const auto start = Clock::now();
        if (!open(capture, server, label))
            return;
        openMs.push_back(msSince(start));
        const Read first = timedRead(capture, picture);
        firstReadMs.push_back(first.ms);
        firstReadsFailed += !first.ok;
    }
    std::printf("%s: open to the first picture, ms: %s; the first open in the process %.0f ms\n", label,
        figures(openMs).c_str(), openMs.front());
    std::printf("%s: first read after open, ms: %s, %d failed\n", label, figures(firstReadMs).c_str(),
        firstReadsFailed);

    for (int i = 0; i < kSettleReads; ++i)
        capture.read(picture);
    Samples liveMs, liveAgeMs;
    int liveFailed = 0, liveUnstamped = 0;
    for (int i = 0; i < kLiveReads; ++i) {
        const Read read = timedRead(capture, picture);
        liveMs.push_back(read.ms);
        liveFailed += !read.ok;
        if (read.stamp)
            liveAgeMs.push_back(read.ageMs);
        else
            liveUnstamped += read.ok;
    }
    std::printf("%s: live read, ms: %s, %d failed\n", label, figures(liveMs).c_str(), liveFailed);
    std::printf("%s: live picture age at the reader, ms: %s, %d unstamped\n", label, figures(liveAgeMs).c_str(),
        liveUnstamped);

    // The reader busy for a while, then one read: it should take the newest picture at once (the
    // pictures in between dropped), and the read after it should get the very next picture.
    Samples busyMs, busyAgeMs, skipped;
    int busyFailed = 0, nextIsFollowing = 0;
    for (int i = 0; i < kBusyReads; ++i) {
        const Read before = timedRead(capture, picture);
        std::this_thread::sleep_for(kBusy);
        const Read waiting = timedRead(capture, picture);
        const Read next = timedRead(capture, picture);
        busyMs.push_back(waiting.ms);
        busyFailed += !waiting.ok;
        if (!before.stamp || !waiting.stamp || !next.stamp)
            continue;
        busyAgeMs.push_back(waiting.ageMs);
        skipped.push_back(orvane::test::numbersBetween(*before.stamp, *waiting.stamp) - 1.0);
        nextIsFollowing += orvane::test::numbersBetween(*waiting.stamp, *next.stamp) == 1;
    }
    const long long busyTime = std::chrono::milliseconds(kBusy).count();
    std::printf("%s: read after %lld ms busy, ms: %s, %d failed\n", label, busyTime, figures(busyMs).c_str(),
        busyFailed);
    std::printf("%s: read after %lld ms busy, picture age ms: %s; pictures skipped: %s; "
                "the next read got the picture right after it: %d of %zu\n",
        label, busyTime, figures(busyAgeMs).c_str(), figures(skipped).c_str(), nextIsFollowing, busyAgeMs.size());
}

// The server goes silent (SIGSTOP) for a while, then resumes, kPauses times on one session.
void measureSilentServer()
{
    const char* const label = "silent server";
    RtspServer server(stamped(1920, 960));
    Capture capture;
    if (!open(capture, server, label))
        return;
    cv::Mat picture;
    Samples inFlight, firstFailAfterMs, failMs, backAfterMs, backAgeMs;
    int brokenWhileSilent = 0, readsBackOk = 0, readsBack = 0;
    for (int pause = 0; pause < kPauses; ++pause) {
        for (int i = 0; i < kSettleReads; ++i)
            capture.read(picture);
        server.freeze();
        const auto frozen = Clock::now();
        int succeeded = 0;
        std::optional<double> firstFail;
        while (Clock::now() - frozen < kPause) {
            const Read read = timedRead(capture, picture);
            if (read.ok) {
                succeeded += !firstFail;
                continue;
            }
            if (!firstFail)
                firstFail = msSince(frozen);
            failMs.push_back(read.ms);
        }
        inFlight.push_back(succeeded);
        if (firstFail)
            firstFailAfterMs.push_back(*firstFail);
        brokenWhileSilent += capture.broken();
        server.thaw();
        const auto thawed = Clock::now();
        while (Clock::now() - thawed < 5s) {
            const Read read = timedRead(capture, picture);
            if (!read.ok)
                continue;
            backAfterMs.push_back(msSince(thawed));
            break;
        }
        Read last;
        for (int i = 0; i < 30; ++i, ++readsBack) {
            last = timedRead(capture, picture);
            readsBackOk += last.ok;
        }
        if (last.stamp)
            backAgeMs.push_back(last.ageMs);
    }
    const long long pauseMs = std::chrono::milliseconds(kPause).count();
    std::printf("%s, read timeout %d ms, %d pauses of %lld ms: reads that still got a picture: %s\n", label,
        kReadTimeoutMs, kPauses, pauseMs, figures(inFlight).c_str());
    std::printf("%s: first failing read returned after the server went silent, ms: %s\n", label,
        figures(firstFailAfterMs).c_str());
    std::printf("%s: failing read, ms: %s; broken: %d of %d pauses\n", label, figures(failMs).c_str(),
        brokenWhileSilent, kPauses);
    std::printf("%s: first picture after the server resumed, ms: %s; none within 5 s: %d of %d pauses\n", label,
        figures(backAfterMs).c_str(), kPauses - int(backAfterMs.size()), kPauses);
    std::printf("%s: reads after that: %d of %d got a picture; age of the 30th, ms: %s\n", label, readsBackOk,
        readsBack, figures(backAgeMs).c_str());
}

// The server process ends (SIGTERM) under a running session, kStops times.
void measureStoppedServer()
{
    const char* const label = "stopped server";
    RtspServer server;
    Samples stopMs, inFlight, failMs, firstFailAfterMs, laterMs;
    int firstFailBroken = 0, laterOk = 0, laterNotBroken = 0, stops = 0;
    for (int trial = 0; trial < kStops; ++trial) {
        server.start();
        Capture capture;
        if (!open(capture, server, label))
            return;
        cv::Mat picture;
        for (int i = 0; i < kSettleReads; ++i)
            capture.read(picture);
        // stop() returns once the server process is gone; the clock runs from the signal.
        const auto stopping = Clock::now();
        server.stop();
        stopMs.push_back(msSince(stopping));
        ++stops;
        int succeeded = 0;
        Read read = timedRead(capture, picture);
        for (; read.ok && msSince(stopping) < 5000; read = timedRead(capture, picture))
            ++succeeded;
        inFlight.push_back(succeeded);
        failMs.push_back(read.ms);
        firstFailAfterMs.push_back(msSince(stopping));
        firstFailBroken += capture.broken();
        for (int i = 0; i < kReadsAfterBreak; ++i) {
            read = timedRead(capture, picture);
            laterMs.push_back(read.ms);
            laterOk += read.ok;
        }
        laterNotBroken += !capture.broken();
    }
    std::printf("%s, read timeout %d ms, %d stops: until the server process was gone, ms: %s\n", label,
        kReadTimeoutMs, stops, figures(stopMs).c_str());
    std::printf("%s: reads that still got a picture: %s\n", label, figures(inFlight).c_str());
    std::printf("%s: first failing read, ms: %s; returned after the stop signal, ms: %s; broken: %d of %d\n",
        label, figures(failMs).c_str(), figures(firstFailAfterMs).c_str(), firstFailBroken, stops);
    std::printf("%s: later read, ms: %s; got a picture: %d; not broken: %d of %d stops\n", label,
        figures(laterMs).c_str(), laterOk, laterNotBroken, stops);
}

} // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const auto start = Clock::now();
    measureSize(1920, 960);
    measureSize(3840, 1920);
    measureSilentServer();
    measureStoppedServer();
    std::printf("stream bench wall time, s: %.1f\n", msSince(start) / 1000.0);
    return 0;
}
