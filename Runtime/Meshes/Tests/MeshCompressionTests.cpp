// Mesh compression: the bits per level, the round trip of every channel within its quantisation,
// the weight quantisation, the direction rebuild, the missing-first-UV report, and the checks
// that a damaged record read from a file is refused whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Meshes/MeshCompression.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

namespace
{
// The bits are written out here as plain shifts, so the shape test compares the channelMask
// against fixed values. The six together give 1 + 2 + 4 + 8 + 16 + 32 = 63, and renumbering a
// channel would fail that test.
constexpr uint32_t kMaskPosition = 1u << 0, kMaskNormal = 1u << 1, kMaskColor = 1u << 2, kMaskUV0 = 1u << 3,
                   kMaskUV1 = 1u << 4, kMaskTangent = 1u << 5;

// Three zero components would divide by a length of 0 and give NaN. The callers pass random
// components, for which that is not a practical concern.
Vector3f Normalized(float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    return Vector3f(x / length, y / length, z / length);
}

// A skinned mesh with every channel: 40 vertices, a fan of triangles, weights of one to four bones.
MeshArrays FullMesh()
{
    MeshArrays mesh;
    // A fixed seed gives the same mesh on each run of one build. The values may still differ
    // between compilers, since the order in which the calls' arguments draw from the generator is
    // unspecified, so the tests compare with this mesh and not with literal numbers.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const uint32_t count = 40;
    for (uint32_t v = 0; v < count; ++v)
    {
        // x lies in -4 to 4, y in -1 to 3 and z in -1 to 1. The widest extent, 8, is the range
        // that the round-trip test uses for its position tolerance, so a larger factor here needs
        // a larger tolerance there.
        mesh.positions.push_back(Vector3f(unit(random) * 4.0f, unit(random) * 2.0f + 1.0f, unit(random)));
        mesh.normals.push_back(Normalized(unit(random), unit(random), unit(random)));
        const Vector3f t = Normalized(unit(random), unit(random), unit(random));
        // Every third vertex has w = -1, so both values of the tangents' second sign occur.
        mesh.tangents.push_back({t.x, t.y, t.z, v % 3 == 0 ? -1.0f : 1.0f});
        // The first channel stays within 0 to 1, while the second reaches towards 4 in x and below
        // 0 in y. Their joint range is therefore well above 1, which makes the packer add bits to
        // its UV base.
        mesh.uv0.push_back(Vector2f(0.5f + 0.5f * unit(random), 0.5f + 0.5f * unit(random)));
        mesh.uv1.push_back(Vector2f(2.0f + 2.0f * unit(random), 0.5f * unit(random)));
        // The top byte is 0xFF, so a colour needs its full 32 bits. The lower bytes differ per
        // vertex and don't carry into each other: v = 39 gives 0x274E75.
        mesh.colors.push_back(0xFF000000u | (v * 0x010203u));
        MeshArrays::Influence influence;
        // Vertex 0 gets one bone, vertex 3 four, and vertex 4 one again. The weights are equal
        // shares, and the largest bone index is 6, which fits three bits.
        const int bones = 1 + v % 4;
        for (int k = 0; k < bones; ++k)
        {
            influence.weight[k] = 1.0f / bones;
            influence.boneIndex[k] = static_cast<int32_t>((v + k) % 7);
        }
        mesh.skin.push_back(influence);
    }
    // v runs from 1 to 38, which gives 38 triangles and 114 indices. The last triangle is (0, 38,
    // 39), so the largest index is 39 and needs six bits.
    for (uint16_t v = 1; v + 1u < count; ++v)
    {
        mesh.indices.push_back(0);
        mesh.indices.push_back(v);
        mesh.indices.push_back(static_cast<uint16_t>(v + 1));
    }
    return mesh;
}

// Packs into a fresh record and returns it by value, so a test can repack or damage its own copy
// without touching another test's data.
CompressedMesh Compressed(const MeshArrays& mesh, int level)
{
    CompressedMesh compressed;
    CompressMesh(compressed, mesh, level);
    return compressed;
}

TEST(MeshCompression, BitsPerLevel)
{
    // One mesh serves the three levels, so a difference in bit size between them can come only
    // from the level or, for the UVs, from the level's base.
    const MeshArrays mesh = FullMesh();
    struct Case
    {
        int level;
        int positions;
        // Also expected of the tangents, whose x and y are packed like those of the normals.
        int normals;
        // Bits for a UV range of 1; the widening for a larger range is added in the loop.
        int uvBase;
    };
    for (const Case& c : {Case{1, 20, 8, 16}, Case{2, 16, 8, 10}, Case{3, 10, 6, 8}})
    {
        SCOPED_TRACE(c.level);
        const CompressedMesh compressed = Compressed(mesh, c.level);
        EXPECT_EQ(compressed.m_Vertices.m_BitSize, c.positions);
        EXPECT_EQ(compressed.m_Normals.m_BitSize, c.normals);
        EXPECT_EQ(compressed.m_Tangents.m_BitSize, c.normals);
        // Both UV channels together, over their joint range.
        const int uvBits = c.uvBase + static_cast<int>(std::ceil(std::log2(compressed.m_UV.m_Range)));
        // With a joint range of 4.3, for example, log2 is about 2.1 and rounds up to 3, so level 2
        // stores 10 + 3 = 13 bits. Doubling the codes at least as often as the range doubles keeps
        // the step no coarser than about that of a range of 1.
        EXPECT_EQ(compressed.m_UV.m_BitSize, uvBits);
        // Two components in two channels for 40 vertices make 160 values in the one vector.
        EXPECT_EQ(compressed.m_UV.m_NumItems, 4u * 40);
        EXPECT_EQ(compressed.m_NormalSigns.m_BitSize, 1);
        // A tangent stores two signs, one for z and one for w, where a normal stores one for z.
        EXPECT_EQ(compressed.m_TangentSigns.m_NumItems, 80u);
        EXPECT_EQ(compressed.m_Triangles.m_BitSize, 6); // largest index 39
        // Weights are whole 31sts, 0 to 31, which is what five bits hold.
        EXPECT_EQ(compressed.m_Weights.m_BitSize, 5);
        EXPECT_EQ(compressed.m_BoneIndices.m_BitSize, 3);
        EXPECT_EQ(compressed.m_Colors.m_BitSize, 32);
        EXPECT_EQ(compressed.m_BindPoses.m_NumItems, 0u);
    }
}

TEST(MeshCompression, EveryChannelComesBackWithinItsQuantisation)
{
    // Indices, colours and the tangents' w must come back exactly. The other channels are compared
    // within a tolerance derived from the level's bit size.
    const MeshArrays mesh = FullMesh();
    for (int level = 1; level <= 3; ++level)
    {
        SCOPED_TRACE(level);
        const CompressedMesh compressed = Compressed(mesh, level);
        MeshArrays back;
        ASSERT_TRUE(DecompressMesh(compressed, back));
        ASSERT_EQ(back.positions.size(), mesh.positions.size());
        EXPECT_EQ(back.indices, mesh.indices);
        EXPECT_EQ(back.colors, mesh.colors);
        // The sizes are asserted, not just expected, because the loop below reads 40 elements of
        // these arrays.
        ASSERT_EQ(back.normals.size(), 40u);
        ASSERT_EQ(back.tangents.size(), 40u);
        ASSERT_EQ(back.uv1.size(), 40u);
        ASSERT_EQ(back.skin.size(), 40u);

        // One step of the quantisation, plus what single precision loses over the range.
        const float positionStep =
            8.0f / float((1 << CompressedPositionBits(level)) - 1) + 8.0f * 4.0f * std::numeric_limits<float>::epsilon();
        // x and y of a unit vector span at most -1 to 1, a width of 2. Eight bits give 2 / 255,
        // about 0.008, and the six bits of level 3 give 2 / 63, about 0.032. A whole step is
        // allowed, so the test holds whether the packer rounds or truncates.
        const float normalStep = 2.0f / float((1 << CompressedNormalBits(level)) - 1);
        // The step comes from the record's own range and bit size, because the UV width depends on
        // the data. The 64-bit shift stays defined even for a bit size of 32.
        const float uvStep = compressed.m_UV.m_Range / float((1ull << compressed.m_UV.m_BitSize) - 1);
        for (size_t v = 0; v < 40; ++v)
        {
            SCOPED_TRACE(v);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(back.positions[v][k], mesh.positions[v][k], positionStep);
            EXPECT_NEAR(back.uv0[v].x, mesh.uv0[v].x, uvStep);
            EXPECT_NEAR(back.uv1[v].y, mesh.uv1[v].y, uvStep);
            // x and y within a step; z rebuilt with its sign (0 where the quantised x, y reach the
            // unit circle), so the normal stays of unit length.
            EXPECT_NEAR(back.normals[v].x, mesh.normals[v].x, normalStep);
            EXPECT_NEAR(back.normals[v].y, mesh.normals[v].y, normalStep);
            // signbit is used because a rebuilt z may be -0.0, which compares equal to 0 but still
            // shows that the stored sign was clear. An original z of exactly 0 counts as not
            // positive and so expects the negative sign.
            EXPECT_EQ(std::signbit(back.normals[v].z), !(mesh.normals[v].z > 0.0f));
            EXPECT_NEAR(Magnitude(back.normals[v]), 1.0f, 1e-4f);
            EXPECT_EQ(back.tangents[v].w, mesh.tangents[v].w);
            EXPECT_EQ(std::signbit(back.tangents[v].z), !(mesh.tangents[v].z > 0.0f));
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += back.skin[v].weight[k];
            // The stored 31sts add up to 31 for each vertex, as in 7 + 7 + 7 + 10, so only the
            // rounding of the float sum needs a tolerance.
            EXPECT_NEAR(sum, 1.0f, 1e-6f);
        }
    }
}

// A weight is cut down to whole 31sts, and the last bone with weight takes whatever is left of 31.
// A vertex's list ends as soon as its stored weights reach 31 or three are stored. After three
// that fall short, the fourth is not stored but follows as the remainder.
TEST(MeshCompression, WeightsAreThirtyFirstsThatSumToOne)
{
    struct Case
    {
        float weights[4];
        // The first vertex's weights as packed. There are at most three, because a fourth can be
        // worked out from them.
        std::vector<uint32_t> stored;
        // Equal to the number of stored weights, except where the fourth is implied: {7, 7, 7}
        // leaves 10 over, so a fourth bone index is stored without a weight. {18, 9, 4} already
        // reaches 31 and keeps three.
        int storedBones;
        float back[4]; // in 31sts
    };
    // For four quarters, 0.25 x 31 = 7.75 is cut to 7 three times, and 31 - 21 leaves 10 for the
    // fourth. For two halves, 15.5 is cut to 15 and the second takes 16.
    const Case cases[] = {
        {{1, 0, 0, 0}, {31}, 1, {31, 0, 0, 0}},
        {{0.5f, 0.5f, 0, 0}, {15, 16}, 2, {15, 16, 0, 0}},
        {{0.25f, 0.25f, 0.25f, 0.25f}, {7, 7, 7}, 4, {7, 7, 7, 10}},
        {{0.6f, 0.3f, 0.1f, 0}, {18, 9, 4}, 3, {18, 9, 4, 0}}, // 0.1 x 31 = 3.1: the last takes the rest
        {{0.5f, 0, 0, 0.5f}, {15, 0, 0}, 4, {15, 0, 0, 16}},   // a gap before the fourth bone
        {{0, 0, 0, 0}, {31}, 1, {31, 0, 0, 0}},                  // no weight: all on the first bone
        {{1.0f, 0.5f, 0, 0}, {31}, 1, {31, 0, 0, 0}},            // full after one: the rest dropped
        {{-0.5f, 2.0f, 0, 0}, {0, 31}, 2, {0, 31, 0, 0}},        // out of range: held to 0 and 31
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::vector<float>(c.weights, c.weights + 4)));
        MeshArrays mesh;
        mesh.positions = {Vector3f(0, 0, 0), Vector3f(1, 1, 1)};
        MeshArrays::Influence influence;
        for (int k = 0; k < 4; ++k)
        {
            influence.weight[k] = c.weights[k];
            // Indices 10 to 13 are distinct and not 0, so a slot that was never stored, which
            // comes back as 0, can't be mistaken for a stored one.
            influence.boneIndex[k] = 10 + k;
        }
        // The second vertex checks that the walk starts it afresh.
        MeshArrays::Influence single;
        single.weight[0] = 1.0f;
        single.boneIndex[0] = 3;
        mesh.skin = {influence, single};
        const CompressedMesh compressed = Compressed(mesh, 1);

        // UnpackInts gets a bare pointer, so the buffer must already have room for m_NumItems
        // values.
        std::vector<uint32_t> weights(compressed.m_Weights.m_NumItems);
        UnpackInts(compressed.m_Weights, weights.data());
        std::vector<uint32_t> expected = c.stored;
        // The second vertex's one full weight. If the first vertex's sum ran on into it, the value
        // stored here or its bone would change.
        expected.push_back(31);
        EXPECT_EQ(weights, expected);
        // One more than the first vertex's bones, for the second vertex's only bone.
        EXPECT_EQ(compressed.m_BoneIndices.m_NumItems, uint32_t(c.storedBones + 1));

        MeshArrays back;
        ASSERT_TRUE(DecompressMesh(compressed, back));
        ASSERT_EQ(back.skin.size(), 2u);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_FLOAT_EQ(back.skin[0].weight[k], c.back[k] / 31.0f) << k;
            // A bone of zero weight before the last stored bone keeps its index: {0.5, 0, 0, 0.5}
            // brings back 10, 11, 12 and 13. Slots after the last stored bone read 0.
            EXPECT_EQ(back.skin[0].boneIndex[k], k < c.storedBones ? 10 + k : 0) << k;
        }
        EXPECT_EQ(back.skin[1].weight[0], 1.0f);
        EXPECT_EQ(back.skin[1].boneIndex[0], 3);
        EXPECT_EQ(back.skin[1].weight[1], 0.0f);
    }
}

TEST(MeshCompression, DirectionsAreRebuiltFromTheirStoredXAndY)
{
    // A record whose stored x, y of a normal lie outside the unit circle, and a tangent whose w
    // was 0 (stored as a clear sign).
    MeshArrays mesh;
    mesh.positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
    mesh.normals = {Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    // Both tangents are of unit length, since 0.36 + 0.64 = 1, so z can be recovered from x and y
    // up to its sign.
    mesh.tangents = {{0.6f, 0.0f, 0.8f, 0.0f}, {0.0f, 0.6f, -0.8f, 1.0f}};
    CompressedMesh compressed = Compressed(mesh, 1);
    // The first pair has a squared length of 0.81 + 0.81 = 1.62, for which no z exists. It must be
    // scaled to (0.7071, 0.7071) with z = 0. The second pair is (0, 0) and leaves z at full
    // length.
    const float outside[] = {0.9f, 0.9f, 0.0f, 0.0f};
    // Packs two vectors of two floats, 8 bytes apart, at 8 bits. Only the x, y vector is replaced;
    // m_NormalSigns still holds the signs of +1 and -1, which is why the second normal must come
    // back with z = -1.
    PackFloats(compressed.m_Normals, outside, 2, 8, 2, 8, false);

    MeshArrays back;
    ASSERT_TRUE(DecompressMesh(compressed, back));
    EXPECT_NEAR(back.normals[0].x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(back.normals[0].y, std::sqrt(0.5f), 1e-5f);
    EXPECT_EQ(back.normals[0].z, 0.0f);
    EXPECT_EQ(back.normals[1].z, -1.0f);
    EXPECT_EQ(back.tangents[0].w, -1.0f);
    EXPECT_EQ(back.tangents[1].w, 1.0f);
    // Even an error of 2 / 255, or 0.0078, in x = 0.6 moves z = 0.8 by only about 0.6 / 0.8 x
    // 0.0078 = 0.006, so 0.01 is enough.
    EXPECT_NEAR(back.tangents[0].z, 0.8f, 0.01f);
    EXPECT_NEAR(back.tangents[1].z, -0.8f, 0.01f);
}

// The rebuilt directions are exactly the arithmetic of one vector at a time on the unpacked x
// and y: z = sqrt(1 - x^2 - y^2) with the stored sign, or x and y divided by their length and
// z = 0 beyond the unit circle; tangents take w from their second sign. Runs of every length
// (the decoder may take its vectors in groups), at every level.
TEST(MeshCompression, RebuiltDirectionsAreExactlyTheirUnpackedXAndYCompleted)
{
    std::mt19937 random(41);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int level = 1; level <= 3; ++level)
    {
        // The counts fall just below, on and just above 4 and 64, with 1 and 200 at the ends, so
        // whole groups, leftovers and runs with no whole group are exercised.
        for (uint32_t count : {1u, 3u, 4u, 63u, 64u, 65u, 200u})
        {
            SCOPED_TRACE(testing::Message() << "level " << level << ", " << count << " vectors");
            MeshArrays mesh;
            for (uint32_t v = 0; v < count; ++v)
            {
                // The values don't matter here, but the positions must be present, because the
                // record's vertex count comes from them and the normals and tangents are checked
                // against it.
                mesh.positions.push_back(Vector3f(float(v), 0, 0));
                mesh.normals.push_back(Normalized(unit(random), unit(random), unit(random)));
                const Vector3f t = Normalized(unit(random), unit(random), unit(random));
                // w is a random number and not ±1. Only its sign is stored, so the expected w is
                // taken from the record and not from this mesh.
                mesh.tangents.push_back({t.x, t.y, t.z, unit(random)});
            }
            CompressedMesh compressed = Compressed(mesh, level);
            // Some stored x, y beyond the unit circle, as damaged or badly quantised data gives.
            std::vector<float> pairs(2 * count);
            UnpackFloats(compressed.m_Normals, pairs.data(), 2, 8, 0);
            // Vector 0 is always among those changed, so even a run of one goes through the branch
            // beyond the unit circle. The smallest pair, (0.75, 0.75), has a squared length of
            // 1.125.
            for (uint32_t v = 0; v < count; v += 5)
                pairs[2 * v] = pairs[2 * v + 1] = 0.75f + 0.001f * float(v % 7);
            // Repacking quantises the pairs again over a new range. The expected values below are
            // therefore unpacked from the record once more and not taken from pairs.
            PackFloats(compressed.m_Normals, pairs.data(), 2, 8, static_cast<int>(count), CompressedNormalBits(level), false);

            MeshArrays back;
            ASSERT_TRUE(DecompressMesh(compressed, back));
            const struct
            {
                // References into the record, which lives in the same loop body and so outlasts
                // this table.
                const PackedFloatVector& pairs;
                const PackedIntVector& signs;
                bool withW;
            } channels[] = {{compressed.m_Normals, compressed.m_NormalSigns, false},
                            {compressed.m_Tangents, compressed.m_TangentSigns, true}};
            for (const auto& channel : channels)
            {
                std::vector<float> xy(2 * count);
                UnpackFloats(channel.pairs, xy.data(), 2, 8, 0);
                std::vector<uint32_t> signs(channel.signs.m_NumItems);
                UnpackInts(channel.signs, signs.data());
                for (uint32_t v = 0; v < count; ++v)
                {
                    float x = xy[2 * v], y = xy[2 * v + 1], z = 0.0f;
                    // The order of the subtractions matters: the result is compared bit by bit
                    // with the decoder's, and summing x * x + y * y first could round differently
                    // in the last bit.
                    const float radicand = 1.0f - x * x - y * y;
                    if (radicand >= 0.0f)
                    {
                        z = std::sqrt(radicand);
                    }
                    else
                    {
                        // This branch is reached only when x^2 + y^2 exceeds 1, so the length
                        // can't be 0.
                        const float length = std::sqrt(x * x + y * y);
                        x /= length;
                        y /= length;
                    }
                    // Tangent signs come in pairs, z at 2v and w at 2v + 1; normals have one sign
                    // per vector.
                    const uint32_t zSign = channel.withW ? signs[2 * v] : signs[v];
                    // A clear sign also turns a z of 0 into -0.0. That has to be done here too,
                    // because the byte comparison tells the two zeros apart.
                    if (zSign == 0)
                        z = -z;
                    const float expected[4] = {x, y, z, channel.withW ? (signs[2 * v + 1] != 0 ? 1.0f : -1.0f) : 0.0f};
                    float got[4] = {};
                    if (channel.withW)
                        std::memcpy(got, &back.tangents[v], 16);
                    else
                        std::memcpy(got, &back.normals[v], 12);
                    // Compares bytes and not values, so a difference in the last bit or in the
                    // sign of a zero fails. For a normal the fourth float is left out, by
                    // comparing 12 bytes.
                    ASSERT_EQ(std::memcmp(got, expected, channel.withW ? 16 : 12), 0)
                        << (channel.withW ? "tangent " : "normal ") << v << ": (" << got[0] << ", " << got[1] << ", " << got[2] << ", "
                        << got[3] << ")";
                }
            }
        }
    }
}

TEST(MeshCompression, EqualUVsKeepTheBaseBitsAndComeBackAsTheirStart)
{
    MeshArrays mesh;
    mesh.positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    // Equal UVs have a range of 0, whose logarithm is minus infinity, so the base bits must be
    // kept without adding a widening term.
    mesh.uv0.assign(3, Vector2f(0.5f, 0.5f));
    const CompressedMesh compressed = Compressed(mesh, 2);
    EXPECT_EQ(compressed.m_UV.m_BitSize, 10);
    EXPECT_EQ(compressed.m_UV.m_NumItems, 6u);
    MeshArrays back;
    ASSERT_TRUE(DecompressMesh(compressed, back));
    EXPECT_TRUE(back.uv1.empty());
    // With a range of 0, whatever code is stored adds nothing to the start value, so 0.5 comes
    // back exactly and needs no tolerance.
    for (const Vector2f& uv : back.uv0)
        EXPECT_TRUE(uv.x == 0.5f && uv.y == 0.5f);
}

TEST(MeshCompression, ASecondUVChannelWithoutAFirstIsReportedAndDropped)
{
    MeshArrays mesh = FullMesh();
    mesh.uv0.clear();
    // Declared before the compression, so that it is in place when the report is made.
    CapturedReports reports;
    const CompressedMesh compressed = Compressed(mesh, 1);
    EXPECT_TRUE(reports.Contains("Mesh compression doesn't work on Meshes wich only have a UV1 channel but no UV0 "
                                 "channel. UVs will be dropped."))
        << reports.Text();
    EXPECT_EQ(compressed.m_UV.m_NumItems, 0u);
    MeshArrays back;
    ASSERT_TRUE(DecompressMesh(compressed, back));
    EXPECT_TRUE(back.uv0.empty() && back.uv1.empty());
    // Only the UVs are dropped; the other channels and the triangles still make the round trip.
    EXPECT_EQ(back.normals.size(), 40u);
    EXPECT_EQ(back.indices, mesh.indices);
}

TEST(MeshCompression, TheShapeNamesTheChannelsOfTheRecord)
{
    MeshArrays mesh = FullMesh();
    CompressedMeshShape shape;
    std::string reason;
    // The same shape object is used for both checks, so the second also shows that the fields of
    // the first are overwritten: hasSkin has to go from true back to false.
    ASSERT_TRUE(CheckCompressedMesh(Compressed(mesh, 1), shape, reason)) << reason;
    EXPECT_EQ(shape.vertexCount, 40u);
    EXPECT_EQ(shape.channelMask, kMaskPosition | kMaskNormal | kMaskColor | kMaskUV0 | kMaskUV1 | kMaskTangent);
    EXPECT_EQ(shape.indexCount, mesh.indices.size());
    EXPECT_TRUE(shape.hasSkin);

    // The second UV channel is the one removed, since a mesh with it but without the first would
    // lose its UVs and raise a report.
    mesh.uv1.clear();
    mesh.colors.clear();
    mesh.skin.clear();
    mesh.tangents.clear();
    ASSERT_TRUE(CheckCompressedMesh(Compressed(mesh, 3), shape, reason)) << reason;
    EXPECT_EQ(shape.channelMask, kMaskPosition | kMaskNormal | kMaskUV0);
    EXPECT_FALSE(shape.hasSkin);
}

TEST(MeshCompression, BindPosesInTheRecordAreUnpacked)
{
    MeshArrays mesh = FullMesh();
    CompressedMesh compressed = Compressed(mesh, 1);
    std::vector<float> poses(32);
    for (size_t i = 0; i < poses.size(); ++i)
        poses[i] = float(i % 5);
    // Two matrices of 16 floats, 64 bytes apart, at 16 bits. The values run from 0 to 4, so a step
    // is 4 / 65535, about 0.00006, which is below the tolerance of 1e-4.
    PackFloats(compressed.m_BindPoses, poses.data(), 16, 64, 2, 16, false);
    MeshArrays back;
    ASSERT_TRUE(DecompressMesh(compressed, back));
    ASSERT_EQ(back.bindPoses.size(), 2u);
    // Element 15 of the second matrix is value 16 + 15 = 31, the last one packed, so a wrong
    // stride or count would show here.
    EXPECT_NEAR(back.bindPoses[1].GetPtr()[15], poses[31], 1e-4f);
}

// Damage done to a real record, as a changed count or bit size in a stored file would do it.
struct Damage
{
    const char* what;
    std::function<void(CompressedMesh&)> apply;
    // A part of the report that names the vector and the failed check. It keeps a case from
    // passing because the record was refused for some other reason.
    const char* reason;
};

TEST(MeshCompression, ADamagedRecordIsRefusedAndLeavesTheMeshEmpty)
{
    const MeshArrays mesh = FullMesh();
    const CompressedMesh good = Compressed(mesh, 2);
    // Packs the values afresh, so count, bit size and bytes agree again and the damage gets as far
    // as the checks of one vector against another. The values are taken by copy, so the packer
    // works on a buffer of its own.
    auto repackInts = [](PackedIntVector& vector, std::vector<uint32_t> values) {
        PackInts(vector, values.data(), values.size());
    };
    const Damage damages[] = {
        {"a bit size above 32", [](CompressedMesh& c) { c.m_Normals.m_BitSize = 40; }, "m_Normals: a bit size of 40"},
        {"a bit size larger than the bytes", [](CompressedMesh& c) { c.m_Vertices.m_BitSize = 24; }, "m_Vertices: "},
        {"bytes cut short", [](CompressedMesh& c) { c.m_Triangles.m_Data.resize(c.m_Triangles.m_Data.size() - 1); },
         "m_Triangles: "},
        {"more items than bytes", [](CompressedMesh& c) { c.m_Colors.m_NumItems += 1; }, "m_Colors: "},
        {"positions not in threes", [](CompressedMesh& c) { c.m_Vertices.m_NumItems -= 1; }, "not three per vertex"},
        {"fewer positions than the channels", [](CompressedMesh& c) { c.m_Vertices.m_NumItems -= 3; },
         "m_UV holds 160 values for 39 vertices"},
        {"UVs of another count", [](CompressedMesh& c) { c.m_UV.m_NumItems -= 2; }, "m_UV holds"},
        {"normals of another count", [](CompressedMesh& c) { c.m_Normals.m_NumItems -= 2; }, "m_Normals holds"},
        {"a missing normal sign", [](CompressedMesh& c) { c.m_NormalSigns.m_NumItems -= 1; }, "m_NormalSigns holds"},
        {"tangent signs for fewer tangents", [](CompressedMesh& c) { c.m_TangentSigns.m_NumItems -= 2; },
         "m_TangentSigns holds"},
        {"colours of another count", [&](CompressedMesh& c) { repackInts(c.m_Colors, std::vector<uint32_t>(41, 5)); },
         "m_Colors holds 41 values for 40 vertices"},
        {"weights past the last vertex",
         [&](CompressedMesh& c) {
             std::vector<uint32_t> weights(c.m_Weights.m_NumItems);
             UnpackInts(c.m_Weights, weights.data());
             // One more full weight reads as one more vertex, so the walk over the weights ends at
             // 41 vertices where the positions give 40.
             weights.push_back(31);
             repackInts(c.m_Weights, weights);
         },
         "m_Weights spans 41 vertices of 40"},
        {"a bone index missing", [](CompressedMesh& c) { c.m_BoneIndices.m_NumItems -= 1; }, "m_BoneIndices holds"},
        {"bind poses not in sixteens",
         [](CompressedMesh& c) {
             // Fifteen zero floats packed as a single item of 60 bytes. The vector itself is
             // consistent, but 15 is not a multiple of 16.
             const float pose[15] = {};
             PackFloats(c.m_BindPoses, pose, 15, 60, 1, 16, false);
         },
         "not sixteen per matrix"},
        {"an index at the vertex count",
         [&](CompressedMesh& c) {
             std::vector<uint32_t> indices(c.m_Triangles.m_NumItems);
             UnpackInts(c.m_Triangles, indices.data());
             // Valid indices run from 0 to 39. 40 still fits the six bits in use, so the bit size
             // gives no hint and the values themselves must be looked at.
             indices[4] = 40;
             repackInts(c.m_Triangles, indices);
         },
         "m_Triangles has index 40 for 40 vertices"},
        {"a huge index count of no bits",
         [](CompressedMesh& c) {
             // Items of 0 bits need no bytes, so comparing the count with the bytes present can't
             // catch this; a count without bits has to be refused as such.
             c.m_Triangles.m_BitSize = 0;
             c.m_Triangles.m_NumItems = 0xFFFFFFF0u;
         },
         "m_Triangles: 4294967280 items of 0 bits"},
        // Within the index limit: 16 million zeros would be unpacked from the bytes of a record of
        // no bits.
        {"an index count of no bits within the limit",
         [](CompressedMesh& c) {
             c.m_Triangles.m_BitSize = 0;
             // With the bytes gone too, the record agrees with itself: 16560639 items x 0 bits = 0
             // bytes.
             c.m_Triangles.m_Data.clear();
             c.m_Triangles.m_NumItems = 16560639;
         },
         "m_Triangles: 16560639 items of 0 bits"},
        {"more indices than the bytes hold", [](CompressedMesh& c) { c.m_Triangles.m_NumItems = 1u << 23; },
         "m_Triangles: 8388608 items of"},
        {"a huge weight count of no bits",
         [](CompressedMesh& c) {
             c.m_Weights.m_BitSize = 0;
             c.m_Weights.m_NumItems = 0xFFFFFFF0u;
         },
         "m_Weights: 4294967280 items of 0 bits"},
        {"normal signs of no bits", [](CompressedMesh& c) { c.m_NormalSigns.m_BitSize = 0; }, "m_NormalSigns: 40 items of 0 bits"},
    };
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.what);
        // Each case damages its own copy, so no damage carries over to the next.
        CompressedMesh record = good;
        damage.apply(record);
        // Through the stored form, as the read pass sees it.
        dynamic_array<uint8_t> bytes = WriteRecordBytes(record);
        CompressedMesh read;
        ReadRecordBytes(read, bytes);

        // Starts out full, so the empty arrays checked below show that the refusal cleared them.
        MeshArrays back = FullMesh();
        CapturedReports reports;
        EXPECT_FALSE(DecompressMesh(read, back));
        EXPECT_TRUE(reports.Contains("The compressed mesh is damaged")) << reports.Text();
        EXPECT_TRUE(reports.Contains(damage.reason)) << reports.Text();
        EXPECT_TRUE(back.positions.empty() && back.indices.empty() && back.skin.empty() && back.normals.empty());
    }

    // The undamaged record through the same path decodes as it did before the stored form.
    CompressedMesh read;
    // WriteRecordBytes takes a non-const record, hence the cast.
    ReadRecordBytes(read, WriteRecordBytes(const_cast<CompressedMesh&>(good)));
    MeshArrays direct, stored;
    ASSERT_TRUE(DecompressMesh(good, direct));
    ASSERT_TRUE(DecompressMesh(read, stored));
    // 40 is the vertex count of FullMesh. The two asserts above must come first, since after a
    // refusal the arrays would be empty and these reads would run past them.
    EXPECT_EQ(std::memcmp(direct.positions.data(), stored.positions.data(), 40 * sizeof(Vector3f)), 0);
    EXPECT_EQ(std::memcmp(direct.skin.data(), stored.skin.data(), 40 * sizeof(MeshArrays::Influence)), 0);
}

TEST(MeshCompression, AtMost65536VerticesDecompress)
{
    // Indices have 16 bits and reach 65535 at most, so 65536 vertices is the largest count whose
    // last vertex can still be named.
    for (uint32_t count : {65536u, 65537u})
    {
        SCOPED_TRACE(count);
        MeshArrays mesh;
        mesh.positions.resize(count);
        // Lays the vertices out on a grid 256 wide, so they are distinct while the range stays
        // small: vertex 65535 is at (255, 255) and vertex 65536 at (0, 256).
        for (uint32_t v = 0; v < count; ++v)
            mesh.positions[v] = Vector3f(float(v % 256), float(v / 256), 0.0f);
        mesh.indices = {0, 1, 65535};
        MeshArrays back;
        CapturedReports reports;
        EXPECT_EQ(DecompressMesh(Compressed(mesh, 3), back), count == 65536);
        EXPECT_EQ(back.positions.size(), count == 65536 ? count : 0u);
        EXPECT_EQ(reports.Contains("65537 vertices; a mesh may not have more than 65536"), count == 65537)
            << reports.Text();
    }
}

TEST(MeshCompression, StoredFormHoldsTheElevenVectorsInOrder)
{
    TypeTree root;
    {
        CompressedMesh compressed;
        TypeTreeBuildTransfer transfer(root, 0);
        // BeginField and EndField must enclose the Transfer call, so that the record becomes the
        // root of the tree and its vectors become the root's children.
        transfer.BeginField("m_CompressedMesh", CompressedMesh::GetTypeString(), &compressed, 0);
        compressed.Transfer(transfer);
        transfer.EndField();
    }
    const char* const names[] = {"m_Vertices",     "m_UV",           "m_BindPoses",   "m_Normals",
                                 "m_Tangents",     "m_Weights",      "m_NormalSigns", "m_TangentSigns",
                                 "m_BoneIndices",  "m_Triangles",    "m_Colors"};
    EXPECT_STREQ(root.m_TypeName.c_str(), "CompressedMesh");
    // Asserted, because the loop below indexes the eleven names by child.
    ASSERT_EQ(root.m_Children.size(), 11u);
    size_t i = 0;
    for (const TypeTree& child : root.m_Children)
    {
        EXPECT_STREQ(child.m_FieldName.c_str(), names[i]);
        EXPECT_STREQ(child.m_TypeName.c_str(), "PackedBitVector");
        // The float form has m_Range and m_Start between the count and the bytes.
        const bool floats = i <= 4;
        // The five are count, range, start, bytes and bit size; an integer vector has the same
        // without range and start.
        EXPECT_EQ(child.m_Children.size(), floats ? 5u : 3u) << names[i];
        ++i;
    }

    // An empty record: per vector a zero count, zero range and start for the floats, no bytes,
    // bit size 0.
    CompressedMesh empty;
    const dynamic_array<uint8_t> bytes = WriteRecordBytes(empty);
    // 20 bytes for a float vector and 12 for an integer one, the 8 between them being range and
    // start: 100 + 72 = 172.
    EXPECT_EQ(bytes.size(), 5u * 20 + 6u * 12);
    for (uint8_t byte : bytes)
        EXPECT_EQ(byte, 0);
}
} // namespace
