#pragma once

// A UV sphere: rings of latitude from the bottom pole (v = 0) to the top pole (v = 1) and segments
// of longitude around the y axis, mapped equirectangularly, with the seam on the +z side.

#include "cinder/GeomIo.h"

#include <cstdint>

namespace cinder::geom {

class Sphere : public Source {
public:
    Sphere() = default;
    ~Sphere() override = default;

    Sphere& setCenterPoint(const vec3& center);
    Sphere& setSphereRadius(float radius);
    // 3 or fewer: the segment count follows from the radius (at least 12).
    Sphere& setRequestedSegments(int segments);
    Sphere& setColorEnabled(bool enable);

    size_t getNumVertices() const override;
    size_t getNumIndices() const override;
    Primitive getPrimitive() const override;
    uint8_t getAttribDims(Attrib attr) const override;
    AttribSet getAvailableAttribs() const override;
    // Throws std::length_error, before allocating, when the mesh has more vertices than 32-bit
    // indices can address.
    void loadInto(Target* target, const AttribSet& requestedAttribs) const override;
    Source* clone() const override;

private:
    struct Counts {
        size_t segments;
        size_t rings;
        size_t vertices;
        size_t indices;
    };
    Counts counts() const;

    vec3 mCenterPoint{0, 0, 0};
    float mSphereRadius = 1.0f;
    int32_t mRequestedSegments = 18;
    bool mColorEnabled = false;
};

} // namespace cinder::geom
