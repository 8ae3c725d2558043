/*
 * Checks the test RTSP server by reading its stream through livestream::Capture: the decoded
 * picture at two sizes, several clients at once, stop and restart on one URL, a frozen server,
 * fixed ports and a private network. openStream gives null and readFrame an empty Mat on failure,
 * so each test asserts on those before comparing pictures with expectPanorama.
 */
#include "PrivateNetwork.h"
#include "RtspServer.h"
#include "TestPanorama.h"

#include "livestream/Capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

using orvane::test::RtspServer;
namespace panorama = orvane::test::panorama;

namespace {

// The stream read through the program's own capture (over TCP, so a loaded machine loses no packets),
// or null when it does not open.
std::unique_ptr<livestream::Capture> openStream(const std::string& url, int readTimeoutMs = 10000)
{
    auto capture = std::make_unique<livestream::Capture>();
    // Options are property/value pairs: a 20 s open timeout and the caller's read timeout, which
    // the frozen-server test lowers to 1 s.
    if (!capture->open(url, cv::CAP_ANY, {cv::CAP_PROP_OPEN_TIMEOUT_MSEC, 20000, cv::CAP_PROP_READ_TIMEOUT_MSEC, readTimeoutMs}))
        return nullptr;
    return capture;
}

// Reads a few frames, so the checked one is not the very first after the key frame.
cv::Mat readFrame(cv::VideoCapture& capture, int frames = 5)
{
    cv::Mat frame;
    // Any failed read returns an empty Mat, which expectPanorama then rejects.
    for (int i = 0; i < frames; ++i)
        if (!capture.read(frame))
            return {};
    return frame;
}

void expectPanorama(const cv::Mat& frame, cv::Size size)
{
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame.size(), size);
    EXPECT_EQ(frame.type(), CV_8UC3);
    // mismatches gives "" when the frame matches the test panorama, otherwise a description
    // printed on failure.
    EXPECT_EQ(panorama::mismatches(frame), "");
}

class StreamPicture : public ::testing::TestWithParam<cv::Size> {
};

} // namespace

TEST_P(StreamPicture, DecodesToTheTestPanoramaInBgr)
{
    const cv::Size size = GetParam();
    RtspServer server({size.width, size.height});
    const auto capture = openStream(server.url());
    ASSERT_TRUE(capture) << server.url();
    expectPanorama(readFrame(*capture), size);
}

// Instance names come from the size, so the larger case ends in /3840x1920.
INSTANTIATE_TEST_SUITE_P(Sizes, StreamPicture, ::testing::Values(cv::Size(1920, 960), cv::Size(3840, 1920)),
    [](const auto& info) { return std::to_string(info.param.width) + "x" + std::to_string(info.param.height); });

TEST(RtspServer, ServesOneStreamToSeveralClients)
{
    RtspServer server;
    const auto first = openStream(server.url()), second = openStream(server.url());
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    expectPanorama(readFrame(*first), {1920, 960});
    expectPanorama(readFrame(*second), {1920, 960});
}

TEST(RtspServer, StopBreaksReadsAndAFreshCaptureOpensAfterRestart)
{
    RtspServer server;
    const std::string url = server.url();
    const auto capture = openStream(url);
    ASSERT_TRUE(capture);
    ASSERT_FALSE(readFrame(*capture).empty());

    server.stop();
    EXPECT_FALSE(server.serving());
    // Frames already buffered may still come; a closed server connection ends the stream.
    bool failed = false;
    cv::Mat frame;
    // Up to 300 reads leave room for buffered frames; the loop ends at the first failure.
    for (int i = 0; i < 300 && !failed; ++i)
        failed = !capture->read(frame);
    EXPECT_TRUE(failed);
    // A failed read is expected to leave the frame empty.
    EXPECT_TRUE(frame.empty());
    // While stopped, a fresh open on the same URL must fail.
    EXPECT_FALSE(openStream(url));

    server.start();
    EXPECT_EQ(server.url(), url);
    const auto again = openStream(url);
    ASSERT_TRUE(again);
    expectPanorama(readFrame(*again), {1920, 960});
}

TEST(RtspServer, ASilentServerFailsReadsAfterTheCapturesReadTimeout)
{
    RtspServer server;
    const auto capture = openStream(server.url(), 1000);
    ASSERT_TRUE(capture);
    ASSERT_FALSE(readFrame(*capture).empty());
    // With the 1000 ms read timeout set above, a read must fail within the 300 tries while the
    // server stays silent.
    server.freeze();
    bool failed = false;
    cv::Mat frame;
    for (int i = 0; i < 300 && !failed; ++i)
        failed = !capture->read(frame);
    EXPECT_TRUE(failed);
    // The server is thawed again before it goes out of scope.
    server.thaw();
}

TEST(RtspServer, ServesOnAGivenPortAndRefusesATakenOne)
{
    RtspServer first;
    RtspServer::Options options;
    options.port = first.port();
    // A second server on a port the first still holds must throw.
    EXPECT_THROW(RtspServer{options}, std::runtime_error);

    RtspServer::Options other;
    other.port = first.port();
    // Stopping the first frees its port for second; port() still gives the number afterwards.
    first.stop();
    RtspServer second(other);
    EXPECT_EQ(second.url(), "rtsp://127.0.0.1:" + std::to_string(first.port()) + "/orvane");
    EXPECT_TRUE(openStream(second.url()));
}

TEST(RtspServer, APrivateNetworkServesOnAPortThatIsTakenOutsideIt)
{
    RtspServer outside;
    std::string why;
    // The test is skipped, with the reason given, where no private network can be entered.
    if (!orvane::test::enterPrivateNetwork(&why))
        GTEST_SKIP() << why;
    RtspServer::Options options;
    options.port = outside.port();
    // Inside the private network, the port that outside holds is free to bind.
    RtspServer inside(options);
    const auto capture = openStream(inside.url());
    ASSERT_TRUE(capture);
    expectPanorama(readFrame(*capture), {1920, 960});
}
