#pragma once

// A mesh paired with a program, drawn through a vertex array.

#include "cinder/GeomIo.h"
#include "cinder/gl/GlslProg.h"
#include "cinder/gl/VboMesh.h"

#include <map>
#include <memory>
#include <string>

namespace cinder::gl {

class Batch;
using BatchRef = std::shared_ptr<Batch>;

class Batch {
public:
    // Geometry attributes fed to program attributes of other names.
    using AttributeMapping = std::map<geom::Attrib, std::string>;

    // Asks the source getAttribDims for each attribute of the mapping and each active attribute
    // of the program; those answered above 0 make the interleaved static-draw mesh.
    static BatchRef create(const geom::Source& source, const GlslProgRef& glsl,
                           const AttributeMapping& attributeMapping = AttributeMapping());
    static BatchRef create(const VboMeshRef& mesh, const GlslProgRef& glsl,
                           const AttributeMapping& attributeMapping = AttributeMapping());

    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Draws count vertices (or indices) from first; count -1 draws to the end. The program's
    // matrix uniforms come from the kit's current matrices; a ciColor input the mesh lacks takes
    // the current colour.
    void draw(GLint first = 0, GLsizei count = -1) const;

    const VboMeshRef& getVboMesh() const { return mVboMesh; }
    const GlslProgRef& getGlslProg() const { return mGlsl; }
    GLuint getVaoId() const { return mVao; }

private:
    Batch(const VboMeshRef& mesh, const GlslProgRef& glsl, const AttributeMapping& attributeMapping);
    GLint locationOf(geom::Attrib attrib) const;

    VboMeshRef mVboMesh;
    GlslProgRef mGlsl;
    AttributeMapping mAttributeMapping;
    GLuint mVao = 0;
    GLint mColorLocation = -1;
};

} // namespace cinder::gl
