// The mesh's editing operations: the order and texts of their refusals, what a refusal keeps,
// vertex growth defaults, colour conversion, packed sub-mesh regions, triangles read back per
// topology, the sub-mesh count, normals, bounds with blend shapes, skin and clearing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Tests/MeshTestClasses.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
// Counts the change messages a mesh sends, which the tests use to tell whether new bounds were
// announced. The tests declare it before its list node, so the node is destroyed first, and both
// are gone before TearDown destroys the mesh.
struct BoundsListener : ObjectUser
{
    void OnUsedObjectDeleted() override {}
    void OnUsedObjectChanged() override { ++changes; }
    int changes = 0;
};

// Owns the meshes its tests make. They are kept as pointers, so a reference that NewMesh returned
// stays valid while the list grows, up to TearDown.
class MeshEditingTest : public ::testing::Test
{
protected:
    // Runs once before the first test, because Produce needs the Mesh class to be registered.
    static void SetUpTestSuite() { EnsureMeshTestClassesRegistered(); }
    void TearDown() override
    {
        // Done here and not at the end of each test, because a failing ASSERT returns from the
        // test body early and would skip it.
        for (Mesh* mesh : m_Meshes)
            Object::DestroySingleObject(mesh);
    }
    Mesh& NewMesh()
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Meshes.push_back(mesh);
        return *mesh;
    }
    // Positions (i, 0, 0) for i < count.
    Mesh& NewLine(size_t count)
    {
        Mesh& mesh = NewMesh();
        std::vector<Vector3f> positions;
        for (size_t i = 0; i < count; ++i)
            positions.emplace_back(float(i), 0.0f, 0.0f);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so can't be used in a
        // function that returns a mesh.
        EXPECT_TRUE(mesh.SetVertices(positions));
        return mesh;
    }
    // Gives the indices as stored, widened to 32 bits, so they can be compared with a plain list
    // whatever the topology.
    static std::vector<int32_t> Indices(const Mesh& mesh, int subMesh)
    {
        std::vector<int32_t> out;
        mesh.GetIndices(out, subMesh);
        return out;
    }
    std::vector<Mesh*> m_Meshes;
};

using Ints = std::vector<int32_t>;

// The reported messages, one a line, without the file and line the reporter adds.
std::string Messages(const CapturedReports& reports)
{
    std::string out;
    // If the suffix is missing, find gives npos and substr keeps the whole line.
    for (const CapturedReports::ConsoleLine& line : reports.Console())
        out += line.text.substr(0, line.text.find(" (Filename:")) + "\n";
    return out;
}

TEST_F(MeshEditingTest, SetVerticesRefusesFewerVerticesThanTheIndicesUseAndKeepsBoundsForTheSameCount)
{
    Mesh& mesh = NewLine(4);
    // Index 3 is the highest in use, so the mesh can't go below four vertices. The three supplied
    // next are one too few.
    ASSERT_TRUE(mesh.SetTriangles({0, 1, 3}));
    BoundsListener listener;
    ObjectUserListNode node(&listener);
    mesh.AddObjectUser(node);
    {
        CapturedReports reports;
        EXPECT_FALSE(mesh.SetVertices({{9, 9, 9}, {9, 9, 9}, {9, 9, 9}}));
        EXPECT_EQ(Messages(reports), "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by "
                                  "the triangles array.\n");
    }
    // The refused array held (9, 9, 9), so the old position shows that nothing was copied before
    // the check.
    EXPECT_EQ(mesh.GetVertices()[3], Vector3f(3, 0, 0)) << "a refused call changes nothing";

    // Four new positions for four vertices: the old bounds stay and nobody is told of bounds.
    const AABB before = mesh.GetLocalAABB();
    // The second vertex moves to y = 8, outside the old box, which is flat in y. An unchanged
    // extent therefore shows that the box was not recomputed.
    ASSERT_TRUE(mesh.SetVertices({{0, 0, 0}, {0, 8, 0}, {0, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(mesh.GetLocalAABB().m_Extent, before.m_Extent);
    EXPECT_EQ(listener.changes, 0);
    // Five: recomputed and told.
    ASSERT_TRUE(mesh.SetVertices({{0, 0, 0}, {0, 8, 0}, {0, 0, 0}, {0, 0, 0}, {2, 0, 0}}));
    // The box of the five points runs from (0, 0, 0) to (2, 8, 0), with its centre at (1, 4, 0).
    // The change in count is what brings the recomputation.
    EXPECT_EQ(mesh.GetLocalAABB().m_Center, Vector3f(1, 4, 0));
    EXPECT_EQ(listener.changes, 1);
}

TEST_F(MeshEditingTest, GrowingAMeshGivesTheNewVerticesTheChannelDefaults)
{
    Mesh& mesh = NewLine(3);
    // Each channel gets values different from its default, so the default can't be confused with a
    // copy of an old vertex.
    ASSERT_TRUE(mesh.SetNormals(std::vector<Vector3f>(3, Vector3f(0, 0, 1))));
    ASSERT_TRUE(mesh.SetColors32(std::vector<ColorRGBA32>(3, ColorRGBA32(1, 2, 3, 4))));
    ASSERT_TRUE(mesh.SetUV(std::vector<Vector2f>(3, Vector2f(0.5f, 0.5f))));
    ASSERT_TRUE(mesh.SetUV2(std::vector<Vector2f>(3, Vector2f(0.25f, 0.25f))));
    ASSERT_TRUE(mesh.SetTangents(std::vector<MeshTangent>(3, MeshTangent {1, 0, 0, 1})));
    ASSERT_TRUE(mesh.SetVertices(std::vector<Vector3f>(5, Vector3f(1, 1, 1))));
    EXPECT_EQ(mesh.GetNormals()[2], Vector3f(0, 0, 1)) << "old vertices keep theirs";
    // Vertices 3 and 4 are new. Their normals, UVs and tangents are zero, while their colours are
    // white with full alpha.
    EXPECT_EQ(mesh.GetNormals()[3], Vector3f(0, 0, 0));
    EXPECT_EQ(mesh.GetColors32()[4], ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(mesh.GetUV(0)[4], Vector2f(0, 0));
    // The 0 is the new vertex's own uv, so uv has to be filled in before uv2 is copied from it.
    EXPECT_EQ(mesh.GetUV(1)[4], Vector2f(0, 0)) << "uv2 takes the new vertex's uv";
    EXPECT_EQ(mesh.GetTangents()[4], MeshTangent {});

    // uv2 alone copies the vertex's uv.
    mesh.FillDefaultChannelValues(0, 2, kVertexMaskTexCoord1);
    EXPECT_EQ(mesh.GetUV(1)[1], Vector2f(0.5f, 0.5f));
    EXPECT_EQ(mesh.GetUV(1)[2], Vector2f(0.25f, 0.25f)) << "only the vertices named";
}

TEST_F(MeshEditingTest, ChannelSettersRefuseAWrongCountWithTheChannelsNameAndANullArrayRemovesTheChannel)
{
    const std::vector<Vector3f> three3(3, Vector3f(1, 2, 3));
    const std::vector<MeshTangent> three4(3, MeshTangent {1, 2, 3, 4});
    const std::vector<Vector2f> three2(3, Vector2f(1, 2));
    const std::vector<ColorRGBAf> threeF(3, ColorRGBAf(1, 1, 1, 1));
    const std::vector<ColorRGBA32> three32(3, ColorRGBA32(1, 1, 1, 1));
    const struct
    {
        // The name as it stands in the message. "colors" occurs twice because the float and the
        // byte setter write the same channel and report under the same name.
        const char* name;
        int channel;
        // Sets count elements from a pointer (null for no array).
        bool (*set)(Mesh&, bool null, size_t count, const void* data);
        const void* data;
    } cases[] = {
        {"normals", kVertexChannelNormal, [](Mesh& m, bool n, size_t c, const void* d) { return m.SetNormals(n ? nullptr : static_cast<const Vector3f*>(d), c); }, three3.data()},
        {"tangents", kVertexChannelTangent, [](Mesh& m, bool n, size_t c, const void* d) { return m.SetTangents(n ? nullptr : static_cast<const MeshTangent*>(d), c); }, three4.data()},
        {"uv", kVertexChannelTexCoord0, [](Mesh& m, bool n, size_t c, const void* d) { return m.SetUv(0, n ? nullptr : static_cast<const Vector2f*>(d), c); }, three2.data()},
        {"uv2", kVertexChannelTexCoord1, [](Mesh& m, bool n, size_t c, const void* d) { return m.SetUv(1, n ? nullptr : static_cast<const Vector2f*>(d), c); }, three2.data()},
        {"colors", kVertexChannelColor, [](Mesh& m, bool n, size_t c, const void* d) { return m.SetColors(n ? nullptr : static_cast<const ColorRGBAf*>(d), c); }, threeF.data()},
        {"colors", kVertexChannelColor, [](Mesh& m, bool n, size_t c, const void* d) { return m.SetColors32(n ? nullptr : static_cast<const ColorRGBA32*>(d), c); }, three32.data()},
    };
    for (const auto& c : cases)
    {
        Mesh& set = NewLine(3);
        ASSERT_TRUE(c.set(set, false, 3, c.data)) << c.name;
        // Taken after the accepted call and before the refused one, to be compared byte by byte
        // with what the mesh holds afterwards.
        const VertexData before = set.GetVertexData();
        {
            CapturedReports reports;
            // Two elements for three vertices: the whole call is refused, and the first two
            // vertices are not written either.
            EXPECT_FALSE(c.set(set, false, 2, c.data)) << c.name;
            EXPECT_EQ(Messages(reports), std::string("Mesh.") + c.name +
                                          " is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.\n");
        }
        EXPECT_EQ(std::memcmp(set.GetVertexData().GetDataPtr(), before.GetDataPtr(), before.GetDataSize()), 0) << c.name << " kept";
        // The null check comes before the count check: a null array with any count removes.
        CapturedReports quiet;
        // A count of 7 would be out of bounds for three vertices, but with a null array it is not
        // looked at, so the call succeeds and reports nothing.
        EXPECT_TRUE(c.set(set, true, 7, nullptr)) << c.name;
        EXPECT_FALSE(set.GetVertexData().HasChannel(c.channel)) << c.name;
        // Removing the channel leaves the positions in place.
        EXPECT_TRUE(set.GetVertexData().HasChannel(kVertexChannelPosition));
        EXPECT_EQ(Messages(quiet), "") << c.name;
    }
}

TEST_F(MeshEditingTest, FloatColoursAreClampedAndRounded)
{
    Mesh& mesh = NewLine(2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(mesh.SetColors({ColorRGBAf(-0.5f, 0.5f, 1.0f, 2.0f), ColorRGBAf(nan, 0.2f, 0.0f, 0.999f)}));
    // -0.5 is held to 0, and 0.5 x 255 = 127.5 rounds up to 128. 2.0 is held to 255.
    EXPECT_EQ(mesh.GetColors32()[0], ColorRGBA32(0, 128, 255, 255));
    // NaN becomes 0. 0.2 x 255 = 51, and 0.999 x 255 = 254.7 rounds to 255 where truncation would
    // give 254.
    EXPECT_EQ(mesh.GetColors32()[1], ColorRGBA32(0, 51, 0, 255));
    // Float colours are read back from the stored bytes, so 0.5 returns as 128 / 255, about 0.502.
    EXPECT_FLOAT_EQ(mesh.GetColors()[0].g, 128.0f / 255.0f);
}

TEST_F(MeshEditingTest, WithStreamCompressionTheVertexSettersDoNothingAndSayNothing)
{
    Mesh& mesh = NewLine(3);
    ASSERT_TRUE(mesh.SetTriangles({0, 1, 2}));
    // Switched on after the mesh is built, because from here on the setters change nothing.
    mesh.SetStreamCompression(1);
    const VertexData before = mesh.GetVertexData();
    CapturedReports reports;
    EXPECT_FALSE(mesh.SetVertices(std::vector<Vector3f>(65536)));
    EXPECT_FALSE(mesh.SetVertices(std::vector<Vector3f>(3, Vector3f(7, 7, 7))));
    // One normal for three vertices would normally be reported as out of bounds. The silence shows
    // that compression is looked at before the count.
    EXPECT_FALSE(mesh.SetNormals(std::vector<Vector3f>(1)));
    EXPECT_FALSE(mesh.SetTangents(std::vector<MeshTangent>(3)));
    EXPECT_FALSE(mesh.SetUV(std::vector<Vector2f>(3)));
    EXPECT_FALSE(mesh.SetUV2(std::vector<Vector2f>()));
    EXPECT_FALSE(mesh.SetColors(std::vector<ColorRGBAf>(3)));
    EXPECT_FALSE(mesh.SetColors32(std::vector<ColorRGBA32>(3)));
    // Returns nothing to check; that it added no normals shows in the channel mask below, which
    // still names positions alone.
    mesh.RecalculateNormals();
    EXPECT_EQ(Messages(reports), "");
    EXPECT_EQ(mesh.GetAvailableChannels(), uint32_t(kVertexMaskPosition));
    EXPECT_EQ(std::memcmp(mesh.GetVertexData().GetDataPtr(), before.GetDataPtr(), before.GetDataSize()), 0);
}

TEST_F(MeshEditingTest, SetIndicesChecksItsArgumentsInOrder)
{
    // The mesh has three vertices, so index 3 is out of range, and a count of four is not a
    // multiple of 3. One array that breaks several rules shows by its message which check comes
    // first.
    const uint16_t four16[] = {0, 1, 2, 3};
    const int32_t negative[] = {0, 1, -1};
    // The range check has to see the 32-bit value. After narrowing, 65536 would be 0 and pass as a
    // valid vertex.
    const int32_t wraps[] = {0, 1, 65536}; // 0 once truncated to 16 bits
    const int32_t good[] = {0, 1, 2};
    const char* const kNull = "failed setting triangles. triangles is NULL";
    const char* const kSubMesh = "Failed setting triangles. Submesh index is out of bounds.";
    const char* const kMultiple = "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.";
    const char* const kRange = "Failed setting triangles. Some indices are referencing out of bounds vertices.";
    const struct
    {
        const void* indices;
        size_t count;
        int subMesh;
        int topology;
        int flags;
        // A null message marks a call that must succeed, so one table holds both kinds.
        const char* message; // null: accepted
    } cases[] = {
        {nullptr, 3, 5, kMeshTopologyTriangles, 0, kNull},            // null before the sub-mesh
        {four16, 4, 1, kMeshTopologyTriangles, Mesh::kIndicesAre16Bit, kSubMesh}, // sub-mesh before the multiple
        {four16, 4, -1, kMeshTopologyLines, Mesh::kIndicesAre16Bit, kSubMesh},
        {four16, 4, 0, kMeshTopologyTriangles, Mesh::kIndicesAre16Bit, kMultiple}, // multiple before the range
        {four16, 4, 0, kMeshTopologyLines, Mesh::kIndicesAre16Bit, kRange},   // other topologies take any count
        {negative, 3, 0, kMeshTopologyTriangles, 0, kRange},
        {wraps, 3, 0, kMeshTopologyTriangles, 0, kRange},
        {nullptr, 3, 0, kMeshTopologyTriangles, Mesh::kIndicesDontWrite, nullptr}, // the caller writes them
        {nullptr, 0, 0, kMeshTopologyPoints, 0, nullptr},
        {good, 3, 0, kMeshTopologyTriangles, 0, nullptr},
    };
    for (const auto& c : cases)
    {
        Mesh& mesh = NewLine(3);
        // Six indices to start with, so both accepted counts, 3 and 0, differ from what was there,
        // and a refused call has something to leave unchanged.
        ASSERT_TRUE(mesh.SetIndices(0, {2, 1, 0, 2, 1, 0}, kMeshTopologyTriangles));
        CapturedReports reports;
        const bool accepted = mesh.SetIndicesWithFlags(c.indices, c.count, c.subMesh, c.topology, c.flags);
        EXPECT_EQ(accepted, c.message == nullptr) << (c.message ? c.message : "accepted");
        if (c.message == nullptr)
        {
            EXPECT_EQ(Messages(reports), "");
            // Holds for the null array of count 0 as well, which empties the sub-mesh.
            EXPECT_EQ(mesh.GetSubMesh(0).indexCount, c.count);
            EXPECT_EQ(mesh.GetSubMesh(0).topology, c.topology);
            continue;
        }
        EXPECT_EQ(Messages(reports), std::string(c.message) + "\n");
        EXPECT_EQ(Indices(mesh, 0), (Ints {2, 1, 0, 2, 1, 0})) << c.message << ": nothing changed";
    }
}

TEST_F(MeshEditingTest, SubMeshRegionsStayPackedAsOneChangesSize)
{
    Mesh& mesh = NewLine(6);
    mesh.SetSubMeshCount(2);
    ASSERT_TRUE(mesh.SetIndices(0, {0, 1, 2}, kMeshTopologyTriangles));
    ASSERT_TRUE(mesh.SetIndices(1, {3, 4, 5}, kMeshTopologyTriangles));
    const int32_t six[] = {5, 4, 3, 2, 1, 0};
    ASSERT_TRUE(mesh.SetIndices(six, 6, 1, kMeshTopologyTriangles));
    // Indices take two bytes each, so the three of sub-mesh 0 end at byte 6, where sub-mesh 1
    // starts. Growing the later region leaves that start alone.
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 6u) << "nothing in front of it moved";
    EXPECT_EQ(Indices(mesh, 0), (Ints {0, 1, 2}));
    ASSERT_TRUE(mesh.SetIndices(six, 6, 0, kMeshTopologyTriangles));
    // Sub-mesh 0 now holds six indices, or 12 bytes. The region behind it has to move by 6 bytes
    // together with its contents, or its indices would be overwritten.
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 12u);
    EXPECT_EQ(Indices(mesh, 1), (Ints {5, 4, 3, 2, 1, 0})) << "the later sub-mesh keeps its indices";
    ASSERT_TRUE(mesh.SetIndices(0, {}, kMeshTopologyTriangles));
    // Emptying sub-mesh 0 pulls the later region back to the start of the buffer and leaves no
    // gap.
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 0u);
    EXPECT_EQ(mesh.GetTotalIndexCount(), 6u);
    EXPECT_EQ(mesh.GetSubMesh(1).firstVertex, 0u);
    // The indices 5 down to 0 span vertices 0 to 5. The range is taken from the lowest and highest
    // index, not from their order.
    EXPECT_EQ(mesh.GetSubMesh(1).vertexCount, 6u);
    EXPECT_EQ(mesh.GetSubMesh(0).vertexCount, 0u) << "no indices, no range";
}

TEST_F(MeshEditingTest, FlagsLetABuilderWriteTheIndicesAndTakeTheWholeMeshRange)
{
    Mesh& mesh = NewLine(4);
    BoundsListener listener;
    ObjectUserListNode node(&listener);
    mesh.AddObjectUser(node);
    // The null array is accepted because of the first flag; the call only reserves room for six
    // indices. The second flag takes the range and box from the whole mesh, as there are no real
    // indices yet to derive them from.
    ASSERT_TRUE(mesh.SetIndicesWithFlags(nullptr, 6, 0, kMeshTopologyTriangles, Mesh::kIndicesDontWrite | Mesh::kIndicesWholeMeshRange));
    EXPECT_EQ(Indices(mesh, 0), (Ints {0, 0, 0, 0, 0, 0})) << "the region is zeroed for the caller";
    const SubMesh& subMesh = mesh.GetSubMesh(0);
    EXPECT_EQ(subMesh.firstVertex, 0u);
    // All four vertices are in the range, though the zeroed indices name only vertex 0.
    EXPECT_EQ(subMesh.vertexCount, 4u);
    EXPECT_EQ(subMesh.localAABB.m_Extent, mesh.GetLocalAABB().m_Extent);
    EXPECT_EQ(listener.changes, 0) << "no bounds message with the whole range";
    uint16_t* written = mesh.GetSubMeshBuffer16(0);
    ASSERT_NE(written, nullptr);
    // Writes straight into the buffer, past the checks of SetIndices. Index 3 lies within the four
    // vertices, and the whole-mesh range already covers it.
    written[4] = 3;
    EXPECT_EQ(Indices(mesh, 0)[4], 3);

    // Without the whole-range flag the sub-mesh's range and box come from its indices.
    ASSERT_TRUE(mesh.SetIndices(0, {1, 2, 1}, kMeshTopologyTriangles));
    // The lowest index is 1 and the highest 2, so the range starts at vertex 1 and has 2 vertices.
    // Its box reaches from x = 1 to x = 2, with the centre at 1.5.
    EXPECT_EQ(mesh.GetSubMesh(0).firstVertex, 1u);
    EXPECT_EQ(mesh.GetSubMesh(0).vertexCount, 2u);
    EXPECT_EQ(mesh.GetSubMesh(0).localAABB.m_Center, Vector3f(1.5f, 0, 0));
    // The first message in this test: the call with the whole-mesh flag sent none.
    EXPECT_EQ(listener.changes, 1);
}

TEST_F(MeshEditingTest, TrianglesAreReadBackPerTopology)
{
    const struct
    {
        int topology;
        std::vector<uint16_t> indices;
        // A quad a, b, c, d becomes a, b, c and a, c, d. In the strip, (0, 1, 2) is kept, (1, 2,
        // 3) has its first two swapped to keep the winding, and (2, 3, 3) and (3, 3, 4) are
        // dropped for their repeated vertex.
        Ints triangles;
    } cases[] = {
        {kMeshTopologyTriangles, {0, 1, 2, 2, 1, 3}, {0, 1, 2, 2, 1, 3}},
        {kMeshTopologyQuads, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {kMeshTopologyQuads, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 0, 2, 3}},       // trailing indices ignored
        {kMeshTopologyTriangleStrip, {0, 1, 2, 3, 3, 4}, {0, 1, 2, 2, 1, 3}}, // degenerates dropped, winding kept
        {kMeshTopologyTriangleStrip, {0, 1}, {}},
    };
    for (const auto& c : cases)
    {
        Mesh& mesh = NewLine(8);
        ASSERT_TRUE(mesh.SetIndices(0, c.indices, c.topology));
        // The 99 must be gone afterwards: the getter replaces what the output held.
        std::vector<int32_t> out {99};
        mesh.GetSubMeshTriangles(out, 0);
        EXPECT_EQ(out, c.triangles) << "topology " << c.topology << ", " << c.indices.size() << " indices";
        EXPECT_EQ(Indices(mesh, 0), Ints(c.indices.begin(), c.indices.end())) << "indices come back as stored";
    }

    // Every sub-mesh in order; a lines sub-mesh is reported and gives nothing.
    Mesh& mesh = NewLine(4);
    mesh.SetSubMeshCount(3);
    ASSERT_TRUE(mesh.SetIndices(0, {0, 1, 2}, kMeshTopologyTriangles));
    ASSERT_TRUE(mesh.SetIndices(1, {0, 1}, kMeshTopologyLines));
    ASSERT_TRUE(mesh.SetIndices(2, {0, 1, 2, 3}, kMeshTopologyQuads));
    CapturedReports reports;
    std::vector<int32_t> all;
    mesh.GetTriangles(all);
    // Three indices from the triangles, none from the lines and six from the one quad. The
    // sub-mesh of lines doesn't stop those after it from being read.
    EXPECT_EQ(all, (Ints {0, 1, 2, 0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(Messages(reports), "Failed getting triangles. Submesh topology is lines or points.\n");

    std::vector<int32_t> kept {7};
    mesh.AppendTriangles(kept, 3);
    EXPECT_EQ(kept, Ints {7}) << "an append past the sub-meshes leaves the output";
    mesh.GetIndices(kept, 3);
    // Unlike the append, GetIndices clears the output even when it refuses the sub-mesh.
    EXPECT_TRUE(kept.empty());
    // The same capture is still running, so the earlier message comes first.
    EXPECT_EQ(Messages(reports), "Failed getting triangles. Submesh topology is lines or points.\n"
                              "Failed getting triangles. Submesh index is out of bounds.\n"
                              "Failed getting indices. Submesh index is out of bounds.\n");
}

TEST_F(MeshEditingTest, TheSubMeshCountCutsOrAppendsAtTheEndOfTheIndexBuffer)
{
    Mesh& mesh = NewLine(3);
    ASSERT_TRUE(mesh.SetTriangles({0, 1, 2}));
    BoundsListener listener;
    ObjectUserListNode node(&listener);
    mesh.AddObjectUser(node);
    mesh.SetSubMeshCount(3);
    ASSERT_EQ(mesh.GetSubMeshCount(), 3u);
    // The new sub-meshes are empty and start where the first one ends: 3 indices x 2 bytes = 6.
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 6u);
    EXPECT_EQ(mesh.GetSubMesh(2).firstByte, 6u);
    EXPECT_EQ(mesh.GetSubMesh(2).indexCount, 0u);
    // Adding sub-meshes sends one message, however many are added.
    EXPECT_EQ(listener.changes, 1);
    ASSERT_TRUE(mesh.SetIndices(2, {2, 2, 2}, kMeshTopologyTriangles));
    mesh.SetSubMeshCount(1);
    // The three indices just given to sub-mesh 2 go with it, which leaves the first three of six.
    EXPECT_EQ(mesh.GetTotalIndexCount(), 3u) << "cut after the last kept sub-mesh";
    mesh.SetSubMeshCount(0);
    EXPECT_EQ(mesh.GetSubMeshCount(), 0u);
    EXPECT_EQ(mesh.GetTotalIndexCount(), 0u);
    // One message came from the growth to three and one from SetIndices on sub-mesh 2. The cuts to
    // one and to none added nothing.
    EXPECT_EQ(listener.changes, 2) << "cutting sends nothing";
    // SetTriangles brings back one sub-mesh.
    ASSERT_TRUE(mesh.SetTriangles({2, 1, 0}));
    // The count had been cut to 0, so SetTriangles had to make the sub-mesh it writes to.
    EXPECT_EQ(mesh.GetSubMeshCount(), 1u);
}

TEST_F(MeshEditingTest, RecalculatedNormalsAreAreaWeighted)
{
    Mesh& mesh = NewMesh();
    // A small triangle facing +z and a large one facing +x share vertex 0; vertex 5 is in none.
    ASSERT_TRUE(mesh.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 4, 0}, {0, 0, 4}, {5, 5, 5}}));
    // The cross product of a triangle's edges grows with its area. The small one gives (0, 0, 1)
    // and the large one (0, 4, 0) x (0, 0, 4) = (16, 0, 0).
    ASSERT_TRUE(mesh.SetTriangles({0, 1, 2, 0, 3, 4}));
    mesh.RecalculateNormals();
    const std::vector<Vector3f> normals = mesh.GetNormals();
    ASSERT_EQ(normals.size(), 6u);
    // A vertex in a single triangle takes that triangle's direction, with the weight divided out
    // again.
    EXPECT_EQ(normals[1], Vector3f(0, 0, 1));
    EXPECT_EQ(normals[3], Vector3f(1, 0, 0));
    // Vertex 0: (16, 0, 1) normalised.
    EXPECT_NEAR(normals[0].x, 16.0f / std::sqrt(257.0f), 1e-6f);
    EXPECT_NEAR(normals[0].z, 1.0f / std::sqrt(257.0f), 1e-6f);
    // A vertex in no triangle sums to zero and stays zero; dividing by its length would give NaN.
    EXPECT_EQ(normals[5], Vector3f(0, 0, 0));
}

TEST_F(MeshEditingTest, BlendShapesEnlargeTheMeshBoundsButNotTheSubMeshBoxes)
{
    Mesh& mesh = NewLine(3);
    ASSERT_TRUE(mesh.SetTriangles({0, 1, 2}));
    BlendShapeData shapes;
    BlendShapeVertex moved;
    moved.index = 2;
    // An offset, not a position: vertex 2 at (2, 0, 0) moves to (2, 10, 0) under the shape.
    moved.vertex = Vector3f(0, 10, 0);
    BlendShapeVertex nowhere = moved;
    // The vertices are 0 to 2. If this entry were applied, the y of -100 would show in the minimum
    // checked below.
    nowhere.index = 3; // names no vertex: skipped
    nowhere.vertex = Vector3f(0, -100, 0);
    shapes.vertices.push_back(moved);
    shapes.vertices.push_back(nowhere);
    mesh.SetBlendShapes(shapes);
    // Called after the shapes are set, so that the box is computed with them included.
    mesh.RecalculateBounds();
    EXPECT_EQ(mesh.GetLocalAABB().GetMax(), Vector3f(2, 10, 0));
    EXPECT_EQ(mesh.GetLocalAABB().GetMin(), Vector3f(0, 0, 0));
    // The sub-mesh box comes from the unmoved positions, so its y stays 0.
    EXPECT_EQ(mesh.GetSubMesh(0).localAABB.GetMax(), Vector3f(2, 0, 0));
}

TEST_F(MeshEditingTest, BoneWeightsFollowTheVertexCountAndDecideTheStreamsLayout)
{
    Mesh& mesh = NewLine(2);
    ASSERT_TRUE(mesh.SetColors32(std::vector<ColorRGBA32>(2, ColorRGBA32(1, 2, 3, 4))));
    {
        CapturedReports reports;
        // Three influences for two vertices. The skin must hold one per vertex, so the array is
        // refused whole and the skin stays empty.
        EXPECT_FALSE(mesh.SetBoneWeights(std::vector<BoneInfluence>(3)));
        EXPECT_EQ(Messages(reports),
                  "Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.\n");
    }
    EXPECT_TRUE(mesh.GetSkin().empty());
    BoneInfluence influence;
    influence.weight[0] = 1;
    influence.boneIndex[0] = 4;
    // Giving the mesh a skin also rearranges its vertex streams, which is why the layout and a
    // colour are checked next.
    ASSERT_TRUE(mesh.SetBoneWeights(std::vector<BoneInfluence>(2, influence)));
    EXPECT_TRUE(StreamsLayoutConforms(mesh.GetVertexData(), kSkinnedStreamsLayout));
    EXPECT_EQ(mesh.GetColors32()[1], ColorRGBA32(1, 2, 3, 4)) << "the re-layout keeps the values";
    EXPECT_EQ(mesh.GetHighestBoneIndex(), 4);
    // A new vertex count resizes the skin with zero records.
    ASSERT_TRUE(mesh.SetVertices(std::vector<Vector3f>(3)));
    ASSERT_EQ(mesh.GetSkin().size(), 3u);
    // The vertex that was added gets no weights and does not repeat its neighbour's influence.
    EXPECT_EQ(mesh.GetSkin()[2], BoneInfluence());
    // A null array removes the skin, as for the vertex channels, and the streams return to the
    // default layout.
    ASSERT_TRUE(mesh.SetBoneWeights(nullptr, 3));
    EXPECT_TRUE(mesh.GetSkin().empty());
    EXPECT_TRUE(StreamsLayoutConforms(mesh.GetVertexData(), kDefaultStreamsLayout));

    Matrix4x4f pose = Matrix4x4f::identity();
    pose.Get(1, 3) = 2.0f;
    // Bind poses have their own count: one is accepted here although the mesh has three vertices
    // and no skin.
    mesh.SetBindposes(&pose, 1);
    ASSERT_EQ(mesh.GetBindPoses().size(), 1u);
    EXPECT_EQ(mesh.GetBindPoses()[0].Get(1, 3), 2.0f);
}

TEST_F(MeshEditingTest, ClearKeepsTheLayoutOnlyWhenAsked)
{
    for (bool keep : {true, false})
    {
        Mesh& mesh = NewLine(3);
        ASSERT_TRUE(mesh.SetNormals(std::vector<Vector3f>(3, Vector3f(0, 1, 0))));
        ASSERT_TRUE(mesh.SetTriangles({0, 1, 2}));
        mesh.SetBindposes(std::vector<Matrix4x4f> {Matrix4x4f::identity()});
        const AABB bounds = mesh.GetLocalAABB();
        mesh.Clear(keep);
        EXPECT_EQ(mesh.GetVertexCount(), 0u);
        // With keep, the normal channel stays declared even though there are no vertices. Without
        // it, the layout goes too.
        EXPECT_EQ(mesh.GetVertexData().HasChannel(kVertexChannelNormal), keep);
        EXPECT_EQ(mesh.GetAvailableChannels() == 0, !keep);
        // Clearing leaves one empty sub-mesh, not none.
        ASSERT_EQ(mesh.GetSubMeshCount(), 1u);
        EXPECT_EQ(mesh.GetSubMesh(0).indexCount, 0u);
        EXPECT_EQ(mesh.GetTotalIndexCount(), 0u);
        EXPECT_EQ(mesh.GetBindPoses().size(), 1u) << "bind poses stay";
        EXPECT_EQ(mesh.GetLocalAABB().m_Extent, bounds.m_Extent) << "bounds stay";
        // A single vertex is enough to show which layout the mesh is rebuilt with. The normal
        // channel returns only if Clear kept it, as no normals are set again.
        ASSERT_TRUE(mesh.SetVertices({{0, 0, 0}}));
        EXPECT_EQ(mesh.GetVertexData().HasChannel(kVertexChannelNormal), keep) << "a kept layout comes back with the vertices";
    }
}
} // namespace
