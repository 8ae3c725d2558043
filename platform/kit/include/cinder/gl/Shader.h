#pragma once

// Definitions of the kit's stock programs (GLSL 1.50): ciPosition at attribute location 0,
// ciTexCoord0 at 1, ciColor at 2, uniform ciModelViewProjection, sampler uTex0 on unit 0.

#include "cinder/gl/GlslProg.h"
#include "cinder/gl/Texture.h"

#include <vector>

namespace cinder::gl {

class ShaderDef {
public:
    ShaderDef() = default;

    // Samples uTex0 at ciTexCoord0.
    ShaderDef& texture(const TextureRef& texture = nullptr);
    // Multiplies by the vertex colour ciColor.
    ShaderDef& color();

    bool hasTexture() const { return mTextureMapping; }
    bool hasColor() const { return mColor; }

    bool operator<(const ShaderDef& other) const { return key() < other.key(); }
    bool operator==(const ShaderDef& other) const { return key() == other.key(); }

    // What tells one definition's program from another's.
    std::vector<bool> key() const { return {mTextureMapping, mColor}; }

private:
    bool mTextureMapping = false;
    bool mColor = false;
};

// The stock program of the definition, built on the current context on first request and
// cached there per definition.
GlslProgRef getStockShader(const ShaderDef& def);

// The sources of the stock program of a definition.
std::string stockVertexShader(const ShaderDef& def);
std::string stockFragmentShader(const ShaderDef& def);

} // namespace cinder::gl
