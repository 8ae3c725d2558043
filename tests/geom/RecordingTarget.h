/*
 * Records each call a geometry source makes on a target, in order, copying positions, normals and
 * indices so tests can inspect them after loading. Each copyAttrib or copyIndices call becomes one
 * TargetCall in calls. The attrib and indices helpers then read those records back as typed
 * vectors. The copies are owned by the record, so the source's buffers may be freed once loadInto
 * returns.
 */
#pragma once

// A geometry target that keeps every call it receives, with copies of the data.

#include "cinder/GeomIo.h"

#include <cstdint>
#include <vector>

namespace orvane_test {

// Only the fields for its kind are filled: attrib and data for ATTRIB, primitive, bytesPerIndex
// and indices for INDICES; count holds vertices or indices.
struct TargetCall {
    enum Kind { ATTRIB, INDICES } kind = ATTRIB;
    cinder::geom::Attrib attrib = cinder::geom::POSITION;     // ATTRIB
    cinder::geom::Primitive primitive = cinder::geom::LINES; // INDICES
    uint8_t dims = 0;
    size_t stride = 0;
    size_t count = 0;
    uint8_t bytesPerIndex = 0;
    std::vector<float> data;
    std::vector<uint32_t> indices;
};

class RecordingTarget : public cinder::geom::Target {
public:
    // Kept in arrival order, so tests can check the sequence of calls as well as their contents.
    std::vector<TargetCall> calls;

    uint8_t getAttribDims(cinder::geom::Attrib) const override { return 0; }

    void copyAttrib(cinder::geom::Attrib attr, uint8_t dims, size_t strideBytes, const float* srcData,
                    size_t count) override
    {
        TargetCall call;
        call.kind = TargetCall::ATTRIB;
        call.attrib = attr;
        call.dims = dims;
        call.stride = strideBytes;
        call.count = count;
        // Copies count * dims floats as if tightly packed; the stride is recorded but not used to
        // step through the source.
        call.data.assign(srcData, srcData + count * dims);
        calls.push_back(std::move(call));
    }

    void copyIndices(cinder::geom::Primitive primitive, const uint32_t* source, size_t numIndices,
                     uint8_t requiredBytesPerIndex) override
    {
        TargetCall call;
        call.kind = TargetCall::INDICES;
        call.primitive = primitive;
        call.count = numIndices;
        call.bytesPerIndex = requiredBytesPerIndex;
        call.indices.assign(source, source + numIndices);
        calls.push_back(std::move(call));
    }

    // The data of the attribute call for attr as vectors of N floats; empty when it was not handed over.
    template <typename Vec>
    std::vector<Vec> attrib(cinder::geom::Attrib attr) const
    {
        std::vector<Vec> out;
        for (const TargetCall& call : calls) {
            if (call.kind != TargetCall::ATTRIB || call.attrib != attr)
                continue;
            // The component count comes from the vector's size, e.g. vec3 gives 3 and vec2 gives
            // 2.
            const size_t dims = sizeof(Vec) / sizeof(float);
            // Joins every matching call and drops a trailing partial vector: 7 floats read as vec3
            // give 2 vectors.
            for (size_t i = 0; i + dims <= call.data.size(); i += dims) {
                Vec v;
                for (size_t d = 0; d < dims; ++d)
                    v[static_cast<int>(d)] = call.data[i + d];
                out.push_back(v);
            }
        }
        return out;
    }

    std::vector<uint32_t> indices() const
    {
        // Only the first INDICES call is returned.
        for (const TargetCall& call : calls)
            if (call.kind == TargetCall::INDICES)
                return call.indices;
        return {};
    }
};

} // namespace orvane_test
