#include "GlContext.h"

#include "cinder/gl/Context.h"

#include <GLFW/glfw3.h>

#include <stdexcept>

namespace orvane::test {

namespace gl = cinder::gl;

GlContext::GlContext(int width, int height)
{
    if (!glfwInit())
        throw std::runtime_error("glfwInit failed (is DISPLAY set?)");
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    mWindow = glfwCreateWindow(width, height, "test", nullptr, nullptr);
    if (!mWindow)
        throw std::runtime_error("could not create a GL 3.2 core context");
    glfwMakeContextCurrent(mWindow);
}

GlContext::~GlContext()
{
    gl::Context::release(mWindow);
    glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(mWindow);
}

} // namespace orvane::test
