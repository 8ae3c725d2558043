/*
 * Builds an interleaved float vertex buffer, and an optional index buffer, from a geom::Source.
 * VboMesh::create turns a Layout into attribute slots with byte offsets and a stride. A
 * VboMeshGeomTarget allocates a zero-filled array of that size, and the source writes attributes
 * and indices into it through copyAttrib and copyIndices. finish then uploads the array as the
 * vertex Vbo. The slots, stride and vertex count must be set before the target is constructed,
 * because it sizes its array from them.
 */
#include "cinder/gl/VboMesh.h"

#include <algorithm>
#include <cstring>

namespace cinder::gl {

// Any primitive not listed, triangles included, maps to GL_TRIANGLES.
GLenum toGl(geom::Primitive primitive)
{
    switch (primitive) {
    case geom::LINES: return GL_LINES;
    case geom::LINE_STRIP: return GL_LINE_STRIP;
    case geom::TRIANGLE_STRIP: return GL_TRIANGLE_STRIP;
    case geom::TRIANGLE_FAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

VboMesh::Layout& VboMesh::Layout::attrib(geom::Attrib attrib, uint8_t dims)
{
    mAttribs.emplace_back(attrib, dims);
    return *this;
}

bool VboMesh::hasAttrib(geom::Attrib attrib) const
{
    return std::any_of(mAttribs.begin(), mAttribs.end(), [attrib](const AttribInfo& a) { return a.attrib == attrib; });
}

VboMeshRef VboMesh::create(const geom::Source& source, const Layout& layout)
{
    VboMeshRef mesh(new VboMesh());
    geom::AttribSet requested;
    size_t offset = 0;
    for (const auto& [attrib, wanted] : layout.getAttribs()) {
        // A wanted count of 0 takes the source's own dims. A result of 0 means the source lacks
        // the attribute, and a repeated attribute keeps only its first entry.
        const uint8_t dims = wanted ? wanted : source.getAttribDims(attrib);
        if (dims == 0 || mesh->hasAttrib(attrib))
            continue;
        mesh->mAttribs.push_back({attrib, dims, offset});
        // Offsets grow in whole floats: position 3, normal 3 and texcoord 2 give offsets 0, 12 and
        // 24 and a stride of 32 bytes.
        offset += dims * sizeof(float);
        requested.insert(attrib);
    }
    mesh->mStride = offset;
    mesh->mNumVertices = source.getNumVertices();
    mesh->mPrimitive = source.getPrimitive();

    VboMeshGeomTarget target(mesh.get());
    source.loadInto(&target, requested);
    target.finish(layout.getUsage());
    return mesh;
}

VboMeshRef VboMesh::create(const geom::Source& source)
{
    Layout layout;
    // Dims 0 for each available attribute lets create take the source's own component counts.
    for (geom::Attrib attrib : source.getAvailableAttribs())
        layout.attrib(attrib, 0);
    return create(source, layout);
}

// One float per component per vertex, zero-filled so that components the source never writes stay
// 0.
VboMeshGeomTarget::VboMeshGeomTarget(VboMesh* mesh)
    : mMesh(mesh), mVertices(mesh->mNumVertices * (mesh->mStride / sizeof(float)), 0.0f)
{
}

uint8_t VboMeshGeomTarget::getAttribDims(geom::Attrib attr) const
{
    for (const auto& info : mMesh->mAttribs)
        if (info.attrib == attr)
            return info.dims;
    return 0;
}

void VboMeshGeomTarget::copyAttrib(geom::Attrib attr, uint8_t dims, size_t strideBytes, const float* srcData,
                                   size_t count)
{
    const auto found = std::find_if(mMesh->mAttribs.begin(), mMesh->mAttribs.end(),
                                    [attr](const VboMesh::AttribInfo& a) { return a.attrib == attr; });
    if (found == mMesh->mAttribs.end() || !srcData)
        return;
    // A stride of 0 means tightly packed source data. Only the smaller of the source and slot dims
    // is copied: a 4-dim source into a 3-dim slot drops the fourth value, and a 2-dim source
    // leaves the slot's third float 0. At most mNumVertices vertices are written.
    const size_t srcStride = strideBytes ? strideBytes : dims * sizeof(float);
    const size_t components = std::min<size_t>(dims, found->dims);
    const size_t dstStride = mMesh->mStride / sizeof(float);
    const size_t dstOffset = found->offset / sizeof(float);
    const size_t n = std::min(count, mMesh->mNumVertices);
    const auto* src = reinterpret_cast<const uint8_t*>(srcData);
    for (size_t i = 0; i < n; ++i)
        std::memcpy(&mVertices[i * dstStride + dstOffset], src + i * srcStride, components * sizeof(float));
}

void VboMeshGeomTarget::copyIndices(geom::Primitive primitive, const uint32_t* source, size_t numIndices,
                                    uint8_t requiredBytesPerIndex)
{
    mMesh->mPrimitive = primitive;
    mMesh->mNumIndices = numIndices;
    // Indices that need more than two bytes keep 32-bit storage; otherwise each one is narrowed to
    // uint16_t, which halves the buffer.
    if (requiredBytesPerIndex > 2) {
        mMesh->mIndexType = GL_UNSIGNED_INT;
        mMesh->mIndexVbo = Vbo::create(GL_ELEMENT_ARRAY_BUFFER, numIndices * sizeof(uint32_t), source);
    } else {
        std::vector<uint16_t> shorts(source, source + numIndices);
        mMesh->mIndexType = GL_UNSIGNED_SHORT;
        mMesh->mIndexVbo = Vbo::create(GL_ELEMENT_ARRAY_BUFFER, shorts.size() * sizeof(uint16_t), shorts.data());
    }
}

void VboMeshGeomTarget::finish(GLenum usage)
{
    // The usage comes from the Layout that create was given.
    mMesh->mVertexVbo = Vbo::create(GL_ARRAY_BUFFER, mVertices.size() * sizeof(float), mVertices.data(), usage);
}

} // namespace cinder::gl
