// The mesh's stored form: a plain mesh writes, reads and writes the same bytes, the record's byte
// layout, and damaged records (a changed count, size or range in a really written mesh) read
// through the real read pass are reported and leave the mesh without geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshCompression.h"
#include "Runtime/Meshes/Tests/MeshTestClasses.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"

namespace
{
// Where the fields of the mesh built by MakeSkinnedQuad lie in its stream.
struct Offsets
{
    // Two records of 44 bytes stand here. The tests reach the second with + 44, and its index
    // count four bytes after that.
    size_t subMeshes;   // the first sub-mesh record
    // The deltas start four bytes after this, at 40 bytes each; the index of the vertex a delta
    // moves sits in its last four bytes, at + 36.
    size_t shapes;      // the blend-shape vertices' count
    size_t shapeFrames; // the first MeshBlendShape record
    size_t channels;    // the first channel record
    size_t bindPoses;   // the first bind pose
    size_t flags;       // m_MeshCompression
    // The index data's byte count is the word just before this, so the tests read it at indices -
    // 4.
    size_t indices;     // the first index byte
    // The vertex count is the next word, at + 4.
    size_t vertexData;  // m_CurrentChannels
};

// Each per-vertex array given to the quad has this many entries, and the offsets below depend on
// it through the skin's size.
constexpr uint32_t kVertices = 4;

// Owns the meshes a test creates and builds the quad whose stored layout is known by hand.
// MakeSkinnedQuad and OffsetsOfSkinnedQuad must change together: another vertex, index, bone,
// delta or name length moves the fields that follow it, and the damage tests would then overwrite
// the wrong ones.
class MeshStoredFormTest : public ::testing::Test
{
protected:
    // Runs before the suite's first test. The called function keeps its own static flag, so other
    // suites in the same program may call it too without registering the classes twice.
    static void SetUpTestSuite() { EnsureMeshTestClassesRegistered(); }
    void TearDown() override
    {
        // Also reached when an ASSERT_ ends a test early. Meshes made inside a loop stay alive
        // until here, so the large-count tests hold all of theirs at once.
        for (Mesh* mesh : m_Meshes)
            Object::DestroySingleObject(mesh);
    }
    // The fixture keeps ownership, so callers must not destroy the mesh. The reference stays good
    // while more meshes are made, since growing m_Meshes moves pointers and not the meshes
    // themselves.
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
        // The checks in this helper are EXPECT_ because a fatal ASSERT_ returns nothing and cannot
        // be used in a function that returns a reference.
        EXPECT_TRUE(mesh.SetVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
        EXPECT_TRUE(mesh.SetNormals(std::vector<Vector3f>(kVertices, Vector3f(0, 0, -1))));
        EXPECT_TRUE(mesh.SetTangents(std::vector<MeshTangent>(kVertices, MeshTangent {1, 0, 0, -1})));
        EXPECT_TRUE(mesh.SetUV({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
        EXPECT_TRUE(mesh.SetUV2({{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}}));
        EXPECT_TRUE(mesh.SetColors32({{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 9}}));
        // Three indices here and four in the second sub-mesh make seven 16-bit values: 14 bytes,
        // which the stream pads to 16. The second sub-mesh therefore starts at byte 6.
        EXPECT_TRUE(mesh.SetIndices(0, {0, 1, 2}, kMeshTopologyTriangles));
        mesh.SetSubMeshCount(2);
        EXPECT_TRUE(mesh.SetIndices(1, {0, 2, 3, 0}, kMeshTopologyLineStrip));
        // Every vertex hangs on bone 0 by 0.75 and on bone 1 by 0.25; the last two influences are
        // unused.
        std::vector<BoneInfluence> skin(kVertices, BoneInfluence {{0.75f, 0.25f, 0, 0}, {0, 1, 0, 0}});
        EXPECT_TRUE(mesh.SetBoneWeights(skin));
        Matrix4x4f bindPose = Matrix4x4f::identity();
        // A single value off the identity, in row 0 and column 3, lets the layout test tell row
        // order from column order.
        bindPose.Get(0, 3) = 10.0f;
        mesh.SetBindposes(std::vector<Matrix4x4f> {Matrix4x4f::identity(), bindPose});
        mesh.SetBoneNameHashes({111, 222}, 111);
        BlendShapeData shapes;
        shapes.vertices.push_back(BlendShapeVertex {Vector3f(0, 0, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1});
        shapes.vertices.push_back(BlendShapeVertex {Vector3f(0, 0, 2), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 2});
        // The frame takes two deltas starting at delta 0, which is exactly what was pushed above;
        // a count of 3 would reach past them.
        shapes.shapes.push_back(MeshBlendShape {0, 2, false, false});
        // The channel has the given hash and one frame, starting at frame 0. The name's three
        // letters need one byte of padding in the stream.
        shapes.channels.push_back(MeshBlendShapeChannel {"abc", 0xABC, 0, 1});
        shapes.fullWeights.push_back(100.0f);
        mesh.SetBlendShapes(shapes);
        mesh.RecalculateBounds();
        return mesh;
    }
    // Adds up the sizes of the fields in stream order, each offset building on the one before. For
    // this quad that gives 8, 96, 184, 200, 232, 376, 388 and 536. The sums are written by hand
    // rather than taken from the writer, so a change of layout shows up as a failing test.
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
        // A skin record is 32 bytes, four weights and four bone indices of four bytes each, so
        // four vertices take 128. The 4 before it is the skin's count.
        o.vertexData = o.indices + 16 + 4 + kVertices * 32; // 14 index bytes aligned, the skin
        return o;
    }
    std::vector<Mesh*> m_Meshes;
};

bool SameBytes(const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b)
{
    // The sizes are compared first, so memcmp never reads past the shorter array.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

// Reads four bytes in the machine's own byte order. The caller must keep offset + 4 within the
// array, as nothing is checked here. Copying with memcpy allows an offset that is not aligned for
// a uint32_t.
uint32_t StoredWordAt(const dynamic_array<uint8_t>& bytes, size_t offset)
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
        // Reading must use up exactly what was written; a field missing on one side would leave
        // bytes over or run short even if the values looked right.
        EXPECT_EQ(ReadObjectBytes(read, bytes), bytes.size());
        EXPECT_EQ(reports.Text(), "");
    }
    // Comparing a second write covers stored fields that the getters below do not look at. The
    // getters in turn catch values that would be wrong in the same way in both streams.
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

// Checks the bytes against offsets worked out by hand. A round trip alone would still pass if
// writing and reading changed their layout together, and meshes stored earlier would then no
// longer load.
TEST_F(MeshStoredFormTest, TheRecordLaysItsFieldsOutAsStored)
{
    Mesh& mesh = MakeSkinnedQuad();
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(mesh);
    const Offsets o = OffsetsOfSkinnedQuad();
    // The channel name "abc": its length, the three letters and one zero byte.
    EXPECT_EQ(StoredWordAt(bytes, o.channels), 3u);
    // The expected string is given its length, 4, so that the padding zero is compared too; built
    // from the literal alone it would end after the three letters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + o.channels + 4), 4), std::string("abc\0", 4));
    EXPECT_EQ(StoredWordAt(bytes, o.channels + 8), 0xABCu);
    // Matrices row by row: row 0, column 3 (the x translation) is the fourth float.
    float translation;
    // 64 bytes skip the first matrix, and 12 skip the three floats before column 3 of the second
    // one's first row.
    std::memcpy(&translation, bytes.data() + o.bindPoses + 64 + 12, 4);
    EXPECT_EQ(translation, 10.0f);
    // Compression, stream compression, readable, keep vertices, keep indices; three zero bytes.
    const uint8_t flags[8] = {0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data() + o.flags, flags, 8), 0);
    EXPECT_EQ(StoredWordAt(bytes, o.indices - 4), 14u) << "seven 16-bit indices";
    EXPECT_EQ(StoredWordAt(bytes, o.vertexData + 4), kVertices);
    // The end: an empty compressed record (eleven vectors, every count, range, start, byte count
    // and bit size 0: 5 × 20 + 6 × 12 bytes), the bounds (24 bytes), the usage flags (4).
    const size_t compressed = bytes.size() - 4 - 24 - 172;
    // The record is located from the end of the stream because Offsets stops where the vertex data
    // begins and does not know its length. All 172 bytes are zero for a plain mesh, which still
    // carries the record.
    for (size_t i = compressed; i < compressed + 172; ++i)
        ASSERT_EQ(bytes[i], 0u) << "byte " << i - compressed << " of the compressed record";
}

TEST_F(MeshStoredFormTest, DamagedRecordsAreReportedAndLeaveAnEmptyMesh)
{
    Mesh& mesh = MakeSkinnedQuad();
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(mesh);
    const Offsets o = OffsetsOfSkinnedQuad();
    // Each row changes one field of an otherwise sound stream. For example, the second sub-mesh
    // starts at byte 6 with four 16-bit indices; starting at 7 it would end at 7 + 4 * 2 = 15,
    // past the 14 index bytes. A frame count of 3 asks for deltas 0 to 2 when there are two, and a
    // delta for vertex 9 has no such vertex among four.
    const struct
    {
        const char* name;
        size_t offset;
        uint32_t value;
        // An index is two bytes wide. Writing four would also overwrite its neighbour, and the row
        // would no longer test a single bad index. With two, the copy takes the low half of the
        // value on a little-endian machine.
        int width; // bytes written
        // A part of the expected report, searched for with Contains, so the rest of the wording is
        // free to differ.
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
        // Starts again from the sound stream, so damages do not add up from row to row.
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
        // A mesh without geometry still has one sub-mesh, so its count goes back to 1 and not to
        // 0.
        EXPECT_EQ(read.GetSubMeshCount(), 1u);
        EXPECT_EQ(read.GetPrimitiveCount(), 0);
    }

    // A stream that ends early: the reader yields zeros, the mesh checks what it got.
    dynamic_array<uint8_t> truncated = bytes;
    // Keeps the vertex count, at + 4, but leaves at most 32 bytes after it, while the positions of
    // four vertices alone need 48. The sub-meshes and indices before the cut are intact, and they
    // must still be dropped along with the vertices.
    truncated.resize_uninitialized(o.vertexData + 40);
    Mesh& read = NewMesh();
    CapturedReports reports;
    ReadObjectBytes(read, truncated);
    EXPECT_FALSE(reports.Text().empty());
    EXPECT_EQ(read.GetVertexCount(), 0u);
    EXPECT_EQ(read.GetTotalIndexCount(), 0u);
}

// 16-bit indices reach vertices 0 to 65535, so 65536 is the largest count they can address. Both
// sides of the limit are tried: the first must load without a report, the second must be refused.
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

// ---- The compressed form --------------------------------------------------------------------

// Where each of the compressed record's eleven vectors starts, walked from the record's first byte.
struct RecordOffsets
{
    // Listed in stream order. Each offset points at the vector's count word, so a test can change
    // the number of items by writing there. The first five hold floats and the other six integers.
    size_t vertices, uv, bindPoses, normals, tangents, weights, normalSigns, tangentSigns, boneIndices, triangles, colors;
};

// The vectors vary in length with their data, so their places have to be found by stepping over
// them. start must be the record's first byte; from anywhere else, data would be taken for byte
// counts.
RecordOffsets WalkRecord(const dynamic_array<uint8_t>& bytes, size_t start)
{
    size_t at = start;
    // Steps over one vector and returns where it began. Every call moves the shared position on,
    // so the calls below must keep the stream's order and name the right kind. A float vector has
    // a range and a start after its count, eight bytes more than an integer one. An integer vector
    // with 5 data bytes takes 4 + 4 + 8 + 4 = 20 bytes.
    auto vector = [&](bool isFloat) {
        const size_t begin = at;
        at += isFloat ? 12 : 4;                      // count (range, start)
        at += 4 + ((StoredWordAt(bytes, at) + 3) & ~size_t(3)); // the bytes, aligned
        at += 4;                                     // the bit size, aligned
        return begin;
    };
    RecordOffsets r;
    r.vertices = vector(true);
    r.uv = vector(true);
    r.bindPoses = vector(true);
    r.normals = vector(true);
    r.tangents = vector(true);
    r.weights = vector(false);
    r.normalSigns = vector(false);
    r.tangentSigns = vector(false);
    r.boneIndices = vector(false);
    r.triangles = vector(false);
    r.colors = vector(false);
    // Catches a walk that lost its way: a wrong kind or start would hardly end exactly 28 bytes
    // before the end of the stream.
    EXPECT_EQ(at, bytes.size() - 24 - 4) << "the bounds and usage flags follow the record";
    return r;
}

// An 8 × 8 grid of vertices with every channel varied, two sub-meshes, four-bone skin and three
// bind poses; the normals keep |z| >= 0.5 so that the rebuilt z stays within a few steps.
void FillGrid(Mesh& mesh)
{
    std::vector<Vector3f> positions, normals;
    std::vector<MeshTangent> tangents;
    std::vector<Vector2f> uv0, uv1;
    std::vector<ColorRGBA32> colors;
    std::vector<BoneInfluence> skin;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const int v = y * 8 + x;
            // All three axes are packed over one range, here about -2 to 2.87, so the values
            // include negatives and the range does not start at zero.
            positions.push_back(Vector3f(-2.0f + x * 0.57f, y * 0.41f, std::sin(float(v)) * 0.9f));
            const float nx = 0.6f * std::cos(v * 0.7f), ny = 0.6f * std::sin(v * 1.3f);
            // With |nx| and |ny| at most 0.6, the root is taken of at least 1 - 0.72 = 0.28, which
            // gives about 0.53. Every third vertex points the other way, because z is rebuilt from
            // x and y and its sign has to be stored apart.
            const float nz = std::sqrt(1.0f - nx * nx - ny * ny) * (v % 3 == 0 ? -1.0f : 1.0f);
            normals.push_back(Vector3f(nx, ny, nz));
            // The sign of z changes with every vertex and that of w with every second, so any four
            // vertices in a row cover all four pairs. The vector is not of unit length: vertex 0
            // gives (0, -0.6, -0.5). That is why the round trip compares only the sign of z, and
            // w.
            tangents.push_back(MeshTangent {ny, -nx, (v % 2 ? 0.5f : -0.5f), v % 4 < 2 ? 1.0f : -1.0f});
            uv0.push_back(Vector2f(x / 7.0f, y / 7.0f));
            // Runs from 0 to 3.5 in x and from 4 down to 0.5 in y, which widens the range shared
            // with the first channel, 0 to 1, to 0 to 4.
            uv1.push_back(Vector2f(x * 0.5f, 4.0f - y * 0.5f));
            colors.push_back(ColorRGBA32(uint8_t(v * 4), uint8_t(255 - v), uint8_t(v * 7), uint8_t(200 + v % 50)));
            BoneInfluence influence;
            // Vertices take turns with one, two and four weighted bones, so the number of stored
            // influences differs from one vertex to the next.
            const float weights[3][4] = {{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {0.4f, 0.3f, 0.2f, 0.1f}};
            for (int k = 0; k < 4; ++k)
            {
                influence.weight[k] = weights[v % 3][k];
                // With three bones, a vertex of four influences names one of them twice: vertex 2
                // gets 2, 0, 1, 2. Slots without weight hold bone 0.
                influence.boneIndex[k] = influence.weight[k] > 0 ? (v + k) % 3 : 0;
            }
            skin.push_back(influence);
        }
    ASSERT_TRUE(mesh.SetVertices(positions));
    ASSERT_TRUE(mesh.SetNormals(normals));
    ASSERT_TRUE(mesh.SetTangents(tangents));
    ASSERT_TRUE(mesh.SetUV(uv0));
    ASSERT_TRUE(mesh.SetUV2(uv1));
    ASSERT_TRUE(mesh.SetColors32(colors));
    std::vector<uint16_t> body, lines;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
        {
            // The cell's lowest corner; + 1 is the next vertex in the row and + 8 the one in the
            // next row. Cell 0 gives the triangles 0, 8, 1 and 1, 8, 9. The 49 cells make 294
            // indices.
            const uint16_t a = uint16_t(y * 8 + x);
            for (uint16_t index : {a, uint16_t(a + 8), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 8), uint16_t(a + 9)})
                body.push_back(index);
        }
    // The grid's last row, as a strip of eight indices, gives the second sub-mesh another topology
    // and a start other than zero.
    for (uint16_t v = 56; v < 64; ++v)
        lines.push_back(v);
    mesh.SetSubMeshCount(2);
    ASSERT_TRUE(mesh.SetIndices(0, body, kMeshTopologyTriangles));
    ASSERT_TRUE(mesh.SetIndices(1, lines, kMeshTopologyLineStrip));
    ASSERT_TRUE(mesh.SetBoneWeights(skin));
    Matrix4x4f moved = Matrix4x4f::identity();
    moved.Get(1, 3) = -3.5f;
    mesh.SetBindposes({Matrix4x4f::identity(), moved, Matrix4x4f::identity()});
    mesh.RecalculateBounds();
}

// The largest difference a value packed over [min, max] in `bits` bits may come back with
// (truncation loses at most one step; a little for single-precision rounding).
float Step(const std::vector<float>& values, int bits)
{
    float lo = values[0], hi = values[0];
    for (float v : values)
        lo = std::min(lo, v), hi = std::max(hi, v);
    return (hi - lo) / float((1ull << bits) - 1) * 1.001f + 1e-6f;
}

// Gathers the chosen axes of all vectors into one list, so that Step sees the same range the
// packing used: x, y and z together for positions, but only x and y for normals, whose z is not
// packed.
std::vector<float> Components(const std::vector<Vector3f>& values, std::initializer_list<int> axes)
{
    std::vector<float> out;
    for (const Vector3f& v : values)
        for (int axis : axes)
            out.push_back(v[axis]);
    return out;
}

TEST_F(MeshStoredFormTest, ACompressedMeshComesBackWithinEachLevelsBounds)
{
    for (int level : {1, 2, 3})
    {
        SCOPED_TRACE(level);
        Mesh& written = NewMesh();
        FillGrid(written);
        written.SetMeshCompression(uint8_t(level));
        // Taken before writing, to show below that packing works on a copy and does not round the
        // mesh's own values.
        const std::vector<Vector3f> positions = written.GetVertices(), normals = written.GetNormals();
        const dynamic_array<uint8_t> bytes = WriteObjectBytes(written);
        EXPECT_EQ(written.GetVertices(), positions) << "writing leaves the mesh's own values";

        Mesh& read = NewMesh();
        {
            CapturedReports reports;
            EXPECT_EQ(ReadObjectBytes(read, bytes), bytes.size());
            EXPECT_EQ(reports.Text(), "");
        }
        EXPECT_EQ(read.GetMeshCompression(), level);
        ASSERT_EQ(read.GetVertexCount(), 64u);
        EXPECT_EQ(read.GetAvailableChannels(), written.GetAvailableChannels());
        EXPECT_EQ(read.GetIndices(), written.GetIndices());
        ASSERT_EQ(read.GetSubMeshCount(), 2u);
        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ(read.GetSubMesh(i).firstByte, written.GetSubMesh(i).firstByte);
            EXPECT_EQ(read.GetSubMesh(i).indexCount, written.GetSubMesh(i).indexCount);
            EXPECT_EQ(read.GetSubMesh(i).topology, written.GetSubMesh(i).topology);
            EXPECT_EQ(read.GetSubMesh(i).vertexCount, written.GetSubMesh(i).vertexCount);
        }
        EXPECT_EQ(read.GetPrimitiveCount(), written.GetPrimitiveCount());
        EXPECT_EQ(read.GetColors32(), written.GetColors32()) << "colours are packed whole";
        ASSERT_EQ(read.GetBindPoses().size(), 3u);
        EXPECT_EQ(read.GetBindPoses()[1].Get(1, 3), -3.5f) << "bind poses travel uncompressed";
        EXPECT_EQ(read.GetLocalAABB().m_Center, written.GetLocalAABB().m_Center);
        EXPECT_EQ(read.GetVertexData().GetStream(1).channelMask, uint32_t(kVertexMaskColor | kVertexMaskTexCoord0 | kVertexMaskTexCoord1))
            << "a skinned mesh comes back in the skinned streams layout";

        const std::vector<Vector3f> readPositions = read.GetVertices();
        // The tolerance comes from the packing's own bit count for the level, so it tightens or
        // loosens with it.
        const float positionStep = Step(Components(positions, {0, 1, 2}), CompressedPositionBits(level));
        for (size_t v = 0; v < 64; ++v)
            for (int axis = 0; axis < 3; ++axis)
                ASSERT_NEAR(readPositions[v][axis], positions[v][axis], positionStep) << "vertex " << v;

        const std::vector<Vector3f> readNormals = read.GetNormals();
        const float normalStep = Step(Components(normals, {0, 1}), CompressedNormalBits(level));
        for (size_t v = 0; v < 64; ++v)
        {
            ASSERT_NEAR(readNormals[v].x, normals[v].x, normalStep) << "normal " << v;
            ASSERT_NEAR(readNormals[v].y, normals[v].y, normalStep) << "normal " << v;
            // z rebuilt from the unit length: |dz| <= (|x| + |y|) / |z| steps, at most 2.4 here.
            ASSERT_NEAR(readNormals[v].z, normals[v].z, 2.5f * normalStep) << "normal " << v;
        }
        const std::vector<MeshTangent> tangents = written.GetTangents(), readTangents = read.GetTangents();
        for (size_t v = 0; v < 64; ++v)
        {
            ASSERT_EQ(readTangents[v].w, tangents[v].w) << "tangent " << v;
            ASSERT_EQ(readTangents[v].z > 0, tangents[v].z > 0) << "tangent " << v;
        }

        // Both UV channels share one range (0 to 4 here), which adds two bits to the base.
        std::vector<float> uvs;
        // Lists channel 0 whole and then channel 1, as x, y pairs: 2 * 64 * 2 = 256 floats. The
        // comparison below walks the channels in the same order with u.
        for (int channel : {0, 1})
            for (const Vector2f& uv : written.GetUV(channel))
                uvs.push_back(uv.x), uvs.push_back(uv.y);
        const float uvStep = Step(uvs, CompressedUVBaseBits(level) + 2);
        size_t u = 0;
        for (int channel : {0, 1})
            for (const Vector2f& uv : read.GetUV(channel))
            {
                ASSERT_NEAR(uv.x, uvs[u], uvStep) << "uv " << u;
                ASSERT_NEAR(uv.y, uvs[u + 1], uvStep) << "uv " << u;
                u += 2;
            }
        // Fails if fewer UVs came back than were written, which the loop alone would let pass.
        EXPECT_EQ(u, uvs.size());

        // Weights come back in 31sts that sum to one, on the bones that carried weight.
        ASSERT_EQ(read.GetSkin().size(), 64u);
        for (size_t v = 0; v < 64; ++v)
        {
            const BoneInfluence& in = written.GetSkin()[v];
            const BoneInfluence& out = read.GetSkin()[v];
            float sum = 0;
            for (int k = 0; k < 4; ++k)
            {
                sum += out.weight[k];
                // 0.4 is 12.4 thirty-firsts and cannot come back exactly. As the four must still
                // sum to one, a loss of up to one step in each of three weights can end up on the
                // fourth, hence three steps.
                ASSERT_NEAR(out.weight[k], in.weight[k], 3.0f / 31.0f) << "vertex " << v << " weight " << k;
                // A bone index means nothing where the weight is zero, so those slots are not
                // compared.
                if (in.weight[k] > 0)
                    ASSERT_EQ(out.boneIndex[k], in.boneIndex[k]) << "vertex " << v << " bone " << k;
            }
            ASSERT_NEAR(sum, 1.0f, 1e-5f) << "vertex " << v;
        }
    }
}

// Under compression the geometry moves into the packed record and the plain fields stay in the
// stream with a count of zero. The fields up to the index byte count keep their places, so the
// quad's offsets still hold that far.
TEST_F(MeshStoredFormTest, ACompressedMeshCarriesEmptyPlainFieldsAndClonesExactly)
{
    Mesh& mesh = MakeSkinnedQuad();
    mesh.SetMeshCompression(2);
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(mesh);
    const Offsets o = OffsetsOfSkinnedQuad();
    EXPECT_EQ(bytes[o.flags], 2u);
    EXPECT_EQ(StoredWordAt(bytes, o.indices - 4), 0u) << "no index bytes";
    // With no index bytes to skip, the skin's count follows the index byte count directly.
    EXPECT_EQ(StoredWordAt(bytes, o.indices), 0u) << "no skin records";
    VertexData empty;
    // Past the skin's count and an empty vertex data record. That record's size is measured by
    // writing one, not written down as a number.
    const size_t record = o.indices + 4 + WriteRecordBytes(empty).size();
    const RecordOffsets r = WalkRecord(bytes, record);
    // Three floats per vertex, 12 in all.
    EXPECT_EQ(StoredWordAt(bytes, r.vertices), 3 * kVertices);
    EXPECT_EQ(StoredWordAt(bytes, r.triangles), 7u);
    EXPECT_EQ(StoredWordAt(bytes, r.bindPoses), 0u) << "bind poses are not packed";

    // Cloning copies the plain data: no quantisation.
    dynamic_array<uint8_t> copy(kMemDynamicArray);
    {
        // Declared before the transfer, so it is destroyed after it and outlives the transfer that
        // writes through it.
        MemoryCacheWriter cacher(copy);
        BinaryWriteTransfer transfer(kTransferMemoryCopy);
        transfer.GetCachedWriter().InitWrite(cacher);
        mesh.RunTransfer(transfer);
        // Must come before copy is read, so that what the writer still holds in its cache reaches
        // the array.
        ASSERT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    }
    Mesh& clone = NewMesh();
    {
        MemoryCacheReader cacher(copy);
        // The same flag as on the writing side; both must agree on whether the geometry travels
        // plain or packed.
        BinaryReadTransfer transfer(kTransferMemoryCopy);
        transfer.GetCachedReader().InitRead(cacher, 0, copy.size());
        clone.RunTransfer(transfer);
        transfer.GetCachedReader().End();
    }
    EXPECT_EQ(clone.GetMeshCompression(), 2);
    // Compared for equality and not within a tolerance, since a clone must not lose precision even
    // though its compression level is kept.
    EXPECT_EQ(clone.GetVertices(), mesh.GetVertices());
    EXPECT_EQ(clone.GetUV(1), mesh.GetUV(1));
    EXPECT_EQ(clone.GetSkin()[0], mesh.GetSkin()[0]);
}

// The channel copy cannot make half or byte values of floats: a mesh with a stream compression
// whose vertices were stored (or decompressed) as floats keeps them as floats when it is laid out
// for a device that takes half-float vertices, instead of leaving its channels unwritten.
TEST_F(MeshStoredFormTest, FloatVerticesOfAStreamCompressedMeshSurviveItsUploadOnAHalfFloatDevice)
{
    // The capabilities are global to the program, so the value is kept and put back for the tests
    // that run later.
    const bool deviceTakesHalves = gGraphicsCaps.halfFloatVertexData;
    // Level 0 reads the floats as stored; level 2 rebuilds them from the packed record. Both must
    // end up as float channels.
    for (int level : {0, 2})
    {
        SCOPED_TRACE(level);
        Mesh& mesh = MakeSkinnedQuad();
        mesh.SetMeshCompression(static_cast<uint8_t>(level));
        mesh.SetStreamCompression(1);
        const dynamic_array<uint8_t> bytes = WriteObjectBytes(mesh);
        Mesh& read = NewMesh();
        ReadObjectBytes(read, bytes);
        // Taken from the mesh after reading, because level 2 may already have rounded the normals.
        // What is tested is that the upload changes nothing further.
        const std::vector<Vector3f> normals = read.GetNormals();
        const std::vector<Vector2f> uv = read.GetUV(0);
        // Stands before the global is changed, so a failure that returns here leaves it as it was.
        ASSERT_EQ(normals.size(), kVertices);
        gGraphicsCaps.halfFloatVertexData = true;
        CapturedReports reports;
        read.UploadMeshData(false);
        // Restored straight after the upload and before any check.
        gGraphicsCaps.halfFloatVertexData = deviceTakesHalves;
        EXPECT_EQ(reports.Text(), "");
        EXPECT_EQ(read.GetVertexData().GetChannel(kVertexChannelNormal).format, kChannelFormatFloat);
        EXPECT_EQ(read.GetNormals(), normals);
        EXPECT_EQ(read.GetUV(0), uv);
        // Can be compared with the original even at level 2: the quad's coordinates are all 0 or
        // 1, the two ends of the packed range, and those come back exactly.
        EXPECT_EQ(read.GetVertices(), mesh.GetVertices());
    }
}

TEST_F(MeshStoredFormTest, ADamagedCompressedRecordIsReportedAndLeavesAnEmptyMesh)
{
    Mesh& mesh = MakeSkinnedQuad();
    mesh.SetMeshCompression(2);
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(mesh);
    VertexData empty;
    const RecordOffsets r = WalkRecord(bytes, OffsetsOfSkinnedQuad().indices + 4 + WriteRecordBytes(empty).size());
    // Finds the bit size word of an integer vector: after the count, the byte count and the padded
    // data. It does not suit the float vectors, which have eight more bytes in front. The bit size
    // is padded to four bytes, so a whole word can be written over it.
    auto bitSize = [&](size_t vector) { return vector + 4 + 4 + ((StoredWordAt(bytes, vector + 4) + 3) & ~size_t(3)); };
    const struct
    {
        const char* name;
        size_t offset;
        uint32_t value;
        const char* message;
    } damages[] = {
        {"positions not in threes", r.vertices, 11, "m_Vertices holds 11 values, not three per vertex"},
        {"an index bit size above 32", bitSize(r.triangles), 33, "m_Triangles: a bit size of 33"},
        {"colours for fewer vertices", r.colors, 3, "m_Colors holds 3 values for 4 vertices"},
        {"normal signs for fewer normals", r.normalSigns, 3, "m_NormalSigns holds 3 signs for 4 normals"},
        {"a weight walk over fewer vertices", r.weights, 6, "m_BoneIndices holds 8 bone indices for weights that take 6"},
        {"bone indices that run out", r.boneIndices, 7, "m_BoneIndices"},
        {"more indices than bytes", r.triangles, 40, "m_Triangles: 40 items"},
        // Items of no bits take no bytes: nothing would bound their count.
        {"indices of no bits", bitSize(r.triangles), 0, "m_Triangles: 7 items of 0 bits"},
    };
    for (const auto& damage : damages)
    {
        SCOPED_TRACE(damage.name);
        dynamic_array<uint8_t> damaged = bytes;
        std::memcpy(damaged.data() + damage.offset, &damage.value, 4);
        Mesh& read = NewMesh();
        CapturedReports reports;
        // The damages change item counts and bit sizes but no byte count, and it is the byte count
        // that tells how far to read. The stream is therefore still consumed to its end, and the
        // damage comes to light when the vectors are checked against each other.
        EXPECT_EQ(ReadObjectBytes(read, damaged), damaged.size());
        EXPECT_TRUE(reports.Contains("its compressed data (level 2) is damaged")) << reports.Text();
        // The first report names the mesh's trouble and level; this one must name the vector and
        // the numbers that disagree.
        EXPECT_TRUE(reports.Contains(damage.message)) << reports.Text();
        EXPECT_EQ(read.GetVertexCount(), 0u);
        EXPECT_EQ(read.GetTotalIndexCount(), 0u);
        EXPECT_TRUE(read.GetSkin().empty());
        EXPECT_EQ(read.GetSubMeshCount(), 1u);
        EXPECT_EQ(read.GetPrimitiveCount(), 0);
    }
}

TEST_F(MeshStoredFormTest, ASecondUVChannelWithoutAFirstIsDroppedUnderCompression)
{
    Mesh& mesh = NewMesh();
    ASSERT_TRUE(mesh.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    ASSERT_TRUE(mesh.SetUV2({{0, 0}, {1, 0}, {0, 1}}));
    ASSERT_TRUE(mesh.SetTriangles({0, 1, 2}));
    mesh.SetMeshCompression(1);
    // Declared outside the block so that the bytes outlive the capture, which is closed before the
    // reading starts its own.
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    {
        CapturedReports reports;
        bytes = WriteObjectBytes(mesh);
        EXPECT_TRUE(reports.Contains("Mesh compression doesn't work on Meshes wich only have a UV1 channel but no UV0 channel. "
                                     "UVs will be dropped."))
            << reports.Text();
    }
    Mesh& read = NewMesh();
    CapturedReports reports;
    ReadObjectBytes(read, bytes);
    // The UVs were dropped, and reported, when writing; the stream is consistent, so reading it
    // has nothing to report.
    EXPECT_EQ(reports.Text(), "");
    EXPECT_EQ(read.GetVertexCount(), 3u);
    EXPECT_EQ(read.GetAvailableChannels(), uint32_t(kVertexMaskPosition)) << "the UVs are dropped, the rest kept";
    EXPECT_EQ(read.GetIndices(), (std::vector<uint16_t> {0, 1, 2}));
}

// The limit again, on the other way into a mesh: the plain vertex data is empty here, and the
// count comes from the packed positions, three values per vertex. 65537 vertices arrive as 196611
// values and must be refused after the division.
TEST_F(MeshStoredFormTest, ADecompressedMeshMayHoldAtMost65536Vertices)
{
    for (uint32_t count : {65536u, 65537u})
    {
        SCOPED_TRACE(count);
        Mesh& big = NewMesh();
        ASSERT_TRUE(big.ResizeVertices(count, kVertexMaskPosition)); // the path that does not check
        big.SetMeshCompression(3);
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
            EXPECT_TRUE(reports.Contains("65537 vertices; a mesh may not have more than 65536")) << reports.Text();
            EXPECT_EQ(read.GetVertexCount(), 0u);
        }
    }
}
} // namespace
