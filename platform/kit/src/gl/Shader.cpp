/*
 * Builds the source of stock GLSL 150 shaders from a ShaderDef's texture and colour flags.
 * Positions are always transformed by ciModelViewProjection, and each flag adds an input, a
 * varying and one factor on the output colour, which starts as opaque white. getStockShader goes
 * through the current Context, which caches one compiled program per definition.
 */
#include "cinder/gl/Shader.h"

#include "cinder/gl/Context.h"

namespace cinder::gl {

// The texture itself is ignored; only the fact that one is used changes the shader.
ShaderDef& ShaderDef::texture(const TextureRef&)
{
    mTextureMapping = true;
    return *this;
}

ShaderDef& ShaderDef::color()
{
    mColor = true;
    return *this;
}

std::string stockVertexShader(const ShaderDef& def)
{
    std::string s = "#version 150\n"
                    "uniform mat4 ciModelViewProjection;\n"
                    "in vec4 ciPosition;\n";
    if (def.hasTexture())
        s += "in vec2 ciTexCoord0;\nout highp vec2 TexCoord0;\n";
    if (def.hasColor())
        s += "in vec4 ciColor;\nout lowp vec4 Color;\n";
    s += "void main(void)\n{\n"
         "    gl_Position = ciModelViewProjection * ciPosition;\n";
    if (def.hasTexture())
        s += "    TexCoord0 = ciTexCoord0;\n";
    if (def.hasColor())
        s += "    Color = ciColor;\n";
    s += "}\n";
    return s;
}

std::string stockFragmentShader(const ShaderDef& def)
{
    std::string s = "#version 150\n"
                    "out vec4 oColor;\n";
    if (def.hasTexture())
        s += "uniform sampler2D uTex0;\nin highp vec2 TexCoord0;\n";
    if (def.hasColor())
        s += "in lowp vec4 Color;\n";
    // Starting from white makes each enabled factor a plain multiply, so a definition with neither
    // flag draws solid white.
    s += "void main(void)\n{\n"
         "    oColor = vec4(1.0);\n";
    if (def.hasTexture())
        s += "    oColor *= texture(uTex0, TexCoord0);\n";
    if (def.hasColor())
        s += "    oColor *= Color;\n";
    s += "}\n";
    return s;
}

GlslProgRef getStockShader(const ShaderDef& def)
{
    return context()->getStockShader(def);
}

} // namespace cinder::gl
