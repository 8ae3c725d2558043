#pragma once

#include "cinder/gl/gl.h"

#include <opencv2/core.hpp>

struct GLFWwindow;

namespace orvane::test {

// One GL 3.2 core context for the whole test process, made current on the main thread.
GLFWwindow* useGlContext();

// Level 0 of a texture, read back tightly packed as a matrix of the given type
// (format GL_RED, GL_RGB or GL_RGBA by its channel count), row 0 first.
cv::Mat readTexture(const ci::gl::Texture2dRef& texture, int cvType);

GLint texParameter(const ci::gl::Texture2dRef& texture, GLenum name);
GLint texLevelParameter(const ci::gl::Texture2dRef& texture, GLenum name);

// The RGBA pixel at (x, y) of the framebuffer bound for reading, y counted from the bottom.
cv::Vec4b readPixel(int x, int y);

} // namespace orvane::test
