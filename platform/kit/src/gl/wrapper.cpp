/*
 * Free functions that either set GL state directly or edit the current Context's model, view and
 * projection matrix stacks, where the top of each stack is the active matrix. A push copies a top
 * so a later pop can undo edits, the set and mult functions change only the top, and the getters
 * compose the tops as projection times view times model. draw() combines these with a scoped
 * texture binding to place a shared textured batch over a rectangle.
 */
#include "cinder/gl/wrapper.h"

#include "cinder/gl/Batch.h"
#include "cinder/gl/Context.h"
#include "cinder/gl/scoped.h"

#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>

#include <stdexcept>

namespace cinder::gl {

namespace {

// Duplicates the top entry, so the stack must not be empty.
void pushAll(std::vector<mat4>& stack)
{
    stack.push_back(stack.back());
}

void popAll(std::vector<mat4>& stack)
{
    // The bottom entry is never popped, so each stack keeps at least one matrix.
    if (stack.size() < 2)
        throw std::logic_error("gl::popMatrices without a matching push");
    stack.pop_back();
}

} // namespace

void enableVerticalSync(bool enable)
{
    // Acts on the GLFW context current on the calling thread: 1 waits for one vertical blank per
    // swap, 0 does not wait.
    glfwSwapInterval(enable ? 1 : 0);
}

void clear(const ColorA& color, bool clearDepth)
{
    glClearColor(color.r, color.g, color.b, color.a);
    if (!clearDepth) {
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    // Depth clears obey the depth write mask, so writes are forced on for the clear and the
    // caller's mask is restored afterwards.
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDepthMask(depthWrites);
}

void enableDepthRead(bool enable)
{
    if (enable)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
}

void disableDepthRead()
{
    enableDepthRead(false);
}

void viewport(int x, int y, int width, int height)
{
    glViewport(x, y, width, height);
}

void viewport(const ivec2& origin, const ivec2& size)
{
    glViewport(origin.x, origin.y, size.x, size.y);
}

void viewport(const ivec2& size)
{
    glViewport(0, 0, size.x, size.y);
}

std::pair<ivec2, ivec2> getViewport()
{
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, v);
    return {ivec2(v[0], v[1]), ivec2(v[2], v[3])};
}

void color(const ColorA& c)
{
    context()->setCurrentColor(c);
}

void color(float r, float g, float b, float a)
{
    context()->setCurrentColor(ColorA(r, g, b, a));
}

void pushMatrices()
{
    Context* ctx = context();
    pushAll(ctx->getModelMatrixStack());
    pushAll(ctx->getViewMatrixStack());
    pushAll(ctx->getProjectionMatrixStack());
}

void popMatrices()
{
    Context* ctx = context();
    // All three stacks are checked before any pop, so a failure leaves them all unchanged instead
    // of popping only some.
    if (ctx->getModelMatrixStack().size() < 2 || ctx->getViewMatrixStack().size() < 2 ||
        ctx->getProjectionMatrixStack().size() < 2)
        throw std::logic_error("gl::popMatrices without a matching push");
    popAll(ctx->getModelMatrixStack());
    popAll(ctx->getViewMatrixStack());
    popAll(ctx->getProjectionMatrixStack());
}

void pushModelMatrix()
{
    pushAll(context()->getModelMatrixStack());
}

void popModelMatrix()
{
    popAll(context()->getModelMatrixStack());
}

void setMatricesWindow(int width, int height, bool originUpperLeft)
{
    Context* ctx = context();
    // Replaces the tops rather than pushing. With originUpperLeft at 640x480, y=0 maps to the top
    // edge and y=480 to the bottom; otherwise y grows upward.
    ctx->getModelMatrixStack().back() = mat4(1.0f);
    ctx->getViewMatrixStack().back() = mat4(1.0f);
    const float w = float(width), h = float(height);
    ctx->getProjectionMatrixStack().back() =
        originUpperLeft ? glm::ortho(0.0f, w, h, 0.0f, -1.0f, 1.0f) : glm::ortho(0.0f, w, 0.0f, h, -1.0f, 1.0f);
}

void setMatricesWindow(const ivec2& size, bool originUpperLeft)
{
    setMatricesWindow(size.x, size.y, originUpperLeft);
}

void setModelMatrix(const mat4& m)
{
    context()->getModelMatrixStack().back() = m;
}

void setViewMatrix(const mat4& m)
{
    context()->getViewMatrixStack().back() = m;
}

void setProjectionMatrix(const mat4& m)
{
    context()->getProjectionMatrixStack().back() = m;
}

void multModelMatrix(const mat4& m)
{
    auto& top = context()->getModelMatrixStack().back();
    // Right-multiplies, so m is applied in the current model space before the existing transform.
    top = top * m;
}

mat4 getModelMatrix()
{
    return context()->getModelMatrixStack().back();
}

mat4 getViewMatrix()
{
    return context()->getViewMatrixStack().back();
}

mat4 getProjectionMatrix()
{
    return context()->getProjectionMatrixStack().back();
}

mat4 getModelView()
{
    return getViewMatrix() * getModelMatrix();
}

mat4 getModelViewProjection()
{
    return getProjectionMatrix() * getViewMatrix() * getModelMatrix();
}

void draw(const Texture2dRef& texture, const Rectf& rect)
{
    if (!texture)
        return;
    Context* ctx = context();
    const BatchRef& quad = ctx->getTexturedRectBatch();
    ScopedTextureBind bind(texture, 0);
    pushModelMatrix();
    try {
        // Scales by the rect size, then translates to the rect's first corner: for rect
        // (10,20)-(110,70), a batch point at (1,1) lands at (110,70).
        multModelMatrix(glm::scale(glm::translate(mat4(1.0f), vec3(rect.x1, rect.y1, 0.0f)),
                                   vec3(rect.getWidth(), rect.getHeight(), 1.0f)));
        quad->draw();
    } catch (...) {
        popModelMatrix();
        throw;
    }
    popModelMatrix();
}

} // namespace cinder::gl
