/*
 * RAII guards for GL and context state: each constructor reads the current binding or value,
 * stores it, then sets the new one, and the destructor puts the stored one back. Because every
 * guard restores what it saw rather than a default, nested guards must end in reverse order of
 * creation. ScopedColor and ScopedMatrices work on the Context object's current color and matrix
 * stacks instead of on GL queries.
 */
#include "cinder/gl/scoped.h"

#include "cinder/gl/Fbo.h"
#include "cinder/gl/Texture.h"
#include "cinder/gl/wrapper.h"
#include "cinder/gl/Context.h"

namespace cinder::gl {

namespace {

// Maps a texture target to the query that reads its current binding; any target not listed is
// queried as 2D.
GLenum bindingQuery(GLenum textureTarget)
{
    switch (textureTarget) {
    case GL_TEXTURE_RECTANGLE: return GL_TEXTURE_BINDING_RECTANGLE;
    case GL_TEXTURE_CUBE_MAP: return GL_TEXTURE_BINDING_CUBE_MAP;
    case GL_TEXTURE_3D: return GL_TEXTURE_BINDING_3D;
    case GL_TEXTURE_2D_ARRAY: return GL_TEXTURE_BINDING_2D_ARRAY;
    default: return GL_TEXTURE_BINDING_2D;
    }
}

// Maps a buffer target to its binding query; any target not listed, GL_ARRAY_BUFFER included,
// reads the array-buffer binding.
GLenum bufferBindingQuery(GLenum target)
{
    switch (target) {
    case GL_ELEMENT_ARRAY_BUFFER: return GL_ELEMENT_ARRAY_BUFFER_BINDING;
    case GL_PIXEL_UNPACK_BUFFER: return GL_PIXEL_UNPACK_BUFFER_BINDING;
    case GL_PIXEL_PACK_BUFFER: return GL_PIXEL_PACK_BUFFER_BINDING;
    case GL_UNIFORM_BUFFER: return GL_UNIFORM_BUFFER_BINDING;
    default: return GL_ARRAY_BUFFER_BINDING;
    }
}

} // namespace

ScopedFramebuffer::ScopedFramebuffer(const FboRef& fbo, GLenum target)
{
    bind(target, fbo ? fbo->getId() : 0);
}

ScopedFramebuffer::ScopedFramebuffer(GLenum target, GLuint framebufferId)
{
    bind(target, framebufferId);
}

void ScopedFramebuffer::bind(GLenum target, GLuint id)
{
    // Both draw and read bindings are saved because a target of GL_FRAMEBUFFER changes both, and
    // the destructor restores both whatever target was used.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &mPrevDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &mPrevRead);
    glBindFramebuffer(target, id);
}

ScopedFramebuffer::~ScopedFramebuffer()
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(mPrevDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(mPrevRead));
}

ScopedViewport::ScopedViewport(int x, int y, int width, int height)
{
    // mPrev receives the current viewport as x, y, width and height.
    glGetIntegerv(GL_VIEWPORT, mPrev);
    glViewport(x, y, width, height);
}

ScopedViewport::ScopedViewport(const ivec2& origin, const ivec2& size)
    : ScopedViewport(origin.x, origin.y, size.x, size.y)
{
}

ScopedViewport::ScopedViewport(const ivec2& size) : ScopedViewport(0, 0, size.x, size.y) {}

ScopedViewport::~ScopedViewport()
{
    glViewport(mPrev[0], mPrev[1], mPrev[2], mPrev[3]);
}

// Only records the current color, so any color set inside the scope is undone when it ends.
ScopedColor::ScopedColor() : mContext(context()), mPrev(mContext->getCurrentColor()) {}

ScopedColor::ScopedColor(const ColorA& color) : mContext(context()), mPrev(mContext->getCurrentColor())
{
    mContext->setCurrentColor(color);
}

ScopedColor::ScopedColor(float r, float g, float b, float a) : ScopedColor(ColorA(r, g, b, a)) {}

ScopedColor::~ScopedColor()
{
    mContext->setCurrentColor(mPrev);
}

ScopedTextureBind::ScopedTextureBind(const TextureRef& texture)
{
    bind(texture ? texture->getTarget() : GLenum(GL_TEXTURE_2D), texture ? texture->getId() : 0);
}

ScopedTextureBind::ScopedTextureBind(const TextureRef& texture, GLuint textureUnit)
{
    // This form also switches the active unit. The destructor selects the same unit again before
    // restoring its binding, then returns to the saved active unit.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &mPrevActiveUnit);
    mUnit = GLint(textureUnit);
    glActiveTexture(GL_TEXTURE0 + textureUnit);
    bind(texture ? texture->getTarget() : GLenum(GL_TEXTURE_2D), texture ? texture->getId() : 0);
}

ScopedTextureBind::ScopedTextureBind(GLenum target, GLuint textureId)
{
    bind(target, textureId);
}

void ScopedTextureBind::bind(GLenum target, GLuint id)
{
    mTarget = target;
    glGetIntegerv(bindingQuery(target), &mPrevId);
    glBindTexture(target, id);
}

ScopedTextureBind::~ScopedTextureBind()
{
    // Only the unit-taking constructor sets mUnit in this file. When mUnit is negative, the
    // binding is restored on whichever unit is active at destruction.
    if (mUnit >= 0)
        glActiveTexture(GL_TEXTURE0 + GLuint(mUnit));
    glBindTexture(mTarget, GLuint(mPrevId));
    if (mUnit >= 0)
        glActiveTexture(GLenum(mPrevActiveUnit));
}

// Depths are read before pushMatrices, so the destructor knows the size to cut each stack back to.
ScopedMatrices::ScopedMatrices()
    : mContext(context()),
      mDepths{mContext->getModelMatrixStack().size(), mContext->getViewMatrixStack().size(),
              mContext->getProjectionMatrixStack().size()}
{
    pushMatrices();
}

ScopedMatrices::~ScopedMatrices()
{
    // Back to the depths before the push, also when the scope pushed more and left unbalanced.
    std::vector<mat4>* stacks[3] = {&mContext->getModelMatrixStack(), &mContext->getViewMatrixStack(),
                                    &mContext->getProjectionMatrixStack()};
    for (int i = 0; i < 3; ++i)
        if (stacks[i]->size() > mDepths[i])
            stacks[i]->resize(mDepths[i]);
}

ScopedGlslProg::ScopedGlslProg(GLuint program)
{
    glGetIntegerv(GL_CURRENT_PROGRAM, &mPrev);
    glUseProgram(program);
}

ScopedGlslProg::~ScopedGlslProg()
{
    glUseProgram(GLuint(mPrev));
}

ScopedVao::ScopedVao(GLuint vao)
{
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &mPrev);
    glBindVertexArray(vao);
}

ScopedVao::~ScopedVao()
{
    glBindVertexArray(GLuint(mPrev));
}

ScopedBuffer::ScopedBuffer(GLenum target, GLuint buffer) : mTarget(target)
{
    // Saves the binding of this target only; other targets keep whatever the scope does to them.
    glGetIntegerv(bufferBindingQuery(target), &mPrev);
    glBindBuffer(target, buffer);
}

ScopedBuffer::~ScopedBuffer()
{
    glBindBuffer(mTarget, GLuint(mPrev));
}

} // namespace cinder::gl
