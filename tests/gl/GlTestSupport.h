#pragma once

#include "cinder/gl/gl.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

struct GLFWwindow;

namespace orvane::test {

// One GL 3.2 core context for the whole test process, made current on the main thread.
GLFWwindow* useGlContext();

// A test on the shared context that starts with no GL error pending and must end with none.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useGlContext();
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }
};

// Level 0 of a texture, read back tightly packed as a matrix of the given type
// (format GL_RED, GL_RGB or GL_RGBA by its channel count), row 0 first.
cv::Mat readTexture(const ci::gl::Texture2dRef& texture, int cvType);

GLint texParameter(const ci::gl::Texture2dRef& texture, GLenum name);
GLint texLevelParameter(const ci::gl::Texture2dRef& texture, GLenum name);

// The RGBA pixel at (x, y) of the framebuffer bound for reading, y counted from the bottom.
cv::Vec4b readPixel(int x, int y);

} // namespace orvane::test
