// Figures for turning a stream picture (8-bit BGR) into a texture, as the frame loop does every
// tick: the kit's path beside the alternatives it was chosen over.

#include "GlTestSupport.h"

#include "cinder/ImageSourceCvMat.h"
#include "cinder/gl/Texture.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace gl = ci::gl;

namespace {

using Clock = std::chrono::steady_clock;

void report(const char* what, int w, int h, const std::function<void()>& step)
{
    step(); // warm-up
    std::vector<double> ms;
    for (int i = 0; i < 20; ++i) {
        const auto t0 = Clock::now();
        step();
        glFinish();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    std::printf("%-44s %4dx%-4d  median %7.2f ms  min %7.2f ms  mean %7.2f ms\n", what, w, h, ms[ms.size() / 2],
                ms.front(), sum / double(ms.size()));
}

// A raw upload of prepared pixels into a new texture, for comparison.
void rawUpload(const cv::Mat& pixels, GLenum format)
{
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, pixels.cols, pixels.rows, 0, format, GL_UNSIGNED_BYTE, pixels.data);
    glFinish();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &id);
}

} // namespace

int main()
{
    orvane::test::useGlContext();
    for (const cv::Size size : {cv::Size(1920, 960), cv::Size(3840, 1920)}) {
        cv::Mat picture(size, CV_8UC3);
        cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(255));
        cv::Mat a, b;

        report("Texture2d::create (flip + GL_BGR upload)", size.width, size.height,
               [&] { gl::Texture2d::create(ci::fromOcv(picture)); });
        report("  alt: cvtColor + flip + GL_RGB upload", size.width, size.height, [&] {
            cv::cvtColor(picture, a, cv::COLOR_BGR2RGB);
            cv::flip(a, b, 0);
            rawUpload(b, GL_RGB);
        });
        report("  part: cv::flip alone", size.width, size.height, [&] { cv::flip(picture, a, 0); });
        report("  part: cvtColor BGR2RGB alone", size.width, size.height,
               [&] { cv::cvtColor(picture, a, cv::COLOR_BGR2RGB); });
        report("  part: GL_BGR upload alone", size.width, size.height, [&] { rawUpload(picture, GL_BGR); });
        report("  part: GL_RGB upload alone", size.width, size.height, [&] { rawUpload(picture, GL_RGB); });
    }
    return 0;
}
