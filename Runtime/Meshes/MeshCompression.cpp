/*
 * Converts a mesh between strided vertex channels and the bit-packed CompressedMesh record, in
 * both directions. On the way in, CompressMesh quantises each channel, reduces unit vectors to x,
 * y and sign bits, and turns skin weights into a stream of 31sts with no per-vertex count. On the
 * way out, CheckCompressedMesh has to accept the record first: it produces the shape that
 * DecompressMeshInto relies on, and the decoder repeats none of its tests. WalkWeights is shared
 * by the check and the decoder, so both split the weight stream into vertices by the same rule.
 * The MeshArrays overloads wrap these steps for plain arrays and size the output from the checked
 * shape.
 */
#include "Runtime/Meshes/MeshCompression.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Meshes/PackedBits.h"

namespace
{
// Each table is indexed by LevelSlot, so entry 0 belongs to level 1 and entry 2 to level 3.
constexpr int kPositionBits[3] = {20, 16, 10};
constexpr int kUVBaseBits[3] = {16, 10, 8};
constexpr int kNormalBits[3] = {8, 8, 6};
// Weights are stored in 31sts: 5 bits of information each.
constexpr uint32_t kWeightSteps = 31;

// Maps a level to a table index, holding it to 1 to 3 first so that no level reads outside the
// three entries: 0 gives slot 0, 2 gives slot 1, 7 gives slot 2.
int LevelSlot(int level)
{
    return std::clamp(level, 1, 3) - 1;
}

// Copies through memcpy because a strided stream need not align its elements for T. The offset is
// in bytes from the start of the element, which is how the skin code picks one field of a 32-byte
// record.
template <class T>
T ReadAt(const uint8_t* data, size_t stride, size_t index, size_t offset = 0)
{
    T value;
    std::memcpy(&value, data + index * stride + offset, sizeof(T));
    return value;
}

// The counterpart of ReadAt. The number of bytes written follows from the type of value, so
// callers cast to the stored type first (the skin decoder narrows its double weights to float).
template <class T>
void WriteAt(uint8_t* data, size_t stride, size_t index, const T& value, size_t offset = 0)
{
    std::memcpy(data + index * stride + offset, &value, sizeof(T));
}

// x, y of every vector of a channel (normals, tangents) in one pair array, and the signs.
void PackDirections(const ConstStridedChannel& channel, uint32_t vertexCount, bool withW, int bits,
                    PackedFloatVector& pairs, PackedIntVector& signs)
{
    // Both arrays hold a fixed number of entries per vertex, so RebuildDirections can find any
    // vector by multiplication: pair v starts at item 2v, and its signs at v, or at 2v when w is
    // kept.
    std::vector<float> xy(2 * size_t(vertexCount));
    std::vector<uint32_t> signBits((withW ? 2 : 1) * size_t(vertexCount));
    for (size_t v = 0; v < vertexCount; ++v)
    {
        float value[4] = {};
        std::memcpy(value, channel.data + v * channel.stride, (withW ? 4 : 3) * sizeof(float));
        xy[2 * v] = value[0];
        xy[2 * v + 1] = value[1];
        if (withW)
        {
            // Zero counts as not positive, so a component of exactly 0 is stored with bit 0. For w
            // this means that 0 comes back as -1, since the decoder only produces 1 or -1.
            signBits[2 * v] = value[2] > 0.0f ? 1 : 0;
            signBits[2 * v + 1] = value[3] > 0.0f ? 1 : 0;
        }
        else
        {
            signBits[v] = value[2] > 0.0f ? 1 : 0;
        }
    }
    PackFloats(pairs, xy.data(), 2, 2 * sizeof(float), static_cast<int>(vertexCount), bits, false);
    PackInts(signs, signBits.data(), signBits.size());
}

// Square roots of a group of values, each as std::sqrt gives it (the vector instruction rounds
// every lane as the scalar one does); negative values give NaN and are not used.
void SquareRoots(const float* values, float* roots, size_t count)
{
    // The tail gives 0 for a negative value where the vector loop gives NaN. The results still
    // agree because RebuildDirections tests the radicand, not the root, before using it.
    size_t k = 0;
#if defined(__SSE2__)
    for (; k + 4 <= count; k += 4)
        _mm_storeu_ps(roots + k, _mm_sqrt_ps(_mm_loadu_ps(values + k)));
#endif
    for (; k < count; ++k)
        roots[k] = values[k] >= 0.0f ? std::sqrt(values[k]) : 0.0f;
}

// z from the unit length of a stored x, y; an x, y of length above 1 is brought back to the
// circle with z = 0. Vectors firstVector ... firstVector + count - 1 of the channel (whose data
// points at vector 0). They are rebuilt in groups: x, y and the signs of a group are unpacked into
// local arrays, their square roots taken together, and each vector written once.
template <bool withW>
void RebuildDirections(const PackedFloatVector& pairs, const PackedIntVector& signs, const WritableStridedChannel& channel,
                       size_t firstVector, size_t count)
{
    // The group size bounds the stack arrays. It divides the 256-vertex group of
    // DecompressMeshInto evenly, so a full call runs four full groups.
    constexpr size_t kGroup = 64;
    float xy[2 * kGroup];
    float radicands[kGroup];
    float roots[kGroup];
    uint32_t signBits[2 * kGroup];
    const size_t signsPerVector = withW ? 2 : 1;
    // Starts at the first sign of firstVector, as each call decodes its own range. For tangents
    // with 1-bit signs, vector 256 begins at bit 512. From there the reader only moves forward, so
    // every group must take exactly its own signs.
    PackedBits::Reader signReader(signs.m_Data.data(), signs.m_Data.size(), signs.m_BitSize,
                                  uint64_t(firstVector) * signsPerVector * signs.m_BitSize);
    const size_t end = firstVector + count;
    for (size_t first = firstVector; first < end; first += kGroup)
    {
        const size_t n = std::min<size_t>(kGroup, end - first);
        // The start is counted in single values and the length in pairs, hence 2 * first beside n.
        UnpackFloats(pairs, xy, 2, 2 * sizeof(float), static_cast<int>(2 * first), static_cast<int>(n));
        signReader.NextGroup(signBits, signsPerVector * n);
        for (size_t k = 0; k < n; ++k)
            radicands[k] = 1.0f - xy[2 * k] * xy[2 * k] - xy[2 * k + 1] * xy[2 * k + 1];
        SquareRoots(radicands, roots, n);
        for (size_t k = 0; k < n; ++k)
        {
            float direction[4];
            float x = xy[2 * k];
            float y = xy[2 * k + 1];
            float z = 0.0f;
            if (radicands[k] >= 0.0f)
            {
                z = roots[k];
            }
            else
            {
                // Reached when quantisation pushed x, y outside the unit circle. For x = y = 0.8
                // the radicand is 1 - 0.64 - 0.64 = -0.28, the length about 1.131, and the result
                // about (0.707, 0.707, 0). A negative radicand means a length above 1, so the
                // division is not by zero.
                const float length = std::sqrt(x * x + y * y);
                x /= length;
                y /= length;
            }
            if (signBits[signsPerVector * k] == 0)
                z = -z;
            direction[0] = x;
            direction[1] = y;
            direction[2] = z;
            if constexpr (withW)
            {
                direction[3] = signBits[2 * k + 1] != 0 ? 1.0f : -1.0f;
                std::memcpy(channel.data + (first + k) * channel.stride, direction, 4 * sizeof(float));
            }
            else
            {
                std::memcpy(channel.data + (first + k) * channel.stride, direction, 3 * sizeof(float));
            }
        }
    }
}

// The weight walk shared by the check and the decoder: each vertex takes weights until they sum
// to 31 or three are taken; after three short of 31, a fourth bone takes the rest. visit(vertex,
// slot, weight, bone) is called for every slot filled; the bone indices come from nextBone().
// The walk stops at the first weight of vertex maxVertices.
template <class WeightSource, class BoneSource, class Visit>
void WalkWeights(uint32_t weightCount, uint64_t maxVertices, WeightSource nextWeight, BoneSource nextBone, Visit visit)
{
    // For stored weights 20, 11 the total reaches 31 at slot 1, so slots 2 and 3 are visited with
    // weight 0. For 10, 10, 5 the total is 25 after slot 2, so slot 3 gets 6/31. The total is 64
    // bits wide so that large 32-bit weights in an unchecked record cannot wrap it.
    uint64_t vertex = 0;
    int slot = 0;
    uint64_t total = 0;
    for (uint32_t i = 0; i < weightCount && vertex < maxVertices; ++i)
    {
        const uint32_t weight = nextWeight();
        total += weight;
        visit(vertex, slot, static_cast<double>(weight) / kWeightSteps, nextBone());
        if (total >= kWeightSteps)
        {
            // The unused slots get bone 0 without calling nextBone, because the encoder stores no
            // bone index for them. Taking one here would shift the bones of every later vertex.
            for (int rest = slot + 1; rest < 4; ++rest)
                visit(vertex, rest, 0.0, uint32_t(0));
            ++vertex;
            slot = 0;
            total = 0;
        }
        else if (slot == 2)
        {
            // Only here is a bone taken without a stored weight. The total is below 31 in this
            // branch, so the unsigned subtraction cannot wrap.
            visit(vertex, 3, static_cast<double>(kWeightSteps - total) / kWeightSteps, nextBone());
            ++vertex;
            slot = 0;
            total = 0;
        }
        else
        {
            ++slot;
        }
    }
}

// Works on float and int vectors alike, since both have an item count, a bit size and a byte
// array. On failure the message about missing bytes is written first, then replaced when the bit
// size itself is out of range, as the byte count would then explain nothing.
template <class Vector>
bool CheckBytes(const Vector& vector, const char* name, std::string& reason)
{
    if (CheckPackedBytes(vector))
        return true;
    reason = FormatString("%s: %u items of %u bits need %llu bytes, it holds %zu", name, vector.m_NumItems,
                          unsigned(vector.m_BitSize),
                          static_cast<unsigned long long>(PackedByteCount(vector.m_NumItems, vector.m_BitSize)),
                          vector.m_Data.size());
    if (vector.m_BitSize > 32)
        reason = FormatString("%s: a bit size of %u (at most 32)", name, unsigned(vector.m_BitSize));
    else if (vector.m_BitSize == 0)
        reason = FormatString("%s: %u items of 0 bits (items take 1 to 32)", name, vector.m_NumItems);
    return false;
}

// Zero items means the channel is absent and passes whatever the vertex count. The product is
// taken in 64 bits so that it cannot wrap and match a wrong count.
bool CheckCount(uint32_t items, uint32_t perVertex, uint32_t vertexCount, const char* name, std::string& reason)
{
    if (items == 0 || uint64_t(items) == uint64_t(perVertex) * vertexCount)
        return true;
    reason = FormatString("%s holds %u values for %u vertices", name, items, vertexCount);
    return false;
}
} // namespace

int CompressedPositionBits(int level)
{
    return kPositionBits[LevelSlot(level)];
}
int CompressedUVBaseBits(int level)
{
    return kUVBaseBits[LevelSlot(level)];
}
int CompressedNormalBits(int level)
{
    return kNormalBits[LevelSlot(level)];
}

void CompressMesh(CompressedMesh& compressed, const MeshCompressionSource& source, int level, int instanceID)
{
    // Starting from an empty record drops whatever an earlier mesh left behind, as absent channels
    // are simply skipped below.
    compressed = CompressedMesh();
    // Positions decide whether there are vertices at all: without them the count is 0 and the
    // other channels pack as empty, whatever source.vertexCount says.
    const uint32_t vertexCount = source.positions ? source.vertexCount : 0;
    const int vertices = static_cast<int>(vertexCount);

    PackFloats(compressed.m_Vertices, reinterpret_cast<const float*>(source.positions.data), 3, source.positions.stride,
               vertices, CompressedPositionBits(level), false);
    PackIndices16(compressed.m_Triangles, source.indices, source.indices != nullptr ? source.indexCount : 0);

    if (source.uv0 && source.uv1)
    {
        // The channels are laid end to end, not interleaved, and packed in one call so that they
        // share one range. With 3 vertices, items 0 to 5 are the first channel and 6 to 11 the
        // second. DecompressMeshInto finds the second channel by this layout, and the check
        // recognises it by the count of four values per vertex.
        std::vector<float> both(4 * size_t(vertexCount));
        for (size_t v = 0; v < vertexCount; ++v)
        {
            std::memcpy(&both[2 * v], source.uv0.data + v * source.uv0.stride, 2 * sizeof(float));
            std::memcpy(&both[2 * (vertexCount + v)], source.uv1.data + v * source.uv1.stride, 2 * sizeof(float));
        }
        PackFloats(compressed.m_UV, both.data(), 2, 2 * sizeof(float), 2 * vertices, CompressedUVBaseBits(level), true);
    }
    else if (source.uv0)
    {
        PackFloats(compressed.m_UV, reinterpret_cast<const float*>(source.uv0.data), 2, source.uv0.stride, vertices,
                   CompressedUVBaseBits(level), true);
    }
    else if (source.uv1)
    {
        ORVEL_ERROR_OBJECT(instanceID, "Mesh compression doesn't work on Meshes wich only have a UV1 channel but no "
                                       "UV0 channel. UVs will be dropped.");
    }

    if (source.normals)
        PackDirections(source.normals, vertexCount, false, CompressedNormalBits(level), compressed.m_Normals,
                       compressed.m_NormalSigns);
    if (source.tangents)
        PackDirections(source.tangents, vertexCount, true, CompressedNormalBits(level), compressed.m_Tangents,
                       compressed.m_TangentSigns);

    if (source.colors)
    {
        std::vector<uint32_t> colors(vertexCount);
        for (size_t v = 0; v < vertexCount; ++v)
            colors[v] = ReadAt<uint32_t>(source.colors.data, source.colors.stride, v);
        PackInts(compressed.m_Colors, colors.data(), colors.size());
    }

    if (source.skin && vertexCount > 0)
    {
        // Vertex boundaries are not stored, so what is pushed here must make WalkWeights stop at
        // the same place for each vertex. The number of bones exceeds the number of weights by one
        // for each vertex with an implied fourth influence.
        std::vector<uint32_t> weights;
        std::vector<uint32_t> bones;
        weights.reserve(vertexCount);
        bones.reserve(vertexCount);
        for (size_t v = 0; v < vertexCount; ++v)
        {
            const float weight[4] = {ReadAt<float>(source.skin.data, source.skin.stride, v, 0),
                                     ReadAt<float>(source.skin.data, source.skin.stride, v, 4),
                                     ReadAt<float>(source.skin.data, source.skin.stride, v, 8),
                                     ReadAt<float>(source.skin.data, source.skin.stride, v, 12)};
            const int32_t bone[4] = {ReadAt<int32_t>(source.skin.data, source.skin.stride, v, 16),
                                     ReadAt<int32_t>(source.skin.data, source.skin.stride, v, 20),
                                     ReadAt<int32_t>(source.skin.data, source.skin.stride, v, 24),
                                     ReadAt<int32_t>(source.skin.data, source.skin.stride, v, 28)};
            // The last influence in use among 1 to 3 (weight 0 is always stored).
            int last = 0;
            // A zero weight between two used ones is still stored, because the position in the
            // stream is what gives an influence its slot.
            for (int k = 1; k < 4; ++k)
            {
                if (weight[k] != 0.0f)
                    last = k;
            }
            uint32_t total = 0;
            // Stops once 31 is reached, which is also where the walk closes the vertex. A further
            // weight would be read as the first one of the next vertex.
            for (int k = 0; k < 3 && k <= last && total < kWeightSteps; ++k)
            {
                // A weight outside [0, 1] is held to it: a negative one would wrap to a huge
                // unsigned step.
                const float steps = weight[k] * float(kWeightSteps);
                // Truncates, so the steps of a vertex usually fall a little short of 31. The code
                // after the loop hands out the difference.
                const uint32_t w = steps > 0.0f ? static_cast<uint32_t>(std::min(steps, float(kWeightSteps))) : 0;
                weights.push_back(w);
                bones.push_back(static_cast<uint32_t>(bone[k]));
                total += w;
            }
            // Weights 0.4, 0.3, 0.2, 0.1 give steps 12, 9, 6; only the fourth bone index is added,
            // and decoding gives it 31 - 27 = 4 steps.
            if (last == 3 && total < kWeightSteps)
                bones.push_back(static_cast<uint32_t>(bone[3]));
            else if (total < kWeightSteps)
                weights.back() += kWeightSteps - total;
        }
        PackInts(compressed.m_Weights, weights.data(), weights.size());
        PackInts(compressed.m_BoneIndices, bones.data(), bones.size());
    }
}

bool CheckCompressedMesh(const CompressedMesh& compressed, CompressedMeshShape& shape, std::string& reason)
{
    shape = CompressedMeshShape();
    const CompressedMesh& c = compressed;
    // These tests come first because the weight walk and the index scan further down read the byte
    // arrays.
    if (!CheckBytes(c.m_Vertices, "m_Vertices", reason) || !CheckBytes(c.m_UV, "m_UV", reason) ||
        !CheckBytes(c.m_BindPoses, "m_BindPoses", reason) || !CheckBytes(c.m_Normals, "m_Normals", reason) ||
        !CheckBytes(c.m_NormalSigns, "m_NormalSigns", reason) || !CheckBytes(c.m_Tangents, "m_Tangents", reason) ||
        !CheckBytes(c.m_TangentSigns, "m_TangentSigns", reason) || !CheckBytes(c.m_Weights, "m_Weights", reason) ||
        !CheckBytes(c.m_BoneIndices, "m_BoneIndices", reason) || !CheckBytes(c.m_Triangles, "m_Triangles", reason) ||
        !CheckBytes(c.m_Colors, "m_Colors", reason))
        return false;

    if (c.m_Vertices.m_NumItems % 3 != 0)
    {
        reason = FormatString("m_Vertices holds %u values, not three per vertex", c.m_Vertices.m_NumItems);
        return false;
    }
    const uint32_t vertexCount = c.m_Vertices.m_NumItems / 3;
    if (vertexCount > kMaxCompressedVertexCount)
    {
        reason = FormatString("%u vertices; a mesh may not have more than %u", vertexCount, kMaxCompressedVertexCount);
        return false;
    }
    if (c.m_UV.m_NumItems != 0 && uint64_t(c.m_UV.m_NumItems) != 2ull * vertexCount &&
        uint64_t(c.m_UV.m_NumItems) != 4ull * vertexCount)
    {
        reason = FormatString("m_UV holds %u values for %u vertices", c.m_UV.m_NumItems, vertexCount);
        return false;
    }
    if (!CheckCount(c.m_Normals.m_NumItems, 2, vertexCount, "m_Normals", reason) ||
        !CheckCount(c.m_Tangents.m_NumItems, 2, vertexCount, "m_Tangents", reason) ||
        !CheckCount(c.m_Colors.m_NumItems, 1, vertexCount, "m_Colors", reason))
        return false;
    // Compared with half the value count because a normal has two stored values but one sign.
    // Tangents have two of each, so their counts must be equal. Absent normals require absent
    // signs too.
    if (c.m_NormalSigns.m_NumItems != c.m_Normals.m_NumItems / 2)
    {
        reason = FormatString("m_NormalSigns holds %u signs for %u normals", c.m_NormalSigns.m_NumItems,
                              c.m_Normals.m_NumItems / 2);
        return false;
    }
    if (c.m_TangentSigns.m_NumItems != c.m_Tangents.m_NumItems)
    {
        reason = FormatString("m_TangentSigns holds %u signs for %u tangents", c.m_TangentSigns.m_NumItems,
                              c.m_Tangents.m_NumItems / 2);
        return false;
    }
    // The byte check bounds these two counts by the bytes the record holds; the limits keep a
    // large record's decompression within what a mesh may have (every other count is tied to the
    // vertex count).
    if (c.m_Triangles.m_NumItems > kMaxCompressedIndexCount)
    {
        reason = FormatString("m_Triangles holds %u indices (at most %u)", c.m_Triangles.m_NumItems,
                              kMaxCompressedIndexCount);
        return false;
    }
    if (c.m_BindPoses.m_NumItems / 16 > kMaxCompressedBindPoseCount)
    {
        reason = FormatString("m_BindPoses holds %u matrices (at most %u)", c.m_BindPoses.m_NumItems / 16,
                              kMaxCompressedBindPoseCount);
        return false;
    }
    if (c.m_BindPoses.m_NumItems % 16 != 0)
    {
        reason = FormatString("m_BindPoses holds %u values, not sixteen per matrix", c.m_BindPoses.m_NumItems);
        return false;
    }

    // A dry run of the decoder's walk that only counts vertices and bones. A final vertex whose
    // weights run out early still counts, and weights that cover fewer vertices than the mesh has
    // are accepted.
    uint64_t verticesWalked = 0;
    uint64_t bonesTaken = 0;
    PackedBits::Reader weightReader(c.m_Weights.m_Data.data(), c.m_Weights.m_Data.size(), c.m_Weights.m_BitSize, 0);
    // One vertex past the count is enough to know the walk leaves it.
    WalkWeights(
        c.m_Weights.m_NumItems, uint64_t(vertexCount) + 1, [&] { return weightReader.Next(); },
        [&] {
            ++bonesTaken;
            return uint32_t(0);
        },
        [&](uint64_t vertex, int, double, uint32_t) { verticesWalked = vertex + 1; });
    if (verticesWalked > vertexCount)
    {
        reason = FormatString("m_Weights spans %llu vertices of %u", static_cast<unsigned long long>(verticesWalked),
                              vertexCount);
        return false;
    }
    // The decoder takes bone indices without testing for the end, so the count must match exactly.
    // A record without weights must therefore have no bone indices either.
    if (bonesTaken != c.m_BoneIndices.m_NumItems)
    {
        reason = FormatString("m_BoneIndices holds %u bone indices for weights that take %llu",
                              c.m_BoneIndices.m_NumItems, static_cast<unsigned long long>(bonesTaken));
        return false;
    }

    if (c.m_Triangles.m_NumItems != 0)
    {
        const uint32_t largest = MaxPackedInt(c.m_Triangles);
        // With at most 65536 vertices, an index that passes is at most 65535 and fits the 16-bit
        // output. A mesh of no vertices fails here if it has any index.
        if (largest >= vertexCount)
        {
            reason = FormatString("m_Triangles has index %u for %u vertices", largest, vertexCount);
            return false;
        }
    }

    // The shape is filled only after the last test, so a rejected record leaves it at its
    // defaults. The mask bits must agree with those tested in DecompressMeshInto and
    // DecompressMesh: positions, normals and one UV channel give 1 + 2 + 8 = 11.
    shape.vertexCount = vertexCount;
    if (c.m_Vertices.m_NumItems != 0)
        shape.channelMask |= 1u << 0;
    if (c.m_Normals.m_NumItems != 0)
        shape.channelMask |= 1u << 1;
    if (c.m_Colors.m_NumItems != 0)
        shape.channelMask |= 1u << 2;
    if (c.m_UV.m_NumItems != 0)
        shape.channelMask |= 1u << 3;
    if (c.m_UV.m_NumItems != 0 && uint64_t(c.m_UV.m_NumItems) == 4ull * vertexCount)
        shape.channelMask |= 1u << 4;
    if (c.m_Tangents.m_NumItems != 0)
        shape.channelMask |= 1u << 5;
    shape.indexCount = c.m_Triangles.m_NumItems;
    shape.bindPoseCount = c.m_BindPoses.m_NumItems / 16;
    shape.hasSkin = c.m_Weights.m_NumItems != 0;
    reason.clear();
    return true;
}

void DecompressMeshInto(const CompressedMesh& compressed, const CompressedMeshShape& shape,
                        const MeshDecompressionTarget& target)
{
    const CompressedMesh& c = compressed;
    const uint32_t vertexCount = shape.vertexCount;
    const int vertices = static_cast<int>(vertexCount);

    if (shape.indexCount != 0)
        UnpackIndices16(c.m_Triangles, target.indices);
    if (shape.bindPoseCount != 0)
        UnpackFloats(c.m_BindPoses, target.bindPoses, 16, 16 * sizeof(float), 0, static_cast<int>(shape.bindPoseCount));

    // The vertex channels are decoded a group of vertices at a time, so that an interleaved stream
    // that they share is written in one pass (each of its cache lines once) rather than once per
    // channel; every value is computed as it would be alone.
    constexpr uint32_t kVertexGroup = 256;
    auto at = [](const WritableStridedChannel& channel, uint32_t vertex) {
        return reinterpret_cast<float*>(channel.data + size_t(vertex) * channel.stride);
    };
    // Created outside the loop because it keeps its place from one group to the next, taking one
    // colour per vertex in order. The other channels are given a start position for each group
    // instead.
    PackedBits::Reader colorReader(c.m_Colors.m_Data.data(), c.m_Colors.m_Data.size(), c.m_Colors.m_BitSize, 0);
    for (uint32_t first = 0; first < vertexCount; first += kVertexGroup)
    {
        // The last group may be short: 300 vertices are decoded as 256 and then 44.
        const uint32_t n = std::min(kVertexGroup, vertexCount - first);
        const int group = static_cast<int>(n);
        if (shape.channelMask & (1u << 0))
            UnpackFloats(c.m_Vertices, at(target.positions, first), 3, target.positions.stride, static_cast<int>(3 * first), group);
        if (shape.channelMask & (1u << 3))
            UnpackFloats(c.m_UV, at(target.uv0, first), 2, target.uv0.stride, static_cast<int>(2 * first), group);
        // Skips the whole first channel, 2 * vertices values, before adding the group's own
        // offset. With 300 vertices the second group starts at item 600 + 512 = 1112.
        if (shape.channelMask & (1u << 4))
            UnpackFloats(c.m_UV, at(target.uv1, first), 2, target.uv1.stride, 2 * vertices + static_cast<int>(2 * first), group);
        if (shape.channelMask & (1u << 1))
            RebuildDirections<false>(c.m_Normals, c.m_NormalSigns, target.normals, first, n);
        if (shape.channelMask & (1u << 5))
            RebuildDirections<true>(c.m_Tangents, c.m_TangentSigns, target.tangents, first, n);
        if (shape.channelMask & (1u << 2))
            for (uint32_t v = first; v < first + n; ++v)
                WriteAt(target.colors.data, target.colors.stride, v, colorReader.Next());
    }
    if (shape.hasSkin)
    {
        // The walk writes only the vertices that the weights reach, so clearing first gives the
        // rest zero weights and bone 0. This also covers the open slots of a last vertex whose
        // weights end early. 32 bytes is the whole skin record, and any other data within the
        // stride is left alone.
        for (size_t v = 0; v < vertexCount; ++v)
            std::memset(target.skin.data + v * target.skin.stride, 0, 32);
        PackedBits::Reader weights(c.m_Weights.m_Data.data(), c.m_Weights.m_Data.size(), c.m_Weights.m_BitSize, 0);
        PackedBits::Reader bones(c.m_BoneIndices.m_Data.data(), c.m_BoneIndices.m_Data.size(),
                                 c.m_BoneIndices.m_BitSize, 0);
        WalkWeights(
            c.m_Weights.m_NumItems, vertexCount, [&] { return weights.Next(); }, [&] { return bones.Next(); },
            [&](uint64_t vertex, int slot, double weight, uint32_t bone) {
                // The record has its four float weights at bytes 0 to 15 and its four bone indices
                // at 16 to 31, so slot 2 writes at 8 and 24.
                WriteAt(target.skin.data, target.skin.stride, vertex, static_cast<float>(weight), 4 * slot);
                WriteAt(target.skin.data, target.skin.stride, vertex, static_cast<int32_t>(bone), 16 + 4 * slot);
            });
    }
}

// The result points into the arrays of this object and owns nothing, so it must be used before any
// of them is resized or destroyed.
MeshCompressionSource MeshArrays::Source() const
{
    MeshCompressionSource source;
    const size_t count = positions.size();
    source.vertexCount = static_cast<uint32_t>(count);
    // With no positions every channel is absent, even one that has elements. Requiring equal
    // lengths also keeps CompressMesh, which reads vertexCount elements from each channel, inside
    // the array.
    auto view = [count](const auto& array) {
        ConstStridedChannel channel;
        if (count != 0 && array.size() == count)
        {
            channel.data = reinterpret_cast<const uint8_t*>(array.data());
            channel.stride = sizeof(array[0]);
        }
        return channel;
    };
    source.positions = view(positions);
    source.normals = view(normals);
    source.tangents = view(tangents);
    source.uv0 = view(uv0);
    source.uv1 = view(uv1);
    source.colors = view(colors);
    source.skin = view(skin);
    source.indices = indices.data();
    source.indexCount = indices.size();
    return source;
}

void MeshArrays::Clear()
{
    *this = MeshArrays();
}

void CompressMesh(CompressedMesh& compressed, const MeshArrays& mesh, int level, int instanceID)
{
    CompressMesh(compressed, mesh.Source(), level, instanceID);
}

bool DecompressMesh(const CompressedMesh& compressed, MeshArrays& mesh, int instanceID)
{
    CompressedMeshShape shape;
    std::string reason;
    // Checked before mesh is touched, as the output sizes come from the shape. On failure the bind
    // poses are cleared along with the rest.
    if (!CheckCompressedMesh(compressed, shape, reason))
    {
        ORVEL_ERROR_OBJECT(instanceID, "The compressed mesh is damaged (%s); the mesh is left empty", reason.c_str());
        mesh.Clear();
        return false;
    }
    // Taken out before Clear, which would otherwise discard them, and moved back below unless the
    // record brings its own.
    std::vector<Matrix4x4f> bindPoses = std::move(mesh.bindPoses);
    mesh.Clear();
    const uint32_t count = shape.vertexCount;
    // Resizes before taking the address, since resizing may move the storage. An array must not be
    // resized again until decompression is done.
    auto view = [](auto& array, size_t size) {
        array.resize(size);
        WritableStridedChannel channel;
        channel.data = reinterpret_cast<uint8_t*>(array.data());
        channel.stride = sizeof(array[0]);
        return channel;
    };
    MeshDecompressionTarget target;
    if (shape.channelMask & (1u << 0))
        target.positions = view(mesh.positions, count);
    if (shape.channelMask & (1u << 1))
        target.normals = view(mesh.normals, count);
    if (shape.channelMask & (1u << 2))
        target.colors = view(mesh.colors, count);
    if (shape.channelMask & (1u << 3))
        target.uv0 = view(mesh.uv0, count);
    if (shape.channelMask & (1u << 4))
        target.uv1 = view(mesh.uv1, count);
    if (shape.channelMask & (1u << 5))
        target.tangents = view(mesh.tangents, count);
    if (shape.hasSkin)
        target.skin = view(mesh.skin, count);
    mesh.indices.resize(shape.indexCount);
    target.indices = mesh.indices.data();
    // Bind poses travel beside the record; only a record that carries them replaces them.
    if (shape.bindPoseCount != 0)
        bindPoses.assign(shape.bindPoseCount, Matrix4x4f());
    mesh.bindPoses = std::move(bindPoses);
    // The address is taken only after the vector has reached its final place, and only when it has
    // an element to index. The decoder writes all matrices from this one pointer, 16 floats apart,
    // so it relies on Matrix4x4f being exactly 16 floats in size.
    if (shape.bindPoseCount != 0)
        target.bindPoses = mesh.bindPoses[0].GetPtr();
    DecompressMeshInto(compressed, shape, target);
    return true;
}
