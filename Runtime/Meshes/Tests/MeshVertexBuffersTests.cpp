// The meshes' vertex buffers: one per mesh on the device, uploaded once and again only when the
// mesh's data changed, dropped with their mesh, all deleted at release.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/VBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshVertexBuffers.h"
#include "Runtime/Meshes/PrimitiveMeshes.h"
#include "Runtime/Meshes/Tests/MeshTestClasses.h"

namespace
{
// Asks for meshes' vertex buffers through the installed source function and counts what reaches
// the device. Each created buffer gets its own UploadCounts, owned by the device, so the counts
// can be read after the buffer is deleted. The device is set before the source is installed; at
// the end the buffers are released first, then the meshes are destroyed, and the previous device
// comes back last.
struct UploadCounts
{
    int vertexUploads = 0;
    int indexUploads = 0;
    uint32_t vertexCount = 0;
    int indexCount = 0;
    bool deleted = false;
};

// Keeps the number and size of the uploads but none of the data, so the tests compare counts, not
// contents.
class CountingVBO : public VBO
{
public:
    explicit CountingVBO(UploadCounts& record) : m_Record(record) {}
    void UpdateVertexData(const VertexBufferData& buffer) override
    {
        ++m_Record.vertexUploads;
        m_Record.vertexCount = buffer.vertexCount;
    }
    void UpdateIndexData(const IndexBufferData& buffer) override
    {
        ++m_Record.indexUploads;
        m_Record.indexCount = buffer.count;
    }
    UploadCounts& m_Record;
};

class BufferDevice : public GfxNullDevice
{
public:
    VBO* CreateVBO() override
    {
        // Allocated one by one, so the references held by the buffers survive the growth of the
        // vector.
        records.emplace_back(new UploadCounts());
        return new CountingVBO(*records.back());
    }
    void DeleteVBO(VBO* vbo) override
    {
        // Reached through the buffer, so it is marked before the delete.
        static_cast<CountingVBO*>(vbo)->m_Record.deleted = true;
        delete vbo;
    }
    std::vector<std::unique_ptr<UploadCounts>> records;
};

class MeshVertexBuffersTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureMeshTestClassesRegistered(); }
    void SetUp() override
    {
        m_Previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
        InstallMeshVertexBuffers();
    }
    void TearDown() override
    {
        // Released while m_Device is still current, so the buffers return to the device that made
        // them. One test has already released them by then, so a second release must do no harm.
        ReleaseMeshVertexBuffers();
        for (Mesh* mesh : m_Meshes)
            if (mesh != nullptr)
                Object::DestroySingleObject(mesh);
        SetGfxDevice(m_Previous);
    }
    Mesh& NewMesh(PrimitiveMeshShape shape)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        EXPECT_TRUE(AssignPrimitiveMeshData(*mesh, MakePrimitiveMeshData(shape)));
        m_Meshes.push_back(mesh);
        return *mesh;
    }
    // The source is fetched anew at each call. It is null after a release, so this must not be
    // called then.
    static VBO* Request(Mesh& mesh) { return GetMeshVertexBufferSource()(mesh, 0); }

    BufferDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    std::vector<Mesh*> m_Meshes;
};

TEST_F(MeshVertexBuffersTest, EachMeshGetsOneBufferUploadedOnceUntilItsDataChanges)
{
    Mesh& cube = NewMesh(PrimitiveMeshShape::kCube);
    Mesh& quad = NewMesh(PrimitiveMeshShape::kQuad);
    VBO* cubeBuffer = Request(cube);
    ASSERT_NE(cubeBuffer, nullptr);
    EXPECT_EQ(Request(cube), cubeBuffer);
    VBO* quadBuffer = Request(quad);
    EXPECT_NE(quadBuffer, cubeBuffer);
    ASSERT_EQ(m_Device.records.size(), 2u);
    const UploadCounts& cubeRecord = *m_Device.records[0];
    EXPECT_EQ(cubeRecord.vertexUploads, 1);
    EXPECT_EQ(cubeRecord.indexUploads, 1);
    EXPECT_EQ(cubeRecord.vertexCount, cube.GetVertexCount());
    // Equal to the mesh's own count, as the cube has no simplified lists behind its indices.
    EXPECT_EQ(cubeRecord.indexCount, static_cast<int>(cube.GetTotalIndexCount()));

    // The cube made a sphere: the same buffer, uploaded again with the new data.
    ASSERT_TRUE(AssignPrimitiveMeshData(cube, MakeSphereMeshData()));
    EXPECT_EQ(Request(cube), cubeBuffer);
    EXPECT_EQ(cubeRecord.vertexUploads, 2);
    EXPECT_EQ(cubeRecord.vertexCount, cube.GetVertexCount());
    // The sphere's indices, then its simplified lists.
    const SubMeshLods* lods = cube.GetSubMeshLods(0);
    ASSERT_NE(lods, nullptr);
    const MeshLodLevel& coarsest = lods->levels[lods->count - 1];
    // The lists follow each other without gaps, so the end of the last is the whole upload: a last
    // list at byte 1200 with 150 indices gives 600 + 150 = 750.
    EXPECT_EQ(cubeRecord.indexCount, static_cast<int>(coarsest.firstByte / 2 + coarsest.indexCount));
    EXPECT_EQ(m_Device.records[1]->vertexUploads, 1) << "the quad is untouched";
    // Still two: new data in a mesh does not make a second buffer.
    EXPECT_EQ(GetMeshVertexBufferCount(), 2);
}

TEST_F(MeshVertexBuffersTest, ABufferGoesWithItsMeshAndReleaseDeletesTheRest)
{
    Mesh& cube = NewMesh(PrimitiveMeshShape::kCube);
    Mesh& quad = NewMesh(PrimitiveMeshShape::kQuad);
    Request(cube);
    Request(quad);
    Object::DestroySingleObject(&cube);
    m_Meshes[0] = nullptr;
    // A request for the other mesh comes before the checks, so the test also holds if buffers of
    // destroyed meshes are dropped no earlier than the next request.
    Request(quad);
    EXPECT_TRUE(m_Device.records[0]->deleted) << "the destroyed mesh's buffer";
    EXPECT_FALSE(m_Device.records[1]->deleted);
    EXPECT_EQ(GetMeshVertexBufferCount(), 1);

    ReleaseMeshVertexBuffers();
    EXPECT_TRUE(m_Device.records[1]->deleted);
    EXPECT_EQ(GetMeshVertexBufferCount(), 0);
    // Release takes the source function away too, so drawing code finds null and not a function
    // without buffers.
    EXPECT_EQ(GetMeshVertexBufferSource(), nullptr);
}

TEST_F(MeshVertexBuffersTest, NoBufferForAnEmptyMeshOrWithoutADevice)
{
    Mesh* empty = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Meshes.push_back(empty);
    EXPECT_EQ(Request(*empty), nullptr);
    Mesh& quad = NewMesh(PrimitiveMeshShape::kQuad);
    // The quad has data, so the missing device alone is the reason for null. The device is set
    // again below, before TearDown releases the buffers.
    SetGfxDevice(nullptr);
    EXPECT_EQ(Request(quad), nullptr);
    SetGfxDevice(&m_Device);
    // Neither request got as far as creating a buffer.
    EXPECT_TRUE(m_Device.records.empty());
}
} // namespace
