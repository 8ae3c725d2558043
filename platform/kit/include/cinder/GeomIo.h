#pragma once

// Geometry sources and targets: a source reports its counts, primitive and attributes and loads
// its data into a target; a target takes one attribute array at a time and the indices once.

#include "cinder/Cinder.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace cinder::geom {

enum Attrib {
    POSITION,
    COLOR,
    TEX_COORD_0,
    TEX_COORD_1,
    TEX_COORD_2,
    TEX_COORD_3,
    NORMAL,
    TANGENT,
    BITANGENT,
    BONE_INDEX,
    BONE_WEIGHT,
    CUSTOM_0,
    CUSTOM_1,
    CUSTOM_2,
    CUSTOM_3,
    CUSTOM_4,
    CUSTOM_5,
    CUSTOM_6,
    CUSTOM_7,
    CUSTOM_8,
    CUSTOM_9,
    USER_DEFINED,
    NUM_ATTRIBS
};

enum Primitive { LINES, LINE_STRIP, TRIANGLES, TRIANGLE_STRIP, TRIANGLE_FAN, NUM_PRIMITIVES };

// An ordered set of attributes.
using AttribSet = std::set<Attrib>;

std::string attribToString(Attrib attrib);

class Target;

class Source {
public:
    virtual ~Source() = default;
    virtual size_t getNumVertices() const = 0;
    virtual size_t getNumIndices() const = 0;
    virtual Primitive getPrimitive() const = 0;
    virtual uint8_t getAttribDims(Attrib attr) const = 0;
    virtual AttribSet getAvailableAttribs() const = 0;
    virtual void loadInto(Target* target, const AttribSet& requestedAttribs) const = 0;
    virtual Source* clone() const = 0;
};

class Target {
public:
    virtual ~Target() = default;
    // Components wanted for an attribute; 0 for one the target does not keep.
    virtual uint8_t getAttribDims(Attrib attr) const = 0;
    // strideBytes 0 means tightly packed floats; count is the number of elements.
    virtual void copyAttrib(Attrib attr, uint8_t dims, size_t strideBytes, const float* srcData, size_t count) = 0;
    // requiredBytesPerIndex: 1, 2 or 4.
    virtual void copyIndices(Primitive primitive, const uint32_t* source, size_t numIndices,
                             uint8_t requiredBytesPerIndex) = 0;
};

// One tangent per vertex from positions, normals, texture coordinates and triangle indices: each
// triangle's texture-space u direction is summed at its corners, then made orthogonal to the
// normal and of unit length. A vertex without usable texture mapping gets some unit vector
// perpendicular to its normal, so results are always finite. resultTangents is resized to
// numVertices; resultBitangents, when given, likewise (normal x tangent, signed by the v direction).
// Throws std::out_of_range for an index not below numVertices.
void calculateTangents(size_t numIndices, const uint32_t* indices, size_t numVertices, const vec3* positions,
                       const vec3* normals, const vec2* texCoords, std::vector<vec3>* resultTangents,
                       std::vector<vec3>* resultBitangents);

} // namespace cinder::geom
