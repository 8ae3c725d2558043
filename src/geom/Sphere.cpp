/*
 * Builds a UV sphere mesh for cinder's geometry pipeline. counts settles the segment count, either
 * the requested one or one derived from the radius, and from it the rings, vertices and indices.
 * loadInto checks that 32-bit indices can address the vertices. It then fills positions, normals,
 * texture coordinates and colours ring by ring, and triangle indices quad by quad. Tangents are
 * added only when requested. The setters return the sphere so calls can be chained.
 */
#include "geom/Sphere.h"

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace cinder::geom {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr int32_t kMinDerivedSegments = 12;

// Segments for a request of 3 or less: the circumference rounded down, at least 12. The product is
// clamped before the conversion so that huge, infinite and NaN radii stay defined.
int32_t segmentsFromRadius(float radius)
{
    // A radius of 5 gives floor(31.4159) = 31 segments. A radius of 1 gives 6, which is raised to
    // 12, and a negative radius gives 12.
    const float product = std::floor(radius * kTwoPi);
    if (!(product >= static_cast<float>(kMinDerivedSegments)))
        return kMinDerivedSegments; // also NaN
    // Values from 2^31 up no longer fit an int32_t.
    if (product >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(product);
}

} // namespace

Sphere& Sphere::setCenterPoint(const vec3& center)
{
    mCenterPoint = center;
    return *this;
}

Sphere& Sphere::setSphereRadius(float radius)
{
    mSphereRadius = radius;
    return *this;
}

Sphere& Sphere::setRequestedSegments(int segments)
{
    mRequestedSegments = segments;
    return *this;
}

Sphere& Sphere::setColorEnabled(bool enable)
{
    mColorEnabled = enable;
    return *this;
}

// Counted in size_t: exact for every segment count a 32-bit integer holds.
Sphere::Counts Sphere::counts() const
{
    // 18 segments give 9 rings, 10 × 19 = 190 vertices and 6 × 9 × 18 = 972 indices; the seam
    // column and each pole row are repeated. Segments are at least 4, so rings are at least 2 and
    // the reciprocals below are finite.
    const int32_t s = mRequestedSegments > 3 ? mRequestedSegments : segmentsFromRadius(mSphereRadius);
    Counts c{};
    c.segments = static_cast<size_t>(s);
    c.rings = c.segments / 2;
    c.vertices = (c.rings + 1) * (c.segments + 1);
    c.indices = 6 * c.rings * c.segments;
    return c;
}

size_t Sphere::getNumVertices() const
{
    return counts().vertices;
}

size_t Sphere::getNumIndices() const
{
    return counts().indices;
}

Primitive Sphere::getPrimitive() const
{
    return TRIANGLES;
}

uint8_t Sphere::getAttribDims(Attrib attr) const
{
    switch (attr) {
    case POSITION:
    case NORMAL:
    case TANGENT: return 3;
    case TEX_COORD_0: return 2;
    case COLOR: return mColorEnabled ? 3 : 0;
    default: return 0;
    }
}

AttribSet Sphere::getAvailableAttribs() const
{
    return {POSITION, COLOR, TEX_COORD_0, NORMAL, TANGENT};
}

void Sphere::loadInto(Target* target, const AttribSet& requestedAttribs) const
{
    const Counts c = counts();
    // Indices reach 2^32 - 1, so at most 2^32 vertices are allowed.
    constexpr size_t kMaxVertices = size_t{std::numeric_limits<uint32_t>::max()} + 1;
    if (c.vertices > kMaxVertices)
        throw std::length_error("geom::Sphere: " + std::to_string(c.segments) + " segments give " +
                                std::to_string(c.vertices) + " vertices, more than 32-bit indices address");

    const size_t n = c.vertices;
    const uint32_t segs = static_cast<uint32_t>(c.segments);
    const uint32_t rings = static_cast<uint32_t>(c.rings);

    std::vector<vec3> positions(n);
    std::vector<vec3> normals(n);
    std::vector<vec2> texCoords(n);
    std::vector<vec3> colors(n);
    std::vector<uint32_t> indices(c.indices);

    const float invR = 1.0f / static_cast<float>(rings);
    const float invS = 1.0f / static_cast<float>(segs);
    const float r = mSphereRadius;
    const vec3 center = mCenterPoint;

    size_t vertex = 0;
    for (uint32_t i = 0; i <= rings; ++i) {
        const float v = static_cast<float>(i) * invR;
        // s scales the ring's radius and y is its height. At v = 0, s = 0 and y = -1 (the bottom
        // pole); at v = 0.5, s = 1 and y = 0. Since s² + y² = 1, the vector (a, y, cz) has unit
        // length and serves as the normal.
        const float s = std::sin(v * kPi);
        const float y = std::sin((v - 0.5f) * kPi);
        for (uint32_t j = 0; j <= segs; ++j, ++vertex) {
            // u runs from 1 down to 0. j = 0 and j = segs both make t a multiple of 2π, giving a =
            // 0 and cz = s, which puts the seam on +z.
            const float u = 1.0f - static_cast<float>(j) * invS;
            const float t = u * kTwoPi;
            const float a = std::sin(t) * s;
            const float cz = std::cos(t) * s;
            positions[vertex] = vec3(a * r + center.x, center.y + y * r, cz * r + center.z);
            normals[vertex] = vec3(a, y, cz);
            texCoords[vertex] = vec2(u, v);
            // Each normal component is mapped from [-1, 1] to [0, 1].
            colors[vertex] = vec3(a * 0.5f + 0.5f, y * 0.5f + 0.5f, cz * 0.5f + 0.5f);
        }
    }

    // Two counter-clockwise triangles per quad, seen from outside.
    size_t index = 0;
    for (uint32_t i = 0; i < rings; ++i) {
        for (uint32_t k = 0; k < segs; ++k) {
            // p and p + 1 are neighbours on ring i; q and q + 1 are the same columns on ring i +
            // 1.
            const uint32_t p = i * (segs + 1) + k;
            const uint32_t q = p + segs + 1;
            indices[index++] = p + 1;
            indices[index++] = p;
            indices[index++] = q + 1;
            indices[index++] = q;
            indices[index++] = q + 1;
            indices[index++] = p;
        }
    }

    target->copyAttrib(POSITION, 3, 0, &positions[0].x, n);
    target->copyAttrib(NORMAL, 3, 0, &normals[0].x, n);
    target->copyAttrib(TEX_COORD_0, 2, 0, &texCoords[0].x, n);
    target->copyAttrib(COLOR, 3, 0, &colors[0].x, n);
    // Tangents need the finished indices, positions, normals and texture coordinates.
    if (requestedAttribs.count(TANGENT)) {
        std::vector<vec3> tangents;
        calculateTangents(indices.size(), indices.data(), n, positions.data(), normals.data(), texCoords.data(),
                          &tangents, nullptr);
        target->copyAttrib(TANGENT, 3, 0, &tangents[0].x, n);
    }
    // Each index is 4 bytes.
    target->copyIndices(TRIANGLES, indices.data(), indices.size(), 4);
}

Source* Sphere::clone() const
{
    return std::make_unique<Sphere>(*this).release();
}

} // namespace cinder::geom
