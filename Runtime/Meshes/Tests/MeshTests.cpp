// The mesh asset: its setters' refusals, derived counts and bounds, its ids, its device buffer and
// the uploads that release CPU data, its skin caches, its users.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/VBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/PrimitiveMeshes.h"
#include "Runtime/Meshes/Tests/MeshTestClasses.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"

namespace
{
// Drives real Mesh objects through their public calls and checks what the setters, the derived
// values and the device uploads leave behind. The base fixture makes the meshes, keeps their
// pointers and destroys what is left at the end, so a test that destroys a mesh from that list
// itself must null its slot. The device fixture puts a recording device in place first; its
// buffers write their uploads into records that the device owns, so a record can still be read
// after its buffer is deleted. The meshes must go before the previous device returns.
class MeshTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureMeshTestClassesRegistered(); }
    void TearDown() override
    {
        // A null slot is a mesh the test has already destroyed; without the check it would be
        // destroyed a second time.
        for (Mesh* mesh : m_Meshes)
            if (mesh != nullptr)
                Object::DestroySingleObject(mesh);
    }
    // The reference stays good while m_Meshes grows, since the vector holds pointers and the mesh
    // itself does not move. AwakeAfterLoad is not called here, so a test that needs a mesh id
    // calls it itself.
    Mesh& NewMesh()
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Meshes.push_back(mesh);
        return *mesh;
    }
    // The vertices go in first because SetTriangles checks its indices against the vertex count.
    // EXPECT is used instead of ASSERT because an ASSERT returns without a value, which a function
    // returning a reference cannot do.
    Mesh& NewTriangle()
    {
        Mesh& mesh = NewMesh();
        EXPECT_TRUE(mesh.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
        EXPECT_TRUE(mesh.SetTriangles({0, 1, 2}));
        return mesh;
    }
    // In order of creation: a test that destroys its first mesh nulls slot 0, and one that
    // destroys its latest nulls back().
    std::vector<Mesh*> m_Meshes;
};

TEST_F(MeshTest, ANewMeshHasOneEmptySubMeshAndIsReadable)
{
    Mesh& mesh = NewMesh();
    ASSERT_EQ(mesh.GetSubMeshCount(), 1u);
    const SubMesh& subMesh = mesh.GetSubMesh(0);
    // The four fields are unsigned, so one sum of 0 stands for four zeros, short of a wrap-around.
    EXPECT_EQ(subMesh.firstByte + subMesh.indexCount + subMesh.firstVertex + subMesh.vertexCount, 0u);
    EXPECT_EQ(subMesh.topology, kMeshTopologyTriangles);
    EXPECT_TRUE(mesh.GetIsReadable());
    EXPECT_EQ(mesh.GetTotalIndexCount(), 0u);
    EXPECT_EQ(mesh.GetHighestBoneIndex(), 0) << "no skin: 0";
    // Without indices the pointer is null, so callers must look at the index count before they
    // read through it.
    EXPECT_EQ(mesh.GetSubMeshBuffer16(0), nullptr);
}

TEST_F(MeshTest, SettersRefuseDataThatDoesNotFit)
{
    Mesh& mesh = NewMesh();
    ASSERT_TRUE(mesh.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    CapturedReports reports;
    // Two indices are less than one triangle: 2 % 3 is not 0.
    EXPECT_FALSE(mesh.SetTriangles({0, 1}));
    EXPECT_TRUE(reports.Contains("multiple of 3")) << reports.Text();
    // With three vertices the highest valid index is 2, so 3 is the first one out of range.
    EXPECT_FALSE(mesh.SetTriangles({0, 1, 3}));
    EXPECT_TRUE(reports.Contains("Failed setting triangles. Some indices are referencing out of bounds vertices.")) << reports.Text();
    EXPECT_FALSE(mesh.SetNormals({{0, 0, 1}}));
    EXPECT_TRUE(reports.Contains("Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."))
        << reports.Text();
    EXPECT_FALSE(mesh.SetUV({{0, 0}, {1, 1}}));
    EXPECT_TRUE(reports.Contains("Mesh.uv is out of bounds.")) << reports.Text();
    // Two influences for three vertices: the skin has to match the vertex count just as the
    // normals and the uv do.
    EXPECT_FALSE(mesh.SetBoneWeights(std::vector<BoneInfluence>(2)));
    EXPECT_EQ(mesh.GetVertexCount(), 3u) << "a refused call changes nothing";
    // Both refused index lists left nothing behind, not even the part that was valid.
    EXPECT_EQ(mesh.GetTotalIndexCount(), 0u);

    ASSERT_TRUE(mesh.SetTriangles({0, 1, 2}));
    EXPECT_EQ(mesh.GetPrimitiveCount(), 1);
    EXPECT_EQ(mesh.GetSubMesh(0).vertexCount, 3u);
    // No RecalculateBounds call is needed: the corners (0, 0, 0) and (1, 1, 0) give the centre
    // (0.5, 0.5, 0), and the extent is half the size, not the full size.
    EXPECT_EQ(mesh.GetLocalAABB().m_Center, Vector3f(0.5f, 0.5f, 0.0f));
    EXPECT_EQ(mesh.GetLocalAABB().m_Extent, Vector3f(0.5f, 0.5f, 0.0f));
    // A new vertex count keeps the first values of the other channels and zeroes the new ones.
    ASSERT_TRUE(mesh.SetNormals({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}));
    // Three vertices become four, so normals 0 to 2 survive and normal 3 is (0, 0, 0), which is no
    // unit vector until the caller sets the normals again.
    ASSERT_TRUE(mesh.SetVertices({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}}));
    EXPECT_EQ(mesh.GetNormals(), (std::vector<Vector3f> {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 0}}));
}

TEST_F(MeshTest, SetVerticesTakes65535VerticesAndRefuses65536)
{
    Mesh& mesh = NewMesh();
    // 65535 vertices have the indices 0 to 65534, all of which fit the 16-bit indices.
    EXPECT_TRUE(mesh.SetVertices(std::vector<Vector3f>(65535, Vector3f(1, 2, 3))));
    EXPECT_EQ(mesh.GetVertexCount(), 65535u);
    CapturedReports reports;
    EXPECT_FALSE(mesh.SetVertices(std::vector<Vector3f>(65536)));
    EXPECT_TRUE(reports.Contains("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.")) << reports.Text();
    // The refused call neither cut the array down nor emptied the mesh: the count is still that of
    // the call before.
    EXPECT_EQ(mesh.GetVertexCount(), 65535u);
}

TEST_F(MeshTest, PrimitiveCountsFollowTheTopology)
{
    // Whole primitives are counted and leftover indices dropped: 7 / 3 = 2 triangles and 5 / 2 = 2
    // lines. A quad counts as two triangles, so 10 indices are 2 quads and 4 primitives. Strips
    // lose their lead-in: 6 - 2 = 4 and 4 - 1 = 3. The strip result is not clamped, so one index
    // gives 1 - 2 = -1, and a topology outside the known ones gives 0.
    const struct
    {
        int topology;
        int indices;
        int primitives;
    } cases[] = {
        {kMeshTopologyTriangles, 7, 2}, {kMeshTopologyTriangleStrip, 6, 4}, {kMeshTopologyQuads, 10, 4}, {kMeshTopologyLines, 5, 2},
        {kMeshTopologyLineStrip, 4, 3}, {kMeshTopologyPoints, 5, 5},      {kMeshTopologyTriangleStrip, 1, -1}, {9, 12, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetMeshPrimitiveCount(c.topology, c.indices), c.primitives) << "topology " << c.topology;

    // Summed over the sub-meshes: triangles of 6 indices and quads of 8.
    Mesh& mesh = NewMesh();
    // Eight vertices, so that the quads' indices 0 to 7 pass the bounds check.
    ASSERT_TRUE(mesh.SetVertices(std::vector<Vector3f>(8)));
    ASSERT_TRUE(mesh.SetIndices(0, {0, 1, 2, 3, 4, 5}, kMeshTopologyTriangles));
    // The second sub-mesh has to exist before it is given indices; the first keeps its six.
    mesh.SetSubMeshCount(2);
    ASSERT_TRUE(mesh.SetIndices(1, {0, 1, 2, 3, 4, 5, 6, 7}, kMeshTopologyQuads));
    // 6 / 3 = 2 triangles plus 8 / 4 x 2 = 4 from the quads.
    EXPECT_EQ(mesh.GetPrimitiveCount(), 6);
    // Six indices of two bytes come before it: 6 x 2 = 12.
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 12u) << "the ranges follow each other";
    // The pointer starts at the sub-mesh's own first index, so element 7 is its last index and not
    // the second of the whole buffer's quads.
    EXPECT_EQ(mesh.GetSubMeshBuffer16(1)[7], 7);
}

TEST_F(MeshTest, MeshIDsComeFromAFreeListAndAreReusedAfterDestroy)
{
    Mesh& first = NewMesh();
    // The id is read after the awake call, which NewMesh leaves out.
    first.AwakeAfterLoad(kAwakeMadeFromCode);
    // Copied by value, because the mesh behind the reference is destroyed before the id is
    // compared again.
    const uint32_t id = first.GetMeshID();
    EXPECT_NE(id, 0u);
    Mesh& second = NewMesh();
    second.AwakeAfterLoad(kAwakeMadeFromCode);
    EXPECT_NE(second.GetMeshID(), id);
    // The second mesh is still alive here, so the one id to come back is the first mesh's.
    Object::DestroySingleObject(&first);
    m_Meshes[0] = nullptr;
    Mesh& third = NewMesh();
    third.AwakeAfterLoad(kAwakeMadeFromCode);
    EXPECT_EQ(third.GetMeshID(), id) << "the last released id first";
}

// ---- Device buffer --------------------------------------------------------------------------------

struct BufferRecord
{
    // The descriptor of the last vertex upload, overwritten by the next one; the counters below
    // tell how many there were.
    VertexBufferData vertices;
    int vertexUploads = 0;
    int indexUploads = 0;
    uint32_t topologyMask = 0;
    std::vector<uint16_t> indices; // the last index upload
    bool deleted = false;
    bool unloaded = false;
};

// Turns the buffer calls into entries of a record that belongs to the device. The record must
// outlive this object, which holds it by reference.
class RecordingVBO : public VBO
{
public:
    explicit RecordingVBO(BufferRecord& record) : m_Record(record) {}
    void UpdateVertexData(const VertexBufferData& buffer) override
    {
        ++m_Record.vertexUploads;
        m_Record.vertices = buffer;
    }
    void UpdateIndexData(const IndexBufferData& buffer) override
    {
        ++m_Record.indexUploads;
        m_Record.topologyMask = buffer.topologyMask;
        // The indices are read as 16-bit values, and the count is in indices, not bytes.
        const auto* first = static_cast<const uint16_t*>(buffer.indices);
        // A null pointer gives the empty range from null to null + 0, so an upload without data
        // clears the recorded list instead of reading through null.
        m_Record.indices.assign(first, first + (first != nullptr ? buffer.count : 0));
    }
    void UnloadSourceVertices() override { m_Record.unloaded = true; }
    BufferRecord& m_Record;
};

// Makes a record for each buffer, in order of creation: records[0] belongs to the first buffer a
// test causes to be made.
class RecordingDevice : public GfxNullDevice
{
public:
    VBO* CreateVBO() override
    {
        records.emplace_back(new BufferRecord());
        return new RecordingVBO(*records.back());
    }
    void DeleteVBO(VBO* vbo) override
    {
        // The mark is set before the delete because the record is reached through the buffer. The
        // cast holds because CreateVBO makes nothing but RecordingVBO objects.
        static_cast<RecordingVBO*>(vbo)->m_Record.deleted = true;
        delete vbo;
    }
    // Held by pointer so that a record keeps its address when the vector grows; the buffers and
    // the tests keep references to it.
    std::vector<std::unique_ptr<BufferRecord>> records;
};

// Runs a mesh test with the recording device as the current one and puts back whatever device was
// there before.
class MeshDeviceTest : public MeshTest
{
protected:
    void SetUp() override
    {
        // IsGfxDevice is asked first since there may be no device; null is then what TearDown
        // restores.
        m_Previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The order matters. The meshes go first and then any buffers left, all while m_Device is
        // current, so that its DeleteVBO gets the RecordingVBO objects it made. With the previous
        // device restored earlier, they would be handed to a device that did not create them.
        MeshTest::TearDown();
        Mesh::DeleteAllDeviceBuffers();
        SetGfxDevice(m_Previous);
    }
    RecordingDevice m_Device;
    GfxDevice* m_Previous = nullptr;
};

TEST_F(MeshDeviceTest, TheBufferGrowsByTheChannelsAskedForAndMirrorsUVIntoUV2)
{
    Mesh& mesh = NewTriangle();
    ASSERT_TRUE(mesh.SetUV({{0, 0}, {1, 0}, {0, 1}}));
    // A request for no channels still uploads the positions, as the mask checked below shows.
    VBO* vbo = mesh.GetDeviceBuffer(0);
    ASSERT_NE(vbo, nullptr);
    // The reference is used to the end of the test, after the buffer itself has been deleted.
    const BufferRecord& record = *m_Device.records[0];
    // The mesh has a uv as well, but this mask holds the position alone: setting a channel does
    // not by itself enter it here.
    EXPECT_EQ(mesh.GetUploadedChannels(), uint32_t(kVertexMaskPosition));
    // One bit per topology, at the position of the topology's value, so a mesh of mixed sub-meshes
    // can set several.
    EXPECT_EQ(record.topologyMask, 1u << kMeshTopologyTriangles);
    // The second texture coordinate reads the first.
    EXPECT_EQ(record.vertices.channels[kVertexChannelTexCoord1], record.vertices.channels[kVertexChannelTexCoord0]);
    // The stream's mask must name the second coordinate too, not just point at it, while the
    // mesh's own mask stays without it.
    EXPECT_NE(record.vertices.streams[0].channelMask & kVertexMaskTexCoord1, 0u);
    EXPECT_EQ(mesh.GetAvailableChannels() & kVertexMaskTexCoord1, 0u) << "the mesh itself has no uv2";

    EXPECT_EQ(mesh.GetDeviceBuffer(kVertexMaskPosition), vbo);
    EXPECT_EQ(record.vertexUploads, 1) << "nothing new: no upload";
    // Colours asked of a mesh without them: a white channel is added and kept from then on.
    EXPECT_EQ(mesh.GetDeviceBuffer(kVertexMaskColor), vbo);
    EXPECT_EQ(record.vertexUploads, 2);
    // The request has changed the mesh itself: three vertices, three opaque white colours in its
    // CPU data.
    EXPECT_EQ(mesh.GetColors32(), std::vector<ColorRGBA32>(3, ColorRGBA32(255, 255, 255, 255)));
    // Requested channels add up. Asking for colour does not drop the position from the mask.
    EXPECT_EQ(mesh.GetUploadedChannels(), uint32_t(kVertexMaskPosition | kVertexMaskColor));

    // No indices left: the buffer goes at the next update.
    mesh.SetSubMeshCount(0);
    EXPECT_EQ(mesh.GetDeviceBuffer(0), nullptr);
    EXPECT_TRUE(record.deleted);
}

TEST_F(MeshDeviceTest, UploadingANonReadableMeshReleasesWhatTheDeviceHolds)
{
    Mesh& mesh = NewTriangle();
    // The argument true gives up readability, which is what lets the CPU copies go after the
    // upload.
    mesh.UploadMeshData(true);
    EXPECT_FALSE(mesh.GetIsReadable());
    EXPECT_EQ(mesh.GetVertexData().GetDataPtr(), nullptr);
    // The total comes from the stored indices, which are gone, while the sub-mesh below still says
    // 3. Code that needs the drawn count after the release must ask the sub-mesh.
    EXPECT_EQ(mesh.GetTotalIndexCount(), 0u);
    EXPECT_EQ(mesh.GetVertexCount(), 3u) << "the records and sub-meshes stay";
    EXPECT_EQ(mesh.GetSubMesh(0).indexCount, 3u);
    ASSERT_EQ(m_Device.records.size(), 1u);
    EXPECT_TRUE(m_Device.records[0]->unloaded);
    EXPECT_NE(m_Device.records[0]->vertices.currentChannels & kVertexMaskColor, 0u) << "white colours before the CPU copy went";
    // Normals were never set and cannot be added without CPU data, so the request is answered with
    // the buffer as it is, not with null.
    EXPECT_NE(mesh.GetDeviceBuffer(kVertexMaskNormal), nullptr) << "the existing buffer is all there is";

    // A skinned mesh is no longer readable either, but gets no buffer and keeps its data.
    Mesh& skinned = NewTriangle();
    // The weights are set before the upload, since they are what makes the mesh skinned: each of
    // the three vertices hangs fully on bone 0.
    ASSERT_TRUE(skinned.SetBoneWeights(std::vector<BoneInfluence>(3, BoneInfluence {{1, 0, 0, 0}, {0, 0, 0, 0}})));
    skinned.UploadMeshData(true);
    EXPECT_FALSE(skinned.GetIsReadable());
    EXPECT_FALSE(skinned.HasDeviceBuffer());
    EXPECT_NE(skinned.GetVertexData().GetDataPtr(), nullptr);
    // Stream 0 holds the positions alone: no white colours were put in beside them.
    EXPECT_EQ(skinned.GetVertexData().GetStream(0).channelMask, uint32_t(kVertexMaskPosition)) << "the skinned streams layout";
}

TEST_F(MeshDeviceTest, ADestroyedMeshDeletesItsBuffer)
{
    Mesh& mesh = NewTriangle();
    ASSERT_NE(mesh.GetDeviceBuffer(0), nullptr);
    // The count covers all meshes, so 1 is right only because the fixture's TearDown deletes the
    // buffers of earlier tests.
    EXPECT_EQ(Mesh::GetDeviceBufferCount(), 1);
    Object::DestroySingleObject(&mesh);
    m_Meshes.back() = nullptr;
    // The record is still there to be read, though both the mesh and its buffer are gone.
    EXPECT_TRUE(m_Device.records[0]->deleted);
    EXPECT_EQ(Mesh::GetDeviceBufferCount(), 0);
}

// ---- Simplified index lists -----------------------------------------------------------------------

TEST_F(MeshDeviceTest, AStaticMeshUploadsSimplifiedListsAfterItsOwnIndices)
{
    Mesh& sphere = NewMesh();
    ASSERT_TRUE(AssignPrimitiveMeshData(sphere, MakeSphereMeshData()));
    // The simplified lists are there once the buffer has been asked for, so this comes before
    // GetSubMeshLods.
    ASSERT_NE(sphere.GetDeviceBuffer(kVertexMaskNormal), nullptr);
    const SubMeshLods* lods = sphere.GetSubMeshLods(0);
    ASSERT_NE(lods, nullptr);
    // At least two levels, so that the comparisons with the level before run at least once.
    ASSERT_GE(lods->count, 2);
    // A reference to the record's list, so its content changes with the next index upload; the
    // checks on it are done before that.
    const std::vector<uint16_t>& uploaded = m_Device.records[0]->indices;
    const uint32_t fullCount = sphere.GetSubMesh(0).indexCount;
    ASSERT_EQ(std::vector<uint16_t>(uploaded.begin(), uploaded.begin() + fullCount), sphere.GetIndices())
        << "the sub-mesh's own indices come first, unchanged";
    EXPECT_EQ(sphere.GetTotalIndexCount(), fullCount) << "the mesh's own (stored) indices hold no list";
    // Offsets are in bytes, counts in indices: a 16-bit index takes two bytes.
    uint32_t expectedByte = fullCount * 2;
    for (int level = 0; level < lods->count; ++level)
    {
        const MeshLodLevel& entry = lods->levels[level];
        SCOPED_TRACE(level);
        EXPECT_EQ(entry.firstByte, expectedByte) << "the lists follow each other";
        EXPECT_EQ(entry.indexCount % 3, 0u);
        // A level keeps at most three quarters of the one before, written without division to
        // avoid rounding: after 1200 indices the next list may have 900, since 900 x 4 = 1200 x 3.
        EXPECT_LE(entry.indexCount * 4, (level == 0 ? fullCount : lods->levels[level - 1].indexCount) * 3);
        // The error grows strictly from level to level and is above 0 from the first, so a coarser
        // list never claims to be as exact as a finer one.
        EXPECT_GT(entry.error, level == 0 ? 0.0f : lods->levels[level - 1].error);
        EXPECT_LT(entry.error, 0.5f) << "below the radius";
        // An ASSERT, because the loop below reads that far into the uploaded list.
        ASSERT_LE(size_t(entry.firstByte / 2 + entry.indexCount), uploaded.size());
        // The lists index the sphere's own vertices: simplifying drops triangles but adds no
        // vertices.
        for (uint32_t k = 0; k < entry.indexCount; ++k)
            ASSERT_LT(uploaded[entry.firstByte / 2 + k], sphere.GetVertexCount());
        expectedByte += entry.indexCount * 2;
    }
    // The last list ends where the upload ends, with nothing after it.
    EXPECT_EQ(expectedByte, uploaded.size() * 2);

    // Scaled vertices: the same lists, their error scaled with them.
    const float finest = lods->levels[0].error;
    std::vector<Vector3f> vertices = sphere.GetVertices();
    for (Vector3f& v : vertices)
        v = v * 4.0f;
    ASSERT_TRUE(sphere.SetVertices(vertices));
    sphere.SetChannelsDirty(kVertexMaskPosition, false);
    ASSERT_NE(sphere.GetDeviceBuffer(0), nullptr);
    ASSERT_NE(sphere.GetSubMeshLods(0), nullptr);
    // The error is a length in the mesh's own space, so four times the size is four times the
    // error. The tolerance is 1% of the old error, a quarter of a percent of the new one.
    EXPECT_NEAR(sphere.GetSubMeshLods(0)->levels[0].error, finest * 4.0f, finest * 0.01f);

    // New indices: the lists are made again from them, and go when the sub-mesh gets small.
    const int uploads = m_Device.records[0]->indexUploads;
    std::vector<uint16_t> half = sphere.GetIndices();
    // Half of the indices, rounded down to whole triangles: 1000 would give 500, then 500 / 3 =
    // 166, then 498. SetTriangles would refuse 500.
    half.resize(half.size() / 2 / 3 * 3);
    ASSERT_TRUE(sphere.SetTriangles(half));
    ASSERT_NE(sphere.GetDeviceBuffer(0), nullptr);
    // The setter and the request together cost exactly one index upload.
    EXPECT_EQ(m_Device.records[0]->indexUploads, uploads + 1);
    ASSERT_NE(sphere.GetSubMeshLods(0), nullptr);
    // The first list starts right behind the halved indices, not at its old offset.
    EXPECT_EQ(sphere.GetSubMeshLods(0)->levels[0].firstByte, half.size() * 2);
    EXPECT_LT(sphere.GetSubMeshLods(0)->levels[0].indexCount, half.size());
    // One triangle below the minimum, the largest size that must get no lists.
    half.resize((kMeshLodMinTriangles - 1) * 3);
    ASSERT_TRUE(sphere.SetTriangles(half));
    ASSERT_NE(sphere.GetDeviceBuffer(0), nullptr);
    EXPECT_EQ(sphere.GetSubMeshLods(0), nullptr);
    EXPECT_EQ(m_Device.records[0]->indices, half) << "the device holds the sub-mesh's indices alone again";
}

// A mesh whose vertices change at every upload (edited as it runs) keeps its lists for its first
// few uploads, then has none, and its indices go to the device alone.
TEST_F(MeshDeviceTest, AMeshEditedAtEveryUploadStopsGettingSimplifiedLists)
{
    Mesh& sphere = NewMesh();
    ASSERT_TRUE(AssignPrimitiveMeshData(sphere, MakeSphereMeshData()));
    std::vector<Vector3f> vertices = sphere.GetVertices();
    // Runs two uploads past the limit, to show that the lists stay away and do not come back at
    // the next upload.
    for (int upload = 1; upload <= kMeshLodMaxVertexUploads + 2; ++upload)
    {
        SCOPED_TRACE(upload);
        // The first upload takes the sphere as assigned, so that upload number and loop variable
        // agree.
        if (upload > 1)
        {
            // Even a uniform growth of 1% counts as an edit, although the triangles are the same.
            for (Vector3f& v : vertices)
                v = v * 1.01f;
            ASSERT_TRUE(sphere.SetVertices(vertices));
        }
        ASSERT_NE(sphere.GetDeviceBuffer(0), nullptr);
        EXPECT_EQ(sphere.GetSubMeshLods(0) != nullptr, upload <= kMeshLodMaxVertexUploads);
    }
    EXPECT_EQ(m_Device.records[0]->indices, sphere.GetIndices());
}

// Four meshes that each miss one condition for the lists: enough triangles, no skin, not dynamic,
// a triangle topology. Three of them start from the sphere, which does get lists when left as it
// is.
TEST_F(MeshDeviceTest, SmallSkinnedAndDynamicMeshesGetNoSimplifiedLists)
{
    Mesh& cube = NewMesh();
    ASSERT_TRUE(AssignPrimitiveMeshData(cube, MakeCubeMeshData()));
    Mesh& skinned = NewMesh();
    ASSERT_TRUE(AssignPrimitiveMeshData(skinned, MakeSphereMeshData()));
    ASSERT_TRUE(skinned.SetBoneWeights(std::vector<BoneInfluence>(skinned.GetVertexCount(), BoneInfluence {{1, 0, 0, 0}, {0, 0, 0, 0}})));
    Mesh& dynamic = NewMesh();
    ASSERT_TRUE(AssignPrimitiveMeshData(dynamic, MakeSphereMeshData()));
    dynamic.MarkDynamic();
    // A line list of many segments is no triangle list.
    Mesh& lines = NewMesh();
    ASSERT_TRUE(AssignPrimitiveMeshData(lines, MakeSphereMeshData()));
    ASSERT_TRUE(lines.SetIndices(0, lines.GetIndices(), kMeshTopologyLines));
    for (Mesh* mesh : {&cube, &skinned, &dynamic, &lines})
    {
        ASSERT_NE(mesh->GetDeviceBuffer(0), nullptr);
        EXPECT_EQ(mesh->GetSubMeshLods(0), nullptr);
        // Without lists, the index data meant for the device is the mesh's own.
        EXPECT_EQ(mesh->GetDeviceIndexData(), mesh->GetIndexData());
    }
    // Records are in the order of the requests in the loop above, so the skinned mesh, asked
    // second, has record 1.
    EXPECT_EQ(m_Device.records[1]->indices, skinned.GetIndices());
}

// ---- Skin -----------------------------------------------------------------------------------------

TEST_F(MeshTest, SkinFormsAndBoneBoundsAreDerivedOnce)
{
    Mesh& mesh = NewMesh();
    ASSERT_TRUE(mesh.SetVertices({{1, 2, 3}, {5, 5, 5}}));
    // For two bones the weights 0.5 and 0.25 are kept and divided by their sum: 0.5 / 0.75 = 2/3
    // and 0.25 / 0.75 = 1/3. Without the division the vertex would lose the dropped quarter of its
    // weight.
    ASSERT_TRUE(mesh.SetBoneWeights({BoneInfluence {{0.5f, 0.25f, 0.25f, 0}, {3, 7, 0, 0}}, BoneInfluence {{0, 0, 0, 0}, {0, 0, 0, 0}}}));
    const auto* two = static_cast<const BoneInfluence2*>(mesh.GetSkinForBonesPerVertex(2));
    ASSERT_NE(two, nullptr);
    EXPECT_FLOAT_EQ(two[0].weight[0], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(two[0].weight[1], 1.0f / 3.0f);
    EXPECT_EQ(two[0].boneIndex[1], 7);
    const auto* one = static_cast<const int32_t*>(mesh.GetSkinForBonesPerVertex(1));
    // The form for one bone has no weights at all, just one bone index per vertex.
    EXPECT_EQ(one[0], 3);
    // There are forms for one and two bones but none for three; the answer is null, so callers
    // must check it.
    EXPECT_EQ(mesh.GetSkinForBonesPerVertex(3), nullptr);
    EXPECT_EQ(mesh.GetHighestBoneIndex(), 7) << "weights are not consulted";

    // One bind pose: bone 0's box is vertex 0 through it; the zero-weight vertex adds nothing.
    ASSERT_TRUE(mesh.SetBoneWeights({BoneInfluence {{1, 0, 0, 0}, {0, 0, 0, 0}}, BoneInfluence {{0, 0, 0, 0}, {0, 0, 0, 0}}}));
    Matrix4x4f bindPose = Matrix4x4f::identity();
    // Row 0, column 3 is the x translation, so vertex 0 at (1, 2, 3) lands on (11, 2, 3). Had the
    // weightless vertex counted, the maximum would be (15, 5, 5).
    bindPose.Get(0, 3) = 10.0f;
    mesh.SetBindposes(std::vector<Matrix4x4f> {bindPose});
    const dynamic_array<MinMaxAABB>& bounds = mesh.GetBoneBounds();
    // One box per bind pose, whatever the number of vertices.
    ASSERT_EQ(bounds.size(), 1u);
    EXPECT_EQ(bounds[0].m_Min, Vector3f(11, 2, 3));
    EXPECT_EQ(bounds[0].m_Max, Vector3f(11, 2, 3));
}

TEST_F(MeshTest, InstancesForAnOwnerAreMadeOnceAndNamedAfterTheirSource)
{
    Mesh& source = NewTriangle();
    source.SetName("Rock");
    Mesh& owner = NewMesh(); // any object serves as the owner
    Mesh* instance;
    {
        CapturedReports quiet; // outside play mode the instantiation is reported
        instance = Mesh::GetInstanceForOwner(&source, owner);
    }
    // The instance was not made by NewMesh, so it is added by hand to be destroyed with the rest.
    m_Meshes.push_back(instance);
    ASSERT_NE(instance, &source);
    EXPECT_STREQ(instance->GetName(), "Rock Instance");
    EXPECT_EQ(instance->GetVertices(), source.GetVertices());
    CapturedReports quiet;
    // The mesh already belongs to this owner, so it comes back as it is. Otherwise repeated access
    // would pile up copies of copies.
    EXPECT_EQ(Mesh::GetInstanceForOwner(instance, owner), instance);
}

// ---- Users ----------------------------------------------------------------------------------------


TEST_F(MeshTest, UsersHearOfChangesAndOfTheMeshGoing)
{
    // Appends a word per notification, so that one string comparison checks both their number and
    // their order.
    struct User : ObjectUser
    {
        void OnUsedObjectDeleted() override { log += "deleted "; }
        void OnUsedObjectChanged() override { log += "changed "; }
        std::string log;
    } user;
    ObjectUserListNode node(&user);
    // Not made through NewMesh: the test destroys this mesh itself, and TearDown should know
    // nothing of it.
    auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    mesh->AddObjectUser(node);
    ASSERT_TRUE(mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    ASSERT_TRUE(mesh->SetTriangles({0, 1, 2}));
    mesh->RecalculateBounds();
    {
        CapturedReports quiet;
        EXPECT_FALSE(mesh->SetTriangles({0, 1}));
    }
    // One word each for SetVertices, SetTriangles and RecalculateBounds; the refused call at the
    // end notifies nobody.
    EXPECT_EQ(user.log, "changed changed changed ");
    user.log.clear();

    // A component's user node: it leaves the list on its own, and the mesh going unlinks the rest.
    MeshUserNode leaving(nullptr);
    MeshUserNode staying(nullptr);
    mesh->AddUserNode(leaving);
    mesh->AddUserNode(staying);
    // Unlinked while the mesh is alive, so the mesh's end meets a list from which a node is
    // already gone.
    leaving.Unlink();
    Object::DestroySingleObject(mesh);
    // One notification, and no "changed" on the way out.
    EXPECT_EQ(user.log, "deleted ");
    // The nodes outlive the mesh here. One that stayed linked would point into a destroyed list
    // when it goes out of scope.
    EXPECT_FALSE(node.IsLinked()) << "the list let go of its users";
    EXPECT_FALSE(staying.IsInList());
}
} // namespace
