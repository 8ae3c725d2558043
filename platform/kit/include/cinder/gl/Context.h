#pragma once

// The kit's state for one GL context: the model, view and projection matrix stacks, the current
// colour and the stock programs built on that context. One Context per GLFW context, made on
// first use while that context is current and kept by the window's address: release it before
// the window is destroyed, or a new window at the same address takes over the stale state.

#include "cinder/Cinder.h"
#include "cinder/Color.h"
#include "cinder/gl/platform.h"

#include <map>
#include <memory>
#include <vector>

struct GLFWwindow;

namespace cinder::gl {

class GlslProg;
class Batch;
class ShaderDef;
using GlslProgRef = std::shared_ptr<GlslProg>;
using BatchRef = std::shared_ptr<Batch>;

class Context {
public:
    // The state of the GL context current on the calling thread (throws when none is current).
    static Context* getCurrent();
    // Releases the state of the window's context and its GL objects; call before destroying
    // the window. Makes that context current for the release and restores the previous one.
    static void release(GLFWwindow* window);

    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context();

    std::vector<mat4>& getModelMatrixStack() { return mModelStack; }
    std::vector<mat4>& getViewMatrixStack() { return mViewStack; }
    std::vector<mat4>& getProjectionMatrixStack() { return mProjectionStack; }

    const ColorA& getCurrentColor() const { return mColor; }
    void setCurrentColor(const ColorA& color) { mColor = color; }

    // The stock program of a definition, built on first request and kept for this context.
    GlslProgRef getStockShader(const ShaderDef& def);

    // A unit quad (0, 0)-(1, 1) whose top edge (y = 0) samples the texture's last row.
    const BatchRef& getTexturedRectBatch();

    // A number of this context's own: tells it from any context made before it, also one whose
    // window had the same address.
    unsigned long serial() const { return mSerial; }

    // Sets the program's uniforms named ciModelMatrix, ciViewMatrix, ciProjectionMatrix,
    // ciModelView, ciViewProjection and ciModelViewProjection from the current matrices.
    void setDefaultShaderVars(const GlslProg& prog) const;

private:
    Context();

    const unsigned long mSerial;
    std::vector<mat4> mModelStack{mat4(1.0f)};
    std::vector<mat4> mViewStack{mat4(1.0f)};
    std::vector<mat4> mProjectionStack{mat4(1.0f)};
    ColorA mColor{1.0f, 1.0f, 1.0f, 1.0f};
    std::map<std::vector<bool>, GlslProgRef> mStockShaders;
    BatchRef mTexturedRectBatch;
};

inline Context* context()
{
    return Context::getCurrent();
}

} // namespace cinder::gl
