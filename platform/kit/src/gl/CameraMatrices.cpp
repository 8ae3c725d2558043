/*
 * Loads a camera's view and projection matrices into the current GL context's matrix stacks.
 */
#include "cinder/Camera.h"
#include "cinder/gl/Context.h"
#include "cinder/gl/wrapper.h"

namespace cinder::gl {

// Replaces the top view and projection matrices with the camera's and resets the model top to
// identity; nothing is pushed.
void setMatrices(const Camera& camera)
{
    Context* ctx = context();
    ctx->getViewMatrixStack().back() = camera.getViewMatrix();
    ctx->getProjectionMatrixStack().back() = camera.getProjectionMatrix();
    ctx->getModelMatrixStack().back() = mat4(1.0f);
}

} // namespace cinder::gl
