/*
 * Creates a framebuffer object with an optional colour texture and an optional depth renderbuffer,
 * both sized to the Fbo, and throws if the result is not complete. create runs init after
 * construction, so a failed completeness check throws out of create. Without a colour texture, the
 * draw and read buffers are set to none, which allows a depth-only target.
 */
#include "cinder/gl/Fbo.h"

#include "cinder/gl/scoped.h"
#include "Current.h"

#include <sstream>

namespace cinder::gl {

namespace {

const char* statusName(GLenum status)
{
    switch (status) {
    case GL_FRAMEBUFFER_UNDEFINED: return "GL_FRAMEBUFFER_UNDEFINED";
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "GL_FRAMEBUFFER_UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    default: return "unknown status";
    }
}

} // namespace

// A default format starts with the RGBA colour texture format.
Fbo::Format::Format() : mColorTextureFormat(getDefaultColorTextureFormat(true)) {}

// Linear filtering, clamped edges and no mipmaps. Immutable storage is requested, and
// Texture2d::create honours it only where texture storage is available.
Texture::Format Fbo::Format::getDefaultColorTextureFormat(bool alpha)
{
    return Texture::Format()
        .internalFormat(alpha ? GL_RGBA8 : GL_RGB8)
        .minFilter(GL_LINEAR)
        .magFilter(GL_LINEAR)
        .wrap(GL_CLAMP_TO_EDGE)
        .mipmap(false)
        .immutableStorage(true);
}

Fbo::Format& Fbo::Format::colorTexture(const Texture::Format& format)
{
    // Setting a format also turns the colour texture on.
    mColorTexture = true;
    mColorTextureFormat = format;
    return *this;
}

Fbo::Fbo(int width, int height, const Format& format) : mWidth(width), mHeight(height), mFormat(format) {}

Fbo::~Fbo()
{
    // With no current context there is nothing to delete the names on, so they are left alone.
    if (!detail::contextCurrent())
        return;
    if (mDepthRenderbuffer)
        glDeleteRenderbuffers(1, &mDepthRenderbuffer);
    if (mId)
        glDeleteFramebuffers(1, &mId);
}

FboRef Fbo::create(int width, int height, const Format& format)
{
    FboRef fbo(new Fbo(width, height, format));
    fbo->init();
    return fbo;
}

void Fbo::init()
{
    glGenFramebuffers(1, &mId);
    ScopedFramebuffer bind(GL_FRAMEBUFFER, mId);

    if (mFormat.hasColorTexture()) {
        mColorTexture = Texture2d::create(mWidth, mHeight, mFormat.getColorTextureFormat());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, mColorTexture->getTarget(),
                               mColorTexture->getId(), 0);
    } else {
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }

    if (mFormat.hasDepthBuffer()) {
        // The caller's renderbuffer binding is read and restored around the storage call; the
        // framebuffer binding is restored by the scoped bind.
        GLint previous = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
        glGenRenderbuffers(1, &mDepthRenderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, mDepthRenderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GLenum(mFormat.getDepthBufferInternalFormat()), mWidth, mHeight);
        glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previous));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, mDepthRenderbuffer);
    }

    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // The message carries the size and the status name, or "unknown status" for any other value.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        std::ostringstream message;
        message << "Incomplete framebuffer (" << mWidth << "x" << mHeight << "): " << statusName(status);
        throw FboExceptionInvalidSpecification(message.str());
    }
}

} // namespace cinder::gl
