#pragma once

// GLSL programs: compiled and linked on creation, with their active attributes mapped to
// geometry attributes by their names (ciPosition, ciColor, ciTexCoord0..3, ciNormal, ciTangent,
// ciBitangent, ciBoneIndex, ciBoneWeight).

#include "cinder/Cinder.h"
#include "cinder/GeomIo.h"
#include "cinder/gl/platform.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace cinder::gl {

class GlslProg;
using GlslProgRef = std::shared_ptr<GlslProg>;

class GlslProgExc : public std::runtime_error {
public:
    explicit GlslProgExc(const std::string& message) : std::runtime_error(message) {}
};

class GlslProgCompileExc : public GlslProgExc {
public:
    explicit GlslProgCompileExc(const std::string& message) : GlslProgExc(message) {}
};

class GlslProgLinkExc : public GlslProgExc {
public:
    explicit GlslProgLinkExc(const std::string& message) : GlslProgExc(message) {}
};

// The shader attribute name of a geometry attribute ("ciPosition", ...); empty for none.
std::string attribSemanticName(geom::Attrib attrib);
// The geometry attribute of a shader attribute name; false when the name has none.
bool attribFromSemanticName(const std::string& name, geom::Attrib* attrib);

class GlslProg {
public:
    class Format {
    public:
        Format& vertex(const std::string& source) { mVertex = source; return *this; }
        Format& fragment(const std::string& source) { mFragment = source; return *this; }
        // Bound before linking.
        Format& attribLocation(const std::string& name, GLint location);
        Format& attrib(geom::Attrib semantic, const std::string& name);

        const std::string& getVertex() const { return mVertex; }
        const std::string& getFragment() const { return mFragment; }
        const std::map<std::string, GLint>& getAttribLocations() const { return mAttribLocations; }
        const std::map<std::string, geom::Attrib>& getAttribSemantics() const { return mAttribSemantics; }

    private:
        std::string mVertex;
        std::string mFragment;
        std::map<std::string, GLint> mAttribLocations;
        std::map<std::string, geom::Attrib> mAttribSemantics;
    };

    struct Attribute {
        std::string name;
        GLint location;
        GLenum type;
        GLint count;
        bool hasSemantic;
        geom::Attrib semantic;
    };

    // Raises GlslProgCompileExc or GlslProgLinkExc with the stage and the driver's log.
    static GlslProgRef create(const Format& format);
    static GlslProgRef create(const std::string& vertex, const std::string& fragment);

    ~GlslProg();
    GlslProg(const GlslProg&) = delete;
    GlslProg& operator=(const GlslProg&) = delete;

    GLuint getHandle() const { return mHandle; }
    void bind() const;

    // Active attributes, ordered by their geometry attribute (those without one last, by name).
    const std::vector<Attribute>& getActiveAttributes() const { return mAttributes; }
    // -1 when the program has no active attribute for it.
    GLint getAttribSemanticLocation(geom::Attrib semantic) const;
    GLint getAttribLocation(const std::string& name) const;
    GLint getUniformLocation(const std::string& name) const;

    // Each sets the uniform on this program; an unknown name is ignored.
    void uniform(const std::string& name, int value) const;
    void uniform(const std::string& name, float value) const;
    void uniform(const std::string& name, const vec2& value) const;
    void uniform(const std::string& name, const vec3& value) const;
    void uniform(const std::string& name, const vec4& value) const;
    void uniform(const std::string& name, const mat4& value) const;
    void uniform(GLint location, const mat4& value) const;

    const std::map<std::string, GLint>& getActiveUniforms() const { return mUniforms; }

private:
    GlslProg() = default;
    void build(const Format& format);

    GLuint mHandle = 0;
    std::vector<Attribute> mAttributes;
    std::map<std::string, GLint> mUniforms;
};

} // namespace cinder::gl
