#include "livestream/Capture.h"

#include "Patience.h"
#include "RtspRelay.h"
#include "RtspServer.h"
#include "Stamp.h"
#include "TestPanorama.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using livestream::Capture;
using orvane::test::RtspServer;
using orvane::test::patient;
using orvane::test::patientMs;
namespace panorama = orvane::test::panorama;
using Clock = std::chrono::steady_clock;

namespace {

// On a loaded machine (two cores, the sanitizer tree) an open can take seconds and the test
// stream's pictures can come a second apart. An open returns at its first picture, so a long open
// timeout costs only the opens meant to fail, which take the short one.
const int kOpenTimeoutMs = patientMs(15000);
const int kReadTimeoutMs = patientMs(1000);
const std::vector<int> kTimeouts{cv::CAP_PROP_OPEN_TIMEOUT_MSEC, kOpenTimeoutMs, cv::CAP_PROP_READ_TIMEOUT_MSEC, kReadTimeoutMs};
constexpr int kShortOpenMs = 5000;
const std::vector<int> kShortOpen{cv::CAP_PROP_OPEN_TIMEOUT_MSEC, kShortOpenMs, cv::CAP_PROP_READ_TIMEOUT_MSEC, kReadTimeoutMs};

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// UDP sockets this process holds: rtspsrc makes some for a session over UDP, none over TCP.
int udpSocketsOfThisProcess()
{
    std::set<std::string> udpInodes;
    for (const char* table : {"/proc/self/net/udp", "/proc/self/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string field;
            for (int i = 0; i < 10; ++i) // the inode is the tenth field
                fields >> field;
            udpInodes.insert("socket:[" + field + "]");
        }
    }
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        count += udpInodes.count(std::filesystem::read_symlink(entry.path(), error).string()) > 0;
    }
    return count;
}

RtspServer::Options stamped()
{
    RtspServer::Options options;
    options.stamp = true;
    return options;
}

// A capture on a stamped test stream, past its first picture.
class StampedStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mCapture.open(mServer.url(), cv::CAP_GSTREAMER, kTimeouts));
        ASSERT_TRUE(mCapture.read(mPicture));
    }

    RtspServer mServer{stamped()};
    Capture mCapture;
    cv::Mat mPicture;
};

} // namespace

TEST(Capture, ReadsTheStreamInBgrAtItsSize)
{
    RtspServer server({3840, 1920});
    Capture capture;
    // The test server's first 4K pictures may come a good half second apart.
    const int readTimeoutMs = patientMs(2000);
    ASSERT_TRUE(capture.open(server.url(), cv::CAP_GSTREAMER,
        {cv::CAP_PROP_OPEN_TIMEOUT_MSEC, kOpenTimeoutMs, cv::CAP_PROP_READ_TIMEOUT_MSEC, readTimeoutMs}));
    EXPECT_TRUE(capture.isOpened());
    cv::Mat picture;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(capture.read(picture)) << "read " << i;
    ASSERT_EQ(picture.size(), cv::Size(3840, 1920));
    ASSERT_EQ(picture.type(), CV_8UC3);
    EXPECT_EQ(panorama::mismatches(picture), "");
    EXPECT_EQ(capture.get(cv::CAP_PROP_FRAME_WIDTH), 3840);
    EXPECT_EQ(capture.get(cv::CAP_PROP_READ_TIMEOUT_MSEC), readTimeoutMs);
}

// Captures that join a stream other sessions are watching, each at some moment between its key
// frames, open on a whole picture: none hands out one decoded without its references.
TEST(Capture, JoiningBetweenKeyFramesGivesWholePictures)
{
    RtspServer server;
    Capture watching;
    ASSERT_TRUE(watching.open(server.url(), cv::CAP_GSTREAMER, kTimeouts));
    for (const auto wait : {150ms, 400ms, 250ms, 500ms}) {
        std::this_thread::sleep_for(wait);
        Capture joining;
        ASSERT_TRUE(joining.open(server.url(), cv::CAP_GSTREAMER, kTimeouts));
        cv::Mat first, next;
        ASSERT_TRUE(joining.read(first));
        EXPECT_EQ(panorama::mismatches(first), "") << "the first picture";
        ASSERT_TRUE(joining.read(next));
        EXPECT_EQ(panorama::mismatches(next), "") << "the next picture";
    }
}

// Each open starts from the default timeouts, whatever an earlier open or set() gave; set() takes
// whole milliseconds an int holds and refuses anything else, leaving the timeout as it was.
TEST(Capture, TimeoutsStartFromTheDefaultsAndSetRefusesWhatNoIntHolds)
{
    RtspServer server;
    Capture capture;
    ASSERT_TRUE(capture.open(server.url(), cv::CAP_GSTREAMER,
        {cv::CAP_PROP_OPEN_TIMEOUT_MSEC, kOpenTimeoutMs, cv::CAP_PROP_READ_TIMEOUT_MSEC, 100}));
    EXPECT_EQ(capture.get(cv::CAP_PROP_READ_TIMEOUT_MSEC), 100);
    ASSERT_TRUE(capture.open(server.url()));
    EXPECT_EQ(capture.get(cv::CAP_PROP_OPEN_TIMEOUT_MSEC), 30000);
    EXPECT_EQ(capture.get(cv::CAP_PROP_READ_TIMEOUT_MSEC), 30000);

    for (const double refused : {-1.0, 2147483648.0, 1e10, std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(capture.set(cv::CAP_PROP_READ_TIMEOUT_MSEC, refused)) << refused;
        EXPECT_EQ(capture.get(cv::CAP_PROP_READ_TIMEOUT_MSEC), 30000) << refused;
    }
    for (const double taken : {0.0, 250.0, 2147483647.0}) {
        EXPECT_TRUE(capture.set(cv::CAP_PROP_READ_TIMEOUT_MSEC, taken)) << taken;
        EXPECT_EQ(capture.get(cv::CAP_PROP_READ_TIMEOUT_MSEC), taken);
    }
    // The timeout taken last holds: a read waits until the next picture comes.
    cv::Mat picture;
    EXPECT_TRUE(capture.read(picture));
}

// The stream carries an audio track beside the video: the video opens whichever the stream lists first.
TEST(Capture, TakesTheVideoWhateverTheTrackOrder)
{
    for (const auto audio : {RtspServer::Options::Audio::First, RtspServer::Options::Audio::Last}) {
        const char* const what = audio == RtspServer::Options::Audio::First ? "audio first" : "audio last";
        RtspServer::Options options;
        options.audio = audio;
        RtspServer server(options);
        Capture capture;
        ASSERT_TRUE(capture.open(server.url(), cv::CAP_GSTREAMER, kTimeouts)) << what;
        cv::Mat picture;
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(capture.read(picture)) << what << ", read " << i;
        ASSERT_EQ(picture.size(), cv::Size(1920, 960)) << what;
        EXPECT_EQ(panorama::mismatches(picture), "") << what;
    }
}

// TCP where the server allows it, UDP where it allows nothing else, each within the open timeout.
TEST(Capture, RunsOverTheTransportsTheServerAllows)
{
    using Transports = RtspServer::Options::Transports;
    struct Case {
        const char* what;
        Transports transports;
        bool overUdp;
    };
    const std::vector<Case> cases{
        {"UDP only", Transports::UdpOnly, true},
        {"TCP only", Transports::TcpOnly, false},
        {"UDP and TCP", Transports::Both, false},
    };
    for (const Case& c : cases) {
        RtspServer::Options options;
        options.transports = c.transports;
        RtspServer server(options);
        Capture capture;
        const auto start = Clock::now();
        ASSERT_TRUE(capture.open(server.url(), cv::CAP_GSTREAMER, kTimeouts)) << c.what;
        const double openMs = msSince(start);
        std::cout << "server allowing " << c.what << ": open in " << openMs << " ms" << std::endl;
        EXPECT_LT(openMs, kOpenTimeoutMs + patient(1500ms).count()) << c.what;
        cv::Mat picture;
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(capture.read(picture)) << c.what << ", read " << i;
        EXPECT_EQ(panorama::mismatches(picture), "") << c.what;
        EXPECT_EQ(udpSocketsOfThisProcess() > 0, c.overUdp) << c.what;
    }
}

// A relay that plays over UDP only, refusing a TCP set-up with 400 (not 461), and takes its tracks'
// relative control URLs joined to the stream's path, not resolved as the RFC has it: the capture
// opens it within the open timeout and gives the test picture.
TEST(Capture, OpensARelayThatPlaysOverUdpAndJoinsControlPaths)
{
    RtspServer::Options options{640, 320};
    const orvane::test::RtspRelay relay(options);
    Capture capture;
    const auto start = Clock::now();
    ASSERT_TRUE(capture.open(relay.url(), cv::CAP_GSTREAMER, kTimeouts));
    std::cout << "relay: open in " << msSince(start) << " ms" << std::endl;
    EXPECT_LT(msSince(start), kOpenTimeoutMs + 1500);
    cv::Mat picture;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(capture.read(picture)) << "read " << i;
    ASSERT_EQ(picture.size(), cv::Size(640, 320));
    EXPECT_EQ(panorama::mismatches(picture), "");
    EXPECT_GT(udpSocketsOfThisProcess(), 0);
}

// A reader slower than the camera gets the newest picture, not the next in line.
TEST_F(StampedStream, ASlowReaderGetsTheNewestPicture)
{
    Capture& capture = mCapture;
    cv::Mat& picture = mPicture;
    auto last = orvane::test::readStamp(picture);
    ASSERT_TRUE(last) << "no stamp";
    double worstAge = 0, firstAge = 0, lastAge = 0;
    unsigned skipped = 0;
    for (int i = 0; i < 8; ++i) {
        std::this_thread::sleep_for(400ms); // twelve frame intervals
        ASSERT_TRUE(capture.read(picture)) << "read " << i;
        const auto stamp = orvane::test::readStamp(picture);
        ASSERT_TRUE(stamp) << "no stamp on read " << i;
        lastAge = stamp->ageMs();
        firstAge = i == 0 ? lastAge : firstAge;
        worstAge = std::max(worstAge, lastAge);
        skipped += orvane::test::numbersBetween(*last, *stamp) - 1;
        last = stamp;
    }
    std::cout << "reading every 400 ms: pictures at most " << worstAge << " ms old (first " << firstAge << ", last "
              << lastAge << "), " << skipped << " skipped" << std::endl;
    // Read in order, each picture would be some 370 ms older than the one before: the last one about
    // 2.6 s older than the first. What decoding takes on a loaded machine (seconds, on two busy cores)
    // stays about the same from read to read.
    EXPECT_LT(lastAge - firstAge, 2000.0);
    // Read in order, none would be skipped; the camera sends some twelve in each interval.
    EXPECT_GT(skipped, 8u * 2);
}

// A camera that goes silent for 3 s or more: once the pictures it sent before are read, each read
// fails after the read timeout (here 200 ms), ten at least, and the same capture reads pictures
// again once the camera sends, as fresh as before the pause.
TEST_F(StampedStream, SurvivesACameraPause)
{
    Capture& capture = mCapture;
    cv::Mat& picture = mPicture;
    ASSERT_TRUE(capture.set(cv::CAP_PROP_READ_TIMEOUT_MSEC, 200));
    ASSERT_TRUE(capture.read(picture));
    const auto before = orvane::test::readStamp(picture);
    ASSERT_TRUE(before);
    const double ageBefore = before->ageMs();
    mServer.freeze();
    const auto pauseStart = Clock::now();
    int failed = 0;
    double slowestFailure = 0;
    while ((failed < 10 || msSince(pauseStart) < 3000) && msSince(pauseStart) < patient(30s).count()) {
        const auto start = Clock::now();
        if (!capture.read(picture)) {
            ++failed;
            slowestFailure = std::max(slowestFailure, msSince(start));
            EXPECT_TRUE(picture.empty());
        }
    }
    mServer.thaw();
    EXPECT_GE(failed, 10);
    EXPECT_LT(slowestFailure, patient(1500ms).count()) << "a read waited far past its timeout";
    EXPECT_FALSE(capture.broken());

    bool back = false;
    const auto thawed = Clock::now();
    while (!back && msSince(thawed) < patient(5s).count())
        back = capture.read(picture);
    ASSERT_TRUE(back) << "no picture within " << patient(5s).count() << " ms of the camera resuming";
    std::cout << "first picture " << msSince(thawed) << " ms after the camera resumed" << std::endl;
    // The short timeout was for the pause: a loaded machine may leave pictures more than 200 ms apart.
    ASSERT_TRUE(capture.set(cv::CAP_PROP_READ_TIMEOUT_MSEC, patientMs(5000)));
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(capture.read(picture)) << "read " << i << " after the pause";
    const auto stamp = orvane::test::readStamp(picture);
    ASSERT_TRUE(stamp);
    // Pictures queued through the pause would be 3 s older than those before it; decoding on a
    // loaded machine takes about as long after the pause as before.
    std::cout << "pictures " << ageBefore << " ms old before the pause, " << stamp->ageMs() << " ms after" << std::endl;
    EXPECT_LT(stamp->ageMs() - ageBefore, 1500.0) << "old pictures after the pause";
}

// The camera changes its picture size mid-stream: pictures come at the new size, each one whole.
// Ten of them, however slowly a loaded machine encodes and decodes 4K; the deadline, far past that,
// only ends a capture that has stopped delivering.
TEST(Capture, FollowsPictureSizeChanges)
{
    RtspServer::Options options;
    options.laterSizes = {{1280, 640}, {3840, 1920}};
    RtspServer server(options);
    Capture capture;
    ASSERT_TRUE(capture.open(server.url(), cv::CAP_GSTREAMER, kTimeouts));
    cv::Mat picture;
    ASSERT_TRUE(capture.read(picture));
    ASSERT_EQ(picture.size(), cv::Size(1920, 960));
    cv::Size previous = picture.size();
    for (const cv::Size next : options.laterSizes) {
        server.nextSize();
        int pictures = 0, atNewSize = 0;
        double firstMs = 0;
        const auto start = Clock::now();
        while (atNewSize < 10 && msSince(start) < patient(30s).count()) {
            if (!capture.read(picture))
                continue;
            ++pictures;
            ASSERT_TRUE(picture.size() == previous || picture.size() == next) << picture.size();
            ASSERT_EQ(panorama::mismatches(picture), "") << "picture " << pictures << " at " << picture.size();
            if (picture.size() == next && atNewSize++ == 0)
                firstMs = msSince(start);
        }
        std::cout << next << ": the first picture " << firstMs << " ms after the change, the tenth after "
                  << msSince(start) << " ms, " << pictures << " read" << std::endl;
        EXPECT_EQ(atNewSize, 10) << "pictures at " << next;
        EXPECT_EQ(capture.get(cv::CAP_PROP_FRAME_WIDTH), next.width);
        previous = next;
    }
}

// The server goes away: reads fail at once from then on, and the capture does not reopen.
TEST(Capture, AStoppedServerBreaksTheSessionForGood)
{
    RtspServer server;
    Capture capture;
    ASSERT_TRUE(capture.open(server.url(), cv::CAP_GSTREAMER, kTimeouts));
    cv::Mat picture;
    ASSERT_TRUE(capture.read(picture));
    server.stop();
    const auto stopped = Clock::now();
    while (!capture.broken() && msSince(stopped) < patient(5s).count())
        capture.read(picture);
    ASSERT_TRUE(capture.broken()) << "still not broken " << patient(5s).count() << " ms after the server stopped";
    server.start();
    std::this_thread::sleep_for(500ms);
    const auto start = Clock::now();
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(capture.read(picture));
    EXPECT_LT(msSince(start), patient(500ms).count()) << "failed reads waited";
    EXPECT_TRUE(picture.empty());
    EXPECT_TRUE(capture.isOpened());
    capture.release();
    EXPECT_FALSE(capture.isOpened());
}

// Opens that cannot give a stream fail within the open timeout, and a failed open reads nothing.
TEST(Capture, OpensThatFail)
{
    RtspServer silent;
    silent.freeze();
    RtspServer gone;
    const std::string goneUrl = gone.url();
    gone.stop();
    const std::string served = silent.url();
    struct Case {
        std::string what, address;
        int api;
        double withinMs;
    };
    const std::vector<Case> cases{
        {"silent server", served, cv::CAP_GSTREAMER, kShortOpenMs + double(patient(1500ms).count())},
        {"nothing on the port", goneUrl, cv::CAP_GSTREAMER, double(patient(2s).count())},
        {"pipeline text in the address", goneUrl + " ! fakesink", cv::CAP_GSTREAMER, double(patient(2s).count())},
        {"not a stream address", "videotestsrc ! appsink", cv::CAP_GSTREAMER, double(patient(100ms).count())},
        {"file address", "file:///dev/null", cv::CAP_ANY, double(patient(100ms).count())},
        {"other backend", served, cv::CAP_FFMPEG, double(patient(100ms).count())},
    };
    for (const Case& c : cases) {
        Capture capture;
        const auto start = Clock::now();
        EXPECT_FALSE(capture.open(c.address, c.api, kShortOpen)) << c.what;
        EXPECT_LT(msSince(start), c.withinMs) << c.what;
        EXPECT_FALSE(capture.isOpened()) << c.what;
        cv::Mat picture(4, 4, CV_8UC3);
        EXPECT_FALSE(capture.read(picture)) << c.what;
        EXPECT_TRUE(picture.empty()) << c.what;
    }
    Capture device;
    EXPECT_FALSE(device.open(0));
    silent.thaw();
}

// Exception mode is the caller's: setting and clearing it leaves the stream as it was, and a
// copy of the base part is a plain empty capture.
TEST(Capture, ExceptionModeLeavesTheStreamAlone)
{
    RtspServer server;
    Capture capture;
    ASSERT_TRUE(capture.open(server.url(), cv::CAP_GSTREAMER, kTimeouts));
    cv::Mat picture;
    for (const bool mode : {true, false, true, false}) {
        capture.setExceptionMode(mode);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(capture.read(picture)) << "exception mode " << mode << ", read " << i;
            EXPECT_EQ(panorama::mismatches(picture), "") << "exception mode " << mode;
        }
        EXPECT_TRUE(capture.isOpened());
    }
    cv::VideoCapture copy = capture;
    EXPECT_FALSE(copy.isOpened());
    EXPECT_NO_THROW(EXPECT_FALSE(copy.read(picture)));
    EXPECT_TRUE(capture.read(picture));
}

// A stand-in takes the calls while the stream goes on running; a capture assigned over the base
// takes none.
TEST(Capture, AStandInTakesTheCalls)
{
    RtspServer server;
    Capture capture;
    ASSERT_TRUE(capture.open(server.url(), cv::CAP_GSTREAMER, kTimeouts));
    cv::VideoCapture& plain = capture;
    cv::Mat picture;
    ASSERT_TRUE(plain.read(picture));

    capture.setStandIn(cv::VideoCapture());
    EXPECT_FALSE(plain.isOpened());
    EXPECT_FALSE(plain.read(picture));
    EXPECT_TRUE(picture.empty());

    capture.clearStandIn();
    EXPECT_TRUE(plain.isOpened());
    ASSERT_TRUE(plain.read(picture));
    EXPECT_EQ(picture.size(), cv::Size(1920, 960));

    // Any capture stands in; here one that reads nothing.
    capture.setStandIn(cv::VideoCapture("/nonexistent/f%03d.png", cv::CAP_IMAGES));
    EXPECT_FALSE(plain.read(picture));
    // A fresh open drops the stand-in.
    ASSERT_TRUE(capture.open(server.url(), cv::CAP_GSTREAMER, kTimeouts));
    EXPECT_TRUE(plain.read(picture));

    // Assigned over the base, a plain capture changes nothing.
    plain = cv::VideoCapture();
    EXPECT_TRUE(plain.isOpened());
    EXPECT_TRUE(plain.read(picture));
}
