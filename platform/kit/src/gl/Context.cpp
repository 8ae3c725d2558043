/*
 * Keeps one Context per GLFW window context. Each is made lazily the first time it is asked for
 * while that window's context is current, and release destroys it with that window made current. A
 * Context caches stock shaders by definition key and a textured unit-rectangle batch. It also
 * uploads the tops of its model, view and projection stacks to whichever matrix uniforms a program
 * declares. Each Context gets a process-wide serial that stays distinct even when a later one is
 * made for the same window pointer.
 */
#include "cinder/gl/Context.h"

#include "cinder/gl/Batch.h"
#include "cinder/gl/Shader.h"

#include <GLFW/glfw3.h>
#include <glm/gtc/type_ptr.hpp>

#include <atomic>
#include <stdexcept>

namespace cinder::gl {

namespace {

// Never destroyed: windows may still be released from other static destructors at exit.
std::map<GLFWwindow*, std::unique_ptr<Context>>& contexts()
{
    static auto* all = new std::map<GLFWwindow*, std::unique_ptr<Context>>();
    return *all;
}

// The unit quad behind gl::draw of a texture: y = 0 (the top edge in window space) samples t = 1.
class TexturedRect : public geom::Source {
public:
    size_t getNumVertices() const override { return 4; }
    size_t getNumIndices() const override { return 0; }
    geom::Primitive getPrimitive() const override { return geom::TRIANGLE_STRIP; }
    uint8_t getAttribDims(geom::Attrib attr) const override
    {
        // Both attributes have two components; every other attribute reports zero dimensions, so a
        // batch built from this source never asks for them.
        return attr == geom::POSITION ? 2 : attr == geom::TEX_COORD_0 ? 2 : 0;
    }
    geom::AttribSet getAvailableAttribs() const override { return {geom::POSITION, geom::TEX_COORD_0}; }
    void loadInto(geom::Target* target, const geom::AttribSet&) const override
    {
        // Four vertices in strip order, (0,0), (1,0), (0,1) and (1,1), form two triangles covering
        // the unit square.
        static const float positions[] = {0, 0, 1, 0, 0, 1, 1, 1};
        static const float texCoords[] = {0, 1, 1, 1, 0, 0, 1, 0};
        target->copyAttrib(geom::POSITION, 2, 0, positions, 4);
        target->copyAttrib(geom::TEX_COORD_0, 2, 0, texCoords, 4);
    }
    Source* clone() const override { return new TexturedRect(*this); }
};

} // namespace

// Pre-increment starts serials at 1, so 0 never names a context; the atomic keeps serials distinct
// when contexts are made on several threads.
Context::Context() : mSerial([] {
    static std::atomic<unsigned long> made{0};
    return ++made;
}())
{
}

Context::~Context()
{
    // Programs and buffers go while their context is still current.
    mTexturedRectBatch.reset();
    mStockShaders.clear();
}

Context* Context::getCurrent()
{
    GLFWwindow* current = glfwGetCurrentContext();
    // Throws rather than making a Context, since without a current window there is no key to file
    // it under.
    if (!current)
        throw std::logic_error("no GL context is current");
    auto& all = contexts();
    auto found = all.find(current);
    // A Context is made on first use for the current window, and later calls return the same
    // object until release.
    if (found == all.end())
        found = all.emplace(current, std::unique_ptr<Context>(new Context())).first;
    return found->second.get();
}

void Context::release(GLFWwindow* window)
{
    auto& all = contexts();
    auto found = all.find(window);
    if (found == all.end())
        return;
    // Erasing runs ~Context, which deletes GL objects, so the window's context is made current
    // first and the previous one is restored afterwards.
    GLFWwindow* previous = glfwGetCurrentContext();
    if (previous != window)
        glfwMakeContextCurrent(window);
    all.erase(found);
    if (previous != window)
        glfwMakeContextCurrent(previous);
}

GlslProgRef Context::getStockShader(const ShaderDef& def)
{
    // operator[] inserts a null entry on first use, and the program is built only then. A build
    // that throws leaves the entry null, so the next call tries again.
    auto& prog = mStockShaders[def.key()];
    if (!prog) {
        GlslProg::Format format;
        // Fixed bindings put the position, texture coordinate and colour inputs at locations 0, 1
        // and 2 in every stock program.
        format.vertex(stockVertexShader(def))
            .fragment(stockFragmentShader(def))
            .attribLocation("ciPosition", 0)
            .attribLocation("ciTexCoord0", 1)
            .attribLocation("ciColor", 2);
        auto built = GlslProg::create(format);
        // The sampler reads texture unit 0.
        if (def.hasTexture())
            built->uniform("uTex0", 0);
        prog = built;
    }
    return prog;
}

const BatchRef& Context::getTexturedRectBatch()
{
    // Built once per Context, with a stock shader that is both textured and coloured.
    if (!mTexturedRectBatch)
        mTexturedRectBatch = Batch::create(TexturedRect(), getStockShader(ShaderDef().texture().color()));
    return mTexturedRectBatch;
}

void Context::setDefaultShaderVars(const GlslProg& prog) const
{
    const mat4& model = mModelStack.back();
    const mat4& view = mViewStack.back();
    const mat4& projection = mProjectionStack.back();
    // Only uniforms the program actually has get values. For example, ciModelViewProjection is
    // computed as projection * view * model, which applies to a vertex from right to left.
    for (const auto& [name, location] : prog.getActiveUniforms()) {
        if (name == "ciModelViewProjection")
            prog.uniform(location, projection * view * model);
        else if (name == "ciModelView")
            prog.uniform(location, view * model);
        else if (name == "ciViewProjection")
            prog.uniform(location, projection * view);
        else if (name == "ciModelMatrix")
            prog.uniform(location, model);
        else if (name == "ciViewMatrix")
            prog.uniform(location, view);
        else if (name == "ciProjectionMatrix")
            prog.uniform(location, projection);
    }
}

} // namespace cinder::gl
