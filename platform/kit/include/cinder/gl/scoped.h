#pragma once

// Guards that set a piece of GL or kit state for one scope and restore exactly what was there
// before when the scope ends, also when an exception leaves it.

#include "cinder/Cinder.h"
#include "cinder/Color.h"
#include "cinder/gl/platform.h"

#include <cstddef>
#include <memory>

namespace cinder::gl {

class Context;
class Fbo;
class Texture2d;
using FboRef = std::shared_ptr<Fbo>;
using TextureRef = std::shared_ptr<Texture2d>;

// Binds a framebuffer; GL_FRAMEBUFFER binds it for drawing and reading. Restores the draw and
// read bindings it replaced.
class ScopedFramebuffer {
public:
    explicit ScopedFramebuffer(const FboRef& fbo, GLenum target = GL_FRAMEBUFFER);
    ScopedFramebuffer(GLenum target, GLuint framebufferId);
    ~ScopedFramebuffer();
    ScopedFramebuffer(const ScopedFramebuffer&) = delete;
    ScopedFramebuffer& operator=(const ScopedFramebuffer&) = delete;

private:
    void bind(GLenum target, GLuint id);
    GLint mPrevDraw = 0;
    GLint mPrevRead = 0;
};

class ScopedViewport {
public:
    ScopedViewport(int x, int y, int width, int height);
    ScopedViewport(const ivec2& origin, const ivec2& size);
    explicit ScopedViewport(const ivec2& size);
    ~ScopedViewport();
    ScopedViewport(const ScopedViewport&) = delete;
    ScopedViewport& operator=(const ScopedViewport&) = delete;

private:
    GLint mPrev[4] = {0, 0, 0, 0};
};

// Sets the kit's current colour.
class ScopedColor {
public:
    ScopedColor();
    explicit ScopedColor(const ColorA& color);
    ScopedColor(float r, float g, float b, float a = 1.0f);
    ~ScopedColor();
    ScopedColor(const ScopedColor&) = delete;
    ScopedColor& operator=(const ScopedColor&) = delete;

private:
    Context* mContext;
    ColorA mPrev;
};

// Binds a texture to its target on the active texture unit, or on the given unit (the active
// unit is then restored as well). Restores the binding it replaced.
class ScopedTextureBind {
public:
    explicit ScopedTextureBind(const TextureRef& texture);
    ScopedTextureBind(const TextureRef& texture, GLuint textureUnit);
    ScopedTextureBind(GLenum target, GLuint textureId);
    ~ScopedTextureBind();
    ScopedTextureBind(const ScopedTextureBind&) = delete;
    ScopedTextureBind& operator=(const ScopedTextureBind&) = delete;

private:
    void bind(GLenum target, GLuint id);
    GLenum mTarget = GL_TEXTURE_2D;
    GLint mPrevActiveUnit = 0;
    GLint mUnit = -1;
    GLint mPrevId = 0;
};

// Pushes the model, view and projection matrices; pops them at the end of the scope.
class ScopedMatrices {
public:
    ScopedMatrices();
    ~ScopedMatrices();
    ScopedMatrices(const ScopedMatrices&) = delete;
    ScopedMatrices& operator=(const ScopedMatrices&) = delete;

private:
    Context* mContext;
    size_t mDepths[3];
};

// Binds a program; restores the previous program.
class ScopedGlslProg {
public:
    explicit ScopedGlslProg(GLuint program);
    ~ScopedGlslProg();
    ScopedGlslProg(const ScopedGlslProg&) = delete;
    ScopedGlslProg& operator=(const ScopedGlslProg&) = delete;

private:
    GLint mPrev = 0;
};

// Binds a vertex array; restores the previous one.
class ScopedVao {
public:
    explicit ScopedVao(GLuint vao);
    ~ScopedVao();
    ScopedVao(const ScopedVao&) = delete;
    ScopedVao& operator=(const ScopedVao&) = delete;

private:
    GLint mPrev = 0;
};

// Binds a buffer to a target; restores the previous binding of that target.
class ScopedBuffer {
public:
    ScopedBuffer(GLenum target, GLuint buffer);
    ~ScopedBuffer();
    ScopedBuffer(const ScopedBuffer&) = delete;
    ScopedBuffer& operator=(const ScopedBuffer&) = delete;

private:
    GLenum mTarget;
    GLint mPrev = 0;
};

} // namespace cinder::gl
