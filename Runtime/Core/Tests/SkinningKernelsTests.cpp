/*
 * Runs three families of vertex kernels (skinning, vertex transformation, sprite expansion)
 * through tables of function pointers and checks the bytes they write. Test data starts as
 * FullVertex and Influence lists, is packed into the byte layouts the kernels read, goes through a
 * kernel into a guarded buffer, and is then compared with hand-computed floats or, bit for bit,
 * with the output of another run. The random tests start from fixed seeds and draw their values in
 * sequence, so adding or reordering a draw changes the data after it. The last test passes
 * unusable arguments and checks the reported text and that the destination is untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/SkinningKernels.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Tests/KernelTestData.h"

namespace
{
// One implementation of the three kernel families, so a test can loop over implementations and
// index each table the same way. The tables are referenced, not copied.
struct VertexKernelSet
{
    const char* name;
    // Points to the first row of a two-dimensional table: the row is the bone variant, the column
    // the channel set. The column count is part of the type, so a table with another number of
    // channel sets does not compile here.
    const SkinVerticesFunction (*skin)[kVertexChannelSetCount];
    const TransformVerticesFunction* transform;
    const TransformSpriteVerticesFunction* sprite;
};

// The bit-for-bit comparison takes entry 0 as the vector set and entry 1 as the plain one, so
// these two must keep their places.
const VertexKernelSet kKernelSets[] = {
    {"vector", kSkinVertices_Vector, kTransformVertices_Vector, kTransformSpriteVertices_Vector},
    {"plain", kSkinVertices_Plain, kTransformVertices_Plain, kTransformSpriteVertices_Plain},
    {"default", kSkinVertices, kTransformVertices, kTransformSpriteVertices},
};

const int kBoneCounts[] = {1, 2, 4};

// Looks up one skinning kernel. `bones` is a count of 1, 2 or 4, not a table row; SkinBoneVariant
// turns it into the row.
SkinVerticesFunction SkinKernel(const VertexKernelSet& set, int bones, int channels)
{
    return set.skin[SkinBoneVariant(bones)][channels];
}

// Bytes that one vertex occupies in the influence stream. With one bone this is a bare index
// without a weight. Any count other than 1 or 2 is treated as 4.
size_t InfluenceSize(int bones)
{
    return bones == 1 ? sizeof(int32_t) : bones == 2 ? sizeof(BoneInfluence2) : sizeof(BoneInfluence4);
}

// One vertex with every channel; a channel set uses the first 3, 6 or 10 floats.
struct FullVertex
{
    float position[3];
    float normal[3];
    float tangent[4];
};
// The packing code copies leading bytes of this struct and RandomVertices fills its ten floats in
// one run, so the members must stay in this order with no padding: normal at byte 12, tangent at
// 24.
static_assert(sizeof(FullVertex) == 40);

// Packs vertices into the skinning layout of a channel set.
std::vector<unsigned char> PackSkinVertices(const std::vector<FullVertex>& vertices, int channels)
{
    // The stride is also the number of bytes copied per vertex, so channels outside the set are
    // cut off the end. With positions and normals it is 24, and the 16 tangent bytes are left
    // behind.
    const size_t stride = kSkinVertexStride[channels];
    std::vector<unsigned char> packed(vertices.size() * stride);
    for (size_t i = 0; i < vertices.size(); ++i)
        std::memcpy(packed.data() + i * stride, &vertices[i], stride);
    return packed;
}

// Influences for `bones` per vertex from per-vertex index and weight lists (only the first
// `bones` entries of each are used).
struct Influence
{
    int32_t index[4];
    float weight[4];
};

// Writes the influence stream that belongs to a bone count. The same list can be packed for each
// count, which lets a test compare kernels with different numbers of bones on the same vertices.
std::vector<unsigned char> PackInfluences(const std::vector<Influence>& influences, int bones)
{
    const size_t size = InfluenceSize(bones);
    std::vector<unsigned char> packed(influences.size() * size);
    for (size_t i = 0; i < influences.size(); ++i)
    {
        unsigned char* out = packed.data() + i * size;
        if (bones == 1)
        {
            std::memcpy(out, &influences[i].index[0], 4);
        }
        else
        {
            // All weights come first, then all indices. For two bones that is 8 bytes of weights
            // followed by 8 bytes of indices, 16 per vertex; for four bones it is 16 and 16. The
            // sum must agree with InfluenceSize, which sets the distance between vertices.
            std::memcpy(out, influences[i].weight, 4 * bones);
            std::memcpy(out + 4 * bones, influences[i].index, 4 * bones);
        }
    }
    return packed;
}

// Runs a kernel into a destination with guard bytes on both sides, twice with different fill
// bytes. Fails unless exactly `bytes` bytes were written: a guard byte that changed is a write
// outside the output, a byte that differs between the runs one that was never written.
std::vector<unsigned char> RunGuarded(size_t bytes, const std::function<void(unsigned char*)>& run)
{
    constexpr size_t kGuard = 64;
    std::vector<unsigned char> results[2];
    // The two fills are bitwise complements, so they differ in every bit. A stray write that
    // happens to store 0xA5 goes unnoticed in the first pass but shows in the second.
    const unsigned char fills[2] = {0xA5, 0x5A};
    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<unsigned char> buffer(bytes + 2 * kGuard, fills[pass]);
        // The kernel gets a pointer just past the front guard. `run` is called twice, so it must
        // produce the same output from unchanged inputs; a callback that altered its source would
        // look like an unwritten byte.
        run(buffer.data() + kGuard);
        for (size_t i = 0; i < kGuard; ++i)
        {
            EXPECT_EQ(buffer[i], fills[pass]) << "write " << kGuard - i << " bytes before the output";
            EXPECT_EQ(buffer[kGuard + bytes + i], fills[pass]) << "write " << i << " bytes after the output";
        }
        results[pass].assign(buffer.begin() + kGuard, buffer.begin() + kGuard + static_cast<ptrdiff_t>(bytes));
    }
    // A byte the kernel skipped keeps 0xA5 in one result and 0x5A in the other. The failure is not
    // fatal: the first result is still returned, and the caller's own checks run on it.
    EXPECT_TRUE(SameBits(results[0].data(), results[1].data(), bytes)) << "part of the output was not written";
    return results[0];
}

std::vector<FullVertex> RandomVertices(KernelRandom& random, size_t count, bool extremes)
{
    std::vector<FullVertex> vertices(count);
    // One call fills position, normal and tangent together, ten consecutive floats from the start
    // of the position.
    for (FullVertex& v : vertices)
        random.Fill(&v.position[0], 10, extremes);
    return vertices;
}

// Fills all four slots whatever bone count is used later, so one list serves every packing.
// Weights are not normalised, which suits kernels that use them as stored.
std::vector<Influence> RandomInfluences(KernelRandom& random, size_t count, int boneCount, bool extremes)
{
    std::vector<Influence> influences(count);
    for (Influence& influence : influences)
        for (int k = 0; k < 4; ++k)
        {
            influence.index[k] = random.Index(boneCount);
            // The draw that decides on an extreme weight happens only when `extremes` is set,
            // because of the short-circuit. The two modes therefore consume different numbers of
            // random values from the same seed.
            influence.weight[k] = extremes && random.Index(3) == 0 ? random.Any() : random.Moderate(1.0f);
        }
    return influences;
}

// Copies the four bytes instead of casting the pointer, since the vector holds bytes and not float
// objects.
float FloatAt(const std::vector<unsigned char>& bytes, size_t offset)
{
    float value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Compares by value, not by bits: −0 equals 0, and an expected NaN accepts any NaN. NaN needs its
// own branch because it never compares equal to itself. Use SameBits where signs of zero or NaN
// payloads matter.
void ExpectFloats(const std::vector<unsigned char>& bytes, size_t offset, std::initializer_list<float> expected,
                  const char* what)
{
    size_t i = 0;
    for (float value : expected)
    {
        const float found = FloatAt(bytes, offset + 4 * i);
        if (std::isnan(value))
            EXPECT_TRUE(std::isnan(found)) << what << " component " << i << ": " << found;
        else
            EXPECT_EQ(found, value) << what << " component " << i;
        ++i;
    }
}

// Packs the inputs, runs one skinning kernel under guard and returns its output. Source and
// destination have the same layout, so the output size is the source size. Both passes read the
// same source buffer, which is separate from the destination.
std::vector<unsigned char> Skin(const VertexKernelSet& set, int bones, int channels,
                                const std::vector<Matrix4x4f>& matrices, const std::vector<FullVertex>& vertices,
                                const std::vector<Influence>& influences)
{
    const std::vector<unsigned char> source = PackSkinVertices(vertices, channels);
    const std::vector<unsigned char> packedInfluences = PackInfluences(influences, bones);
    return RunGuarded(source.size(), [&](unsigned char* destination) {
        SkinKernel(set, bones, channels)(matrices.data(), source.data(), source.data() + source.size(),
                                         packedInfluences.data(), destination);
    });
}
} // namespace

// Ties the run-time answer to the build target: compiled with SSE2 the vector kernels must be
// present, otherwise they must be reported as absent.
TEST(SkinningKernels, VectorVersionsExistOnThisProcessor)
{
#if defined(__SSE2__)
    EXPECT_TRUE(HasVectorVertexKernels());
#else
    EXPECT_FALSE(HasVectorVertexKernels());
#endif
}

TEST(SkinningKernels, TwoBonesWeightedOneAndZeroMatchOneBone)
{
    KernelRandom random(21);
    std::vector<Matrix4x4f> matrices;
    // Extremes are left out because a weight of zero does not cancel them: 0 · inf is NaN, and the
    // two-bone result would then differ from the one-bone result.
    for (int i = 0; i < 4; ++i)
        matrices.push_back(random.Matrix(false));
    const std::vector<FullVertex> vertices = RandomVertices(random, 6, false);
    std::vector<Influence> influences(vertices.size());
    // Vertex i follows bone i % 4 with weight 1 and the next bone with weight 0. Vertex 3 uses
    // bones 3 and 0, and vertices 4 and 5 wrap around to bones 0 and 1. Packing for one bone keeps
    // just the first index.
    for (size_t i = 0; i < influences.size(); ++i)
        influences[i] = {{static_cast<int32_t>(i % 4), static_cast<int32_t>((i + 1) % 4), 0, 0}, {1.0f, 0.0f, 0, 0}};
    for (const VertexKernelSet& set : kKernelSets)
        for (int channels = 0; channels < kVertexChannelSetCount; ++channels)
        {
            SCOPED_TRACE(std::string(set.name) + ", channel set " + std::to_string(channels));
            const std::vector<unsigned char> one = Skin(set, 1, channels, matrices, vertices, influences);
            const std::vector<unsigned char> two = Skin(set, 2, channels, matrices, vertices, influences);
            // Compared as floats rather than bits, because adding the zero-weighted term can turn
            // −0 into +0.
            for (size_t offset = 0; offset < one.size(); offset += 4)
                ASSERT_EQ(FloatAt(one, offset), FloatAt(two, offset)) << "byte " << offset;
        }
}

// Hand-computed blends. Weights are used as stored: a sum other than 1 scales the result. The last
// two cases pin the arithmetic: ((1 + 1e8) − 1e8) + 1 is 1 only in the written order, and
// (1 + 2^-12)² must be rounded before its addition for the sum to be 0 rather than 2^-24.
TEST(SkinningKernels, BlendsAsWrittenWithWeightsAsStored)
{
    // This is 2^-12, a power of two, so 1 + e and 1 + 2e are exact floats and the only rounding
    // comes from the product under test.
    const float e = 1.0f / 4096.0f;
    const float kInfinity = std::numeric_limits<float>::infinity();
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    // One vertex with its bones and expected result. Each case lists all channels, and the loop
    // below checks those that the channel set contains.
    struct Case
    {
        const char* name;
        int bones;
        std::vector<Matrix4x4f> matrices;
        Influence influence;
        FullVertex in;
        FullVertex expected;
    };
    // Worked example for the weights that sum to 1/2: the blended matrix has 0.5 on its diagonal
    // and an x translation of 0.25 · 4 = 1, so (2, 4, 8) becomes (0.5 · 2 + 1, 2, 4) = (2, 2, 4).
    // The tangent's w is copied, so it stays −1 while x, y and z are halved. The one-bone case
    // leaves its weights at zero, which has no effect because one-bone influences carry none.
    const Case cases[] = {
        {"halfway between two translations, directions unchanged", 2,
         {TranslationMatrix(2, 0, 0), TranslationMatrix(4, 2, -6)},
         {{0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}},
         {{1, 2, 3}, {0, 1, 0}, {1, 0, 0, -1}},
         {{4, 3, 0}, {0, 1, 0}, {1, 0, 0, -1}}},
        {"uniform scale 2 doubles normals and tangents, w stays", 1,
         {TranslationMatrix(9, 9, 9), ScaleMatrix(2, 2, 2)},
         {{1, 0, 0, 0}, {}},
         {{1, 2, 3}, {0, 0, 1}, {0, 0.5f, 0, -1}},
         {{2, 4, 6}, {0, 0, 2}, {0, 1, 0, -1}}},
        {"four weights summing to 2 double everything", 4,
         {IdentityMatrix(), TranslationMatrix(1, 0, 0), IdentityMatrix(), TranslationMatrix(0, 0, 2)},
         {{0, 1, 2, 3}, {0.5f, 0.5f, 0.5f, 0.5f}},
         {{1, -2, 3}, {0, 1, 0}, {1, 0, 0, 1}},
         {{2.5f, -4, 7}, {0, 2, 0}, {2, 0, 0, 1}}},
        {"two weights summing to 1/2 halve everything", 2,
         {ScaleMatrix(1, 1, 1), TranslationMatrix(4, 0, 0)},
         {{0, 1, 0, 0}, {0.25f, 0.25f, 0, 0}},
         {{2, 4, 8}, {0, 0, 1}, {0, 1, 0, -1}},
         {{2, 2, 4}, {0, 0, 0.5f}, {0, 0.5f, 0, -1}}},
        {"zero weights are not skipped: 0 · inf makes a NaN", 4,
         {TranslationMatrix(1, 2, 3), TranslationMatrix(kInfinity, 0, 0)},
         {{0, 1, 1, 1}, {1, 0, 0, 0}},
         {{1, 1, 1}, {1, 0, 0}, {0, 1, 0, -1}},
         {{kNaN, 3, 4}, {1, 0, 0}, {0, 1, 0, -1}}},
        {"four translations summed in order", 4,
         {TranslationMatrix(1, 0, 0), TranslationMatrix(1e8f, 0, 0), TranslationMatrix(-1e8f, 0, 0),
          TranslationMatrix(1, 0, 0)},
         {{0, 1, 2, 3}, {1, 1, 1, 1}},
         {{0, 0, 0}, {0, 0, 1}, {1, 0, 0, -1}},
         {{1, 0, 0}, {0, 0, 4}, {4, 0, 0, -1}}},
        {"blend products rounded before adding", 4,
         {TranslationMatrix(0, -(1 + 2 * e), 0), TranslationMatrix(0, 1 + e, 0), IdentityMatrix()},
         {{0, 1, 2, 2}, {1, 1 + e, 0, 0}},
         {{0, 0, 0}, {0, 0, 1}, {0, 1, 0, -1}},
         {{0, 0, 0}, {0, 0, 2 + e}, {0, 2 + e, 0, -1}}},
    };
    for (const VertexKernelSet& set : kKernelSets)
        for (const Case& c : cases)
            for (int channels = 0; channels < kVertexChannelSetCount; ++channels)
            {
                SCOPED_TRACE(std::string(set.name) + ": " + c.name + ", channel set " + std::to_string(channels));
                const std::vector<unsigned char> out = Skin(set, c.bones, channels, c.matrices, {c.in}, {c.influence});
                const FullVertex& x = c.expected;
                ExpectFloats(out, 0, {x.position[0], x.position[1], x.position[2]}, "position");
                // Channel sets grow in order: 0 has positions, 1 adds normals at byte 12, 2 adds
                // tangents at byte 24. Reading a channel that is absent would run past the end of
                // the output.
                if (channels >= 1)
                    ExpectFloats(out, 12, {x.normal[0], x.normal[1], x.normal[2]}, "normal");
                if (channels == 2)
                    ExpectFloats(out, 24, {x.tangent[0], x.tangent[1], x.tangent[2], x.tangent[3]}, "tangent");
            }
}

// Each family has its own order for the position: skinning adds the translation last, the vertex
// transformation first, the sprites pair the terms. With the x row (1, 1e8, −1e8 | 1) and the
// point (1, 1, 1) the three orders give 1, 0 and 2; directions sum (1 + 1e8) − 1e8 = 0.
TEST(SkinningKernels, EachFamilySumsInItsOwnOrder)
{
    // Only the x row is changed, so the first float of each channel carries the result. Near 1e8
    // neighbouring floats are 8 apart, so adding 1 or 2 to 1e8 gives 1e8 again; this loss reveals
    // the order of the additions.
    Matrix4x4f m = IdentityMatrix();
    m.Get(0, 1) = 1e8f;
    m.Get(0, 2) = -1e8f;
    m.Get(0, 3) = 1.0f;
    const float vertex[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, -1};
    const float sprite[5] = {1, 1, 1, 0.5f, 0.5f};
    const int32_t bone = 0;
    for (const VertexKernelSet& set : kKernelSets)
    {
        SCOPED_TRACE(set.name);
        const std::vector<unsigned char> skinned = RunGuarded(40, [&](unsigned char* out) {
            SkinKernel(set, 1, kVertexPositionsNormalsTangents)(&m, vertex, vertex + 10, &bone, out);
        });
        // Skinning: 1 + 1e8 rounds to 1e8, subtracting 1e8 leaves 0, and the translation added
        // last gives 1.
        EXPECT_EQ(FloatAt(skinned, 0), 1.0f);
        EXPECT_EQ(FloatAt(skinned, 12), 0.0f);
        EXPECT_EQ(FloatAt(skinned, 24), 0.0f);

        const std::vector<unsigned char> transformed = RunGuarded(40, [&](unsigned char* out) {
            // No words are copied in this variant, so the pointer to them may be null. The tangent
            // has its own pointer, six floats into the vertex, and advances by the same stride of
            // 40 bytes.
            set.transform[TransformVerticesVariant(2, 0)](vertex, vertex + 10, nullptr, &m, out, 40, vertex + 6);
        });
        // Vertex transformation: translation and x give 2, which is lost when 1e8 is added, so the
        // final subtraction leaves 0.
        EXPECT_EQ(FloatAt(transformed, 0), 0.0f);
        EXPECT_EQ(FloatAt(transformed, 12), 0.0f);
        EXPECT_EQ(FloatAt(transformed, 24), 0.0f);

        const std::vector<unsigned char> expanded = RunGuarded(24, [&](unsigned char* out) {
            set.sprite[kVertexPositions](sprite, sprite + 5, &m, out, 0);
        });
        // Sprites: the y and z terms cancel exactly as one pair, while x and the translation make
        // 1 + 1 = 2 as the other. Other pairings would lose the small terms and give 0.
        EXPECT_EQ(FloatAt(expanded, 0), 2.0f);
    }
}

// Skinning may write over its own source. This holds only if a kernel has read everything it needs
// from a vertex before storing over it, and does not write into the next vertex before that one is
// read.
TEST(SkinningKernels, InPlaceSkinningEqualsSkinningIntoAnotherBuffer)
{
    KernelRandom random(22);
    constexpr int kBones = 5;
    std::vector<Matrix4x4f> matrices;
    for (int i = 0; i < kBones; ++i)
        matrices.push_back(random.Matrix(true));
    const std::vector<FullVertex> vertices = RandomVertices(random, 17, true);
    const std::vector<Influence> influences = RandomInfluences(random, vertices.size(), kBones, true);
    for (const VertexKernelSet& set : kKernelSets)
        for (int bones : kBoneCounts)
            for (int channels = 0; channels < kVertexChannelSetCount; ++channels)
            {
                SCOPED_TRACE(std::string(set.name) + ", " + std::to_string(bones) + " bones, channel set " +
                             std::to_string(channels));
                const std::vector<unsigned char> separate = Skin(set, bones, channels, matrices, vertices, influences);
                // Packed anew for each kernel, because the run below overwrites the source. That
                // is also why this call does not go through RunGuarded, which would run it twice
                // and skin the vertices a second time.
                std::vector<unsigned char> inPlace = PackSkinVertices(vertices, channels);
                const std::vector<unsigned char> packedInfluences = PackInfluences(influences, bones);
                SkinKernel(set, bones, channels)(matrices.data(), inPlace.data(), inPlace.data() + inPlace.size(),
                                                 packedInfluences.data(), inPlace.data());
                // The data contain extremes, so NaNs can occur; a bit comparison handles them
                // where float equality would fail.
                EXPECT_TRUE(SameBits(separate.data(), inPlace.data(), separate.size()));
            }
}

// Identity reproduces every channel and packs the copied bytes between normal and tangent; a
// rotation of 90° about z with a translation moves positions, turns directions and leaves w.
TEST(SkinningKernels, TransformVerticesPacksEveryTableEntry)
{
    // The output stride is 12, 24 or 40 bytes for the channels plus 4 per copied word: 24 + 4 · 3
    // = 36 and 40 + 4 · 5 = 60.
    EXPECT_EQ(TransformVerticesDestinationStride(0, 0), 12u);
    EXPECT_EQ(TransformVerticesDestinationStride(1, 3), 36u);
    EXPECT_EQ(TransformVerticesDestinationStride(2, 5), 60u);

    // Source: position 0, normal 12, 4 unused bytes, copied words at 28, tangent at 52; stride 68.
    constexpr size_t kStride = 68, kCopied = 28, kTangent = 52;
    const FullVertex in[2] = {{{1, 2, 3}, {1, 0, 0}, {0, 1, 0, -1}}, {{-4, 0.5f, 2}, {0, 0, 1}, {1, 0, 0, 1}}};
    // The rotation maps (x, y) to (−y, x), and positions then move by (10, 20, 30): (1, 2, 3)
    // becomes (−2 + 10, 1 + 20, 33) = (8, 21, 33). Normals and tangents turn without moving.
    const FullVertex rotated[2] = {{{8, 21, 33}, {0, 1, 0}, {-1, 0, 0, -1}},
                                   {{9.5f, 16, 32}, {0, 0, 1}, {0, 1, 0, 1}}};
    std::vector<unsigned char> source(2 * kStride);
    for (size_t v = 0; v < 2; ++v)
    {
        unsigned char* vertex = source.data() + v * kStride;
        std::memcpy(vertex, in[v].position, 24);
        // Every copied byte is unique: 0x80 to 0x93 in the first vertex and 0x94 to 0xA7 in the
        // second. Bytes taken from a wrong offset or the wrong vertex therefore cannot match.
        for (size_t b = 0; b < 20; ++b)
            vertex[kCopied + b] = static_cast<unsigned char>(0x80 + 20 * v + b);
        std::memcpy(vertex + kTangent, in[v].tangent, 16);
    }
    Matrix4x4f rotation = IdentityMatrix();
    // Get takes the row, then the column; column 3 holds the translation.
    rotation.Get(0, 0) = 0;
    rotation.Get(1, 0) = 1;
    rotation.Get(0, 1) = -1;
    rotation.Get(1, 1) = 0;
    rotation.Get(0, 3) = 10;
    rotation.Get(1, 3) = 20;
    rotation.Get(2, 3) = 30;
    const Matrix4x4f identity = IdentityMatrix();
    const struct
    {
        const Matrix4x4f* matrix;
        const FullVertex* expected;
    } transforms[] = {{&identity, in}, {&rotation, rotated}};

    for (const VertexKernelSet& set : kKernelSets)
        for (int g = 0; g < kVertexChannelSetCount; ++g)
            for (int k = 0; k <= kTransformVerticesMaxCopiedWords; ++k)
                for (const auto& transform : transforms)
                {
                    SCOPED_TRACE(std::string(set.name) + ", entry " + std::to_string(TransformVerticesVariant(g, k)));
                    const size_t stride = TransformVerticesDestinationStride(g, k);
                    const std::vector<unsigned char> out = RunGuarded(2 * stride, [&](unsigned char* destination) {
                        // The copied words and the tangent are given as pointers into the first
                        // vertex, and both advance by the source stride. The tangent pointer is
                        // passed for every entry, though only those with g = 2 write a tangent.
                        set.transform[TransformVerticesVariant(g, k)](source.data(), source.data() + source.size(),
                                                                      source.data() + kCopied, transform.matrix,
                                                                      destination, kStride, source.data() + kTangent);
                    });
                    for (size_t v = 0; v < 2; ++v)
                    {
                        const FullVertex& x = transform.expected[v];
                        const size_t base = v * stride;
                        ExpectFloats(out, base, {x.position[0], x.position[1], x.position[2]}, "position");
                        // Walks through the packed output in the order position, normal, copied
                        // words, tangent. Absent parts take no space, so the offset of each part
                        // depends on g and k.
                        size_t offset = base + 12;
                        if (g >= 1)
                        {
                            ExpectFloats(out, offset, {x.normal[0], x.normal[1], x.normal[2]}, "normal");
                            offset += 12;
                        }
                        // With k = 0 this compares zero bytes and holds trivially.
                        EXPECT_EQ(std::memcmp(out.data() + offset, source.data() + v * kStride + kCopied, 4 * k), 0)
                            << "copied bytes of vertex " << v;
                        offset += 4 * k;
                        if (g == 2)
                            ExpectFloats(out, offset, {x.tangent[0], x.tangent[1], x.tangent[2], x.tangent[3]},
                                         "tangent");
                    }
                }
}

// Normal −M2 and tangent M0 − M3 come from the matrix alone; the colour word and the texture
// coordinate are stored as given, even where their bits would be NaNs as floats.
TEST(SkinningKernels, SpriteVerticesCarryColourNormalAndTangent)
{
    const uint32_t colour = 0xFFC0FFEEu;
    // Two sprite vertices of five floats each: position, then texture coordinate.
    float sprite[10] = {1, 2, 3, 0, 0.25f, -1, 0, 0.5f, 0.75f, 1};
    const uint32_t signallingNaN = 0x7F800001u;
    // Written as raw bytes into the first texture coordinate, because passing a signalling NaN
    // through a float operation can quiet it and change its bits. A kernel has to move this value
    // without arithmetic to keep it.
    std::memcpy(&sprite[3], &signallingNaN, 4);
    struct Case
    {
        Matrix4x4f matrix;
        float position[2][3];
        float tangent[4];
    };
    // M0, M2 and M3 are columns of the matrix. For the translation (3, −2, 5) the tangent is (1,
    // 0, 0, 0) − (3, −2, 5, 1) = (−2, 2, −5, −1), so its w comes out of the same subtraction.
    // Neither matrix changes column 2, so both cases expect the normal (0, 0, −1).
    const Case cases[] = {
        {IdentityMatrix(), {{1, 2, 3}, {-1, 0, 0.5f}}, {1, 0, 0, -1}},
        {TranslationMatrix(3, -2, 5), {{4, 0, 8}, {2, -2, 5.5f}}, {-2, 2, -5, -1}},
    };
    for (const VertexKernelSet& set : kKernelSets)
        for (const Case& c : cases)
            for (int variant = 0; variant < kVertexChannelSetCount; ++variant)
            {
                SCOPED_TRACE(std::string(set.name) + ", variant " + std::to_string(variant));
                const size_t stride = kSpriteDestinationStride[variant];
                const std::vector<unsigned char> out = RunGuarded(2 * stride, [&](unsigned char* destination) {
                    set.sprite[variant](sprite, sprite + 10, &c.matrix, destination, colour);
                });
                for (size_t v = 0; v < 2; ++v)
                {
                    const size_t base = v * stride;
                    ExpectFloats(out, base, {c.position[v][0], c.position[v][1], c.position[v][2]}, "position");
                    size_t offset = base + 12;
                    if (variant >= 1)
                    {
                        // Negating the zeros of the column may give −0, which this comparison by
                        // value accepts.
                        ExpectFloats(out, offset, {0, 0, -1}, "normal");
                        offset += 12;
                    }
                    uint32_t storedColour;
                    std::memcpy(&storedColour, out.data() + offset, 4);
                    EXPECT_EQ(storedColour, colour);
                    EXPECT_TRUE(SameBits(sprite + 5 * v + 3, out.data() + offset + 4, 8)) << "texture coordinate";
                    if (variant == 2)
                        ExpectFloats(out, offset + 12, {c.tangent[0], c.tangent[1], c.tangent[2], c.tangent[3]},
                                     "tangent");
                }
            }
    // Position, colour and texture coordinate take 12 + 4 + 8 = 24 bytes; the normal adds 12 and
    // the tangent 16.
    EXPECT_EQ(kSpriteDestinationStride[0], 24u);
    EXPECT_EQ(kSpriteDestinationStride[1], 36u);
    EXPECT_EQ(kSpriteDestinationStride[2], 52u);
}

// Every kernel of every family, random data with extremes: the vector and plain versions write
// the same bits, exactly count × destination stride of them. Source buffers have their exact
// size, so a read past the last vertex shows under the address sanitizer.
TEST(SkinningKernels, VectorAndPlainAgreeBitForBit)
{
    KernelRandom random(23);
    constexpr int kBones = 7;
    for (int trial = 0; trial < 24; ++trial)
    {
        // Every third trial uses moderate values only, so ordinary arithmetic is also compared
        // without infinities or NaNs spreading through the results.
        const bool extremes = trial % 3 != 0;
        // Trials 0 to 2 use one vertex, 3 to 5 use two, and the rest 37, so the shortest streams
        // are covered as well as a longer one of odd length.
        const size_t count = trial < 3 ? 1 : trial < 6 ? 2 : 37;
        std::vector<Matrix4x4f> matrices;
        for (int i = 0; i < kBones; ++i)
            matrices.push_back(random.Matrix(extremes));
        const std::vector<FullVertex> vertices = RandomVertices(random, count, extremes);
        const std::vector<Influence> influences = RandomInfluences(random, count, kBones, extremes);
        const Matrix4x4f matrix = random.Matrix(extremes);

        for (int bones : kBoneCounts)
            for (int channels = 0; channels < kVertexChannelSetCount; ++channels)
            {
                SCOPED_TRACE("skinning, " + std::to_string(bones) + " bones, channel set " + std::to_string(channels) +
                             ", trial " + std::to_string(trial));
                const std::vector<unsigned char> vector =
                    Skin(kKernelSets[0], bones, channels, matrices, vertices, influences);
                const std::vector<unsigned char> plain =
                    Skin(kKernelSets[1], bones, channels, matrices, vertices, influences);
                // Stops the test at the first mismatch; the trace names the kernel and the trial.
                // Bits are compared so that signs of zero and NaN payloads must agree too.
                ASSERT_TRUE(SameBits(plain.data(), vector.data(), plain.size()));
            }

        for (int g = 0; g < kVertexChannelSetCount; ++g)
            for (int k = 0; k <= kTransformVerticesMaxCopiedWords; ++k)
            {
                SCOPED_TRACE("vertex transformation entry " + std::to_string(TransformVerticesVariant(g, k)) +
                             ", trial " + std::to_string(trial));
                // A tight stream (channels back to back, the tangent ending each vertex) on odd
                // trials, a loose one with gaps on even ones.
                const bool tight = trial % 2 != 0;
                const size_t positionBytes = g >= 1 ? 24 : 12;
                const size_t copiedOffset = tight ? positionBytes : positionBytes + 8;
                // Example for g = 2 and k = 3: a tight vertex has its copied words at 24, its
                // tangent at 36 and a stride of 52; a loose one has them at 32 and 48 with a
                // stride of 64. Without a tangent this offset just marks where the copied words
                // and their gap end.
                const size_t tangentOffset = copiedOffset + 4 * k + (tight ? 0 : 4);
                const size_t stride = g == 2 ? tangentOffset + 16 : tangentOffset + (tight ? 0 : 4);
                std::vector<unsigned char> source(count * stride);
                // All offsets and strides are multiples of 4, so whole words fill the buffer
                // exactly, gaps included. These words are drawn from random.Any even in trials
                // without extremes.
                for (size_t i = 0; i < source.size(); i += 4)
                {
                    const uint32_t word = FloatBits(random.Any());
                    std::memcpy(source.data() + i, &word, 4);
                }
                const size_t bytes = count * TransformVerticesDestinationStride(g, k);
                const auto run = [&](const TransformVerticesFunction* table) {
                    return RunGuarded(bytes, [&](unsigned char* destination) {
                        table[TransformVerticesVariant(g, k)](source.data(), source.data() + source.size(),
                                                              source.data() + copiedOffset, &matrix, destination,
                                                              stride, source.data() + tangentOffset);
                    });
                };
                const std::vector<unsigned char> vector = run(kTransformVertices_Vector);
                const std::vector<unsigned char> plain = run(kTransformVertices_Plain);
                ASSERT_TRUE(SameBits(plain.data(), vector.data(), bytes));
            }

        // The sprites' normal and tangent depend on the matrix alone: try every matrix at hand.
        std::vector<float> sprites(count * 5);
        random.Fill(sprites.data(), sprites.size(), extremes);
        const uint32_t colour = random.Word();
        // Appended after the skinning comparisons, so the sprites see the seven bone matrices and
        // the separate one, eight in each trial.
        matrices.push_back(matrix);
        for (const Matrix4x4f& spriteMatrix : matrices)
            for (int variant = 0; variant < kVertexChannelSetCount; ++variant)
            {
                SCOPED_TRACE("sprite variant " + std::to_string(variant) + ", trial " + std::to_string(trial));
                const size_t bytes = count * kSpriteDestinationStride[variant];
                const auto run = [&](const TransformSpriteVerticesFunction* table) {
                    return RunGuarded(bytes, [&](unsigned char* destination) {
                        table[variant](sprites.data(), sprites.data() + sprites.size(), &spriteMatrix, destination,
                                       colour);
                    });
                };
                const std::vector<unsigned char> vector = run(kTransformSpriteVertices_Vector);
                const std::vector<unsigned char> plain = run(kTransformSpriteVertices_Plain);
                ASSERT_TRUE(SameBits(plain.data(), vector.data(), bytes));
            }
    }
}

// Calls that cannot be carried out are reported and write nothing; an empty stream is no work.
TEST(SkinningKernels, BadStreamsAreReportedAndWriteNothing)
{
    const Matrix4x4f identity = IdentityMatrix();
    float vertices[30] = {};
    const int32_t bones[5] = {};
    // A byte pointer lets the cases below end a stream in the middle of a vertex. The array holds
    // 120 bytes, enough for the longest stream used here.
    const unsigned char* const begin = reinterpret_cast<const unsigned char*>(vertices);
    for (const VertexKernelSet& set : kKernelSets)
    {
        SCOPED_TRACE(set.name);
        const SkinVerticesFunction skin = SkinKernel(set, 1, kVertexPositionsNormals);
        const TransformVerticesFunction transform3 = set.transform[TransformVerticesVariant(2, 3)];
        const TransformSpriteVerticesFunction sprite = set.sprite[kVertexPositions];
        struct Case
        {
            const char* expected; // nullptr: no report
            std::function<void(unsigned char*)> call;
        };
        // An empty stream has to be recognised before anything else is checked: the first three
        // calls pass null pointers, and one a stride of 0, yet expect no report. Each later call
        // is built around a single fault. Strides 20 and 26 come with streams of exactly two
        // vertices, so only the stride is wrong, while 60 bytes are two and a half vertices of 24,
        // or two of 28 with 4 left over.
        const Case cases[] = {
            {nullptr, [&](unsigned char* out) { skin(&identity, vertices, vertices, bones, out); }},
            {nullptr, [&](unsigned char* out) { skin(nullptr, nullptr, nullptr, nullptr, nullptr); }},
            {nullptr,
             [&](unsigned char* out) { transform3(vertices, vertices, nullptr, nullptr, nullptr, 0, nullptr); }},
            {"SkinVertices: a null pointer was given for a stream of vertices; nothing was written",
             [&](unsigned char* out) { skin(&identity, begin, begin + 48, bones, nullptr); }},
            {"SkinVertices: a null pointer was given for a stream of vertices; nothing was written",
             [&](unsigned char* out) { skin(nullptr, begin, begin + 48, bones, out); }},
            {"SkinVertices: a null pointer was given for a stream of vertices; nothing was written",
             [&](unsigned char* out) { skin(&identity, begin, begin + 48, nullptr, out); }},
            {"SkinVertices: the end of the source stream lies before its begin; nothing was written",
             [&](unsigned char* out) { skin(&identity, begin + 48, begin, bones, out); }},
            {"SkinVertices: the source stream is not a whole number of 24-byte vertices; nothing was written",
             [&](unsigned char* out) { skin(&identity, begin, begin + 60, bones, out); }},
            {"TransformVertices: a source stride of 20 bytes is unusable (it must be a multiple of 4 and at least 24 "
             "bytes); nothing was written",
             [&](unsigned char* out) { transform3(begin, begin + 40, begin, &identity, out, 20, begin); }},
            {"TransformVertices: a source stride of 26 bytes is unusable (it must be a multiple of 4 and at least 24 "
             "bytes); nothing was written",
             [&](unsigned char* out) { transform3(begin, begin + 52, begin, &identity, out, 26, begin); }},
            {"TransformVertices: a null pointer was given for a stream of vertices; nothing was written",
             [&](unsigned char* out) { transform3(begin, begin + 56, nullptr, &identity, out, 28, begin); }},
            {"TransformVertices: a null pointer was given for a stream of vertices; nothing was written",
             [&](unsigned char* out) { transform3(begin, begin + 56, begin, &identity, out, 28, nullptr); }},
            {"TransformVertices: the source stream is not a whole number of 28-byte vertices; nothing was written",
             [&](unsigned char* out) { transform3(begin, begin + 60, begin, &identity, out, 28, begin); }},
            {"TransformSpriteVertices: a null pointer was given for a stream of vertices; nothing was written",
             [&](unsigned char* out) { sprite(begin, begin + 40, nullptr, out, 0); }},
            {"TransformSpriteVertices: the source stream is not a whole number of 20-byte vertices; nothing was "
             "written",
             [&](unsigned char* out) { sprite(begin, begin + 30, &identity, out, 0); }},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.expected ? c.expected : "empty stream");
            // Created before the call and anew for each case, so that a report from one case
            // cannot satisfy the check of the next.
            CapturedReports reports;
            // Large enough for the two vertices that the longest of these calls could write, 2 ·
            // 52 = 104 bytes. The whole buffer is compared afterwards, so a partial write before
            // the report also fails.
            std::vector<unsigned char> destination(256, 0xEE);
            c.call(destination.data());
            EXPECT_EQ(destination, std::vector<unsigned char>(256, 0xEE));
            if (c.expected)
                EXPECT_TRUE(reports.Contains(c.expected)) << reports.Text();
            else
                EXPECT_TRUE(reports.Empty()) << reports.Text();
        }
    }
}
