// Mesh combining: vertices and channels concatenated (transformed or not), triangles shifted,
// merged or one sub-mesh per input, skin re-based, and the refusals that leave the target as it
// was.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Meshes/MeshCombiner.h"
#include "Runtime/Meshes/Tests/MeshTestClasses.h"

namespace
{
// Builds small fan meshes in memory, hands them to Mesh::CombineMeshes as an array of
// CombineInstance, and reads the target mesh back to compare it with hand-worked numbers. The
// first flag of that call chooses between one merged sub-mesh and one per input, the second
// whether the inputs' matrices are applied to the vertex data. MakeFan records each mesh it makes
// in m_Meshes, and TearDown destroys those before comparing the count of live objects with the one
// SetUp took. A mesh produced some other way in a test would therefore fail that comparison unless
// the test destroys it.
class MeshCombinerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureMeshTestClassesRegistered(); }
    void SetUp() override { m_ObjectCountAtStart = Object::GetLoadedObjectCount(); }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            Object::DestroySingleObject(mesh);
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart);
    }

    // n vertices at (i, offset, 0), triangles (0, 1, 2), (0, 2, 3), ... as a fan.
    Mesh& MakeFan(int n, float offset, const char* name)
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        mesh->Reset();
        mesh->AwakeAfterLoad(kAwakeMadeFromCode);
        mesh->SetName(name);
        // Recorded before the vertices and indices are set, so TearDown still destroys the mesh
        // when one of the checks below fails.
        m_Meshes.push_back(mesh);
        std::vector<Vector3f> vertices;
        for (int i = 0; i < n; ++i)
            vertices.push_back(Vector3f(static_cast<float>(i), offset, 0));
        EXPECT_TRUE(mesh->SetVertices(vertices));
        std::vector<uint16_t> indices;
        // n vertices give n - 2 triangles, and none when n is below 3. The casts are needed
        // because an int in a braced list of uint16_t would be a narrowing conversion; they also
        // keep n to at most 65,536.
        for (int i = 1; i + 1 < n; ++i)
            indices.insert(indices.end(), {0, uint16_t(i), uint16_t(i + 1)});
        EXPECT_TRUE(mesh->SetIndices(0, indices, kMeshTopologyTriangles));
        return *mesh;
    }

    // The mesh pointer is stored unchecked, so a test can pass null or a sub-mesh that does not
    // exist. The lightmap scale and offset stay at their defaults unless the caller sets them
    // afterwards.
    static CombineInstance Input(Mesh* mesh, const Matrix4x4f& transform = Matrix4x4f::identity(), int subMesh = 0)
    {
        CombineInstance instance;
        instance.mesh = mesh;
        instance.subMeshIndex = subMesh;
        instance.transform = transform;
        return instance;
    }

    static Matrix4x4f TRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
    {
        Matrix4x4f m;
        m.SetTRS(position, rotation, scale);
        return m;
    }

    static std::vector<int32_t> Triangles(const Mesh& mesh, int subMesh)
    {
        std::vector<int32_t> out;
        mesh.GetSubMeshTriangles(out, subMesh);
        return out;
    }

    size_t m_ObjectCountAtStart = 0;
    std::vector<Mesh*> m_Meshes;
};

TEST_F(MeshCombinerTest, FourAndSixVerticesMergeIntoTenWithTheSecondPartShifted)
{
    Mesh& a = MakeFan(4, 0, "A");
    Mesh& b = MakeFan(6, 1, "B");
    Mesh& target = MakeFan(3, 0, "Target");
    const CombineInstance inputs[] = {Input(&a), Input(&b, TRS(Vector3f(0, 0, 5), Quaternionf::identity(), Vector3f(1, 1, 1)))};
    Mesh::CombineMeshes(inputs, 2, target, true, true);

    EXPECT_EQ(target.GetVertexCount(), 10u);
    ASSERT_EQ(target.GetSubMeshCount(), 1u);
    const std::vector<int32_t> triangles = Triangles(target, 0);
    // A's two triangles come first as they are, then B's four with A's 4 vertices added: (0, 1, 2)
    // becomes (4, 5, 6) and (0, 4, 5) becomes (4, 8, 9).
    const std::vector<int32_t> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 4, 7, 8, 4, 8, 9};
    EXPECT_EQ(triangles, expected);
    EXPECT_STREQ(target.GetName(), "Target");
    const std::vector<Vector3f> vertices = target.GetVertices();
    EXPECT_EQ(vertices[3], Vector3f(3, 0, 0));
    EXPECT_EQ(vertices[4], Vector3f(0, 1, 5));
    // A lies at z = 0 and B is moved to z = 5, so half the depth of the box is 2.5. Bounds left
    // over from the flat three-vertex target would give 0.
    EXPECT_NEAR(target.GetLocalAABB().m_Extent.z, 2.5f, 1e-5f);

    // Without the matrices the positions are copied as they are.
    Mesh::CombineMeshes(inputs, 2, target, true, false);
    // The target still holds the first result here. Vertex 4 being B's unmoved first vertex shows
    // that the second call replaces the old content and does not append to it.
    EXPECT_EQ(target.GetVertices()[4], Vector3f(0, 1, 0));
}

TEST_F(MeshCombinerTest, SeparateSubMeshesKeepAnEmptyOneForANullInput)
{
    Mesh& a = MakeFan(4, 0, "A");
    Mesh& b = MakeFan(3, 1, "B");
    Mesh& target = MakeFan(3, 0, "Target");
    // B has sub-mesh 0 alone, so asking for sub-mesh 4 makes the last input invalid although its
    // mesh is fine.
    const CombineInstance inputs[] = {Input(&a), Input(nullptr), Input(&b), Input(&b, Matrix4x4f::identity(), 4)};
    CapturedReports reports;
    Mesh::CombineMeshes(inputs, 4, target, false, true);
    EXPECT_TRUE(reports.Contains("Combine mesh instance 1 is null.")) << reports.Text();
    EXPECT_TRUE(reports.Contains("Submesh index 4 is invalid for mesh B.")) << reports.Text();
    // A's 4 and B's 3: neither the null input nor the one with the bad sub-mesh index adds
    // vertices.
    EXPECT_EQ(target.GetVertexCount(), 7u);
    // Output sub-mesh i belongs to input i, so rejected inputs keep their place and B's triangles
    // stay at 2.
    ASSERT_EQ(target.GetSubMeshCount(), 4u);
    EXPECT_EQ(Triangles(target, 0), (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_TRUE(Triangles(target, 1).empty());
    EXPECT_EQ(Triangles(target, 2), (std::vector<int32_t>{4, 5, 6}));
    EXPECT_TRUE(Triangles(target, 3).empty());
}

TEST_F(MeshCombinerTest, AMirroringTransformReversesItsTriangles)
{
    Mesh& a = MakeFan(4, 0, "A");
    Mesh& target = MakeFan(3, 0, "Target");
    const CombineInstance inputs[] = {Input(&a, TRS(Vector3f(0, 0, 0), Quaternionf::identity(), Vector3f(-1, 1, 1)))};
    for (bool useMatrices : {true, false})
    {
        Mesh::CombineMeshes(inputs, 1, target, true, useMatrices);
        // The fan's list 0, 1, 2, 0, 2, 3 read backwards, which flips the winding of both
        // triangles and also swaps their order. The same list is expected for both values of the
        // flag, so the reversal follows the input's transform and not useMatrices.
        EXPECT_EQ(Triangles(target, 0), (std::vector<int32_t>{3, 2, 0, 2, 1, 0})) << useMatrices;
    }
}

TEST_F(MeshCombinerTest, NormalsAndMissingChannels)
{
    Mesh& withNormals = MakeFan(3, 0, "Lit");
    ASSERT_TRUE(withNormals.SetNormals({Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)}));
    ASSERT_TRUE(withNormals.SetColors32({ColorRGBA32(10, 20, 30, 40), ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8)}));
    Mesh& plain = MakeFan(3, 0, "Plain");
    Mesh& target = MakeFan(3, 0, "Target");
    // A quarter turn in radians: it takes (1, 0, 0) to (0, 1, 0) and (0, 1, 0) to (-1, 0, 0).
    const Quaternionf turn = AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707964f);
    const CombineInstance inputs[] = {
        Input(&withNormals, TRS(Vector3f(0, 0, 0), Quaternionf::identity(), Vector3f(2, 1, 1))),
        Input(&withNormals, TRS(Vector3f(0, 0, 0), turn, Vector3f(2, 2, 2))),
        Input(&plain),
    };
    Mesh::CombineMeshes(inputs, 3, target, true, true);
    const std::vector<Vector3f> normals = target.GetNormals();
    // One input with normals is enough for the target to have them for all three. The check is
    // fatal because the lines below index into the list.
    ASSERT_EQ(normals.size(), 9u);
    // Non-uniform scale: inverse transpose, then unit length.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(Magnitude(normals[i]), 1.0f, 1e-5f) << i;
    // The inverse transpose of scale (2, 1, 1) turns (1, 0, 0) into (0.5, 0, 0), which has to be
    // brought back to length 1.
    EXPECT_NEAR(normals[0].x, 1.0f, 1e-5f);
    // Uniform scale 2 and a quarter turn about z: rotated, the scale divided out.
    EXPECT_NEAR(normals[3].y, 1.0f, 1e-5f);
    EXPECT_NEAR(normals[4].x, -1.0f, 1e-5f);
    // The input without normals or colours: (0, 1, 0) and opaque white.
    EXPECT_EQ(normals[6], Vector3f(0, 1, 0));
    const std::vector<ColorRGBA32> colors = target.GetColors32();
    ASSERT_EQ(colors.size(), 9u);
    EXPECT_EQ(colors[0], ColorRGBA32(10, 20, 30, 40));
    EXPECT_EQ(colors[8], ColorRGBA32(255, 255, 255, 255));

    // Without the matrices the normals are copied unchanged.
    Mesh::CombineMeshes(inputs, 3, target, true, false);
    EXPECT_EQ(target.GetNormals()[3], Vector3f(1, 0, 0));
}

TEST_F(MeshCombinerTest, SkinIsConcatenatedWithBoneIndicesRebased)
{
    Mesh& first = MakeFan(3, 0, "First");
    Mesh& second = MakeFan(3, 0, "Second");
    BoneInfluence one;
    one.weight[0] = 1.0f;
    ASSERT_TRUE(first.SetBoneWeights({one, one, one}));
    first.SetBindposes(std::vector<Matrix4x4f>(3, Matrix4x4f::identity()));
    first.SetBoneNameHashes({11, 12, 13}, 11);
    BoneInfluence mixed;
    mixed.weight[0] = 0.5f;
    mixed.weight[1] = 0.5f;
    mixed.boneIndex[0] = 0;
    mixed.boneIndex[1] = 1;
    ASSERT_TRUE(second.SetBoneWeights({mixed, mixed, mixed}));
    second.SetBindposes(std::vector<Matrix4x4f>(2, Matrix4x4f::identity()));
    Mesh& target = MakeFan(3, 0, "Target");
    const CombineInstance inputs[] = {Input(&first), Input(&second)};
    Mesh::CombineMeshes(inputs, 2, target, true, true);

    ASSERT_EQ(target.GetSkin().size(), 6u);
    // Vertex 3 is the second mesh's first. Its bones 0 and 1 move up by the first mesh's 3 bind
    // poses, not by its vertex count, which happens to be 3 as well.
    EXPECT_EQ(target.GetSkin()[3].boneIndex[0], 3);
    EXPECT_EQ(target.GetSkin()[3].boneIndex[1], 4);
    EXPECT_EQ(target.GetSkin()[0].boneIndex[0], 0);
    EXPECT_EQ(target.GetBindPoses().size(), 5u);
    // Hashes counted like the bind poses: the second mesh has none, so zeros.
    EXPECT_EQ(std::vector<uint32_t>(target.GetBoneNameHashes().begin(), target.GetBoneNameHashes().end()),
              (std::vector<uint32_t>{11, 12, 13, 0, 0}));
    // The first mesh's root hash; the second was given none.
    EXPECT_EQ(target.GetRootBoneNameHash(), 11u);
}

TEST_F(MeshCombinerTest, TheLightmapScaleAndOffsetMoveTheSecondCoordinates)
{
    Mesh& mesh = MakeFan(3, 0, "Uv");
    ASSERT_TRUE(mesh.SetUV({Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1)}));
    Mesh& target = MakeFan(3, 0, "Target");
    CombineInstance input = Input(&mesh);
    // Elements 0 and 1 scale x and y, element 2 shifts x, and element 3, the shift of y, keeps its
    // default.
    input.lightmapScaleOffset[0] = 0.5f;
    input.lightmapScaleOffset[1] = 0.5f;
    input.lightmapScaleOffset[2] = 0.5f;
    Mesh::CombineMeshes(&input, 1, target, true, true);
    const std::vector<Vector2f> uv2 = target.GetUV(1);
    ASSERT_EQ(uv2.size(), 3u);
    EXPECT_EQ(uv2[0], Vector2f(0.5f, 0));
    // The mesh has no second coordinates, so they are derived from the first: (1, 1) becomes (1 x
    // 0.5 + 0.5, 1 x 0.5 + 0).
    EXPECT_EQ(uv2[2], Vector2f(1.0f, 0.5f));
    EXPECT_EQ(target.GetUV(0)[2], Vector2f(1, 1));
}

TEST_F(MeshCombinerTest, RefusalsLeaveTheTargetUntouched)
{
    Mesh& a = MakeFan(4, 0, "A");
    Mesh& locked = MakeFan(3, 0, "Locked");
    // Passing true gives up access to the mesh's data, so this must come after MakeFan has filled
    // it.
    locked.UploadMeshData(true);
    Mesh& big1 = MakeFan(40000, 0, "Big1");
    Mesh& big2 = MakeFan(30000, 0, "Big2");
    Mesh& target = MakeFan(5, 2, "Target");
    const std::vector<Vector3f> before = target.GetVertices();
    const std::vector<int32_t> trianglesBefore = Triangles(target, 0);

    struct Case
    {
        const char* what;
        std::vector<CombineInstance> inputs;
        Mesh* into;
        const char* message;
    };
    const Case cases[] = {
        {"target not readable", {Input(&a)}, &locked, "Cannot combine into mesh that does not allow access: Locked"},
        {"input not readable", {Input(&a), Input(&locked)}, &target, "Cannot combine mesh that does not allow access: Locked"},
        {"target among the inputs", {Input(&a), Input(&target)}, &target,
         "Cannot combine into a mesh that is also in the CombineInstances input: Target"},
        {"more than 65535 vertices", {Input(&big1), Input(&big2)}, &target, "the result would have 70000 vertices"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so a message from an earlier case cannot satisfy this one.
        CapturedReports reports;
        Mesh::CombineMeshes(c.inputs.data(), c.inputs.size(), *c.into, true, true);
        EXPECT_TRUE(reports.Contains(c.message)) << reports.Text();
        EXPECT_EQ(target.GetVertices(), before);
        EXPECT_EQ(Triangles(target, 0), trianglesBefore);
    }
    // 65,535 vertices still combine.
    Mesh& rest = MakeFan(25535, 0, "Rest");
    // 40,000 + 25,535 = 65,535, exactly the limit.
    const CombineInstance fits[] = {Input(&big1), Input(&rest)};
    Mesh::CombineMeshes(fits, 2, target, true, true);
    EXPECT_EQ(target.GetVertexCount(), 65535u);
    // The last fan ends at its own vertex 25,534, shifted by 40,000.
    EXPECT_EQ(Triangles(target, 0).back(), 65534);
}
} // namespace
