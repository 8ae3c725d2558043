/*
 * Names geometry attributes for messages and computes per-vertex tangents, and optionally
 * bitangents, for an indexed triangle list. calculateTangents first checks every index. It then
 * sums each triangle's texture-space u and v directions onto its three corners. Finally it makes
 * each tangent a unit vector perpendicular to the vertex normal, and derives the bitangent as a
 * cross product whose sign follows the summed v direction. Triangles with a degenerate or
 * non-finite mapping add nothing, so a vertex that only they touch falls back to an arbitrary
 * perpendicular.
 */
#include "cinder/GeomIo.h"

#include <cmath>
#include <stdexcept>

namespace cinder::geom {

std::string attribToString(Attrib attrib)
{
    switch (attrib) {
    case POSITION: return "POSITION";
    case COLOR: return "COLOR";
    case TEX_COORD_0: return "TEX_COORD_0";
    case TEX_COORD_1: return "TEX_COORD_1";
    case TEX_COORD_2: return "TEX_COORD_2";
    case TEX_COORD_3: return "TEX_COORD_3";
    case NORMAL: return "NORMAL";
    case TANGENT: return "TANGENT";
    case BITANGENT: return "BITANGENT";
    case BONE_INDEX: return "BONE_INDEX";
    case BONE_WEIGHT: return "BONE_WEIGHT";
    case CUSTOM_0: return "CUSTOM_0";
    case CUSTOM_1: return "CUSTOM_1";
    case CUSTOM_2: return "CUSTOM_2";
    case CUSTOM_3: return "CUSTOM_3";
    case CUSTOM_4: return "CUSTOM_4";
    case CUSTOM_5: return "CUSTOM_5";
    case CUSTOM_6: return "CUSTOM_6";
    case CUSTOM_7: return "CUSTOM_7";
    case CUSTOM_8: return "CUSTOM_8";
    case CUSTOM_9: return "CUSTOM_9";
    case USER_DEFINED: return "USER_DEFINED";
    // NUM_ATTRIBS is a count, not an attribute; listing it keeps the switch exhaustive, and it
    // falls through to UNKNOWN like any out-of-range value.
    case NUM_ATTRIBS: break;
    }
    return "UNKNOWN";
}

namespace {

bool isFinite(const vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Any unit vector perpendicular to n (n of unit length, or zero).
vec3 anyPerpendicular(const vec3& n)
{
    // Picks an axis far from n. With n = (1,0,0) the x axis would project to zero, so the y axis
    // is used, and removing n's component leaves a nonzero vector to normalise. A zero n returns
    // the x axis unchanged.
    const vec3 axis = std::fabs(n.x) < 0.9f ? vec3(1, 0, 0) : vec3(0, 1, 0);
    const vec3 t = axis - n * glm::dot(n, axis);
    return glm::normalize(t);
}

// Unit normal, or zero when the given one has no usable direction.
vec3 unitOrZero(const vec3& v)
{
    const float len = glm::length(v);
    // Written as !(len > eps) so that a NaN length also gives zero.
    if (!(len > 1e-20f) || !std::isfinite(len))
        return vec3(0);
    return v / len;
}

} // namespace

void calculateTangents(size_t numIndices, const uint32_t* indices, size_t numVertices, const vec3* positions,
                       const vec3* normals, const vec2* texCoords, std::vector<vec3>* resultTangents,
                       std::vector<vec3>* resultBitangents)
{
    // Without a tangent output nothing is computed, and resultBitangents is left untouched even
    // when given.
    if (!resultTangents)
        return;
    // Every index is checked before any output is written, so an out-of-range index throws with
    // both outputs unchanged.
    for (size_t k = 0; k < numIndices; ++k)
        if (indices[k] >= numVertices)
            throw std::out_of_range("calculateTangents: index " + std::to_string(indices[k]) +
                                    " beyond vertex count " + std::to_string(numVertices));

    // Accumulate each triangle's texture-space u and v directions at its corners.
    resultTangents->assign(numVertices, vec3(0));
    std::vector<vec3> bitangentSums;
    if (resultBitangents)
        bitangentSums.assign(numVertices, vec3(0));

    // Written as k + 2 < numIndices so that fewer than three indices cannot underflow the unsigned
    // bound; a trailing partial triangle is ignored.
    for (size_t k = 0; k + 2 < numIndices; k += 3) {
        const uint32_t i0 = indices[k], i1 = indices[k + 1], i2 = indices[k + 2];
        const vec3 e1 = positions[i1] - positions[i0];
        const vec3 e2 = positions[i2] - positions[i0];
        const vec2 d1 = texCoords[i1] - texCoords[i0];
        const vec2 d2 = texCoords[i2] - texCoords[i0];
        // det is the signed area of the triangle in texture space. For example, d1 = (1,0) and d2
        // = (0,1) give det 1, so sdir = e1 and tdir = e2.
        const float det = d1.x * d2.y - d2.x * d1.y;
        if (!(std::fabs(det) > 1e-20f) || !std::isfinite(det))
            continue; // no usable texture mapping on this triangle
        const float r = 1.0f / det;
        const vec3 sdir = (e1 * d2.y - e2 * d1.y) * r;
        const vec3 tdir = (e2 * d1.x - e1 * d2.x) * r;
        if (!isFinite(sdir) || !isFinite(tdir))
            continue;
        // Each corner gets the same unnormalised direction; each vertex's sum is normalised once,
        // in the loop below.
        for (const uint32_t i : {i0, i1, i2}) {
            (*resultTangents)[i] += sdir;
            if (resultBitangents)
                bitangentSums[i] += tdir;
        }
    }

    // Orthogonalise against the normal and normalise; fall back to any perpendicular direction.
    for (size_t i = 0; i < numVertices; ++i) {
        const vec3 n = unitOrZero(normals[i]);
        vec3& t = (*resultTangents)[i];
        const vec3 projected = unitOrZero(t - n * glm::dot(n, t));
        // When the summed tangent is zero (no usable triangle) or parallel to the normal, the
        // projection leaves nothing, so any direction perpendicular to n is used instead.
        t = glm::length(projected) > 0.0f ? projected : anyPerpendicular(n);
        if (resultBitangents) {
            vec3 b = glm::cross(n, t);
            // The cross product fixes the bitangent's length and its perpendicularity; only its
            // sign comes from the summed v direction, so mirrored texture layouts keep their
            // handedness.
            if (glm::dot(b, bitangentSums[i]) < 0.0f)
                b = -b;
            bitangentSums[i] = b;
        }
    }
    // The caller's bitangent vector is replaced only at the end, in one move.
    if (resultBitangents)
        *resultBitangents = std::move(bitangentSums);
}

} // namespace cinder::geom
