// The generated light-volume meshes: sizes, radius, closedness (every edge shared by exactly two
// triangles, once each way) and faces that wind outwards.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <utility>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Meshes/LightVolumeMeshes.h"

namespace
{
struct VolumeCase
{
    const char* name;
    PrimitiveMeshData (*make)();
    size_t vertices;
    size_t triangles;
    bool onUnitSphere;
    Vector3f boundsMin;
    Vector3f boundsMax;
    Vector3f inside; // a point inside, that every face turns away from
};

PrimitiveMeshData Icosphere() { return MakeIcosphereMeshData(); }

const float kPhiBound = 0.850650808f; // the icosahedron's corner (1, phi) / |(1, phi)| along phi
const VolumeCase kVolumes[] = {
    {"icosahedron", &MakeIcosahedronMeshData, 12, 20, true, {-kPhiBound, -kPhiBound, -kPhiBound}, {kPhiBound, kPhiBound, kPhiBound}, {0, 0, 0}},
    {"icosphere", &Icosphere, 162, 320, true, {-1, -1, -1}, {1, 1, 1}, {0, 0, 0}},
    {"pyramid", &MakePyramidMeshData, 5, 6, false, {-1, -1, 0}, {1, 1, 1}, {0, 0, 0.75f}},
};

void PrintTo(const VolumeCase& volume, std::ostream* out) { *out << volume.name; }

class LightVolumeMeshesTest : public ::testing::TestWithParam<VolumeCase>
{
};

TEST_P(LightVolumeMeshesTest, SizesBoundsClosednessAndWinding)
{
    const VolumeCase& volume = GetParam();
    const PrimitiveMeshData data = volume.make();
    ASSERT_EQ(data.vertices.size(), volume.vertices);
    EXPECT_EQ(data.normals.size(), data.vertices.size());
    EXPECT_EQ(data.uv.size(), data.vertices.size());
    ASSERT_EQ(data.indices.size(), volume.triangles * 3);

    Vector3f low(1e9f, 1e9f, 1e9f);
    Vector3f high(-1e9f, -1e9f, -1e9f);
    for (const Vector3f& v : data.vertices)
    {
        low = Vector3f(std::fmin(low.x, v.x), std::fmin(low.y, v.y), std::fmin(low.z, v.z));
        high = Vector3f(std::fmax(high.x, v.x), std::fmax(high.y, v.y), std::fmax(high.z, v.z));
        if (volume.onUnitSphere)
        {
            EXPECT_NEAR(Magnitude(v), 1.0f, 1e-5f);
        }
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_NEAR((&low.x)[axis], (&volume.boundsMin.x)[axis], 1e-5f) << "axis " << axis;
        EXPECT_NEAR((&high.x)[axis], (&volume.boundsMax.x)[axis], 1e-5f) << "axis " << axis;
    }

    // Closed: each directed edge once, and its reverse once.
    std::map<std::pair<uint16_t, uint16_t>, int> edges;
    for (size_t i = 0; i < data.indices.size(); i += 3)
    {
        const uint16_t t[3] = {data.indices[i], data.indices[i + 1], data.indices[i + 2]};
        for (int k = 0; k < 3; ++k)
        {
            ASSERT_LT(t[k], data.vertices.size());
            ++edges[{t[k], t[(k + 1) % 3]}];
        }
        const Vector3f& a = data.vertices[t[0]];
        const Vector3f normal = Cross(data.vertices[t[1]] - a, data.vertices[t[2]] - a);
        EXPECT_GT(Dot(normal, a - volume.inside), 0.0f) << "triangle " << i / 3 << " winds inwards";
    }
    for (const auto& [edge, count] : edges)
    {
        EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
        EXPECT_EQ(edges.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second << " is open";
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, LightVolumeMeshesTest, ::testing::ValuesIn(kVolumes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LightVolumeMeshesTest, SubdivisionsOutsideTheRangeAreCutAndReported)
{
    CapturedReports reports;
    EXPECT_EQ(MakeIcosphereMeshData(0).vertices.size(), 12u);
    EXPECT_EQ(MakeIcosphereMeshData(-1).vertices.size(), 12u);
    EXPECT_EQ(MakeIcosphereMeshData(7).vertices.size(), 40962u) << "six cuts, the most that 16-bit indices reach";
    EXPECT_TRUE(reports.Contains("7 subdivisions asked for, 6 made")) << reports.Text();
}

// The sphere each mesh holds whole, which the deferred loop scales the mesh up by: the icosahedron's
// faces at its inradius (0.795 of the corners' radius), the icosphere's a little under 1, none for
// the pyramid (its apex, the origin, lies on its sides) or for faces that name no vertex.
TEST(LightVolumeMeshesTest, EnclosedSphereRadius)
{
    struct Case
    {
        const char* name;
        PrimitiveMeshData data;
        float low;
        float high;
    };
    PrimitiveMeshData broken = MakeIcosahedronMeshData();
    broken.indices[4] = 200;
    const Case cases[] = {
        {"icosahedron", MakeIcosahedronMeshData(), 0.79465f, 0.79466f},
        {"icosphere", MakeIcosphereMeshData(), 0.95f, 0.995f},
        {"pyramid", MakePyramidMeshData(), 0.0f, 0.0f},
        {"index beyond the vertices", broken, 0.0f, 0.0f},
        {"no faces", PrimitiveMeshData(), 0.0f, 0.0f},
    };
    for (const Case& test : cases)
    {
        const float radius = EnclosedSphereRadius(test.data.vertices, test.data.indices);
        EXPECT_GE(radius, test.low) << test.name;
        EXPECT_LE(radius, test.high) << test.name;
    }
}
} // namespace
