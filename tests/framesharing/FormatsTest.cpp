// The pixel formats a client can choose: each gets the same upright picture, and V4L2 programs take
// the servers through PipeWire's V4L2 layer.
#include "framesharing/Server.h"

#include "Grabbed.h"
#include "PipeWireNodes.h"
#include "Process.h"
#include "Quadrants.h"
#include "SharingFixture.h"
#include "WaitUntil.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;
using namespace orvane::test::sharing;
using orvane::test::Process;
using orvane::test::waitUntil;

namespace {

// The four bytes of a pixel as a client may ask for them; the X formats' fourth byte is padding.
struct FormatCase {
    const char* name;
    bool opaque;
};

// A texture read back by each of the readback's paths.
struct PathCase {
    const char* name;
    bool flipped;
    int x, y, width, height, textureWidth, textureHeight;
    GLenum internalFormat;
};

constexpr uint8_t kAlpha = 128; // of the textures that have alpha

// Every pixel of a received picture (BGR) is the quadrant colour its place belongs to.
void expectEveryPixelInItsQuadrant(const cv::Mat& picture)
{
    cv::Mat expected(picture.size(), CV_8UC3);
    for (int row = 0; row < picture.rows; ++row)
        for (int column = 0; column < picture.cols; ++column) {
            const bool top = row < picture.rows / 2, left = column < picture.cols / 2;
            const Rgb& c = top ? (left ? kTopLeft : kTopRight) : (left ? kBottomLeft : kBottomRight);
            expected.at<cv::Vec3b>(row, column) = cv::Vec3b(c[2], c[1], c[0]);
        }
    cv::Mat difference;
    cv::absdiff(picture, expected, difference);
    EXPECT_EQ(cv::countNonZero(difference.reshape(1)), 0) << "pixels off their quadrant's colour";
}

class FormatTest : public FrameSharingTest, public ::testing::WithParamInterface<std::tuple<FormatCase, PathCase>> {};

// A client taking one format alone gets it, with the picture upright in the right colours, and the
// fourth byte the texture's alpha, or 255 in an X format.
TEST_P(FormatTest, ClientGetsTheUprightPictureInItsFormat)
{
    const auto& [format, path] = GetParam();
    const GLuint texture =
        makeQuadrantTexture(path.textureWidth, path.textureHeight, path.flipped, {0, 0, 0}, path.internalFormat, kAlpha);
    framesharing::Server server("RAW");
    Process grabber = startGrabber("RAW", 1, mDir, format.name);
    const std::vector<GrabbedFrame> frames = grabbedWhile(grabber, mDir, [&] {
        server.publishFrame(texture, GL_TEXTURE_2D, path.x, path.y, path.width, path.height, path.textureWidth,
                            path.textureHeight, path.flipped);
    });
    glDeleteTextures(1, &texture);
    ASSERT_EQ(frames.size(), 1u);
    std::string expectedFormat = format.name;
    for (char& c : expectedFormat)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(frames[0].format, expectedFormat);
    ASSERT_EQ(frames[0].rgba.size(), cv::Size(path.width, path.height));
    expectEveryPixelInItsQuadrant(frames[0].picture);
    const uint8_t fourth = format.opaque || path.internalFormat == GL_RGB8 ? 255 : kAlpha;
    cv::Mat alpha;
    cv::extractChannel(frames[0].rgba, alpha, 3);
    EXPECT_EQ(cv::countNonZero(alpha != fourth), 0) << "every fourth byte should be " << int(fourth);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatTest,
    ::testing::Combine(::testing::Values(FormatCase{"RGBA", false}, FormatCase{"RGBx", true},
                                         FormatCase{"BGRA", false}, FormatCase{"BGRx", true}),
                       ::testing::Values(PathCase{"RowZeroBottom", false, 0, 0, 63, 37, 63, 37, GL_RGBA8},
                                         PathCase{"RowZeroTopWhole", true, 0, 0, 64, 48, 64, 48, GL_RGBA8},
                                         PathCase{"RowZeroTopRegion", true, 16, 8, 32, 16, 64, 32, GL_RGBA8},
                                         PathCase{"RgbRowZeroBottom", false, 0, 0, 63, 37, 63, 37, GL_RGB8})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// The servers as the program makes them: "RAW" the stream picture (an RGB8 texture), "360" the
// rendered view (RGBA), each with row 0 the picture's bottom row.
struct ServerCase {
    const char* name;
    int width, height;
    GLenum internalFormat;
};

void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }

class V4l2Test : public FrameSharingTest, public ::testing::WithParamInterface<ServerCase> {};

// ffmpeg's V4L2 input, through PipeWire's V4L2 layer aimed at the server's node, takes a frame of the
// server's size, upright and in the right colours.
TEST_P(V4l2Test, V4l2ProgramTakesTheServer)
{
    const ServerCase& c = GetParam();
    const GLuint texture = makeQuadrantTexture(c.width, c.height, false, {0, 0, 0}, c.internalFormat);
    framesharing::Server server(c.name);
    auto publish = [&] {
        server.publishFrame(texture, GL_TEXTURE_2D, 0, 0, c.width, c.height, c.width, c.height, false);
    };
    std::string serial;
    ASSERT_TRUE(waitUntil(
        [&] {
            publish();
            const auto nodes = orvane::test::listNodes();
            const orvane::test::NodeProperties* node = orvane::test::findNode(nodes, c.name);
            if (node && node->count("object.serial"))
                serial = node->at("object.serial");
            return !serial.empty();
        },
        20s, 10ms))
        << "no node " << c.name;

    const std::filesystem::path picture = mDir / "v4l2.png";
    Process::Options options = Process::toFile((mDir / "ffmpeg.log").string());
    options.env["PIPEWIRE_V4L2_TARGET"] = serial;
    Process ffmpeg("pw-v4l2",
                   {"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "v4l2", "-i", "/dev/video0", "-frames:v", "1",
                    "-y", picture.string()},
                   options);
    publishUntilExited(ffmpeg, publish, 30s);
    glDeleteTextures(1, &texture);
    ASSERT_TRUE(ffmpeg.wait(5s)) << "ffmpeg took no frame";
    ASSERT_EQ(ffmpeg.exitCode(), 0) << orvane::test::runCommand("cat '" + (mDir / "ffmpeg.log").string() + "'");
    const cv::Mat image = cv::imread(picture.string());
    ASSERT_EQ(image.size(), cv::Size(c.width, c.height));
    expectQuadrants(image);
}

INSTANTIATE_TEST_SUITE_P(Servers, V4l2Test,
                         ::testing::Values(ServerCase{"RAW", 1920, 960, GL_RGB8}, ServerCase{"360", 1920, 1080, GL_RGBA8}),
                         [](const auto& info) { return info.param.name == std::string("360") ? "View" : "Raw"; });

} // namespace
