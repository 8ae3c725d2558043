// The program end to end, as its users meet it: a real RTSP stream in, its window on an X server,
// mouse input through that server, and frames taken from its two PipeWire servers by GStreamer.
// Each test process has a network namespace, an X server and a PipeWire session of its own.
#include "Desktop.h"

#include "PipeWireNodes.h"
#include "PipeWireSession.h"
#include "PortLock.h"
#include "PrivateNetwork.h"
#include "RtspServer.h"
#include "TestPanorama.h"
#include "XServer.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using orvane::e2e::RunningApp;
using orvane::e2e::ScratchDir;
namespace panorama = orvane::test::panorama;

namespace {

// The test build of the program opens this address; the default build the built-in camera's.
const std::string kTestStream = "rtsp://127.0.0.1:18554/orvane";
constexpr int kTestStreamPort = 18554;
const std::string kBuiltInAddress = ORVANE_BUILT_IN_ADDRESS;

const std::string kReadFailed = "couldn't read current frame from video";

// Whether this process has a loopback of its own (set by main); without one the fixed port is on
// the shared loopback and is taken in turn.
bool gPrivateNetwork = false;

std::string titleFor(const std::string& address)
{
    return "Orvane: " + address + " Tamsell: 60 fps";
}

long countOf(const std::vector<std::string>& lines, const std::string& text)
{
    return std::count(lines.begin(), lines.end(), text);
}

// Pixels darker than this in every channel count as the black around the sphere.
bool isBlack(const cv::Vec3b& p)
{
    return p[0] < 40 && p[1] < 40 && p[2] < 40;
}

double blackFraction(const cv::Mat& image)
{
    long black = 0;
    for (auto it = image.begin<cv::Vec3b>(); it != image.end<cv::Vec3b>(); ++it)
        black += isBlack(*it);
    return double(black) / double(image.total());
}

// Centre of mass of the lit (non-black) pixels.
cv::Point2d litCentre(const cv::Mat& image)
{
    double x = 0, y = 0;
    long n = 0;
    for (int row = 0; row < image.rows; ++row)
        for (int column = 0; column < image.cols; ++column)
            if (!isBlack(image.at<cv::Vec3b>(row, column))) {
                x += column;
                y += row;
                ++n;
            }
    return n ? cv::Point2d(x / n, y / n) : cv::Point2d(-1, -1);
}

cv::Mat coarse(const cv::Mat& image)
{
    cv::Mat small;
    cv::resize(image, small, cv::Size(96, 54), 0, 0, cv::INTER_AREA);
    return small;
}

double meanAbsoluteDifference(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    const cv::Scalar mean = cv::mean(difference);
    return (mean[0] + mean[1] + mean[2]) / 3.0;
}

// How far (in pixels of the full picture) the middle band of after lies shifted to the right
// of before's: the shift that makes a band of rows around the centre match best.
int horizontalShift(const cv::Mat& before, const cv::Mat& after)
{
    constexpr int kScale = 4, kRange = 100;
    cv::Mat a, b;
    cv::resize(before, a, before.size() / kScale, 0, 0, cv::INTER_AREA);
    cv::resize(after, b, after.size() / kScale, 0, 0, cv::INTER_AREA);
    const cv::Rect band(a.cols / 2 - 60, a.rows / 2 - 30, 120, 60);
    int best = 0;
    double bestDifference = 1e9;
    for (int shift = -kRange; shift <= kRange; ++shift) {
        const cv::Rect moved = band + cv::Point(shift, 0);
        if (moved.x < 0 || moved.x + moved.width > b.cols)
            continue;
        const double difference = meanAbsoluteDifference(a(band), b(moved));
        if (difference < bestDifference) {
            bestDifference = difference;
            best = shift;
        }
    }
    return best * kScale;
}

// The program with the test stream serving at its address.
class WithStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!gPrivateNetwork)
            mPortLock.emplace(kTestStreamPort);
        mStream = std::make_unique<orvane::test::RtspServer>(
            orvane::test::RtspServer::Options{1920, 960, kTestStreamPort, "/orvane"});
        ASSERT_EQ(mStream->url(), kTestStream);
        mApp = std::make_unique<RunningApp>(ORVANE_E2E_APP);
        ASSERT_TRUE(mApp->waitForFrameLoop()) << "no frame loop";
        // A few frames on.
        mApp->collectLines(300ms);
    }

    void TearDown() override
    {
        if (mApp) {
            EXPECT_EQ(mApp->terminate(), 0);
        }
    }

    cv::Mat view() { return orvane::e2e::grabServer("360", mScratch); }

    // Drags with a button (1 left, 2 middle, 3 right) held, with modifier keys held when given,
    // from the window's centre by (dx, dy) in small steps, then lets the view settle.
    void drag(int button, int dx, int dy, const std::string& modifier = {})
    {
        const std::string& w = mApp->window();
        std::string command = "mousemove --window " + w + " 480 270 sleep 0.2 ";
        if (!modifier.empty())
            command += "keydown " + modifier + " ";
        command += "mousedown " + std::to_string(button) + " sleep 0.1 ";
        constexpr int kSteps = 8;
        for (int i = 1; i <= kSteps; ++i)
            command += "mousemove --window " + w + " " + std::to_string(480 + dx * i / kSteps) + " " +
                       std::to_string(270 + dy * i / kSteps) + " sleep 0.05 ";
        command += "mouseup " + std::to_string(button) + " ";
        if (!modifier.empty())
            command += "keyup " + modifier + " ";
        orvane::e2e::xdotool(command + "sleep 0.3");
    }

    void wheel(int button, int clicks)
    {
        const std::string& w = mApp->window();
        orvane::e2e::xdotool("mousemove --window " + w + " 480 270 sleep 0.2 click --repeat " + std::to_string(clicks) +
                             " --delay 50 " + std::to_string(button) + " sleep 0.3");
    }

    std::optional<orvane::test::PortLock> mPortLock; // released after the stream and the program end
    ScratchDir mScratch;
    std::unique_ptr<orvane::test::RtspServer> mStream;
    std::unique_ptr<RunningApp> mApp;
};

// The stream's picture reaches "RAW" whole and upright; "360" is the view that the window shows;
// the title names the stream; nothing went wrong on the console.
TEST_F(WithStream, PublishesThePictureAndTheViewItShows)
{
    EXPECT_EQ(mApp->title(), titleFor(kTestStream));

    const cv::Mat raw = orvane::e2e::grabServer("RAW", mScratch);
    ASSERT_FALSE(raw.empty()) << "no frame from \"RAW\"";
    ASSERT_EQ(raw.size(), cv::Size(1920, 960));
    auto wrongSamples = [](const cv::Mat& picture, std::string* first) {
        int wrong = 0;
        for (const auto& sample : panorama::samples(picture.size())) {
            const cv::Vec3b seen = picture.at<cv::Vec3b>(sample.at);
            if (!panorama::near(seen, sample.colour) && !wrong++ && first)
                *first = sample.what + " shows " + std::to_string(seen[2]) + "," + std::to_string(seen[1]) + "," +
                         std::to_string(seen[0]) + " (RGB)";
        }
        return wrong;
    };
    std::string first;
    const int wrong = wrongSamples(raw, &first);
    cv::Mat turned;
    cv::flip(raw, turned, 0);
    EXPECT_EQ(wrong, 0) << "of " << panorama::samples(raw.size()).size() << " samples; first: " << first
                        << (wrongSamples(turned, nullptr) == 0 ? "; the picture arrives upside down" : "");

    const cv::Mat view = this->view();
    ASSERT_FALSE(view.empty()) << "no frame from \"360\"";
    ASSERT_EQ(view.size(), cv::Size(1920, 1080));
    const cv::Mat window = orvane::e2e::grabWindow(mApp->window(), mScratch);
    ASSERT_EQ(window.size(), cv::Size(960, 540));
    const double difference = meanAbsoluteDifference(coarse(view), coarse(window));
    EXPECT_LT(difference, 12.0) << "\"360\" and the window differ";
    // Not a black or a blank frame: the sphere and the black around it.
    EXPECT_GT(blackFraction(view), 0.1);
    EXPECT_LT(blackFraction(view), 0.8);

    EXPECT_EQ(countOf(mApp->collectLines(500ms), kReadFailed), 0);
    EXPECT_TRUE(mApp->lines().empty()) << mApp->lines().front();
}

// Each gesture through the X server moves the view its own way.
TEST_F(WithStream, MouseGesturesMoveTheView)
{
    struct Step {
        std::string what;
        cv::Mat before, after;
    };
    cv::Mat before = view();
    ASSERT_FALSE(before.empty());
    auto next = [&](const std::string& what) {
        cv::Mat after = view();
        EXPECT_FALSE(after.empty()) << what;
        Step step{what, before, after};
        before = after;
        return step;
    };

    // Right drag down and to the right: dolly in, the sphere grows.
    drag(3, 60, 60);
    Step s = next("right drag");
    EXPECT_LT(blackFraction(s.after), blackFraction(s.before) - 0.05) << s.what;
    // Wheel away from the user: dolly out, the sphere shrinks; back towards: it grows.
    wheel(4, 3);
    s = next("wheel up");
    EXPECT_GT(blackFraction(s.after), blackFraction(s.before) + 0.05) << s.what;
    wheel(5, 3);
    s = next("wheel down");
    EXPECT_LT(blackFraction(s.after), blackFraction(s.before) - 0.05) << s.what;
    // Dolly out again for room to pan.
    wheel(4, 4);
    before = view();

    // Middle drag to the right, Alt and left drag down: the sphere follows the cursor.
    drag(2, 150, 0);
    s = next("middle drag right");
    EXPECT_GT(litCentre(s.after).x, litCentre(s.before).x + 60) << s.what;
    EXPECT_NEAR(litCentre(s.after).y, litCentre(s.before).y, 30) << s.what;
    drag(1, 0, 100, "alt");
    s = next("alt left drag down");
    EXPECT_GT(litCentre(s.after).y, litCentre(s.before).y + 40) << s.what;
    EXPECT_NEAR(litCentre(s.after).x, litCentre(s.before).x, 30) << s.what;

    // Left drag to the right: the sphere turns about its centre, which stays put, and the picture
    // on it moves sideways, back again for a drag to the left.
    drag(1, 40, 0);
    s = next("left drag right");
    const int right = horizontalShift(s.before, s.after);
    EXPECT_NEAR(litCentre(s.after).x, litCentre(s.before).x, 20) << s.what;
    EXPECT_GT(meanAbsoluteDifference(coarse(s.before), coarse(s.after)), 3.0) << s.what;
    drag(1, -40, 0);
    s = next("left drag left");
    const int left = horizontalShift(s.before, s.after);
    std::cout << "tumble: drag right moved the picture " << right << " px, drag left " << left << " px" << std::endl;
    EXPECT_GT(right, 20);
    EXPECT_LT(left, -20);

    EXPECT_EQ(countOf(mApp->lines(), kReadFailed), 0);
}

// The stream server goes away mid-run and comes back: failed reads are reported, the program
// keeps running without growing, and quits cleanly.
TEST_F(WithStream, StreamServerStoppedAndStartedAgain)
{
    EXPECT_EQ(countOf(mApp->collectLines(500ms), kReadFailed), 0);
    mStream->stop();
    // The first read after the fault may wait for the reader's timeout, and a loaded machine may
    // still be working through pictures that arrived before the stop.
    std::vector<std::string> failing;
    for (int i = 0; i < 200 && countOf(failing, kReadFailed) == 0; ++i)
        failing = mApp->collectLines(100ms);
    ASSERT_GT(countOf(failing, kReadFailed), 0) << "no failed read within 20 s of the stop";
    // Memory across a few hundred failed ticks, once the failures have settled in.
    mApp->collectLines(1s);
    const long rssBefore = mApp->residentKib();
    failing = mApp->collectLines(8s);
    const long rssAfter = mApp->residentKib();
    // About 60 a second; a loose floor for a machine loaded with parallel tests.
    EXPECT_GT(countOf(failing, kReadFailed), 80);
    std::cout << "resident memory over " << countOf(failing, kReadFailed) << " failed ticks: " << rssBefore
              << " KiB -> " << rssAfter << " KiB" << std::endl;
    EXPECT_LT(rssAfter - rssBefore, 8 * 1024) << "grew over failed reads";

    mStream->start();
    const auto afterRestart = mApp->collectLines(2s);
    std::cout << "after the restart: " << countOf(afterRestart, kReadFailed) << " failed reads in 2 s" << std::endl;
    EXPECT_TRUE(mApp->process().running());
    EXPECT_EQ(mApp->title(), titleFor(kTestStream));
    EXPECT_FALSE(view().empty()) << "no \"360\" frame after the outage";
    for (const auto& line : mApp->lines())
        EXPECT_EQ(line, kReadFailed);
}

// No camera at the built-in address: one line at start, one a tick, and everything else goes on.
TEST(NoCamera, ReportsOnceAtStartThenEveryTickAndGoesOn)
{
    ScratchDir scratch;
    RunningApp app(ORVANE_DEFAULT_APP);
    ASSERT_TRUE(app.waitForFrameLoop()) << "no frame loop";
    const auto counted = app.collectLines(3s);
    const auto lines = app.lines();
    EXPECT_EQ(countOf(lines, "couldn't open stream"), 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "couldn't open stream");
    EXPECT_EQ(countOf(lines, kReadFailed), long(lines.size()) - 1) << "other lines on the console";
    // About 60 a second; a loose floor for a machine loaded with parallel tests, far above once.
    std::cout << countOf(counted, kReadFailed) << " failed reads in 3 s" << std::endl;
    EXPECT_GT(countOf(counted, kReadFailed), 30) << "over 3 s";

    EXPECT_EQ(app.title(), titleFor(kBuiltInAddress));
    const cv::Mat view = orvane::e2e::grabServer("360", scratch);
    EXPECT_EQ(view.size(), cv::Size(1920, 1080));
    EXPECT_TRUE(orvane::test::nodeListed("RAW"));
    EXPECT_EQ(app.terminate(), 0);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // Before any thread: a loopback of our own, then an X server and a PipeWire session inside it.
    std::string why;
    gPrivateNetwork = orvane::test::enterPrivateNetwork(&why);
    if (!gPrivateNetwork)
        std::cerr << "no private network (" << why << "): the fixed port on the shared loopback, in turn" << std::endl;
    const orvane::test::XServer display;
    display.makeDefault();
    const orvane::test::PipeWireSession pipeWire;
    return RUN_ALL_TESTS();
}
