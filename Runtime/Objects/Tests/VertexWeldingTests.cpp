/*
 * Checks WeldVertices, which merges vertices at equal positions, renumbers the index list to match
 * and fills a table from old vertex number to new. Small meshes written by hand pin down the order
 * of the result, the treatment of NaN and signed zeros, and the refusal of bad input. A seeded
 * random test then compares larger meshes with ReferenceWeld, a simple map-based version. A false
 * result can mean that nothing was merged or that the input was refused: in the first case the
 * table is the identity, in the second it is left alone and a message is reported.
 */
#include "Runtime/Objects/VertexWelding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Core/dynamic_array.h"

namespace
{
// The three arrays of one call. Vertices and indices are changed in place, while remap is output
// with one entry for each original vertex.
struct Mesh
{
    dynamic_array<Vector3f> vertices;
    dynamic_array<uint16_t> indices;
    dynamic_array<uint16_t> remap;
};

// Makes a std::vector so that the result can be compared with a braced list of expected positions.
std::vector<Vector3f> Positions(const dynamic_array<Vector3f>& vertices)
{
    return std::vector<Vector3f>(vertices.begin(), vertices.end());
}
std::vector<uint16_t> Values(const dynamic_array<uint16_t>& values)
{
    return std::vector<uint16_t>(values.begin(), values.end());
}

// The plain weld the engine's must agree with: first-seen order, positions compared as floats
// (a map keyed by the coordinates with +0 for -0; the test meshes hold no NaN).
void ReferenceWeld(const std::vector<Vector3f>& in, std::vector<Vector3f>& out, std::vector<uint16_t>& remap)
{
    std::map<std::tuple<float, float, float>, uint16_t> seen;
    for (const Vector3f& p : in)
    {
        // Adding 0.0f turns -0 into +0 and leaves other finite values as they are. Only the key is
        // normalised; the output keeps the position as it was first seen.
        const auto key = std::make_tuple(p.x + 0.0f, p.y + 0.0f, p.z + 0.0f);
        auto found = seen.find(key);
        if (found == seen.end())
        {
            // The size is taken before the push, so it is the slot this position is about to fill.
            found = seen.emplace(key, static_cast<uint16_t>(out.size())).first;
            out.push_back(p);
        }
        remap.push_back(found->second);
    }
}
} // namespace

TEST(VertexWelding, EmptyMeshWeldsNothing)
{
    Mesh mesh;
    EXPECT_FALSE(WeldVertices(mesh.vertices, mesh.indices, mesh.remap));
    EXPECT_TRUE(mesh.remap.empty());
}

TEST(VertexWelding, DuplicateMovesLaterVerticesDownAndRewritesEveryIndex)
{
    Mesh mesh;
    mesh.vertices = {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}, {7, 8, 9}};
    mesh.indices = {0, 1, 2, 2, 3, 0, 3, 2, 1};
    ASSERT_TRUE(WeldVertices(mesh.vertices, mesh.indices, mesh.remap));
    // Vertex 2 repeats vertex 0 and takes its number. Vertex 3 then moves down into slot 2, so
    // each index 3 becomes 2.
    EXPECT_EQ(Values(mesh.remap), (std::vector<uint16_t> {0, 1, 0, 2}));
    EXPECT_EQ(Positions(mesh.vertices), (std::vector<Vector3f> {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    // The list keeps its nine entries: the first triangle 0, 1, 2 becomes 0, 1, 0 and is not
    // removed although it has collapsed.
    EXPECT_EQ(Values(mesh.indices), (std::vector<uint16_t> {0, 1, 0, 0, 2, 0, 2, 0, 1}));
}

TEST(VertexWelding, UniquePositionsLeaveTheMeshAndGiveTheIdentity)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN never equals anything, itself included, so two NaN vertices stay two.
    const std::vector<Vector3f> positions = {{0, 0, 0}, {0, 0, 1}, {nan, 0, 0}, {nan, 0, 0}, {1e-30f, 0, 0}};
    Mesh mesh;
    mesh.vertices.assign(positions.begin(), positions.end());
    mesh.indices = {4, 3, 2, 1, 0, 2};
    EXPECT_FALSE(WeldVertices(mesh.vertices, mesh.indices, mesh.remap));
    EXPECT_EQ(Values(mesh.remap), (std::vector<uint16_t> {0, 1, 2, 3, 4}));
    // Only the count is compared, since a NaN position would not equal even an untouched copy of
    // itself.
    EXPECT_EQ(mesh.vertices.size(), 5u);
    EXPECT_EQ(Values(mesh.indices), (std::vector<uint16_t> {4, 3, 2, 1, 0, 2}));
}

TEST(VertexWelding, SignedZerosWeld)
{
    const Vector3f pairs[][2] = {
        {{0.0f, 1, 2}, {-0.0f, 1, 2}},
        {{1, -0.0f, 2}, {1, 0.0f, 2}},
        {{1, 2, -0.0f}, {1, 2, 0.0f}},
        {{-0.0f, -0.0f, -0.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& pair : pairs)
    {
        Mesh mesh;
        // The unrelated vertex in the middle keeps the pair from being neighbours, so the match
        // has to be found across the array.
        mesh.vertices = {pair[0], {5, 5, 5}, pair[1]};
        mesh.indices = {2, 1, 0};
        EXPECT_TRUE(WeldVertices(mesh.vertices, mesh.indices, mesh.remap));
        EXPECT_EQ(Values(mesh.remap), (std::vector<uint16_t> {0, 1, 0}));
        EXPECT_EQ(Values(mesh.indices), (std::vector<uint16_t> {0, 1, 0}));
        // The first-seen spelling of the position is kept.
        EXPECT_EQ(std::signbit(mesh.vertices[0].x), std::signbit(pair[0].x));
    }
}

TEST(VertexWelding, RefusedInputLeavesEveryArrayUntouched)
{
    struct Case
    {
        const char* name;
        size_t vertexCount;
        std::vector<uint16_t> indices;
        const char* message;
    };
    // With three vertices the valid indices are 0 to 2, which makes 3 the smallest bad one. The
    // last case has valid indices, so only its vertex count can cause the refusal.
    const Case cases[] = {
        {"index at the vertex count", 3, {0, 1, 3}, "out of range"},
        {"index far past the vertex count", 3, {0xffff, 0, 1}, "out of range"},
        {"more vertices than 16-bit indices address", kMaxWeldVertexCount + 1, {0, 1, 2}, "exceed"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Mesh mesh;
        // Every vertex the same position, so an accepted weld would change everything.
        mesh.vertices.resize_initialized(test.vertexCount, Vector3f(1, 1, 1));
        mesh.indices.assign(test.indices.begin(), test.indices.end());
        // A marker that matches no result for these meshes, so clearing or filling the table
        // before the refusal would show.
        mesh.remap = {7, 7};
        CapturedReports reports;
        EXPECT_FALSE(WeldVertices(mesh.vertices, mesh.indices, mesh.remap));
        EXPECT_TRUE(reports.Contains(test.message)) << reports.Text();
        EXPECT_EQ(mesh.vertices.size(), test.vertexCount);
        EXPECT_EQ(Values(mesh.indices), test.indices);
        EXPECT_EQ(Values(mesh.remap), (std::vector<uint16_t> {7, 7}));
    }

    // One array as both the index list and the remap table.
    Mesh mesh;
    mesh.vertices = {{1, 1, 1}, {1, 1, 1}};
    mesh.indices = {0, 1, 1};
    CapturedReports reports;
    // The two vertices are equal and the indices valid, so sharing the array is the only reason
    // left to refuse.
    EXPECT_FALSE(WeldVertices(mesh.vertices, mesh.indices, mesh.indices));
    EXPECT_FALSE(reports.Empty());
    EXPECT_EQ(mesh.vertices.size(), 2u);
    EXPECT_EQ(Values(mesh.indices), (std::vector<uint16_t> {0, 1, 1}));
}

TEST(VertexWelding, AgreesWithAPlainWeldUpToTheLargestMesh)
{
    // The fixed seed gives the same meshes on each run with a given standard library, so a failure
    // can be repeated.
    std::mt19937 random(42);
    for (size_t vertexCount : {size_t(1), size_t(2), size_t(100), size_t(5000), kMaxWeldVertexCount})
    {
        SCOPED_TRACE(vertexCount);
        // Positions from a small grid (with signed zeros) so that many repeat; indices at random.
        std::vector<Vector3f> positions;
        // 41 values on each axis give 68921 possible positions, so the larger meshes are bound to
        // contain many repeats while the smallest may have none.
        std::uniform_int_distribution<int> cell(-20, 20);
        for (size_t i = 0; i < vertexCount; ++i)
        {
            const int x = cell(random), y = cell(random), z = cell(random);
            // At odd positions in the list a zero x is stored as -0.0f, so vertices that differ
            // only in the sign of zero turn up among the repeats.
            positions.push_back({x == 0 && (i & 1) ? -0.0f : x * 0.25f, y * 0.5f, z * 0.125f});
        }
        std::vector<uint16_t> indices;
        std::uniform_int_distribution<size_t> index(0, vertexCount - 1);
        for (int i = 0; i < 3000; ++i)
            indices.push_back(static_cast<uint16_t>(index(random)));

        std::vector<Vector3f> expectedVertices;
        std::vector<uint16_t> expectedRemap;
        ReferenceWeld(positions, expectedVertices, expectedRemap);

        Mesh mesh;
        mesh.vertices.assign(positions.begin(), positions.end());
        mesh.indices.assign(indices.begin(), indices.end());
        const bool welded = WeldVertices(mesh.vertices, mesh.indices, mesh.remap);
        // A mesh without repeats is a valid outcome here, so the expected result is taken from
        // whether the plain weld dropped a vertex.
        EXPECT_EQ(welded, expectedVertices.size() < vertexCount);
        // The table is compared in both cases, because it must hold the identity when nothing was
        // merged.
        ASSERT_EQ(Values(mesh.remap), expectedRemap);
        EXPECT_EQ(Positions(mesh.vertices), expectedVertices);
        for (size_t i = 0; i < indices.size(); ++i)
            ASSERT_EQ(mesh.indices[i], welded ? expectedRemap[indices[i]] : indices[i]);
    }
}
