/*
 * Compiles and links vertex and fragment shaders into a program, then records its active
 * attributes (with any semantic meaning) and its active uniforms with their locations. Semantics
 * come first from a format's explicit name-to-semantic map, and otherwise from the fixed
 * ci-prefixed names. Lookups by semantic or by name search the sorted attribute list. Each uniform
 * setter binds the program for the length of the call, so callers need not bind it first. Shader
 * objects exist only while build runs.
 */
#include "cinder/gl/GlslProg.h"

#include "cinder/gl/scoped.h"
#include "Current.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <utility>

namespace cinder::gl {

namespace {

// The fixed names for each geometry semantic. CUSTOM and USER_DEFINED attributes have no entry, so
// they get a semantic only through a format's attrib mapping.
const std::pair<geom::Attrib, const char*> kSemanticNames[] = {
    {geom::POSITION, "ciPosition"},       {geom::COLOR, "ciColor"},           {geom::TEX_COORD_0, "ciTexCoord0"},
    {geom::TEX_COORD_1, "ciTexCoord1"},   {geom::TEX_COORD_2, "ciTexCoord2"}, {geom::TEX_COORD_3, "ciTexCoord3"},
    {geom::NORMAL, "ciNormal"},           {geom::TANGENT, "ciTangent"},       {geom::BITANGENT, "ciBitangent"},
    {geom::BONE_INDEX, "ciBoneIndex"},    {geom::BONE_WEIGHT, "ciBoneWeight"},
};

std::string infoLog(GLuint object, bool program)
{
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // At least one byte, so data() is writable even when the length is zero; the string is then
    // trimmed to what was written, which drops the terminator the length counts.
    std::string log(size_t(std::max(length, 1)), '\0');
    GLsizei written = 0;
    if (program)
        glGetProgramInfoLog(object, length, &written, log.data());
    else
        glGetShaderInfoLog(object, length, &written, log.data());
    log.resize(size_t(written));
    return log;
}

// A compiled shader, deleted when it goes out of scope (after linking, or on an error).
class CompiledShader {
public:
    CompiledShader(GLenum stage, const std::string& source) : mId(glCreateShader(stage))
    {
        const char* text = source.c_str();
        glShaderSource(mId, 1, &text, nullptr);
        glCompileShader(mId);
        GLint ok = GL_FALSE;
        glGetShaderiv(mId, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            const std::string log = infoLog(mId, false);
            // Deleted here because the throw leaves the constructor, so the destructor never runs
            // for this object.
            glDeleteShader(mId);
            // Any stage other than vertex is reported as fragment.
            throw GlslProgCompileExc(std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                                     " shader compile error: " + log);
        }
    }
    ~CompiledShader() { glDeleteShader(mId); }
    CompiledShader(const CompiledShader&) = delete;
    CompiledShader& operator=(const CompiledShader&) = delete;
    GLuint id() const { return mId; }

private:
    GLuint mId;
};

} // namespace

std::string attribSemanticName(geom::Attrib attrib)
{
    for (const auto& [a, name] : kSemanticNames)
        if (a == attrib)
            return name;
    // Empty for attributes that have no fixed name.
    return {};
}

bool attribFromSemanticName(const std::string& name, geom::Attrib* attrib)
{
    for (const auto& [a, n] : kSemanticNames) {
        // *attrib is written only on a match; on false it keeps whatever the caller had.
        if (name == n) {
            *attrib = a;
            return true;
        }
    }
    return false;
}

GlslProg::Format& GlslProg::Format::attribLocation(const std::string& name, GLint location)
{
    mAttribLocations[name] = location;
    return *this;
}

GlslProg::Format& GlslProg::Format::attrib(geom::Attrib semantic, const std::string& name)
{
    // Keyed by shader variable name, so naming the same variable twice keeps the last semantic.
    mAttribSemantics[name] = semantic;
    return *this;
}

GlslProgRef GlslProg::create(const Format& format)
{
    GlslProgRef prog(new GlslProg());
    prog->build(format);
    return prog;
}

GlslProgRef GlslProg::create(const std::string& vertex, const std::string& fragment)
{
    return create(Format().vertex(vertex).fragment(fragment));
}

GlslProg::~GlslProg()
{
    if (mHandle && detail::contextCurrent())
        glDeleteProgram(mHandle);
}

void GlslProg::build(const Format& format)
{
    // Both stages compile before a program exists. A fragment error therefore throws with nothing
    // to clean up but the vertex shader, which is deleted as it leaves scope.
    CompiledShader vertex(GL_VERTEX_SHADER, format.getVertex());
    CompiledShader fragment(GL_FRAGMENT_SHADER, format.getFragment());

    mHandle = glCreateProgram();
    glAttachShader(mHandle, vertex.id());
    glAttachShader(mHandle, fragment.id());
    // Bindings take effect only at link, so they must come before glLinkProgram.
    for (const auto& [name, location] : format.getAttribLocations())
        glBindAttribLocation(mHandle, GLuint(location), name.c_str());
    glLinkProgram(mHandle);
    // Detached right after linking so that the shaders are actually deleted when these objects
    // leave scope, rather than living on with the program.
    glDetachShader(mHandle, vertex.id());
    glDetachShader(mHandle, fragment.id());
    GLint ok = GL_FALSE;
    glGetProgramiv(mHandle, GL_LINK_STATUS, &ok);
    // mHandle is already set on failure, so the destructor deletes the program when the object is
    // released.
    if (!ok)
        throw GlslProgLinkExc("program link error: " + infoLog(mHandle, true));

    GLint count = 0, maxLength = 0;
    glGetProgramiv(mHandle, GL_ACTIVE_ATTRIBUTES, &count);
    glGetProgramiv(mHandle, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    std::string name(size_t(std::max(maxLength, 1)), '\0');
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        Attribute attr{};
        glGetActiveAttrib(mHandle, GLuint(i), maxLength, &length, &attr.count, &attr.type, name.data());
        attr.name = name.substr(0, size_t(length));
        // Built-in gl_ inputs are reported as active but cannot be bound, so they are left out.
        if (attr.name.compare(0, 3, "gl_") == 0)
            continue;
        // The location is queried separately, because an active index is not a location.
        attr.location = glGetAttribLocation(mHandle, attr.name.c_str());
        const auto custom = format.getAttribSemantics().find(attr.name);
        if (custom != format.getAttribSemantics().end()) {
            attr.hasSemantic = true;
            attr.semantic = custom->second;
        } else {
            attr.hasSemantic = attribFromSemanticName(attr.name, &attr.semantic);
        }
        mAttributes.push_back(attr);
    }
    // Attributes with a semantic come first, ordered by semantic, and the rest follow by name. For
    // example, an unnamed-semantic attribute foo sorts after every semantic one.
    std::sort(mAttributes.begin(), mAttributes.end(), [](const Attribute& a, const Attribute& b) {
        if (a.hasSemantic != b.hasSemantic)
            return a.hasSemantic;
        if (a.hasSemantic && a.semantic != b.semantic)
            return a.semantic < b.semantic;
        return a.name < b.name;
    });

    glGetProgramiv(mHandle, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(mHandle, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    name.assign(size_t(std::max(maxLength, 1)), '\0');
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(mHandle, GLuint(i), maxLength, &length, &size, &type, name.data());
        std::string uniformName = name.substr(0, size_t(length));
        // Array uniforms are reported under names such as x[0], and the stored location is for
        // that name.
        mUniforms[uniformName] = glGetUniformLocation(mHandle, uniformName.c_str());
    }
}

void GlslProg::bind() const
{
    glUseProgram(mHandle);
}

GLint GlslProg::getAttribSemanticLocation(geom::Attrib semantic) const
{
    // The first match in sorted order wins; -1 means the program does not use the semantic.
    for (const auto& attr : mAttributes)
        if (attr.hasSemantic && attr.semantic == semantic)
            return attr.location;
    return -1;
}

GLint GlslProg::getAttribLocation(const std::string& name) const
{
    for (const auto& attr : mAttributes)
        if (attr.name == name)
            return attr.location;
    return -1;
}

GLint GlslProg::getUniformLocation(const std::string& name) const
{
    const auto found = mUniforms.find(name);
    return found == mUniforms.end() ? -1 : found->second;
}

void GlslProg::uniform(const std::string& name, int value) const
{
    // A missing name gives location -1, for which the glUniform call does nothing.
    ScopedGlslProg bind(mHandle);
    glUniform1i(getUniformLocation(name), value);
}

void GlslProg::uniform(const std::string& name, float value) const
{
    ScopedGlslProg bind(mHandle);
    glUniform1f(getUniformLocation(name), value);
}

void GlslProg::uniform(const std::string& name, const vec2& value) const
{
    ScopedGlslProg bind(mHandle);
    glUniform2fv(getUniformLocation(name), 1, glm::value_ptr(value));
}

void GlslProg::uniform(const std::string& name, const vec3& value) const
{
    ScopedGlslProg bind(mHandle);
    glUniform3fv(getUniformLocation(name), 1, glm::value_ptr(value));
}

void GlslProg::uniform(const std::string& name, const vec4& value) const
{
    ScopedGlslProg bind(mHandle);
    glUniform4fv(getUniformLocation(name), 1, glm::value_ptr(value));
}

void GlslProg::uniform(const std::string& name, const mat4& value) const
{
    // Resolves the name and defers to the location overload, which does the binding.
    uniform(getUniformLocation(name), value);
}

void GlslProg::uniform(GLint location, const mat4& value) const
{
    ScopedGlslProg bind(mHandle);
    glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(value));
}

} // namespace cinder::gl
