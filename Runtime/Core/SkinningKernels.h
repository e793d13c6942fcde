#pragma once
// Vertex-stream kernels: skinning by 1, 2 or 4 bone influences per vertex, the transformation of
// an interleaved stream by one matrix (copying the channels between position/normal and tangent),
// and the expansion of sprite vertices into full vertices. Each family is a table of function
// pointers; callers pick the entry from the channels their vertices carry and use plain code of
// their own for layouts no entry covers. Every table exists three times: the unsuffixed one is
// the vector code (SSE2 on x86-64) where the processor has it, _Vector is the vector code (the
// plain code where there is none) and _Plain the plain C++ code. Both give bit-identical results.
//
// Arithmetic. Products are rounded before each addition and sums are formed in the order given at
// each family below (nothing fused; the build uses -ffp-contract=off). Matrices are column-major,
// M0..M3 their columns, M3 the translation. Like the matrix kernels (MatrixKernels.h), both
// versions keep IEEE-754 subnormals rather than flushing them to zero, and follow the thread's
// MXCSR mode alike. Normals and tangents are neither renormalised nor multiplied by an inverse
// transpose; a tangent's w is copied bit for bit.
//
// Streams. A stream is a begin pointer and an end pointer, begin + count × source stride. Nothing
// is read past the last vertex and the output is exactly count × destination stride bytes, with
// no write before or after it. No alignment is required beyond that of float. An empty stream
// (begin == end) does nothing. A null pointer, an end before the begin, a range that is not a
// whole number of vertices or an unusable stride is reported as an error and nothing is written.
// Bone indices are not checked: they must be below the number of skinning matrices.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/BoneInfluence.h"

struct Matrix4x4f;

// The channel sets of skinning, of the vertex transformation (its g) and of the sprite variants.
enum VertexChannelSet : int
{
    kVertexPositions = 0,
    kVertexPositionsNormals = 1,
    kVertexPositionsNormalsTangents = 2,
};
inline constexpr int kVertexChannelSetCount = 3;

// ---- Skinning ---------------------------------------------------------------------------------
// Source and destination have the same packed layout: position (x, y, z), then normal (x, y, z),
// then tangent (x, y, z, w), as far as the channel set goes. The destination may be the source
// itself (each vertex is read in full before it is written); otherwise they must not overlap.
//
// For each vertex, with S the skinning matrices (one per bone) and its influences:
//   blend, column by column including the translation, weights used as stored (no renormalising,
//   no skipping of zero weights):
//     1 bone:  M = S[i0]
//     2 bones: Mc = S[i0]c · w0 + S[i1]c · w1
//     4 bones: Mc = ((S[i0]c · w0 + S[i1]c · w1) + S[i2]c · w2) + S[i3]c · w3
//   p' = ((M0 · px + M1 · py) + M2 · pz) + M3          (the translation last)
//   n' = (M0 · nx + M1 · ny) + M2 · nz
//   t'.xyz = (M0 · tx + M1 · ty) + M2 · tz, t'.w = t.w

// Influences of one vertex with 1 bone: its bone index (int32_t); with 2 bones: BoneInfluence2
// (BoneInfluence.h); with 4 bones:
struct alignas(16) BoneInfluence4
{
    float weight[4];
    int32_t boneIndex[4];
};
static_assert(sizeof(BoneInfluence2) == 16 && sizeof(BoneInfluence4) == 32, "influence records are packed");

// Bytes per vertex of each channel set: 12, 24 and 40.
inline constexpr size_t kSkinVertexStride[kVertexChannelSetCount] = {12, 24, 40};

// skinMatrices: one per bone. influences: int32_t, BoneInfluence2 or BoneInfluence4 records, one
// per vertex.
using SkinVerticesFunction = void (*)(const Matrix4x4f* skinMatrices, const void* sourceBegin,
                                      const void* sourceEnd, const void* influences, void* destination);

// The table's first index by bones per vertex: 1 → 0, 2 → 1, 4 → 2, anything else → -1.
constexpr int SkinBoneVariant(int bonesPerVertex)
{
    return bonesPerVertex == 1 ? 0 : bonesPerVertex == 2 ? 1 : bonesPerVertex == 4 ? 2 : -1;
}
inline constexpr int kSkinBoneVariantCount = 3;

// The nine skinning kernels: [SkinBoneVariant(bones)][channel set].
extern const SkinVerticesFunction kSkinVertices[kSkinBoneVariantCount][kVertexChannelSetCount];
extern const SkinVerticesFunction kSkinVertices_Vector[kSkinBoneVariantCount][kVertexChannelSetCount];
extern const SkinVerticesFunction kSkinVertices_Plain[kSkinBoneVariantCount][kVertexChannelSetCount];

// ---- Vertex transformation ----------------------------------------------------------------------
// Entry 6g + k of the table: g the channel set, k (0 to 5) the number of 4-byte words copied.
// Source, all three pointers advancing by sourceStride: the position at the vertex pointer and for
// g >= 1 the normal right after it; the 4k copied bytes at copiedBytes; for g = 2 the tangent at
// tangents (ignored, and may be null, otherwise; so may copiedBytes for k = 0).
// Destination, packed: position, normal (g >= 1), the copied bytes, tangent (g = 2); its stride is
// TransformVerticesDestinationStride(g, k). It must not overlap the source.
//   p' = ((M3 + M0 · x) + M1 · y) + M2 · z             (the translation first)
//   n' = (M0 · nx + M1 · ny) + M2 · nz
//   t'.xyz = (M0 · tx + M1 · ty) + M2 · tz, t'.w = t.w
// The source stride must be a multiple of 4 and hold the position (and the normal for g >= 1).
using TransformVerticesFunction = void (*)(const void* sourceBegin, const void* sourceEnd, const void* copiedBytes,
                                           const Matrix4x4f* matrix, void* destination, size_t sourceStride,
                                           const void* tangents);

inline constexpr int kTransformVerticesMaxCopiedWords = 5;
inline constexpr int kTransformVerticesVariantCount = 18;

constexpr int TransformVerticesVariant(int channelSet, int copiedWords)
{
    return 6 * channelSet + copiedWords;
}
constexpr size_t TransformVerticesDestinationStride(int channelSet, int copiedWords)
{
    return 12 + (channelSet >= 1 ? 12 : 0) + 4 * static_cast<size_t>(copiedWords) + (channelSet == 2 ? 16 : 0);
}

extern const TransformVerticesFunction kTransformVertices[kTransformVerticesVariantCount];
extern const TransformVerticesFunction kTransformVertices_Vector[kTransformVerticesVariantCount];
extern const TransformVerticesFunction kTransformVertices_Plain[kTransformVerticesVariantCount];

// ---- Sprite vertices ------------------------------------------------------------------------------
// Source: 20-byte vertices, position (x, y, z) and texture coordinate (u, v).
// Destination, packed: position, normal (channel sets 1 and 2), the colour word (stored as
// given), the texture coordinate (copied unchanged), tangent (channel set 2); strides 24, 36, 52.
//   p' = (M3 + M0 · x) + (M1 · y + M2 · z)
//   normal = −M2 (that is M × (0, 0, −1, 0)), its x, y and z
//   tangent = M0 − M3 (that is M × (1, 0, 0, −1)), all four components
// The destination must not overlap the source.
inline constexpr size_t kSpriteSourceStride = 20;
inline constexpr size_t kSpriteDestinationStride[kVertexChannelSetCount] = {24, 36, 52};

using TransformSpriteVerticesFunction = void (*)(const void* sourceBegin, const void* sourceEnd,
                                                 const Matrix4x4f* matrix, void* destination, uint32_t colour);

extern const TransformSpriteVerticesFunction kTransformSpriteVertices[kVertexChannelSetCount];
extern const TransformSpriteVerticesFunction kTransformSpriteVertices_Vector[kVertexChannelSetCount];
extern const TransformSpriteVerticesFunction kTransformSpriteVertices_Plain[kVertexChannelSetCount];

// True where the vector versions exist (and are what the unsuffixed tables hold).
bool HasVectorVertexKernels();
