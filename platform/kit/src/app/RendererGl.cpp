/*
 * Drives an OpenGL context through GLFW. Window hints come before creation, then setup binds the
 * native window, and later calls make it current, swap buffers and size the viewport. Before setup
 * or after release, those calls do nothing.
 */
#include "cinder/app/RendererGl.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

namespace cinder::app {

RendererGl::RendererGl() = default;

RendererRef RendererGl::clone() const
{
    return std::make_shared<RendererGl>(mOptions);
}

void RendererGl::applyWindowHints() const
{
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
    glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
    // The requested version, profile, depth, stencil and samples apply to the next created window
    // only.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, mOptions.getVersionMajor());
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, mOptions.getVersionMinor());
    if (mOptions.getCoreProfile()) {
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    }
    glfwWindowHint(GLFW_DEPTH_BITS, mOptions.getDepthBufferDepth());
    glfwWindowHint(GLFW_STENCIL_BITS, mOptions.getStencil() ? 8 : 0);
    glfwWindowHint(GLFW_SAMPLES, mOptions.getMsaa() > 0 ? mOptions.getMsaa() : 0);
}

void RendererGl::setup(GLFWwindow* window)
{
    mWindow = window;
    makeCurrentContext();
    // An interval of 1 makes each swap wait for one vertical retrace.
    glfwSwapInterval(1);
    if (mOptions.getMsaa() > 0)
        glEnable(GL_MULTISAMPLE);
}

void RendererGl::release()
{
    // Releases the context only if it is current, so another window's current context is left
    // alone.
    if (mWindow && glfwGetCurrentContext() == mWindow)
        glfwMakeContextCurrent(nullptr);
    mWindow = nullptr;
}

void RendererGl::makeCurrentContext()
{
    if (mWindow)
        glfwMakeContextCurrent(mWindow);
}

void RendererGl::swapBuffers()
{
    if (mWindow)
        glfwSwapBuffers(mWindow);
}

void RendererGl::defaultResize()
{
    if (!mWindow)
        return;
    makeCurrentContext();
    int width = 0, height = 0;
    // Uses the framebuffer size in pixels, which can differ from the window size on scaled
    // displays, so the viewport covers every pixel.
    glfwGetFramebufferSize(mWindow, &width, &height);
    glViewport(0, 0, width, height);
}

} // namespace cinder::app
