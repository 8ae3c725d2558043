#pragma once

struct GLFWwindow;

namespace orvane::test {

// A hidden GLFW window with an OpenGL 3.2 core context, current on the calling thread while it lives.
// Needs an X display (the test command runs the tests under Xvfb).
class GlContext {
public:
    GlContext(int width = 64, int height = 64);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    GLFWwindow* window() const { return mWindow; }

private:
    GLFWwindow* mWindow = nullptr;
};

} // namespace orvane::test
