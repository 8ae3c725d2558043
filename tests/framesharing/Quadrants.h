#pragma once

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace orvane::test::sharing {

using Rgb = std::array<uint8_t, 3>;

// The picture as it should reach a client, upright: four quadrants.
constexpr Rgb kTopLeft{255, 0, 0}, kTopRight{0, 255, 0}, kBottomLeft{0, 0, 255}, kBottomRight{255, 255, 0};

// An RGBA texture of the quadrant picture, of the alpha given; rowZeroIsTop chooses which picture row
// goes to texture row 0.
inline GLuint makeQuadrantTexture(int width, int height, bool rowZeroIsTop, Rgb tint = {0, 0, 0},
                                  GLenum internalFormat = GL_RGBA8, uint8_t alpha = 255)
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
            p[3] = alpha;
        }
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

inline Rgb pixelAt(const cv::Mat& image, int x, int y)
{
    const cv::Vec3b bgr = image.at<cv::Vec3b>(y, x);
    return {bgr[2], bgr[1], bgr[0]};
}

// Checks the four quadrant colours (sampled away from the edges) of a received picture.
inline void expectQuadrants(const cv::Mat& image, Rgb tint = {0, 0, 0})
{
    ASSERT_FALSE(image.empty());
    auto tinted = [&](Rgb c) { return Rgb{uint8_t(c[0] ^ tint[0]), uint8_t(c[1] ^ tint[1]), uint8_t(c[2] ^ tint[2])}; };
    const int w = image.cols, h = image.rows;
    EXPECT_EQ(pixelAt(image, w / 4, h / 4), tinted(kTopLeft));
    EXPECT_EQ(pixelAt(image, 3 * w / 4, h / 4), tinted(kTopRight));
    EXPECT_EQ(pixelAt(image, w / 4, 3 * h / 4), tinted(kBottomLeft));
    EXPECT_EQ(pixelAt(image, 3 * w / 4, 3 * h / 4), tinted(kBottomRight));
}

} // namespace orvane::test::sharing
