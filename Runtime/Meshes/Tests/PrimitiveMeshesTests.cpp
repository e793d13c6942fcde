// The generated primitive meshes: their sizes, index ranges, winding and closedness.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <tuple>
#include <utility>

#include "Runtime/Meshes/PrimitiveMeshes.h"

namespace
{
// Checks generated primitive meshes against a table with one row of expected sizes and bounds per
// shape. Each parameterized test builds its mesh afresh from the row it is given, so the tests
// share no state and need no order. One covers counts, index range, bounds, normals and texture
// coordinates; the other welds coincident vertices and counts directed edges to check winding and
// closedness. Plain tests then pin the quad's corners and the lowest segment counts.
struct ShapeCase
{
    const char* name;
    PrimitiveMeshShape shape;
    // Seam copies count: the sphere's 16 rings and 24 segments need 17 rows of 25 vertices, 425 in
    // all.
    size_t vertices;
    // A band touching a pole has one triangle per segment instead of two, so the sphere's 16 bands
    // give 2 * 24 * 15 = 720.
    size_t triangles;
    bool closed;
    Vector3f boundsMin;
    Vector3f boundsMax;
};

// Segment counts: 24 around, 16 sphere rings, 8 rings per capsule half, a 10 x 10 plane.
const ShapeCase kShapes[] = {
    {"sphere", PrimitiveMeshShape::kSphere, 17 * 25, 2 * 24 * 15, true, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
    {"capsule", PrimitiveMeshShape::kCapsule, 18 * 25, 2 * 24 * 16, true, {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}},
    {"cylinder", PrimitiveMeshShape::kCylinder, 2 * 25 + 2 * 26, 2 * 24 + 2 * 24, true, {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}},
    {"cube", PrimitiveMeshShape::kCube, 24, 12, true, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
    {"plane", PrimitiveMeshShape::kPlane, 121, 200, false, {-5.0f, 0.0f, -5.0f}, {5.0f, 0.0f, 5.0f}},
    {"quad", PrimitiveMeshShape::kQuad, 4, 2, false, {-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}},
};

void PrintTo(const ShapeCase& shape, std::ostream* out) { *out << shape.name; }

// Joins vertices at the same position (the seam copies); -0 and +0 are one position.
std::vector<size_t> WeldByPosition(const std::vector<Vector3f>& vertices)
{
    std::map<std::tuple<float, float, float>, size_t> first;
    std::vector<size_t> remap(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const auto key = std::make_tuple(vertices[i].x + 0.0f, vertices[i].y + 0.0f, vertices[i].z + 0.0f);
        // emplace leaves an existing entry alone and returns it, so all copies map to the lowest
        // index at their position. Positions must match exactly; there is no tolerance.
        remap[i] = first.emplace(key, i).first->second;
    }
    return remap;
}

class PrimitiveMeshesTest : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P(PrimitiveMeshesTest, SizesIndicesAndBounds)
{
    const ShapeCase& shape = GetParam();
    const PrimitiveMeshData data = MakePrimitiveMeshData(shape.shape);
    EXPECT_EQ(data.vertices.size(), shape.vertices);
    EXPECT_EQ(data.normals.size(), data.vertices.size());
    EXPECT_EQ(data.uv.size(), data.vertices.size());
    ASSERT_EQ(data.indices.size(), shape.triangles * 3);
    for (uint16_t index : data.indices)
        ASSERT_LT(index, data.vertices.size());

    // Vertex 0 exists here: the table's triangle counts are above zero and the loop above stopped
    // the test on any index outside the vertices.
    Vector3f lo = data.vertices[0], hi = data.vertices[0];
    for (const Vector3f& v : data.vertices)
    {
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = std::min(lo[k], v[k]);
            hi[k] = std::max(hi[k], v[k]);
        }
    }
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(lo[k], shape.boundsMin[k], 1e-5f) << "axis " << k;
        EXPECT_NEAR(hi[k], shape.boundsMax[k], 1e-5f) << "axis " << k;
    }
    for (const Vector3f& n : data.normals)
        EXPECT_NEAR(Dot(n, n), 1.0f, 1e-4f);
    for (const Vector2f& t : data.uv)
    {
        EXPECT_GE(t.x, 0.0f);
        EXPECT_LE(t.x, 1.0f);
        EXPECT_GE(t.y, 0.0f);
        EXPECT_LE(t.y, 1.0f);
    }
}

TEST_P(PrimitiveMeshesTest, EveryTriangleFacesAlongItsNormalsAndClosedShapesHaveNoOpenEdge)
{
    const ShapeCase& shape = GetParam();
    const PrimitiveMeshData data = MakePrimitiveMeshData(shape.shape);
    const std::vector<size_t> weld = WeldByPosition(data.vertices);
    std::map<std::pair<size_t, size_t>, int> directedEdges;
    for (size_t t = 0; t + 2 < data.indices.size(); t += 3)
    {
        const size_t i[3] = {data.indices[t], data.indices[t + 1], data.indices[t + 2]};
        const Vector3f faceNormal = Cross(data.vertices[i[1]] - data.vertices[i[0]], data.vertices[i[2]] - data.vertices[i[0]]);
        // Triangles collapsed to a line or point, as a full quad at a pole would produce, have a
        // zero cross product and stop the test.
        ASSERT_GT(Dot(faceNormal, faceNormal), 0.0f) << "degenerate triangle " << t / 3;
        // The sum is left unnormalized because only the sign of the dot product matters.
        const Vector3f vertexNormals = data.normals[i[0]] + data.normals[i[1]] + data.normals[i[2]];
        EXPECT_GT(Dot(faceNormal, vertexNormals), 0.0f) << "triangle " << t / 3 << " is wound inwards";
        // Edges are keyed by welded index, so faces that meet at a seam or hard edge share them:
        // the cube's 24 vertices become 8 corners. The modulo closes the triangle with edge 2 to
        // 0.
        for (int k = 0; k < 3; ++k)
            ++directedEdges[{weld[i[k]], weld[i[(k + 1) % 3]]}];
    }
    if (!shape.closed)
        return;
    // Closed and consistently wound: every edge is used once in each direction.
    for (const auto& [edge, count] : directedEdges)
    {
        // A count of 2 means two triangles run along the edge the same way, so one is flipped or
        // doubled.
        EXPECT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second << " repeats";
        const auto reverse = directedEdges.find({edge.second, edge.first});
        EXPECT_TRUE(reverse != directedEdges.end() && reverse->second == 1)
            << "edge " << edge.first << "-" << edge.second << " is open";
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PrimitiveMeshesTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

// The quad faces -Z with its texture upright for a camera looking along +Z: u runs along +X and v
// along +Y, so a picture on it is neither turned nor mirrored. Its vertices are the bottom
// right, bottom left, top right and top left corners, in that order.
TEST(PrimitiveMeshesTest, TheQuadRunsUAlongXAndVAlongY)
{
    const PrimitiveMeshData quad = MakeQuadMeshData();
    ASSERT_EQ(quad.vertices.size(), 4u);
    const Vector2f corners[4] = {{1, 0}, {0, 0}, {1, 1}, {0, 1}};
    for (size_t i = 0; i < 4; ++i)
    {
        // Positions run from -0.5 to 0.5, so adding 0.5 gives the coordinate: the first corner,
        // (0.5, -0.5), has uv (1, 0).
        EXPECT_FLOAT_EQ(quad.uv[i].x, quad.vertices[i].x + 0.5f) << "vertex " << i;
        EXPECT_FLOAT_EQ(quad.uv[i].y, quad.vertices[i].y + 0.5f) << "vertex " << i;
        EXPECT_EQ(quad.uv[i], corners[i]) << "vertex " << i;
        EXPECT_EQ(quad.normals[i], Vector3f(0.0f, 0.0f, -1.0f));
    }
}

TEST(PrimitiveMeshesTest, SegmentCountsBelowTheLeastAreRaised)
{
    EXPECT_EQ(MakeSphereMeshData(1, 1).indices.size(), MakeSphereMeshData(3, 2).indices.size());
    EXPECT_EQ(MakeCylinderMeshData(0).vertices.size(), MakeCylinderMeshData(3).vertices.size());
    // Six indices are two triangles, the single cell left once -4 is raised to 1.
    EXPECT_EQ(MakePlaneMeshData(-4).indices.size(), 6u);
}
} // namespace
