#include "framesharing/ApplicationName.h"
#include "framesharing/Observer.h"
#include "framesharing/Server.h"
#include "framesharing/ServerHolder.h"

#include "ChildProcess.h"
#include "GlContext.h"
#include "PipeWireSession.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using orvane::test::ChildProcess;
using orvane::test::GlContext;
using orvane::test::PipeWireSession;
using orvane::test::runAndCapture;

namespace {

using Rgb = std::array<uint8_t, 3>;

// The picture as it should reach a client, upright: four quadrants.
constexpr Rgb kTopLeft{255, 0, 0}, kTopRight{0, 255, 0}, kBottomLeft{0, 0, 255}, kBottomRight{255, 255, 0};

// An RGBA texture of the quadrant picture; rowZeroIsTop chooses which picture row goes to texture row 0.
GLuint makeQuadrantTexture(int width, int height, bool rowZeroIsTop, Rgb tint = {0, 0, 0})
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int row = 0; row < height; ++row) {
        const int pictureRow = rowZeroIsTop ? row : height - 1 - row;
        for (int column = 0; column < width; ++column) {
            const bool top = pictureRow < height / 2, left = column < width / 2;
            const Rgb& c = top ? (left ? kTopLeft : kTopRight) : (left ? kBottomLeft : kBottomRight);
            uint8_t* p = &pixels[(static_cast<size_t>(row) * width + column) * 4];
            for (int i = 0; i < 3; ++i)
                p[i] = static_cast<uint8_t>(c[i] ^ tint[i]);
            p[3] = 255;
        }
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

Rgb pixelAt(const cv::Mat& image, int x, int y)
{
    const cv::Vec3b bgr = image.at<cv::Vec3b>(y, x);
    return {bgr[2], bgr[1], bgr[0]};
}

// Checks the four quadrant colours (sampled away from the edges) of a received picture.
void expectQuadrants(const cv::Mat& image, Rgb tint = {0, 0, 0})
{
    ASSERT_FALSE(image.empty());
    auto tinted = [&](Rgb c) { return Rgb{uint8_t(c[0] ^ tint[0]), uint8_t(c[1] ^ tint[1]), uint8_t(c[2] ^ tint[2])}; };
    const int w = image.cols, h = image.rows;
    EXPECT_EQ(pixelAt(image, w / 4, h / 4), tinted(kTopLeft));
    EXPECT_EQ(pixelAt(image, 3 * w / 4, h / 4), tinted(kTopRight));
    EXPECT_EQ(pixelAt(image, w / 4, 3 * h / 4), tinted(kBottomLeft));
    EXPECT_EQ(pixelAt(image, 3 * w / 4, 3 * h / 4), tinted(kBottomRight));
}

// GStreamer's PipeWire source taking frames from a node by name and writing them as PNG files.
class Client {
public:
    Client(const std::string& target, const std::filesystem::path& directory, int frames = 1)
        : mPattern((directory / (target + "-%03d.png")).string()),
          mProcess({"timeout", "20s", "gst-launch-1.0", "-q", "pipewiresrc", "target-object=" + target,
                    "num-buffers=" + std::to_string(frames), "!", "videoconvert", "!", "pngenc", "!",
                    "multifilesink", "location=" + mPattern},
                   (directory / (target + ".log")).string())
    {
    }
    bool running() { return mProcess.running(); }
    int wait() { return mProcess.wait(); }
    cv::Mat frame(int index) const
    {
        char name[512];
        std::snprintf(name, sizeof(name), mPattern.c_str(), index);
        return cv::imread(name, cv::IMREAD_COLOR);
    }

private:
    std::string mPattern;
    ChildProcess mProcess;
};

// Calls publish once a tick on this (the GL) thread until every client has exited or 25 s passed.
void publishWhile(const std::vector<Client*>& clients, const std::function<void()>& publish)
{
    const auto end = std::chrono::steady_clock::now() + 25s;
    auto anyRunning = [&] {
        bool running = false;
        for (Client* client : clients)
            running = client->running() || running;
        return running;
    };
    while (anyRunning() && std::chrono::steady_clock::now() < end) {
        publish();
        std::this_thread::sleep_for(10ms);
    }
}

std::string nodeList() { return runAndCapture({"pw-cli", "ls", "Node"}); }

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

class FrameSharingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mDir = std::filesystem::path(mSession.runtimeDir()) / "frames";
        std::filesystem::create_directories(mDir);
    }
    void TearDown() override { framesharing::setObserver(nullptr); }

    PipeWireSession mSession;
    GlContext mGl;
    std::filesystem::path mDir;
};

struct OrientationCase {
    const char* name;
    bool flipped;
    int x, y, width, height, textureWidth, textureHeight;
};

void PrintTo(const OrientationCase& c, std::ostream* os) { *os << c.name; }

class OrientationTest : public FrameSharingTest, public ::testing::WithParamInterface<OrientationCase> {};

// A client receives the picture upright whichever way the texture's rows run, for a whole texture
// and for a region of a larger one.
TEST_P(OrientationTest, ClientReceivesUprightPicture)
{
    const OrientationCase& c = GetParam();
    // flipped set: row 0 is the top row; clear: row 0 is the bottom row.
    const GLuint texture = makeQuadrantTexture(c.textureWidth, c.textureHeight, c.flipped);
    framesharing::Server server("RAW");
    Client client("RAW", mDir);
    publishWhile({&client}, [&] {
        server.publishFrame(texture, GL_TEXTURE_2D, c.x, c.y, c.width, c.height, c.textureWidth, c.textureHeight,
                            c.flipped);
    });
    ASSERT_EQ(client.wait(), 0);
    const cv::Mat image = client.frame(0);
    ASSERT_EQ(image.cols, c.width);
    ASSERT_EQ(image.rows, c.height);
    // A region centred on the picture shows the four quadrants around its centre.
    expectQuadrants(image);
    glDeleteTextures(1, &texture);
}

INSTANTIATE_TEST_SUITE_P(Flags, OrientationTest,
                         ::testing::Values(OrientationCase{"RowZeroBottom", false, 0, 0, 64, 48, 64, 48},
                                           OrientationCase{"RowZeroTop", true, 0, 0, 64, 48, 64, 48},
                                           OrientationCase{"RegionRowZeroBottom", false, 16, 8, 32, 16, 64, 32},
                                           OrientationCase{"RegionRowZeroTop", true, 16, 8, 32, 16, 64, 32}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
