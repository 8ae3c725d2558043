#pragma once

#include <memory>

struct GLFWwindow;

namespace cinder::app {

class Renderer;
using RendererRef = std::shared_ptr<Renderer>;

// What draws into a window. The launch settings hold the application's default renderer; each
// window gets its own copy (clone), which asks for the window's context and then drives it.
class Renderer {
public:
    virtual ~Renderer() = default;

    // A new renderer with the same options, not yet bound to a window.
    virtual RendererRef clone() const = 0;

    // Sets the window-creation hints that describe the context and its default framebuffer.
    virtual void applyWindowHints() const = 0;
    // Takes over the window's freshly created context: makes it current and sets it up.
    virtual void setup(GLFWwindow* window) = 0;
    // Lets go of the window before it is destroyed.
    virtual void release() = 0;

    virtual void makeCurrentContext() = 0;
    virtual void swapBuffers() = 0;
    // Called first on every resize of the window.
    virtual void defaultResize() = 0;

protected:
    Renderer() = default;
    Renderer(const Renderer&) = default;
    Renderer& operator=(const Renderer&) = default;
};

} // namespace cinder::app
