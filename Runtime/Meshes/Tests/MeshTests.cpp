// The mesh asset: its setters' refusals, derived counts and bounds, and its stored form.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/PrimitiveMeshes.h"
#include "Runtime/Meshes/Tests/MeshTestClasses.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"

namespace
{
class MeshTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureMeshTestClassesRegistered(); }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            Object::DestroySingleObject(mesh);
    }
    Mesh& NewMesh()
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Meshes.push_back(mesh);
        return *mesh;
    }
    std::vector<Mesh*> m_Meshes;
};

TEST_F(MeshTest, SettersRefuseDataThatDoesNotFit)
{
    Mesh& mesh = NewMesh();
    ASSERT_TRUE(mesh.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    CapturedReports reports;
    EXPECT_FALSE(mesh.SetTriangles({0, 1}));
    EXPECT_TRUE(reports.Contains("multiple of 3")) << reports.Text();
    EXPECT_FALSE(mesh.SetTriangles({0, 1, 3}));
    EXPECT_TRUE(reports.Contains("out of bounds vertices")) << reports.Text();
    EXPECT_FALSE(mesh.SetNormals({{0, 0, 1}}));
    EXPECT_FALSE(mesh.SetUV({{0, 0}, {1, 1}}));
    EXPECT_FALSE(mesh.SetVertices(std::vector<Vector3f>(Mesh::kMaxVertexCount + 1)));
    EXPECT_EQ(mesh.GetVertexCount(), 3u) << "a refused call changes nothing";
    EXPECT_EQ(mesh.GetTotalIndexCount(), 0u);

    ASSERT_TRUE(mesh.SetTriangles({0, 1, 2}));
    EXPECT_EQ(mesh.GetPrimitiveCount(), 1);
    EXPECT_EQ(mesh.GetSubMesh(0).firstVertex, 0u);
    EXPECT_EQ(mesh.GetSubMesh(0).vertexCount, 3u);
    EXPECT_EQ(mesh.GetLocalAABB().m_Center, Vector3f(0.5f, 0.5f, 0.0f));
    EXPECT_EQ(mesh.GetLocalAABB().m_Extent, Vector3f(0.5f, 0.5f, 0.0f));
    // New positions of another count drop channels that no longer pair with them.
    ASSERT_TRUE(mesh.SetNormals({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}));
    ASSERT_TRUE(mesh.SetVertices({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}}));
    EXPECT_TRUE(mesh.GetNormals().empty());
}

TEST_F(MeshTest, StoredFormRoundTripsAPrimitive)
{
    Mesh& written = NewMesh();
    written.SetName("Cube");
    ASSERT_TRUE(AssignPrimitiveMeshData(written, MakeCubeMeshData()));
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(written);

    Mesh& read = NewMesh();
    EXPECT_EQ(ReadObjectBytes(read, bytes), bytes.size());
    EXPECT_STREQ(read.GetName(), "Cube");
    EXPECT_EQ(read.GetVertices(), written.GetVertices());
    EXPECT_EQ(read.GetNormals(), written.GetNormals());
    EXPECT_EQ(read.GetUV(), written.GetUV());
    EXPECT_EQ(read.GetIndices(), written.GetIndices());
    EXPECT_EQ(read.GetPrimitiveCount(), 12);
    EXPECT_EQ(read.GetLocalAABB().m_Extent, Vector3f(0.5f, 0.5f, 0.5f));
}

TEST_F(MeshTest, ReadingASubMeshPastTheIndexBufferEmptiesIt)
{
    Mesh& written = NewMesh();
    ASSERT_TRUE(AssignPrimitiveMeshData(written, MakeQuadMeshData()));
    dynamic_array<uint8_t> bytes = WriteObjectBytes(written);
    // The stream starts with the empty name (4 bytes), the sub-mesh count (4), then the first
    // sub-mesh's firstByte and indexCount: claim far more indices than stored.
    const uint32_t hugeCount = 100000;
    std::memcpy(bytes.data() + 12, &hugeCount, sizeof(hugeCount));

    Mesh& read = NewMesh();
    CapturedReports reports;
    ReadObjectBytes(read, bytes);
    EXPECT_TRUE(reports.Contains("reaches past the index buffer")) << reports.Text();
    EXPECT_EQ(read.GetSubMesh(0).indexCount, 0u);
    EXPECT_EQ(read.GetPrimitiveCount(), 0);
}
} // namespace

// A user of the mesh hears of each accepted change once and of the mesh going away; a refused
// change tells nobody.
TEST_F(MeshTest, UsersAreToldOfChangesAndOfTheMeshGoing)
{
    struct User : ObjectUser
    {
        void OnUsedObjectDeleted() override { log += "deleted "; }
        void OnUsedObjectChanged() override { log += "changed "; }
        std::string log;
    } user;
    ObjectUserListNode node(&user);
    auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    mesh->AddObjectUser(node);
    ASSERT_TRUE(mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    ASSERT_TRUE(mesh->SetTriangles({0, 1, 2}));
    mesh->RecalculateBounds();
    {
        CapturedReports quiet;
        EXPECT_FALSE(mesh->SetTriangles({0, 1}));
    }
    EXPECT_EQ(user.log, "changed changed changed ");
    user.log.clear();
    Object::DestroySingleObject(mesh);
    EXPECT_EQ(user.log, "deleted ");
    EXPECT_FALSE(node.IsLinked()) << "the list let go of its users";
}
