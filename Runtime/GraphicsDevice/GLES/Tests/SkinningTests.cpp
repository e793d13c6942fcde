// CPU skinning: the deformation of one item and the device's skinning pass.
#include "Runtime/GraphicsDevice/SkinMesh.h"

#include <gtest/gtest.h>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/SkinningKernels.h"
#include "Runtime/GraphicsDevice/GLES/Tests/BuffersTestSupport.h"
#include "Runtime/GraphicsDevice/GLES/Tests/DevicesTestSupport.h"
#include "Runtime/GraphicsDevice/VBO.h"

#include <type_traits>
#include <vector>

using namespace bufferstest;

namespace
{
// With bones picked by v % 4, seven vertices use each of the four bones as first bone at least
// once, and vertices 4 to 6 repeat the choices of 0 to 2.
constexpr int kVertices = 7;

// Four bones that each move a point differently, so a wrong index or weight shows up in the
// result. The matrices are column-major: ReferenceSkin reads elements 12 to 14 as the translation.
// Every bone starts as identity and only the elements that differ are written.
std::vector<Matrix4x4f> Bones()
{
    std::vector<Matrix4x4f> bones(4, Matrix4x4f::identity());
    bones[0].m_Data[12] = 1, bones[0].m_Data[13] = 2, bones[0].m_Data[14] = 3; // translate
    bones[1].m_Data[0] = 2, bones[1].m_Data[5] = 0.5f, bones[1].m_Data[10] = 3; // scale
    // The x axis goes to +y and the y axis to -x. With the -2 written to element 14 below, the
    // point (1, 0, 0) ends at (0, 1, -2).
    bones[2].m_Data[0] = 0, bones[2].m_Data[1] = 1, bones[2].m_Data[4] = -1, bones[2].m_Data[5] = 0; // 90 degrees about z
    bones[2].m_Data[14] = -2;
    // Element 9 is column 2, row 1, so y' = y + 0.5 z, while element 12 gives x' = x - 1.
    bones[3].m_Data[12] = -1, bones[3].m_Data[9] = 0.5f; // shear and move
    return bones;
}

// Influences of vertex v for each bone count (weights sum to 1 with 2 and 4 bones).
struct Influences
{
    std::vector<int32_t> one;
    std::vector<BoneInfluence2> two;
    std::vector<BoneInfluence4> four;
};
// Builds the influences for all three bone counts from one rule: consecutive bones starting at v %
// 4. Vertex 5 gets bone 1 alone, bones 1 and 2, or bones 1, 2, 3 and 0.
Influences MakeInfluences()
{
    Influences in;
    for (int v = 0; v < kVertices; ++v)
    {
        in.one.push_back(v % 4);
        in.two.push_back(BoneInfluence2 {{0.25f, 0.75f}, {v % 4, (v + 1) % 4}});
        // The weights differ from slot to slot and the bones of one vertex are distinct, so
        // pairing a weight with the wrong bone changes the blended matrix.
        in.four.push_back(BoneInfluence4 {{0.1f, 0.2f, 0.3f, 0.4f}, {v % 4, (v + 1) % 4, (v + 2) % 4, (v + 3) % 4}});
    }
    return in;
}

// The reference blend in double precision: M = sum of w S, p' = M (p, 1), n' = M (n, 0).
void ReferenceSkin(const std::vector<Matrix4x4f>& bones, int bones_, const Influences& in, int v, const float* src,
                   bool normals, bool tangents, double* out)
{
    // The matrices are blended first and the vertex is transformed once by the sum. Starting from
    // zero matters because add accumulates into m.
    double m[16] = {};
    auto add = [&](int bone, double w) {
        for (int i = 0; i < 16; ++i)
            m[i] += w * bones[bone].m_Data[i];
    };
    if (bones_ == 1)
        add(in.one[v], 1.0);
    else if (bones_ == 2)
        for (int i = 0; i < 2; ++i)
            add(in.two[v].boneIndex[i], in.two[v].weight[i]);
    else
        for (int i = 0; i < 4; ++i)
            add(in.four[v].boneIndex[i], in.four[v].weight[i]);
    int at = 0;
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * src[0] + m[4 + r] * src[1] + m[8 + r] * src[2] + m[12 + r];
    // at is the float offset of the next channel in a tightly packed vertex. Normals sit at 3;
    // tangents sit at 6 after normals, or at 3 when there are none.
    at = 3;
    if (normals)
    {
        // Directions take the upper 3x3 part only, without translation. They are neither
        // renormalised nor put through an inverse transpose, so a scaling bone changes their
        // length.
        for (int r = 0; r < 3; ++r)
            out[at + r] = m[r] * src[at] + m[4 + r] * src[at + 1] + m[8 + r] * src[at + 2];
        at += 3;
    }
    if (tangents)
    {
        for (int r = 0; r < 3; ++r)
            out[at + r] = m[r] * src[at] + m[4 + r] * src[at + 1] + m[8 + r] * src[at + 2];
        // The fourth tangent component is carried over unblended.
        out[at + 3] = src[at + 3];
    }
}

// Picks the array whose element type fits the bone count and drops the type, as the item holds a
// plain pointer. Any count other than 1 or 2 gets the four-bone array. The pointer stays valid
// only while the Influences object lives and its vectors are not resized.
const void* InfluencesFor(const Influences& in, int bones)
{
    return bones == 1 ? static_cast<const void*>(in.one.data())
                      : bones == 2 ? static_cast<const void*>(in.two.data()) : static_cast<const void*>(in.four.data());
}

// Fills an item that borrows its data: bones, influences and source must outlive it. The stride is
// in bytes and serves both source and destination, whereas SourceVertices counts in floats.
SkinningWorkItem MakeItem(const std::vector<Matrix4x4f>& bones, const Influences& in, int bonesPerVertex,
                          const std::vector<float>& source, void* destination, int stride, bool normals, bool tangents)
{
    SkinningWorkItem item;
    item.bonesPerVertex = bonesPerVertex;
    item.influences = InfluencesFor(in, bonesPerVertex);
    item.boneMatrices = bones;
    item.sourceVertices = source.data();
    item.destinationVertices = destination;
    item.vertexCount = kVertices;
    item.sourceStride = item.destinationStride = stride;
    item.skinNormals = normals;
    item.skinTangents = tangents;
    return item;
}

// Makes repeatable values that vary between neighbours: float 0 is 0.5, float 1 is 0.5 + 0.37 -
// 0.21 = 0.66, and float 5 is 0.5 + 1.85 = 2.35. The pattern repeats only after 55 floats.
std::vector<float> SourceVertices(int strideFloats)
{
    std::vector<float> source(static_cast<size_t>(kVertices * strideFloats));
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = 0.5f + 0.37f * static_cast<float>(i % 11) - 0.21f * static_cast<float>(i % 5);
    return source;
}
} // namespace

// Runs all 18 pairs of bone count and layout against the double-precision reference, then checks
// that spare floats in each destination vertex were left alone.
TEST(Skinning, DeformMatchesTheBlendForEveryBoneCountAndLayout)
{
    const std::vector<Matrix4x4f> bones = Bones();
    const Influences in = MakeInfluences();
    // Strides are in bytes. Position takes 12, a normal 12 more and a tangent 16 more, so 40 is
    // all three packed. Stride 48 leaves two spare floats, 16 leaves one, and 28 is position and
    // tangent without a normal.
    const struct
    {
        int stride;
        bool normals, tangents;
    } layouts[] = {
        {12, false, false}, {24, true, false}, {40, true, true}, // packed: the vector kernels
        {48, true, true},   {16, false, false}, {28, false, true}, // other strides and sets: plain code
    };
    for (int bonesPerVertex : {1, 2, 4})
        for (const auto& layout : layouts)
        {
            SCOPED_TRACE(testing::Message() << bonesPerVertex << " bones, stride " << layout.stride << " normals "
                                            << layout.normals << " tangents " << layout.tangents);
            const int floats = layout.stride / 4;
            const std::vector<float> source = SourceVertices(floats);
            // The fill value lies far outside the skinned results, so an untouched float can be
            // told from a written one.
            std::vector<float> destination(source.size(), -12345.0f);
            const SkinningWorkItem item = MakeItem(bones, in, bonesPerVertex, source, destination.data(), layout.stride,
                                                   layout.normals, layout.tangents);
            ASSERT_TRUE(DeformSkinnedMesh(item));
            const int skinned = item.GetSkinnedBytes() / 4;
            for (int v = 0; v < kVertices; ++v)
            {
                // Ten floats is the largest set: 3 for position, 3 for normal and 4 for tangent.
                double expected[10];
                ReferenceSkin(bones, bonesPerVertex, in, v, &source[size_t(v * floats)], layout.normals, layout.tangents,
                              expected);
                for (int f = 0; f < skinned; ++f)
                    EXPECT_NEAR(destination[size_t(v * floats + f)], expected[f], 1e-5) << "vertex " << v << " float " << f;
                for (int f = skinned; f < floats; ++f)
                    EXPECT_EQ(destination[size_t(v * floats + f)], -12345.0f) << "bytes past the skinned ones stay";
            }
        }
}

// An unusable item makes DeformSkinnedMesh return false with a message, while a bad bone index in
// one vertex is only reported and the rest of the mesh is still skinned.
TEST(Skinning, ItemsThatCannotRunAreReportedAndBadBonesKeepTheirSource)
{
    const std::vector<Matrix4x4f> bones = Bones();
    Influences in = MakeInfluences();
    const std::vector<float> source = SourceVertices(3);
    std::vector<float> destination(source.size());
    // Each case breaks one field of an otherwise valid item, so the message can be tied to that
    // field. A destination stride of 8, for example, is less than the 12 bytes of a position.
    const struct
    {
        void (*spoil)(SkinningWorkItem&);
        const char* message;
    } cases[] = {
        {[](SkinningWorkItem& i) { i.bonesPerVertex = 3; }, "bones per vertex must be 1, 2 or 4"},
        {[](SkinningWorkItem& i) { i.sourceVertices = nullptr; }, "missing influences"},
        {[](SkinningWorkItem& i) { i.destinationStride = 8; }, "does not hold the skinned channels"},
        {[](SkinningWorkItem& i) { i.boneMatrices = {}; }, "no bones"},
    };
    for (const auto& c : cases)
    {
        // A new item and a new capture per case keep one case's damage and messages out of the
        // next.
        SkinningWorkItem item = MakeItem(bones, in, 4, source, destination.data(), 12, false, false);
        c.spoil(item);
        CapturedReports reports;
        EXPECT_FALSE(DeformSkinnedMesh(item));
        EXPECT_TRUE(reports.Contains(c.message)) << reports.Text();
    }

    // Valid indices are 0 to 3. Only the last slot of vertex 2 is spoiled; its other three
    // influences remain valid, yet the whole vertex is expected to keep its source position.
    in.four[2].boneIndex[3] = 4; // one past the bones
    const SkinningWorkItem item = MakeItem(bones, in, 4, source, destination.data(), 12, false, false);
    CapturedReports reports;
    ASSERT_TRUE(DeformSkinnedMesh(item));
    EXPECT_TRUE(reports.Contains("1 vertices have bone indices outside the 4 bones")) << reports.Text();
    // With three floats per vertex, vertex 2 starts at float 6. Vertex 1, compared with the
    // reference below, starts at float 3.
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(destination[size_t(6 + f)], source[size_t(6 + f)]);
    double expected[10];
    ReferenceSkin(bones, 4, in, 1, &source[3], false, false, expected);
    EXPECT_NEAR(destination[3], expected[0], 1e-5) << "the other vertices are skinned";
}

namespace
{
// A vertex buffer whose stream 0 is a plain array (or cannot be mapped).
class ArrayVBO : public VBO
{
public:
    // The storage is sized from the stride: 7 vertices at 12 bytes need 21 floats, and at 8 bytes
    // only 14, too few for skinned positions.
    explicit ArrayVBO(bool mappable, int stride = 12) : m_Mappable(mappable), m_Data(size_t(kVertices * stride / 4)), m_Stride(stride) {}
    bool MapVertexStream(VertexStreamData& out, unsigned stream) override
    {
        // A refused mapping changes neither the output, the mapped flag nor the counter.
        if (!m_Mappable || stream != 0)
            return false;
        out.buffer = reinterpret_cast<uint8_t*>(m_Data.data());
        out.stride = static_cast<uint32_t>(m_Stride);
        out.vertexCount = kVertices;
        // Sets the base class's flag for stream 0, which IsVertexStreamMapped is later asked
        // about.
        m_IsStreamMapped[0] = 1;
        ++maps;
        return true;
    }
    void UnmapVertexStream(unsigned stream) override
    {
        VBO::UnmapVertexStream(stream);
        ++unmaps;
    }
    const std::vector<float>& Data() const { return m_Data; }
    int maps = 0;
    int unmaps = 0;

private:
    bool m_Mappable;
    std::vector<float> m_Data;
    int m_Stride;
};

// The test process has no engine start-up: make the global scheduler without its start-up report.
void EnsureJobScheduler()
{
    // The capture has to exist before the scheduler is first requested, and it ends with this
    // function, so it covers only that call.
    CapturedReports quiet;
    GetJobScheduler();
}

// Counts are compared with an earlier reading, never with a fixed number, so blocks already held
// under the label do not matter.
int64_t LabelBlocks(MemoryLabel label)
{
    return GetMemoryManager().GetLabelStats(label).blocks;
}
} // namespace

// The matrices and weights an item reads live in its owner's block: one aligned block, the weights
// after the matrices, pointers null for a count of 0, grown when an item needs more, freed with
// the owner.
TEST(Skinning, AnItemsBlockHoldsItsMatricesThenItsWeightsAndIsFreedWithItsOwner)
{
    const int64_t before = LabelBlocks(kMemSkinning);
    {
        // The inner scope destroys the block before the last count is taken.
        SkinningBlock block;
        SkinningWorkItem item;
        ASSERT_TRUE(block.Assign(item, 3, 2));
        EXPECT_EQ(LabelBlocks(kMemSkinning), before + 1);
        ASSERT_EQ(block.Matrices().size(), 3u);
        ASSERT_EQ(block.Weights().size(), 2u);
        EXPECT_EQ(item.boneMatrices.data(), block.Matrices().data());
        EXPECT_EQ(item.BoneCount(), 3);
        EXPECT_EQ(item.blendShapeWeights.data(), block.Weights().data());
        EXPECT_EQ(item.BlendShapeCount(), 2);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(item.boneMatrices.data()) % 64, 0u);
        EXPECT_EQ(static_cast<const void*>(item.blendShapeWeights.data()), static_cast<const void*>(block.Matrices().data() + 3))
            << "the weights follow the matrices";

        SkinningWorkItem weightsOnly;
        ASSERT_TRUE(block.Assign(weightsOnly, 0, 1));
        EXPECT_TRUE(weightsOnly.boneMatrices.empty());
        EXPECT_EQ(weightsOnly.blendShapeWeights.data(), static_cast<const float*>(block.Weights().data()));
        EXPECT_EQ(LabelBlocks(kMemSkinning), before + 1) << "a smaller item reuses the block";

        SkinningWorkItem larger;
        // 200 matrices do not fit in the block made for 3 matrices and 2 weights, which forces it
        // to grow. An unchanged count of one shows that the old allocation was not kept beside the
        // new one.
        ASSERT_TRUE(block.Assign(larger, 200, 0));
        ASSERT_EQ(block.Matrices().size(), 200u);
        block.Matrices()[199] = Matrix4x4f::identity(); // within the grown block (the sanitizer pass checks)
        EXPECT_EQ(LabelBlocks(kMemSkinning), before + 1) << "the old block is freed when it grows";
    }
    EXPECT_EQ(LabelBlocks(kMemSkinning), before) << "freed with its owner";
}

TEST(Skinning, PassSkinsIntoMappedBuffersAndUnmapsEveryOne)
{
    const std::vector<Matrix4x4f> bones = Bones();
    const Influences in = MakeInfluences();
    const std::vector<float> source = SourceVertices(3);
    EnsureJobScheduler();
    // These items carry no destination and a stride of 0, because the pass supplies both when it
    // maps the buffer. They still borrow bones, influences and source, which must live until End.
    auto itemFor = [&](int bonesPerVertex) {
        SkinningWorkItem item = MakeItem(bones, in, bonesPerVertex, source, nullptr, 12, false, false);
        item.destinationStride = 0; // taken from the mapped stream
        return item;
    };

    ArrayVBO buffers[3] = {ArrayVBO(true), ArrayVBO(true), ArrayVBO(true)};
    ArrayVBO unmappable(false);
    ArrayVBO tooSmall(true, 8);
    CpuSkinningPass pass;
    pass.Begin(2); // fewer than come: the third runs on this thread
    EXPECT_TRUE(pass.SkinMesh(itemFor(1), &buffers[0]));
    EXPECT_TRUE(pass.SkinMesh(itemFor(2), &buffers[1]));
    EXPECT_TRUE(pass.SkinMesh(itemFor(4), &buffers[2]));
    {
        // Two ways to be refused: a buffer that will not map, and one that maps with an 8-byte
        // stride where a position needs 12. Neither adds an entry, so the count below stays at 3.
        CapturedReports reports;
        EXPECT_FALSE(pass.SkinMesh(itemFor(4), &unmappable));
        EXPECT_FALSE(pass.SkinMesh(itemFor(4), &tooSmall));
        EXPECT_TRUE(reports.Contains("smaller than the skinned vertices"));
    }
    EXPECT_EQ(tooSmall.unmaps, 1) << "a refused buffer is unmapped at once";
    EXPECT_EQ(pass.GetEntryCount(), 3u);
    // The results are read only after End, which is also when each accepted buffer is expected to
    // have been unmapped.
    pass.End();
    EXPECT_FALSE(pass.IsOpen());

    const int bonesOf[3] = {1, 2, 4};
    for (int b = 0; b < 3; ++b)
    {
        EXPECT_EQ(buffers[b].maps, 1);
        EXPECT_EQ(buffers[b].unmaps, 1);
        EXPECT_FALSE(buffers[b].IsVertexStreamMapped(0));
        for (int v = 0; v < kVertices; ++v)
        {
            double expected[10];
            ReferenceSkin(bones, bonesOf[b], in, v, &source[size_t(3 * v)], false, false, expected);
            for (int f = 0; f < 3; ++f)
                EXPECT_NEAR(buffers[b].Data()[size_t(3 * v + f)], expected[f], 1e-5) << bonesOf[b] << " bones";
        }
    }
}

// Typed tests are parameterised by types, so the GLES version travels as an integral_constant and
// Version::value hands it to the base fixture.
template <class Version>
class SkinningDeviceTest : public GLESDeviceTest<Version::value>
{
};
using SkinningVersions = ::testing::Types<std::integral_constant<int, 2>, std::integral_constant<int, 3>>;
TYPED_TEST_SUITE(SkinningDeviceTest, SkinningVersions);

// A rectangle off to the right is moved over the back buffer by its one bone, through the
// device's pass into the dynamic position stream of a mesh buffer.
TYPED_TEST(SkinningDeviceTest, SkinnedPositionsAreDrawnFromTheBuffer)
{
    GfxDeviceGLES& device = this->Device();
    const std::vector<float> rest = {2, -1, 0, 4, -1, 0, 4, 1, 0, 2, 1, 0};
    std::vector<uint8_t> bytes;
    VertexBufferData data;
    // The single 1 puts colour into stream 1 and leaves position in stream 0. Skinning can then
    // rewrite positions without touching the colours.
    const uint8_t streams[6] = {0, 0, 1, 0, 0, 0};
    // BuildVertexLayout must run before the colours are written, since it fills in the stream
    // offsets as well as returning the buffer size.
    bytes.resize(BuildVertexLayout(data, kVertexMaskPosition | kVertexMaskColor, 4, streams));
    data.data = bytes.data();
    std::memcpy(bytes.data(), rest.data(), 48);
    for (int v = 0; v < 4; ++v)
    {
        const uint32_t color = PackColor(0, 255, 255);
        std::memcpy(bytes.data() + data.streams[1].offset + 4 * v, &color, 4);
    }
    VBO* vbo = device.CreateVBO();
    vbo->SetVertexStreamMode(0, kStreamModeDynamic);
    vbo->UpdateVertexData(data);
    const std::vector<uint16_t> indices = RectTriangles(1);
    vbo->UpdateIndexData(IndexBufferData {indices.data(), 6});

    std::vector<Matrix4x4f> bones(1, Matrix4x4f::identity());
    // Moving x by -3 takes the rectangle from 2..4 to -1..1. The buffer is first filled with the
    // unmoved positions, so both pixel checks depend on the skinned ones arriving.
    bones[0].m_Data[12] = -3;
    const int32_t influences[4] = {0, 0, 0, 0};
    SkinningWorkItem item;
    item.bonesPerVertex = 1;
    item.influences = influences;
    item.boneMatrices = std::span<const Matrix4x4f>(bones.data(), 1);
    item.sourceVertices = rest.data();
    item.vertexCount = 4;
    item.sourceStride = item.destinationStride = 12;
    EnsureJobScheduler();
    // The pass must be closed before the draw, because EndSkinning leaves the stream unmapped and
    // its positions ready to use.
    device.BeginSkinning(1);
    ASSERT_TRUE(device.SkinMesh(item, vbo));
    device.EndSkinning();
    EXPECT_FALSE(vbo->IsVertexStreamMapped(0));

    BeginFlatFrame(device);
    vbo->DrawVBO(PositionColorBindings(), 0, 6, kPrimitiveTriangles, 0, 4);
    EXPECT_TRUE(IsColor(ReadLeft(), 0, 255, 255));
    EXPECT_TRUE(IsColor(ReadRight(), 0, 255, 255));
    device.EndFrame();
    device.DeleteVBO(vbo);
}
