#pragma once

// The kit's free GL functions: matrices, current colour, clears, depth test, viewport, drawing.

#include "cinder/Cinder.h"
#include "cinder/Color.h"
#include "cinder/Rect.h"
#include "cinder/gl/Texture.h"

#include <utility>

namespace cinder {
class Camera;
}

namespace cinder::gl {

// Swap interval of the current context: 1 when enabled (every swap waits for vertical retrace), else 0.
void enableVerticalSync(bool enable = true);

// Clears colour (and depth: depth writes are switched on for the clear and restored after).
void clear(const ColorA& color = ColorA(0, 0, 0, 1), bool clearDepth = true);

void enableDepthRead(bool enable = true);
void disableDepthRead();

void viewport(int x, int y, int width, int height);
void viewport(const ivec2& origin, const ivec2& size);
void viewport(const ivec2& size);
// Origin and size.
std::pair<ivec2, ivec2> getViewport();

// The kit's current colour.
void color(const ColorA& color);
void color(float r, float g, float b, float a = 1.0f);

// Push and pop the model, view and projection matrices together.
void pushMatrices();
void popMatrices();
void pushModelMatrix();
void popModelMatrix();

// View = the camera's, projection = the camera's, model = identity.
void setMatrices(const Camera& camera);
// Model and view identity; orthographic projection over x 0..width and y 0..height (y 0 at the
// top when originUpperLeft), depth -1..1.
void setMatricesWindow(int width, int height, bool originUpperLeft = true);
void setMatricesWindow(const ivec2& size, bool originUpperLeft = true);

void setModelMatrix(const mat4& m);
void setViewMatrix(const mat4& m);
void setProjectionMatrix(const mat4& m);
void multModelMatrix(const mat4& m);

mat4 getModelMatrix();
mat4 getViewMatrix();
mat4 getProjectionMatrix();
mat4 getModelView();
mat4 getModelViewProjection();

// Draws the whole texture over the rectangle, modulated by the current colour, with the
// texture's last row along the rectangle's top edge (y1).
void draw(const Texture2dRef& texture, const Rectf& rect);

} // namespace cinder::gl
