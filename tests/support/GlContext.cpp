/*
 * Creates a hidden GLFW window whose OpenGL 3.2 core context is current on the constructing
 * thread, and tears it down in reverse order. ScopedGlfwErrors installs a callback that writes
 * into a file-level string, but only while the constructor runs. A failing glfwInit or
 * glfwCreateWindow therefore reports GLFW's own description in the exception. The previous
 * callback is put back whether the constructor returns or throws.
 */
#include "GlContext.h"

#include "cinder/gl/Context.h"

#include <GLFW/glfw3.h>

#include <stdexcept>
#include <string>

namespace orvane::test {

namespace gl = cinder::gl;

namespace {

// GLFW's description of the last fault, for the exception that reports it.
std::string lastGlfwError;

void keepGlfwError(int, const char* description)
{
    lastGlfwError = description ? description : "no description";
}

// GLFW's errors kept while it lives; the previous callback back on destruction.
class ScopedGlfwErrors {
public:
    // The message is reset first, so a failure that GLFW reports no error for does not show the
    // description of an older fault.
    ScopedGlfwErrors() : mPrevious(glfwSetErrorCallback(&keepGlfwError)) { lastGlfwError = "no GLFW error reported"; }
    ~ScopedGlfwErrors() { glfwSetErrorCallback(mPrevious); }
    ScopedGlfwErrors(const ScopedGlfwErrors&) = delete;
    ScopedGlfwErrors& operator=(const ScopedGlfwErrors&) = delete;

private:
    GLFWerrorfun mPrevious;
};

} // namespace

GlContext::GlContext(int width, int height)
{
    const ScopedGlfwErrors errors;
    if (!glfwInit())
        throw std::runtime_error("glfwInit failed: " + lastGlfwError);
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    mWindow = glfwCreateWindow(width, height, "test", nullptr, nullptr);
    if (!mWindow)
        throw std::runtime_error("could not create a GL 3.2 core context: " + lastGlfwError);
    glfwMakeContextCurrent(mWindow);
}

GlContext::~GlContext()
{
    // The window is handed to gl::Context::release while it still exists. Only after that is the
    // context made non-current and the window destroyed.
    gl::Context::release(mWindow);
    glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(mWindow);
}

} // namespace orvane::test
