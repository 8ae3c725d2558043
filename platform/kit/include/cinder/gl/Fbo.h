#pragma once

// Framebuffer objects with one colour texture at colour attachment 0 and an optional depth
// renderbuffer.

#include "cinder/Area.h"
#include "cinder/gl/Texture.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace cinder::gl {

class Fbo;
using FboRef = std::shared_ptr<Fbo>;

class FboException : public std::runtime_error {
public:
    explicit FboException(const std::string& message) : std::runtime_error(message) {}
};

class FboExceptionInvalidSpecification : public FboException {
public:
    explicit FboExceptionInvalidSpecification(const std::string& message) : FboException(message) {}
};

class Fbo {
public:
    class Format {
    public:
        // A colour texture in the default colour-texture format, a 24-bit depth buffer, no depth
        // texture, no stencil, no multisampling.
        Format();

        // RGBA8 (RGB8 without alpha), linear filters, clamped to the edge, one level, immutable storage.
        static Texture::Format getDefaultColorTextureFormat(bool alpha = true);

        Format& colorTexture(const Texture::Format& format = getDefaultColorTextureFormat(true));
        Format& disableColor() { mColorTexture = false; return *this; }
        Format& depthBuffer(bool enable = true) { mDepthBuffer = enable; return *this; }
        Format& depthBufferInternalFormat(GLint internalFormat) { mDepthInternalFormat = internalFormat; return *this; }

        bool hasColorTexture() const { return mColorTexture; }
        const Texture::Format& getColorTextureFormat() const { return mColorTextureFormat; }
        bool hasDepthBuffer() const { return mDepthBuffer; }
        GLint getDepthBufferInternalFormat() const { return mDepthInternalFormat; }
        bool hasDepthTexture() const { return false; }
        bool hasStencilBuffer() const { return false; }
        int getSamples() const { return 0; }
        int getCoverageSamples() const { return 0; }

    private:
        bool mColorTexture = true;
        Texture::Format mColorTextureFormat;
        bool mDepthBuffer = true;
        GLint mDepthInternalFormat = GL_DEPTH_COMPONENT24;
    };

    // Raises FboExceptionInvalidSpecification when the framebuffer is incomplete.
    static FboRef create(int width, int height, const Format& format = Format());

    ~Fbo();
    Fbo(const Fbo&) = delete;
    Fbo& operator=(const Fbo&) = delete;

    GLuint getId() const { return mId; }
    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }
    ivec2 getSize() const { return {mWidth, mHeight}; }
    Area getBounds() const { return Area(0, 0, mWidth, mHeight); }
    float getAspectRatio() const { return mHeight ? float(mWidth) / float(mHeight) : 1.0f; }
    const Format& getFormat() const { return mFormat; }

    // The texture at colour attachment 0 (empty when the format has no colour texture).
    const Texture2dRef& getColorTexture() const { return mColorTexture; }

private:
    Fbo(int width, int height, const Format& format);
    void init();

    GLuint mId = 0;
    GLuint mDepthRenderbuffer = 0;
    int mWidth;
    int mHeight;
    Format mFormat;
    Texture2dRef mColorTexture;
};

} // namespace cinder::gl
