/*
 * Builds a Batch that pairs a VboMesh with a GLSL program through a vertex array object, and draws
 * it. The geometry overload asks the source only for attributes that the mapping or the program's
 * semantic attributes name. It builds a static mesh in attribute order and hands off to the mesh
 * overload. The constructor links each mesh attribute to a shader location, found by the mapping's
 * name first and otherwise by semantic. draw binds the program, its matrices and the VAO, and
 * supplies the current colour when the mesh has none.
 */
#include "cinder/gl/Batch.h"

#include "cinder/gl/Context.h"
#include "cinder/gl/scoped.h"
#include "Current.h"

namespace cinder::gl {

BatchRef Batch::create(const geom::Source& source, const GlslProgRef& glsl, const AttributeMapping& attributeMapping)
{
    geom::AttribSet asked;
    VboMesh::Layout layout;
    auto ask = [&](geom::Attrib attrib) {
        // The set's insert reports duplicates, so an attribute named by both the mapping and the
        // shader enters the layout only once. Attributes the source gives zero dimensions are
        // skipped.
        if (!asked.insert(attrib).second)
            return;
        if (source.getAttribDims(attrib) > 0)
            layout.attrib(attrib, 0);
    };
    for (const auto& [attrib, name] : attributeMapping)
        ask(attrib);
    for (const auto& attr : glsl->getActiveAttributes())
        if (attr.hasSemantic)
            ask(attr.semantic);
    // The layout in attribute order, as an ordered set of requested attributes reads.
    VboMesh::Layout ordered;
    geom::AttribSet requested;
    // Copying the layout's attributes into the ordered set sorts them, so the buffer order does
    // not depend on whether the mapping or the shader asked first.
    for (const auto& [attrib, dims] : layout.getAttribs())
        requested.insert(attrib);
    for (geom::Attrib attrib : requested)
        ordered.attrib(attrib, 0);
    ordered.usage(GL_STATIC_DRAW);
    return create(VboMesh::create(source, ordered), glsl, attributeMapping);
}

BatchRef Batch::create(const VboMeshRef& mesh, const GlslProgRef& glsl, const AttributeMapping& attributeMapping)
{
    return BatchRef(new Batch(mesh, glsl, attributeMapping));
}

Batch::Batch(const VboMeshRef& mesh, const GlslProgRef& glsl, const AttributeMapping& attributeMapping)
    : mVboMesh(mesh), mGlsl(glsl), mAttributeMapping(attributeMapping)
{
    glGenVertexArrays(1, &mVao);
    ScopedVao vao(mVao);
    ScopedBuffer vertices(GL_ARRAY_BUFFER, mesh->getVertexVbo()->getId());
    for (const auto& info : mesh->getAttribs()) {
        // Attributes the program doesn't use get a negative location and are left out of the VAO,
        // though they stay in the buffer.
        const GLint location = locationOf(info.attrib);
        if (location < 0)
            continue;
        glEnableVertexAttribArray(GLuint(location));
        glVertexAttribPointer(GLuint(location), info.dims, GL_FLOAT, GL_FALSE, GLsizei(mesh->getStride()),
                              reinterpret_cast<const void*>(info.offset));
    }
    // The element buffer binding is part of VAO state, so binding it while this VAO is bound is
    // enough for the later glDrawElements.
    if (mesh->getIndexVbo())
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->getIndexVbo()->getId());
    // When the mesh has no colour attribute, the program's colour input location (or -1) is kept
    // so that draw can feed it the current colour as a constant.
    if (!mesh->hasAttrib(geom::COLOR))
        mColorLocation = locationOf(geom::COLOR);
}

Batch::~Batch()
{
    // Skipped when no context is current, because then the VAO has already gone with its context.
    if (mVao && detail::contextCurrent())
        glDeleteVertexArrays(1, &mVao);
}

GLint Batch::locationOf(geom::Attrib attrib) const
{
    const auto mapped = mAttributeMapping.find(attrib);
    if (mapped != mAttributeMapping.end())
        return mGlsl->getAttribLocation(mapped->second);
    return mGlsl->getAttribSemanticLocation(attrib);
}

void Batch::draw(GLint first, GLsizei count) const
{
    Context* ctx = context();
    ScopedGlslProg prog(mGlsl->getHandle());
    ctx->setDefaultShaderVars(*mGlsl);
    ScopedVao vao(mVao);
    if (mColorLocation >= 0) {
        const ColorA& c = ctx->getCurrentColor();
        glVertexAttrib4f(GLuint(mColorLocation), c.r, c.g, c.b, c.a);
    }
    if (mVboMesh->getNumIndices() > 0) {
        const GLsizei total = GLsizei(mVboMesh->getNumIndices());
        // A negative count means everything from first onward. For example, 36 indices with first
        // 6 and count -1 draw 30.
        const GLsizei n = count < 0 ? total - first : count;
        // The index buffer offset is in bytes: first 6 with 16-bit indices starts at byte 12.
        const size_t indexBytes = mVboMesh->getIndexDataType() == GL_UNSIGNED_INT ? 4 : 2;
        // Nothing is drawn when first reaches or passes the end.
        if (n > 0)
            glDrawElements(mVboMesh->getGlPrimitive(), n, mVboMesh->getIndexDataType(),
                           reinterpret_cast<const void*>(size_t(first) * indexBytes));
    } else {
        const GLsizei total = GLsizei(mVboMesh->getNumVertices());
        const GLsizei n = count < 0 ? total - first : count;
        if (n > 0)
            glDrawArrays(mVboMesh->getGlPrimitive(), first, n);
    }
}

} // namespace cinder::gl
