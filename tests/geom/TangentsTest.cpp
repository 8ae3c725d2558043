/*
 * Checks geom::calculateTangents on a unit quad. The tests cover four texture layouts, a normal
 * tilted out of the quad's plane, degenerate and unused vertices, and an index past the vertex
 * count. Each layout is linear over the quad, so every vertex is expected to get the same tangent
 * and bitangent. Outputs are compared per component within 1e-5.
 */
#include "cinder/GeomIo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using namespace cinder;

namespace {

// A unit quad in the xy plane facing +z, as two counter-clockwise triangles.
const std::vector<vec3> kQuadPositions{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<vec3> kQuadNormals(4, vec3(0, 0, 1));
// Triangles (0, 1, 2) and (0, 2, 3) both wind counter-clockwise seen from +z, matching the +z
// normals.
const std::vector<uint32_t> kQuadIndices{0, 1, 2, 0, 2, 3};

// One layout: the quad's texture coordinates with the tangent and bitangent expected at all four
// vertices.
struct TangentCase {
    std::string name;
    std::vector<vec2> texCoords;
    vec3 tangent;
    vec3 bitangent;
};

// gtest calls this to print a failing parameter as its name rather than its raw bytes.
void PrintTo(const TangentCase& c, std::ostream* os)
{
    *os << c.name;
}

class QuadTangents : public ::testing::TestWithParam<TangentCase> {};

TEST_P(QuadTangents, GiveTheTextureDirections)
{
    const TangentCase& c = GetParam();
    std::vector<vec3> tangents, bitangents;
    // Passes 6 indices and 4 vertices. The tangent and bitangent vectors are filled by the call,
    // and the test requires one entry per vertex.
    geom::calculateTangents(kQuadIndices.size(), kQuadIndices.data(), 4, kQuadPositions.data(), kQuadNormals.data(),
                            c.texCoords.data(), &tangents, &bitangents);
    ASSERT_EQ(4u, tangents.size());
    ASSERT_EQ(4u, bitangents.size());
    for (size_t k = 0; k < 4; ++k) {
        for (int d = 0; d < 3; ++d) {
            EXPECT_NEAR(c.tangent[d], tangents[k][d], 1e-5f) << "vertex " << k;
            EXPECT_NEAR(c.bitangent[d], bitangents[k][d], 1e-5f) << "vertex " << k;
        }
    }
}

// For u_along_y, vertex 0 to 3 (+y) raises u by 1 and vertex 0 to 1 (+x) lowers v by 1. So u grows
// along +y and v along -x. In mirrored_u only u reverses, so only the tangent flips. In scaled_uv,
// u spans 4 and v spans 0.5, yet unit vectors are expected.
INSTANTIATE_TEST_SUITE_P(
    Layouts, QuadTangents,
    ::testing::Values(TangentCase{"u_along_x", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {1, 0, 0}, {0, 1, 0}},
                      TangentCase{"u_along_y", {{0, 0}, {0, -1}, {1, -1}, {1, 0}}, {0, 1, 0}, {-1, 0, 0}},
                      TangentCase{"mirrored_u", {{1, 0}, {0, 0}, {0, 1}, {1, 1}}, {-1, 0, 0}, {0, 1, 0}},
                      TangentCase{"scaled_uv", {{0, 0}, {4, 0}, {4, 0.5f}, {0, 0.5f}}, {1, 0, 0}, {0, 1, 0}}),
    [](const ::testing::TestParamInfo<TangentCase>& info) { return info.param.name; });

// The untilted tangent (1, 0, 0) minus its projection on n = (1, 0, 1)/√2 leaves (0.5, 0, -0.5),
// which normalises to (1, 0, -1)/√2. Bitangents are not asked for here.
TEST(Tangents, OrthogonalisedAgainstTheNormal)
{
    // A normal tilted out of the quad's plane: the tangent loses its normal component.
    const vec3 tilted = glm::normalize(vec3(1, 0, 1));
    const std::vector<vec3> normals(4, tilted);
    const std::vector<vec2> uv{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<vec3> tangents;
    geom::calculateTangents(6, kQuadIndices.data(), 4, kQuadPositions.data(), normals.data(), uv.data(), &tangents,
                            nullptr);
    const vec3 expected = glm::normalize(vec3(1, 0, -1));
    for (const vec3& t : tangents)
        for (int d = 0; d < 3; ++d)
            EXPECT_NEAR(expected[d], t[d], 1e-5f);
}

// Equal texture coordinates give no texture direction. Vertex 2's dot test is trivially zero, and
// vertex 4 is in no triangle. Every vertex must still get a finite unit tangent perpendicular to
// its own normal.
TEST(Tangents, DegenerateInputGivesFiniteUnitTangents)
{
    // All texture coordinates equal; a zero normal on vertex 2; vertex 4 belongs to no triangle.
    const std::vector<vec3> positions{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}};
    const std::vector<vec3> normals{{0, 0, 1}, {0, 0, 1}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    const std::vector<vec2> uv(5, vec2(0.5f, 0.5f));
    std::vector<vec3> tangents, bitangents;
    geom::calculateTangents(6, kQuadIndices.data(), 5, positions.data(), normals.data(), uv.data(), &tangents,
                            &bitangents);
    ASSERT_EQ(5u, tangents.size());
    for (size_t k = 0; k < 5; ++k) {
        const vec3& t = tangents[k];
        ASSERT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z)) << k;
        EXPECT_NEAR(1.0f, glm::length(t), 1e-5f) << k;
        EXPECT_NEAR(0.0f, glm::dot(t, normals[k]), 1e-5f) << k;
        const vec3& b = bitangents[k];
        EXPECT_TRUE(std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.z)) << k;
    }
}

TEST(Tangents, IndexBeyondTheVerticesIsRejected)
{
    // With 4 vertices, valid indices run 0 to 3, so index 4 must raise std::out_of_range.
    const std::vector<uint32_t> indices{0, 1, 4};
    const std::vector<vec2> uv{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<vec3> tangents;
    EXPECT_THROW(geom::calculateTangents(3, indices.data(), 4, kQuadPositions.data(), kQuadNormals.data(), uv.data(),
                                         &tangents, nullptr),
                 std::out_of_range);
}

} // namespace
