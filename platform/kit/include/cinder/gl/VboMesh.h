#pragma once

// A mesh in GL buffers: one interleaved vertex buffer and an optional index buffer.

#include "cinder/GeomIo.h"
#include "cinder/gl/Vbo.h"

#include <memory>
#include <utility>
#include <vector>

namespace cinder::gl {

class VboMesh;
using VboMeshRef = std::shared_ptr<VboMesh>;

GLenum toGl(geom::Primitive primitive);

class VboMesh {
public:
    // Which attributes the vertex buffer holds, interleaved, in the order given.
    class Layout {
    public:
        Layout() = default;
        // dims 0: as many as the source has.
        Layout& attrib(geom::Attrib attrib, uint8_t dims = 0);
        Layout& usage(GLenum usage) { mUsage = usage; return *this; }

        GLenum getUsage() const { return mUsage; }
        const std::vector<std::pair<geom::Attrib, uint8_t>>& getAttribs() const { return mAttribs; }

    private:
        GLenum mUsage = GL_STATIC_DRAW;
        std::vector<std::pair<geom::Attrib, uint8_t>> mAttribs;
    };

    // One attribute's place in the vertex buffer.
    struct AttribInfo {
        geom::Attrib attrib;
        uint8_t dims;
        size_t offset;
    };

    // Asks getAttribDims for each attribute of the layout, then getNumVertices and getPrimitive,
    // then loads the source with the layout's attributes requested.
    static VboMeshRef create(const geom::Source& source, const Layout& layout);
    // The layout is made of every available attribute the source has components for.
    static VboMeshRef create(const geom::Source& source);

    VboMesh(const VboMesh&) = delete;
    VboMesh& operator=(const VboMesh&) = delete;

    size_t getNumVertices() const { return mNumVertices; }
    size_t getNumIndices() const { return mNumIndices; }
    geom::Primitive getPrimitive() const { return mPrimitive; }
    GLenum getGlPrimitive() const { return toGl(mPrimitive); }
    // GL_UNSIGNED_INT or GL_UNSIGNED_SHORT.
    GLenum getIndexDataType() const { return mIndexType; }
    size_t getStride() const { return mStride; }
    const std::vector<AttribInfo>& getAttribs() const { return mAttribs; }
    bool hasAttrib(geom::Attrib attrib) const;
    const VboRef& getVertexVbo() const { return mVertexVbo; }
    const VboRef& getIndexVbo() const { return mIndexVbo; }

private:
    friend class VboMeshGeomTarget;
    VboMesh() = default;

    size_t mNumVertices = 0;
    size_t mNumIndices = 0;
    geom::Primitive mPrimitive = geom::TRIANGLES;
    GLenum mIndexType = GL_UNSIGNED_INT;
    size_t mStride = 0;
    std::vector<AttribInfo> mAttribs;
    VboRef mVertexVbo;
    VboRef mIndexVbo;
};

// Receives a source's data for a VboMesh: keeps the attributes of the mesh's layout (ignores the
// others) and writes the indices, as 32-bit values when 4 bytes per index are required.
class VboMeshGeomTarget : public geom::Target {
public:
    explicit VboMeshGeomTarget(VboMesh* mesh);

    uint8_t getAttribDims(geom::Attrib attr) const override;
    void copyAttrib(geom::Attrib attr, uint8_t dims, size_t strideBytes, const float* srcData, size_t count) override;
    void copyIndices(geom::Primitive primitive, const uint32_t* source, size_t numIndices,
                     uint8_t requiredBytesPerIndex) override;

    // Uploads the interleaved vertices.
    void finish(GLenum usage);

private:
    VboMesh* mMesh;
    std::vector<float> mVertices;
};

} // namespace cinder::gl
