// The mesh's stored form: a plain mesh writes, reads and writes the same bytes, the record's byte
// layout, and damaged records (a changed count, size or range in a really written mesh) read
// through the real read pass are reported and leave the mesh without geometry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Tests/MeshTestClasses.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"

namespace
{
// Where the fields of the mesh built by MakeSkinnedQuad lie in its stream.
struct Offsets
{
    size_t subMeshes;   // the first sub-mesh record
    size_t shapes;      // the blend-shape vertices' count
    size_t shapeFrames; // the first MeshBlendShape record
    size_t channels;    // the first channel record
    size_t bindPoses;   // the first bind pose
    size_t flags;       // m_MeshCompression
    size_t indices;     // the first index byte
    size_t vertexData;  // m_CurrentChannels
};

constexpr uint32_t kVertices = 4;

class MeshStoredFormTest : public ::testing::Test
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
    // Four vertices with every channel, two sub-meshes, two bones, one blend-shape channel "abc"
    // with one frame of two deltas.
    Mesh& MakeSkinnedQuad()
    {
        Mesh& mesh = NewMesh();
        EXPECT_TRUE(mesh.SetVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
        EXPECT_TRUE(mesh.SetNormals(std::vector<Vector3f>(kVertices, Vector3f(0, 0, -1))));
        EXPECT_TRUE(mesh.SetTangents(std::vector<MeshTangent>(kVertices, MeshTangent {1, 0, 0, -1})));
        EXPECT_TRUE(mesh.SetUV({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
        EXPECT_TRUE(mesh.SetUV2({{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}}));
        EXPECT_TRUE(mesh.SetColors32({{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 9}}));
        EXPECT_TRUE(mesh.SetIndices(0, {0, 1, 2}, kMeshTopologyTriangles));
        mesh.SetSubMeshCount(2);
        EXPECT_TRUE(mesh.SetIndices(1, {0, 2, 3, 0}, kMeshTopologyLineStrip));
        std::vector<BoneInfluence> skin(kVertices, BoneInfluence {{0.75f, 0.25f, 0, 0}, {0, 1, 0, 0}});
        EXPECT_TRUE(mesh.SetBoneWeights(skin));
        Matrix4x4f bindPose = Matrix4x4f::identity();
        bindPose.Get(0, 3) = 10.0f;
        mesh.SetBindposes(std::vector<Matrix4x4f> {Matrix4x4f::identity(), bindPose});
        mesh.SetBoneNameHashes({111, 222}, 111);
        BlendShapeData shapes;
        shapes.vertices.push_back(BlendShapeVertex {Vector3f(0, 0, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1});
        shapes.vertices.push_back(BlendShapeVertex {Vector3f(0, 0, 2), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 2});
        shapes.shapes.push_back(MeshBlendShape {0, 2, false, false});
        shapes.channels.push_back(MeshBlendShapeChannel {"abc", 0xABC, 0, 1});
        shapes.fullWeights.push_back(100.0f);
        mesh.SetBlendShapes(shapes);
        mesh.RecalculateBounds();
        return mesh;
    }
    static Offsets OffsetsOfSkinnedQuad()
    {
        Offsets o;
        o.subMeshes = 4 + 4;                         // the empty name, the sub-mesh count
        o.shapes = o.subMeshes + 2 * 44;             // two sub-meshes
        o.shapeFrames = o.shapes + 4 + 2 * 40 + 4;   // two deltas, then the frames' count
        o.channels = o.shapeFrames + 12 + 4;         // one frame, then the channels' count
        o.bindPoses = o.channels + (4 + 4 + 12) + 4 + 4 + 4; // "abc" + hash, index, count; weights; bind poses' count
        o.flags = o.bindPoses + 2 * 64 + 4 + 2 * 4 + 4; // the hashes, the root hash
        o.indices = o.flags + 8 + 4;                 // five flag bytes, alignment, the byte count
        o.vertexData = o.indices + 16 + 4 + kVertices * 32; // 14 index bytes aligned, the skin
        return o;
    }
    std::vector<Mesh*> m_Meshes;
};

bool SameBytes(const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

uint32_t Word(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

TEST_F(MeshStoredFormTest, APlainMeshWritesReadsAndWritesTheSameBytes)
{
    Mesh& written = MakeSkinnedQuad();
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(written);
    Mesh& read = NewMesh();
    {
        CapturedReports reports;
        EXPECT_EQ(ReadObjectBytes(read, bytes), bytes.size());
        EXPECT_EQ(reports.Text(), "");
    }
    EXPECT_TRUE(SameBytes(WriteObjectBytes(read), bytes));
    EXPECT_EQ(read.GetVertices(), written.GetVertices());
    EXPECT_EQ(read.GetColors32(), written.GetColors32());
    EXPECT_EQ(read.GetUV(1), written.GetUV(1));
    EXPECT_EQ(read.GetTangents(), written.GetTangents());
    EXPECT_EQ(read.GetIndices(), written.GetIndices());
    ASSERT_EQ(read.GetSkin().size(), kVertices);
    EXPECT_EQ(read.GetSkin()[3], written.GetSkin()[3]);
    EXPECT_EQ(read.GetBindPoses()[1].Get(0, 3), 10.0f);
    ASSERT_EQ(read.GetBlendShapes().channels.size(), 1u);
    EXPECT_EQ(read.GetBlendShapes().channels[0].name, "abc");
    EXPECT_EQ(read.GetRootBoneNameHash(), 111u);
    EXPECT_EQ(read.GetVertexData().GetStream(1).channelMask, uint32_t(kVertexMaskColor | kVertexMaskTexCoord0 | kVertexMaskTexCoord1))
        << "the skinned streams layout comes back";
    EXPECT_EQ(read.GetLocalAABB().m_Extent, written.GetLocalAABB().m_Extent);
}

TEST_F(MeshStoredFormTest, TheRecordLaysItsFieldsOutAsStored)
{
    Mesh& mesh = MakeSkinnedQuad();
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(mesh);
    const Offsets o = OffsetsOfSkinnedQuad();
    // The channel name "abc": its length, the three letters and one zero byte.
    EXPECT_EQ(Word(bytes, o.channels), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + o.channels + 4), 4), std::string("abc\0", 4));
    EXPECT_EQ(Word(bytes, o.channels + 8), 0xABCu);
    // Matrices row by row: row 0, column 3 (the x translation) is the fourth float.
    float translation;
    std::memcpy(&translation, bytes.data() + o.bindPoses + 64 + 12, 4);
    EXPECT_EQ(translation, 10.0f);
    // Compression, stream compression, readable, keep vertices, keep indices; three zero bytes.
    const uint8_t flags[8] = {0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data() + o.flags, flags, 8), 0);
    EXPECT_EQ(Word(bytes, o.indices - 4), 14u) << "seven 16-bit indices";
    EXPECT_EQ(Word(bytes, o.vertexData + 4), kVertices);
    // The end: an empty compressed record (eleven vectors, every count, range, start, byte count
    // and bit size 0: 5 × 20 + 6 × 12 bytes), the bounds (24 bytes), the usage flags (4).
    const size_t compressed = bytes.size() - 4 - 24 - 172;
    for (size_t i = compressed; i < compressed + 172; ++i)
        ASSERT_EQ(bytes[i], 0u) << "byte " << i - compressed << " of the compressed record";
}

TEST_F(MeshStoredFormTest, DamagedRecordsAreReportedAndLeaveAnEmptyMesh)
{
    Mesh& mesh = MakeSkinnedQuad();
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(mesh);
    const Offsets o = OffsetsOfSkinnedQuad();
    const struct
    {
        const char* name;
        size_t offset;
        uint32_t value;
        int width; // bytes written
        const char* message;
    } damages[] = {
        {"sub-mesh index count past the buffer", o.subMeshes + 44 + 4, 100000, 4, "a sub-mesh reaches past the index buffer"},
        {"sub-mesh first byte odd", o.subMeshes + 44, 7, 4, "a sub-mesh reaches past the index buffer"},
        {"an index at the vertex count", o.indices + 2, kVertices, 2, "an index references a vertex it does not have"},
        {"vertex count lowered", o.vertexData + 4, kVertices - 1, 4, "refused"},
        {"vertex count raised", o.vertexData + 4, kVertices + 1, 4, "Vertex data refused"},
        {"frame reaching past the deltas", o.shapeFrames + 4, 3, 4, "a blend-shape range"},
        {"channel reaching past the frames", o.channels + 16, 2, 4, "a blend-shape range"},
        {"delta moving a vertex it does not have", o.shapes + 4 + 36, 9, 4, "a blend-shape range"},
    };
    for (const auto& damage : damages)
    {
        SCOPED_TRACE(damage.name);
        dynamic_array<uint8_t> damaged = bytes;
        std::memcpy(damaged.data() + damage.offset, &damage.value, damage.width);
        Mesh& read = NewMesh();
        CapturedReports reports;
        ReadObjectBytes(read, damaged);
        EXPECT_TRUE(reports.Contains(damage.message)) << reports.Text();
        EXPECT_EQ(read.GetVertexCount(), 0u);
        EXPECT_EQ(read.GetTotalIndexCount(), 0u);
        EXPECT_TRUE(read.GetSkin().empty());
        EXPECT_TRUE(read.GetBlendShapes().channels.empty());
        EXPECT_EQ(read.GetSubMeshCount(), 1u);
        EXPECT_EQ(read.GetPrimitiveCount(), 0);
    }

    // A stream that ends early: the reader yields zeros, the mesh checks what it got.
    dynamic_array<uint8_t> truncated = bytes;
    truncated.resize_uninitialized(o.vertexData + 40);
    Mesh& read = NewMesh();
    CapturedReports reports;
    ReadObjectBytes(read, truncated);
    EXPECT_FALSE(reports.Text().empty());
    EXPECT_EQ(read.GetVertexCount(), 0u);
    EXPECT_EQ(read.GetTotalIndexCount(), 0u);
}

TEST_F(MeshStoredFormTest, AReadMeshMayHoldAtMost65536Vertices)
{
    for (uint32_t count : {65536u, 65537u})
    {
        SCOPED_TRACE(count);
        Mesh& big = NewMesh();
        ASSERT_TRUE(big.ResizeVertices(count, kVertexMaskPosition)); // the path that does not check
        const dynamic_array<uint8_t> bytes = WriteObjectBytes(big);
        Mesh& read = NewMesh();
        CapturedReports reports;
        ReadObjectBytes(read, bytes);
        if (count == 65536u)
        {
            EXPECT_EQ(reports.Text(), "");
            EXPECT_EQ(read.GetVertexCount(), count);
        }
        else
        {
            EXPECT_TRUE(reports.Contains("more than 65536 vertices")) << reports.Text();
            EXPECT_EQ(read.GetVertexCount(), 0u);
        }
    }
}

TEST_F(MeshStoredFormTest, ACompressionLevelIsStoredPlainlyUntilMeshesCanBePacked)
{
    Mesh& mesh = MakeSkinnedQuad();
    mesh.SetMeshCompression(2);
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(mesh);
    Mesh& read = NewMesh();
    ReadObjectBytes(read, bytes);
    if (!IsMeshCompressionAvailable())
    {
        EXPECT_EQ(bytes[OffsetsOfSkinnedQuad().flags], 0u);
        EXPECT_EQ(read.GetVertices(), mesh.GetVertices());
    }
    EXPECT_EQ(read.GetIndices(), mesh.GetIndices());
}
} // namespace
