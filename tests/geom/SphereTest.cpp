/*
 * Tests a sphere geometry source by loading it into a recording target and checking what arrives.
 * The sphere's reported counts are compared with the counts it actually hands over, including
 * sizes too large to load. The tests also check the order and layout of the calls and the vertex
 * grid: seam, poles, normals, colours and tangents. Winding, centre offset, clone independence and
 * exceptions from the target are covered last. The load helper turns a recorded load into typed
 * arrays plus the grid size, and most tests work from that.
 */
#include "RecordingTarget.h"
#include "geom/Sphere.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace cinder;
using orvane_test::RecordingTarget;
using orvane_test::TargetCall;

namespace {

// Per-vertex arrays in load order, ring by ring, with segments + 1 vertices per ring and rings + 1
// rings.
struct LoadedSphere {
    size_t segments = 0;
    size_t rings = 0;
    std::vector<vec3> positions, normals, colors, tangents;
    std::vector<vec2> texCoords;
    std::vector<uint32_t> indices;
};

geom::Sphere makeSphere(float radius, int segments, vec3 center = vec3(0))
{
    geom::Sphere sphere;
    sphere.setSphereRadius(radius);
    sphere.setRequestedSegments(segments);
    sphere.setCenterPoint(center);
    return sphere;
}

// Loads the sphere and reads its grid size back from the texture coordinates: the last vertex
// of ring 0 has u = 0, and v steps by 1 / R.
LoadedSphere load(const geom::Sphere& sphere, const geom::AttribSet& requested = {geom::POSITION})
{
    RecordingTarget target;
    sphere.loadInto(&target, requested);
    LoadedSphere out;
    out.positions = target.attrib<vec3>(geom::POSITION);
    out.normals = target.attrib<vec3>(geom::NORMAL);
    out.colors = target.attrib<vec3>(geom::COLOR);
    out.tangents = target.attrib<vec3>(geom::TANGENT);
    out.texCoords = target.attrib<vec2>(geom::TEX_COORD_0);
    out.indices = target.indices();
    // For 190 texture coordinates where u first hits 0 at index 18, segments is 18 and rings is
    // 190 / 19 - 1 = 9.
    while (out.segments < out.texCoords.size() && out.texCoords[out.segments].x != 0.0f)
        ++out.segments;
    out.rings = out.texCoords.size() / (out.segments + 1) - 1;
    return out;
}

void expectNear(const vec3& expected, const vec3& actual, float tolerance, const std::string& what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

// ---------------------------------------------------------------------------------------------
// Counts

struct CountCase {
    std::string name;
    float radius;
    int requested;
    size_t segments;
    size_t rings;
    size_t vertices;
    size_t indices;
};

void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << c.name;
}

class SphereCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(SphereCounts, QueriesAndLoadAgree)
{
    const CountCase& c = GetParam();
    geom::Sphere sphere;
    // The "default" case keeps a default-constructed sphere, so its radius and requested fields
    // are never read.
    if (c.name != "default")
        sphere = makeSphere(c.radius, c.requested);
    EXPECT_EQ(c.vertices, sphere.getNumVertices());
    EXPECT_EQ(c.indices, sphere.getNumIndices());

    RecordingTarget target;
    // An empty request still produces attribute calls; every one must carry the vertex count, and
    // the index call the index count.
    sphere.loadInto(&target, {});
    for (const TargetCall& call : target.calls)
        EXPECT_EQ(call.kind == TargetCall::INDICES ? c.indices : c.vertices, call.count);

    const LoadedSphere loaded = load(sphere);
    EXPECT_EQ(c.segments, loaded.segments);
    EXPECT_EQ(c.rings, loaded.rings);
    // Index segments + 1 is the first vertex of ring 1, whose v is 1 / rings.
    EXPECT_FLOAT_EQ(1.0f / static_cast<float>(c.rings), loaded.texCoords[c.segments + 1].y);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SphereCounts,
    ::testing::Values(CountCase{"default", 1.0f, 18, 18, 9, 190, 972},
                      CountCase{"application", 32.0f, 64, 64, 32, 2145, 12288},
                      CountCase{"radius_1", 1.0f, 3, 12, 6, 91, 432},
                      CountCase{"radius_2_5_odd", 2.5f, 0, 15, 7, 128, 630},
                      CountCase{"radius_32", 32.0f, -7, 201, 100, 20402, 120600},
                      CountCase{"radius_0", 0.0f, 3, 12, 6, 91, 432},
                      CountCase{"radius_negative", -4.0f, 1, 12, 6, 91, 432},
                      CountCase{"radius_nan", std::numeric_limits<float>::quiet_NaN(), 0, 12, 6, 91, 432},
                      CountCase{"requested_4", 1.0f, 4, 4, 2, 15, 48},
                      CountCase{"requested_5", 1.0f, 5, 5, 2, 18, 60}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return info.param.name; });

// Beyond 26,755 segments the index count leaves the 32-bit range; the counts stay exact.
TEST(SphereLargeCounts, StayExactInWideIntegers)
{
    struct Case {
        float radius;
        int requested;
        size_t vertices;
        size_t indices;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {1.0f, 26755, 357941768u, 2147409810u},
        {1.0f, 26756, 357981903u, 2147650608u},
        {5000.0f, 0, 493482528u, 2960612430u}, // 31,415 segments from the radius
        {1.0f, std::numeric_limits<int>::max(), 2305843009213693952u, 13835058035954810886u},
        {1e30f, 0, 2305843009213693952u, 13835058035954810886u}, // product clamped to the int range
        {inf, 0, 2305843009213693952u, 13835058035954810886u},
    };
    // Only the count queries run here, so these sizes never allocate a mesh.
    for (const Case& c : cases) {
        const geom::Sphere sphere = makeSphere(c.radius, c.requested);
        EXPECT_EQ(c.vertices, sphere.getNumVertices()) << c.radius << " " << c.requested;
        EXPECT_EQ(c.indices, sphere.getNumIndices()) << c.radius << " " << c.requested;
    }
}

TEST(SphereLargeCounts, MeshBeyondThirtyTwoBitIndicesIsRejectedBeforeAnyCall)
{
    // 92,681 segments: 4,294,976,562 vertices, more than a 32-bit index addresses.
    for (const geom::Sphere& sphere :
         {makeSphere(1.0f, 92681), makeSphere(std::numeric_limits<float>::infinity(), 0)}) {
        RecordingTarget target;
        // The size check must fire before the first copyAttrib, so the target is left with no
        // partial data.
        EXPECT_THROW(sphere.loadInto(&target, {geom::TANGENT}), std::length_error);
        EXPECT_TRUE(target.calls.empty());
    }
}

// ---------------------------------------------------------------------------------------------
// Interface and the calls into the target

TEST(SphereInterface, AttribDimsPrimitiveAndAvailableAttribs)
{
    geom::Sphere sphere;
    const geom::AttribSet available{geom::POSITION, geom::COLOR, geom::TEX_COORD_0, geom::NORMAL, geom::TANGENT};
    // Colour stays among the available attributes even when disabled; only its dimension drops to
    // 0.
    for (const bool colors : {false, true}) {
        sphere.setColorEnabled(colors);
        EXPECT_EQ(geom::TRIANGLES, sphere.getPrimitive());
        EXPECT_EQ(available, sphere.getAvailableAttribs());
        for (int a = 0; a < geom::NUM_ATTRIBS; ++a) {
            const auto attr = static_cast<geom::Attrib>(a);
            uint8_t expected = 0;
            if (attr == geom::POSITION || attr == geom::NORMAL || attr == geom::TANGENT)
                expected = 3;
            else if (attr == geom::TEX_COORD_0)
                expected = 2;
            else if (attr == geom::COLOR)
                expected = colors ? 3 : 0;
            EXPECT_EQ(expected, sphere.getAttribDims(attr)) << geom::attribToString(attr) << " colors " << colors;
        }
    }
}

struct CallOrderCase {
    std::string name;
    geom::AttribSet requested;
    bool colorEnabled;
    bool tangents;
};

void PrintTo(const CallOrderCase& c, std::ostream* os)
{
    *os << c.name;
}

class SphereCallOrder : public ::testing::TestWithParam<CallOrderCase> {};

TEST_P(SphereCallOrder, HandsEverythingOverInOrder)
{
    const CallOrderCase& c = GetParam();
    geom::Sphere sphere = makeSphere(32.0f, 64);
    sphere.setColorEnabled(c.colorEnabled);
    const size_t n = sphere.getNumVertices();

    RecordingTarget target;
    sphere.loadInto(&target, c.requested);

    // Position, normal, texture coordinate and colour are expected in this order whatever was
    // requested, and colour always has 3 dimensions; tangents are appended only when the case asks
    // for them.
    std::vector<std::pair<geom::Attrib, uint8_t>> expectedAttribs{
        {geom::POSITION, 3}, {geom::NORMAL, 3}, {geom::TEX_COORD_0, 2}, {geom::COLOR, 3}};
    if (c.tangents)
        expectedAttribs.push_back({geom::TANGENT, 3});
    // The extra call is the index call, which must come last.
    ASSERT_EQ(expectedAttribs.size() + 1, target.calls.size());
    for (size_t k = 0; k < expectedAttribs.size(); ++k) {
        const TargetCall& call = target.calls[k];
        ASSERT_EQ(TargetCall::ATTRIB, call.kind) << k;
        EXPECT_EQ(expectedAttribs[k].first, call.attrib) << k;
        EXPECT_EQ(expectedAttribs[k].second, call.dims) << k;
        EXPECT_EQ(0u, call.stride) << k;
        EXPECT_EQ(n, call.count) << k;
    }
    const TargetCall& last = target.calls.back();
    ASSERT_EQ(TargetCall::INDICES, last.kind);
    EXPECT_EQ(geom::TRIANGLES, last.primitive);
    EXPECT_EQ(sphere.getNumIndices(), last.count);
    EXPECT_EQ(4u, last.bytesPerIndex);
    // Every index must address a loaded vertex.
    EXPECT_LT(*std::max_element(last.indices.begin(), last.indices.end()), n);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, SphereCallOrder,
    ::testing::Values(CallOrderCase{"empty", {}, false, false},
                      CallOrderCase{"application", {geom::POSITION, geom::TEX_COORD_0}, false, false},
                      CallOrderCase{"colors_enabled", {geom::POSITION, geom::COLOR}, true, false},
                      CallOrderCase{"tangent_only", {geom::TANGENT}, false, true},
                      CallOrderCase{"all_available",
                                    {geom::POSITION, geom::COLOR, geom::TEX_COORD_0, geom::NORMAL, geom::TANGENT},
                                    true, true}),
    [](const ::testing::TestParamInfo<CallOrderCase>& info) { return info.param.name; });

TEST(SphereTangents, FollowIncreasingUAndAreUnitAndFinite)
{
    // Only tangents are requested, but normals still arrive, as the call-order test requires.
    const LoadedSphere s = load(makeSphere(2.0f, 64), {geom::TANGENT});
    ASSERT_EQ(s.positions.size(), s.tangents.size());
    for (size_t k = 0; k < s.tangents.size(); ++k) {
        const vec3& t = s.tangents[k];
        ASSERT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z)) << k;
        EXPECT_NEAR(1.0f, glm::length(t), 1e-4f) << k;
        // Tangents must be perpendicular to the normal at the same vertex.
        EXPECT_NEAR(0.0f, glm::dot(t, s.normals[k]), 1e-4f) << k;
    }
    // On the equator the tangent is d(position)/du: (cos 2πu, 0, -sin 2πu).
    const size_t equator = s.rings / 2 * (s.segments + 1);
    // The seam vertices j = 0 and j = segments are skipped.
    for (size_t j = 1; j < s.segments; ++j) {
        // u is scaled by 2π to get the angle around the axis.
        const float t = s.texCoords[equator + j].x * 6.2831855f;
        expectNear(vec3(std::cos(t), 0, -std::sin(t)), s.tangents[equator + j], 1e-3f,
                   "equator j=" + std::to_string(j));
    }
}

// ---------------------------------------------------------------------------------------------
// Geometry

class SphereGeometry : public ::testing::TestWithParam<int> {};

TEST_P(SphereGeometry, SeamPolesAndRings)
{
    const float r = 3.0f;
    const vec3 center(1.5f, -2.0f, 4.0f);
    const LoadedSphere s = load(makeSphere(r, GetParam(), center));
    const size_t row = s.segments + 1;
    // Position tolerance scales with radius, since rounding error grows with it.
    const float eps = 1e-5f * r;
    for (size_t i = 0; i <= s.rings; ++i) {
        const size_t first = i * row, last = first + s.segments;
        const std::string ring = "ring " + std::to_string(i);
        // The first and last vertex of a ring share a position, normal and colour but carry u = 1
        // and u = 0, so the texture wraps once.
        expectNear(s.positions[first], s.positions[last], eps, ring);
        expectNear(s.normals[first], s.normals[last], 1e-6f, ring);
        expectNear(s.colors[first], s.colors[last], 1e-6f, ring);
        EXPECT_EQ(1.0f, s.texCoords[first].x) << ring;
        EXPECT_EQ(0.0f, s.texCoords[last].x) << ring;
        EXPECT_EQ(s.texCoords[first].y, s.texCoords[last].y) << ring;
        // u = 1 lies towards +z
        if (i > 0 && i < s.rings) {
            EXPECT_GT(s.positions[first].z - center.z, 0.0f) << ring;
        }
        for (size_t j = 0; j < row; ++j) {
            const size_t k = first + j;
            EXPECT_NEAR(1.0f, glm::length(s.normals[k]), 1e-5f) << k;
            // Each position must equal center + normal * radius, which ties positions to unit
            // normals.
            expectNear(center + s.normals[k] * r, s.positions[k], eps, "position " + std::to_string(k));
            // Colours encode the normal, mapped from [-1, 1] to [0, 1].
            expectNear(s.normals[k] * 0.5f + vec3(0.5f), s.colors[k], 1e-6f, "colour " + std::to_string(k));
        }
    }
    for (size_t j = 0; j < row; ++j) {
        // Ring 0 is the bottom pole, where all segments + 1 vertices sit exactly at center - r on
        // y with v = 0.
        EXPECT_EQ(center + vec3(0, -r, 0), s.positions[j]) << "bottom pole " << j;
        EXPECT_EQ(0.0f, s.texCoords[j].y);
        expectNear(center + vec3(0, r, 0), s.positions[s.rings * row + j], eps, "top pole " + std::to_string(j));
        EXPECT_EQ(1.0f, s.texCoords[s.rings * row + j].y);
    }
}

TEST_P(SphereGeometry, EveryQuadFilledAndFacingOutward)
{
    const vec3 center(-3.0f, 7.0f, 0.5f);
    const LoadedSphere s = load(makeSphere(2.0f, GetParam(), center));
    const size_t row = s.segments + 1;
    // Two triangles, that is six indices, for every quad in every band, pole bands included.
    ASSERT_EQ(6 * s.rings * s.segments, s.indices.size());
    for (size_t i = 0; i < s.rings; ++i) {
        for (size_t k = 0; k < s.segments; ++k) {
            const size_t quad = i * s.segments + k;
            const std::array<uint32_t, 4> corners{static_cast<uint32_t>(i * row + k),
                                                  static_cast<uint32_t>(i * row + k + 1),
                                                  static_cast<uint32_t>((i + 1) * row + k),
                                                  static_cast<uint32_t>((i + 1) * row + k + 1)};
            std::array<uint32_t, 6> used;
            // Quads are laid out band by band, so quad i * segments + k owns indices 6 * quad to 6
            // * quad + 5.
            std::copy_n(s.indices.begin() + static_cast<std::ptrdiff_t>(6 * quad), 6, used.begin());
            // Both directions are checked: every corner is used and nothing outside the quad is.
            for (const uint32_t c : corners)
                EXPECT_NE(used.end(), std::find(used.begin(), used.end(), c)) << "band " << i << " quad " << k;
            for (const uint32_t u : used)
                EXPECT_NE(corners.end(), std::find(corners.begin(), corners.end(), u)) << "band " << i << " quad " << k;

            for (size_t tri = 0; tri < 2; ++tri) {
                // Ring 0 and the top ring collapse to a point, so one triangle of each pole quad
                // has zero area and no direction to test.
                const bool poleWithoutArea = (i == 0 && tri == 0) || (i + 1 == s.rings && tri == 1);
                if (poleWithoutArea)
                    continue;
                const vec3& a = s.positions[used[3 * tri]];
                const vec3& b = s.positions[used[3 * tri + 1]];
                const vec3& c = s.positions[used[3 * tri + 2]];
                const vec3 faceNormal = glm::cross(b - a, c - a);
                // A positive dot product of the face normal with the centroid's offset from the
                // centre means counter-clockwise winding seen from outside.
                EXPECT_GT(glm::dot(faceNormal, (a + b + c) / 3.0f - center), 1e-6f)
                    << "band " << i << " quad " << k << " triangle " << tri;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Segments, SphereGeometry, ::testing::Values(4, 5, 15, 18, 64));

TEST(SphereGeometryDirections, QuarterMarksOnTheEquator)
{
    const LoadedSphere s = load(makeSphere(1.0f, 64));
    const size_t equator = s.rings / 2 * (s.segments + 1);
    ASSERT_EQ(0.5f, s.texCoords[equator].y);
    struct Mark {
        size_t j;
        float u;
        vec3 direction;
    };
    // u falls as j rises: with 64 segments, j = 16 gives u = 1 - 16 / 64 = 0.75, pointing along
    // -x.
    for (const Mark& m : {Mark{0, 1.0f, {0, 0, 1}}, Mark{16, 0.75f, {-1, 0, 0}}, Mark{32, 0.5f, {0, 0, -1}},
                          Mark{48, 0.25f, {1, 0, 0}}, Mark{64, 0.0f, {0, 0, 1}}}) {
        EXPECT_EQ(m.u, s.texCoords[equator + m.j].x) << m.j;
        expectNear(m.direction, s.positions[equator + m.j], 1e-6f, "u " + std::to_string(m.u));
    }
}

TEST(SphereCenter, MovesPositionsOnly)
{
    const vec3 offset(10.0f, -20.0f, 0.25f);
    const LoadedSphere origin = load(makeSphere(5.0f, 15));
    const LoadedSphere moved = load(makeSphere(5.0f, 15, offset));
    ASSERT_EQ(origin.positions.size(), moved.positions.size());
    for (size_t k = 0; k < origin.positions.size(); ++k)
        expectNear(origin.positions[k] + offset, moved.positions[k], 1e-5f, std::to_string(k));
    // Only positions move; the other arrays must match exactly, not just within tolerance.
    EXPECT_EQ(origin.normals, moved.normals);
    EXPECT_EQ(origin.texCoords, moved.texCoords);
    EXPECT_EQ(origin.colors, moved.colors);
    EXPECT_EQ(origin.indices, moved.indices);
}

TEST(SphereClone, ChangingTheCloneLeavesTheSourceUnchanged)
{
    geom::Sphere sphere = makeSphere(2.0f, 20, vec3(1, 2, 3));
    sphere.setColorEnabled(true);
    const LoadedSphere before = load(sphere);

    // clone returns a base-class pointer that is owned here; the cast checks that it is still a
    // sphere.
    std::unique_ptr<geom::Source> clone(sphere.clone());
    auto* cloneSphere = dynamic_cast<geom::Sphere*>(clone.get());
    ASSERT_NE(nullptr, cloneSphere);
    EXPECT_EQ(sphere.getNumVertices(), clone->getNumVertices());
    EXPECT_EQ(3u, clone->getAttribDims(geom::COLOR));
    EXPECT_EQ(before.positions, load(*cloneSphere).positions);

    // The setters return the sphere, so they chain; every parameter of the clone is changed.
    cloneSphere->setCenterPoint(vec3(0)).setSphereRadius(9.0f).setRequestedSegments(40).setColorEnabled(false);
    EXPECT_NE(sphere.getNumVertices(), clone->getNumVertices());
    // The source keeps colours enabled and its mesh unchanged, so the clone shares no settings
    // with it.
    EXPECT_EQ(3u, sphere.getAttribDims(geom::COLOR));
    const LoadedSphere after = load(sphere);
    EXPECT_EQ(before.positions, after.positions);
    EXPECT_EQ(before.texCoords, after.texCoords);
    EXPECT_EQ(before.indices, after.indices);
}

// Still records the attribute calls, and throws only when the indices arrive.
class ThrowingTarget : public RecordingTarget {
public:
    void copyIndices(geom::Primitive, const uint32_t*, size_t, uint8_t) override
    {
        throw std::runtime_error("target full");
    }
};

TEST(SphereFailure, ExceptionFromTargetPropagates)
{
    ThrowingTarget target;
    EXPECT_THROW(makeSphere(1.0f, 32).loadInto(&target, {geom::TANGENT}), std::runtime_error);
    // The five records are the four attributes that are always sent plus the requested tangents.
    EXPECT_EQ(5u, target.calls.size()); // every attribute arrived before the indices threw
}

} // namespace
