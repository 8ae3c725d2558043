/*
 * Declares the OpenGL renderer and its Options, which carry the context profile and version and
 * the depth, stencil and multisample choices. The options are fixed at construction and read back
 * through getOptions. The Renderer overrides apply them as window hints, take a native window in
 * setup, and then make its context current, swap its buffers and resize its viewport.
 */
#pragma once

#include "cinder/app/Renderer.h"

namespace cinder::app {

class RendererGl;
using RendererGlRef = std::shared_ptr<RendererGl>;

// The OpenGL renderer: its window's context is double-buffered, with the depth, stencil and
// multisample buffers its options ask for, and presents with a swap interval of 1.
class RendererGl : public Renderer {
public:
    // Each chaining setter returns *this, so calls can be strung together (for example
    // coreProfile().version(4, 1).msaa(4)); each set* form writes the same field without returning
    // anything.
    class Options {
    public:
        Options() = default;

        Options& coreProfile(bool enable = true) { mCoreProfile = enable; return *this; }
        bool getCoreProfile() const { return mCoreProfile; }
        void setCoreProfile(bool enable) { mCoreProfile = enable; }

        Options& version(int major, int minor) { mVersionMajor = major; mVersionMinor = minor; return *this; }
        int getVersionMajor() const { return mVersionMajor; }
        int getVersionMinor() const { return mVersionMinor; }
        // Goes through version so that the major and minor numbers are always written as a pair.
        void setVersion(int major, int minor) { version(major, minor); }

        // Samples of the default framebuffer; 0 asks for no multisampling.
        Options& msaa(int samples) { mMsaaSamples = samples; return *this; }
        int getMsaa() const { return mMsaaSamples; }
        void setMsaa(int samples) { mMsaaSamples = samples; }

        Options& stencil(bool enable = true) { mStencil = enable; return *this; }
        bool getStencil() const { return mStencil; }
        void setStencil(bool enable) { mStencil = enable; }

        Options& depthBufferDepth(int bits) { mDepthBufferDepth = bits; return *this; }
        int getDepthBufferDepth() const { return mDepthBufferDepth; }
        void setDepthBufferDepth(int bits) { mDepthBufferDepth = bits; }

    private:
        // The defaults ask for a 3.2 core profile with a 24-bit depth buffer, no stencil and no
        // multisampling.
        bool mCoreProfile = true;
        int mVersionMajor = 3;
        int mVersionMinor = 2;
        int mMsaaSamples = 0;
        bool mStencil = false;
        int mDepthBufferDepth = 24;
    };

    RendererGl();
    // Explicit so that Options never turns into a renderer by implicit conversion.
    explicit RendererGl(const Options& options) : mOptions(options) {}
    // Builds with make_shared, so the constructors it reaches must stay public.
    static RendererGlRef create() { return std::make_shared<RendererGl>(); }
    static RendererGlRef create(const Options& options) { return std::make_shared<RendererGl>(options); }

    const Options& getOptions() const { return mOptions; }

    RendererRef clone() const override;
    void applyWindowHints() const override;
    void setup(GLFWwindow* window) override;
    void release() override;
    void makeCurrentContext() override;
    void swapBuffers() override;
    // Sets the viewport to the window's whole framebuffer.
    void defaultResize() override;

private:
    Options mOptions;
    // Starts null until setup is given a window.
    GLFWwindow* mWindow = nullptr;
};

} // namespace cinder::app
