/*
 * Transforms streams of vertices on the CPU: skinning with one, two or four bones per vertex,
 * transforming by a single matrix while copying extra words along, and expanding sprite vertices
 * with one colour. Each kernel is a template over its channel set (0 is position, 1 adds the
 * normal, 2 adds the tangent as well), and the tables at the end hold the instances, so the
 * variant is picked once per call and not per vertex. A kernel first turns its arguments into a
 * vertex count, 0 when they are unusable, and then walks the streams. The plain and SSE2 versions
 * mirror each other's order of arithmetic, so a change to one belongs in both.
 */
#include "Runtime/Core/SkinningKernels.h"

#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/Matrix4x4f.h"

#if defined(__SSE2__)
#include <emmintrin.h>
// Decided when compiling, from the target's flags; the processor is not asked at run time. The
// tables and HasVectorVertexKernels follow this value.
#define ORVEL_VERTEX_KERNELS_SSE2 1
#else
#define ORVEL_VERTEX_KERNELS_SSE2 0
#endif

// The helpers are forced inline: left to its size heuristics the compiler may call one per
// vertex and pass a blended matrix through the stack, which costs more than the arithmetic.
#define ORVEL_VERTEX_INLINE inline __attribute__((always_inline))

namespace
{
// Byte-wise access: streams are untyped memory, and memcpy of a fixed 4 or 8 bytes compiles to a
// single move without assuming more alignment than the data has.
ORVEL_VERTEX_INLINE float LoadFloat(const unsigned char* p)
{
    float value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

ORVEL_VERTEX_INLINE void StoreFloat(unsigned char* p, float value)
{
    std::memcpy(p, &value, sizeof(value));
}

// ---- Argument checks, once per call ----------------------------------------------------------

__attribute__((noinline, cold)) void ReportStreamError(const char* kernel, const char* problem)
{
    // The checks below return 0 after reporting, and it is that count which keeps the message's
    // promise that nothing was written.
    ORVEL_ERROR("%s: %s; nothing was written", kernel, problem);
}

// The number of vertices in [begin, end), or 0 when there is nothing to do: an empty stream, or a
// call that cannot be carried out (reported). pointersGiven covers the kernel's other pointers.
size_t CheckedVertexCount(const char* kernel, const void* begin, const void* end, size_t stride, bool pointersGiven)
{
    // Tested first, so an empty stream given as two null pointers is accepted in silence, whatever
    // the other pointers are.
    if (begin == end)
        return 0;
    if (begin == nullptr || end == nullptr || !pointersGiven)
    {
        ReportStreamError(kernel, "a null pointer was given for a stream of vertices");
        return 0;
    }
    // Compared and subtracted as integers, because C++ defines pointer subtraction only within one
    // array and these two may not belong to the same one.
    const uintptr_t first = reinterpret_cast<uintptr_t>(begin);
    const uintptr_t last = reinterpret_cast<uintptr_t>(end);
    if (last < first)
    {
        ReportStreamError(kernel, "the end of the source stream lies before its begin");
        return 0;
    }
    // With a stride of 24, a stream of 96 bytes gives 4 vertices, while 100 bytes leaves 4 over
    // and is refused. The stride must not be 0 here; CheckedTransformCount rules that out for the
    // kernel whose stride is a run-time argument.
    if ((last - first) % stride != 0)
    {
        ReportStreamError(kernel, FormatString("the source stream is not a whole number of %zu-byte vertices", stride)
                                      .c_str());
        return 0;
    }
    return (last - first) / stride;
}

size_t CheckedTransformCount(int channels, int copiedWords, const void* begin, const void* end,
                             const void* copiedBytes, const Matrix4x4f* matrix, const void* destination,
                             size_t sourceStride, const void* tangents)
{
    const char* const kernel = "TransformVertices";
    if (begin == end)
        return 0;
    // The position takes 12 bytes and the normal 12 more. Channel set 2 asks for no more than set
    // 1, because its tangents are read through a pointer of their own.
    const size_t minimumStride = channels >= 1 ? 24 : 12;
    if (sourceStride < minimumStride || sourceStride % 4 != 0)
    {
        ReportStreamError(kernel, FormatString("a source stride of %zu bytes is unusable (it must be a multiple of 4 "
                                               "and at least %zu bytes)",
                                               sourceStride, minimumStride)
                                      .c_str());
        return 0;
    }
    // copiedBytes and tangents may be null in the variants that do not read them.
    const bool pointersGiven = matrix != nullptr && destination != nullptr &&
                               (copiedWords == 0 || copiedBytes != nullptr) && (channels != 2 || tangents != nullptr);
    return CheckedVertexCount(kernel, begin, end, sourceStride, pointersGiven);
}

// ---- Plain versions ----------------------------------------------------------------------------
// Each output float is computed from the same operands in the same order as the corresponding
// lane of the vector version. Only rows 0 to 2 of a blended matrix reach any output, so only
// they are blended here (row 3 of the vector lanes is computed and thrown away).

struct PlainMatrix3x4
{
    // The source matrices are column-major, so element [c][r] is float 4 * c + r of the matrix:
    // the y translation, [3][1], is float 13.
    float m[4][3]; // [column][row], rows 0 to 2
};

// The plain version's steps of the skinning driver (SkinVerticesWith): the blend of a vertex's
// bones, and one vertex skinned with the blended matrix.
struct PlainSkinning
{
    template <int kBones>
    static PlainMatrix3x4 Blend(const Matrix4x4f* skinMatrices, const unsigned char* influence);
    template <int kChannels>
    static void Skin(const PlainMatrix3x4& m, const unsigned char* source, unsigned char* destination);
};

ORVEL_VERTEX_INLINE const float* BoneMatrix(const Matrix4x4f* skinMatrices, int32_t index)
{
    // The index is used as it comes, so it must name a matrix inside the array that the caller
    // passed.
    return skinMatrices[index].GetPtr();
}

template <int kBones>
ORVEL_VERTEX_INLINE PlainMatrix3x4 PlainSkinning::Blend(const Matrix4x4f* skinMatrices, const unsigned char* influence)
{
    PlainMatrix3x4 out;
    if constexpr (kBones == 1)
    {
        // A one-bone record is a bare index. There is no weight to apply, so the matrix is taken
        // over unscaled.
        int32_t index;
        std::memcpy(&index, influence, sizeof(index));
        const float* s = BoneMatrix(skinMatrices, index);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r)
                out.m[c][r] = s[4 * c + r];
    }
    else if constexpr (kBones == 2)
    {
        // Copied into a local, since the stream may be less aligned than the record type is
        // declared to be.
        BoneInfluence2 record;
        std::memcpy(&record, influence, sizeof(record));
        const float* s0 = BoneMatrix(skinMatrices, record.boneIndex[0]);
        const float* s1 = BoneMatrix(skinMatrices, record.boneIndex[1]);
        const float w0 = record.weight[0], w1 = record.weight[1];
        // The weights are used as stored and are not normalised, so making them sum to 1 is up to
        // the data. Weights of 0.75 and 0.25 on elements 4 and 8 give 3 + 2 = 5.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r)
                out.m[c][r] = s0[4 * c + r] * w0 + s1[4 * c + r] * w1;
    }
    else
    {
        BoneInfluence4 record;
        std::memcpy(&record, influence, sizeof(record));
        const float* s0 = BoneMatrix(skinMatrices, record.boneIndex[0]);
        const float* s1 = BoneMatrix(skinMatrices, record.boneIndex[1]);
        const float* s2 = BoneMatrix(skinMatrices, record.boneIndex[2]);
        const float* s3 = BoneMatrix(skinMatrices, record.boneIndex[3]);
        const float w0 = record.weight[0], w1 = record.weight[1], w2 = record.weight[2], w3 = record.weight[3];
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r)
            {
                // Added as ((b0 + b1) + b2) + b3, the order that BlendTwo and two AddWeighted
                // calls follow. The grouping matters in floats: (1e8 - 1e8) + 1 is 1, but 1e8 +
                // (-1e8 + 1) is 0, because the inner sum rounds back to -1e8.
                float sum = s0[4 * c + r] * w0 + s1[4 * c + r] * w1;
                sum = sum + s2[4 * c + r] * w2;
                sum = sum + s3[4 * c + r] * w3;
                out.m[c][r] = sum;
            }
    }
    return out;
}

// (M0 · x + M1 · y) + M2 · z, rows 0 to 2: the direction part shared by normals and tangents.
ORVEL_VERTEX_INLINE void RotatePlain(const PlainMatrix3x4& m, float x, float y, float z, float out[3])
{
    // Column 3 takes no part, as a direction does not move with the translation. The result is not
    // normalised again, so any scale in the matrix shows in the length of normals and tangents.
    for (int r = 0; r < 3; ++r)
    {
        const float sum = m.m[0][r] * x + m.m[1][r] * y;
        out[r] = sum + m.m[2][r] * z;
    }
}

// One vertex read in full, then written: the destination may be the source.
template <int kChannels>
ORVEL_VERTEX_INLINE void PlainSkinning::Skin(const PlainMatrix3x4& m, const unsigned char* source,
                                            unsigned char* destination)
{
    // Channel set 0 reads 3 floats, set 1 reads 6 and set 2 reads 9: the position from byte 0, the
    // normal from byte 12 and the tangent's first three floats from byte 24.
    float in[9];
    for (int i = 0; i < 3 * (kChannels + 1) && i < 9; ++i)
        in[i] = LoadFloat(source + 4 * i);
    // The tangent's fourth float is not rotated. It travels as raw bytes, so its bit pattern
    // arrives unchanged.
    unsigned char tangentW[4];
    if constexpr (kChannels == 2)
        std::memcpy(tangentW, source + 36, 4);

    float position[3];
    for (int r = 0; r < 3; ++r)
    {
        // The translation is added last here, whereas TransformVerticesPlain starts with it. Each
        // order matches its own vector counterpart, so they cannot be swapped without changing the
        // rounding.
        float sum = m.m[0][r] * in[0] + m.m[1][r] * in[1];
        sum = sum + m.m[2][r] * in[2];
        position[r] = sum + m.m[3][r];
    }
    float normal[3], tangent[3];
    if constexpr (kChannels >= 1)
        RotatePlain(m, in[3], in[4], in[5], normal);
    if constexpr (kChannels == 2)
        RotatePlain(m, in[6], in[7], in[8], tangent);

    for (int r = 0; r < 3; ++r)
        StoreFloat(destination + 4 * r, position[r]);
    if constexpr (kChannels >= 1)
        for (int r = 0; r < 3; ++r)
            StoreFloat(destination + 12 + 4 * r, normal[r]);
    if constexpr (kChannels == 2)
    {
        for (int r = 0; r < 3; ++r)
            StoreFloat(destination + 24 + 4 * r, tangent[r]);
        std::memcpy(destination + 36, tangentW, 4);
    }
}

// The skinning driver of both versions: Path blends each vertex's bones (Blend<kBones>) and skins
// the vertex with the blended matrix (Skin<kChannels>).
template <class Path, int kBones, int kChannels>
void SkinVerticesWith(const Matrix4x4f* skinMatrices, const void* sourceBegin, const void* sourceEnd,
                      const void* influences, void* destination)
{
    // Source and destination share one stride, so vertex i is written at the same offset it was
    // read from. That is what makes skinning in place possible.
    constexpr size_t kStride = kSkinVertexStride[kChannels];
    // The step between influence records: 4 bytes for the single index, then 8 bytes per bone, so
    // 16 for two bones and 32 for four. It has to agree with the record that Blend copies out.
    constexpr size_t kInfluenceSize = kBones == 1 ? 4 : kBones == 2 ? 16 : 32;
    // An empty or refused call gives 0 and the loop below does not run. The influences come
    // without an end pointer, so they must hold one record for each source vertex.
    const size_t count = CheckedVertexCount("SkinVertices", sourceBegin, sourceEnd, kStride,
                                            skinMatrices != nullptr && influences != nullptr && destination != nullptr);
    const unsigned char* source = static_cast<const unsigned char*>(sourceBegin);
    const unsigned char* influence = static_cast<const unsigned char*>(influences);
    unsigned char* out = static_cast<unsigned char*>(destination);
    for (size_t i = 0; i < count; ++i)
    {
        // Both steps are fixed by the template arguments, which leaves no branch on the bone count
        // or the channels inside the loop.
        const auto m = Path::template Blend<kBones>(skinMatrices, influence + i * kInfluenceSize);
        Path::template Skin<kChannels>(m, source + i * kStride, out + i * kStride);
    }
}


ORVEL_VERTEX_INLINE PlainMatrix3x4 MatrixPlain(const Matrix4x4f* matrix)
{
    // Read once before the loop, since one matrix serves the whole stream.
    PlainMatrix3x4 m;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            m.m[c][r] = (*matrix)[4 * c + r];
    return m;
}

template <int kChannels, int kWords>
void TransformVerticesPlain(const void* sourceBegin, const void* sourceEnd, const void* copiedBytes,
                            const Matrix4x4f* matrix, void* destination, size_t sourceStride, const void* tangents)
{
    const size_t count = CheckedTransformCount(kChannels, kWords, sourceBegin, sourceEnd, copiedBytes, matrix,
                                               destination, sourceStride, tangents);
    if (count == 0)
        return;
    // Destination vertices are packed in the order position, normal, copied words, tangent. For
    // channel set 2 with 3 words the normal starts at byte 12, the words at 24 and the tangent at
    // 24 + 12 = 36, and the vertex ends at byte 52.
    constexpr size_t kDestinationStride = TransformVerticesDestinationStride(kChannels, kWords);
    constexpr size_t kCopyOffset = kChannels >= 1 ? 24 : 12;
    const PlainMatrix3x4 m = MatrixPlain(matrix);
    const unsigned char* source = static_cast<const unsigned char*>(sourceBegin);
    const unsigned char* copy = static_cast<const unsigned char*>(copiedBytes);
    const unsigned char* tangent = static_cast<const unsigned char*>(tangents);
    unsigned char* out = static_cast<unsigned char*>(destination);
    for (size_t i = 0; i < count; ++i)
    {
        const float x = LoadFloat(source), y = LoadFloat(source + 4), z = LoadFloat(source + 8);
        for (int r = 0; r < 3; ++r)
        {
            // The sum runs ((M3 + M0 · x) + M1 · y) + M2 · z, as in TransformVerticesVector.
            float sum = m.m[3][r] + m.m[0][r] * x;
            sum = sum + m.m[1][r] * y;
            StoreFloat(out + 4 * r, sum + m.m[2][r] * z);
        }
        if constexpr (kChannels >= 1)
        {
            float normal[3];
            RotatePlain(m, LoadFloat(source + 12), LoadFloat(source + 16), LoadFloat(source + 20), normal);
            for (int r = 0; r < 3; ++r)
                StoreFloat(out + 12 + 4 * r, normal[r]);
        }
        if constexpr (kWords > 0)
        {
            std::memcpy(out + kCopyOffset, copy, 4 * kWords);
            // The copied words and the tangents advance by the source stride, not by their own
            // size, so both pointers are expected to point into interleaved data with the same
            // stride as the positions.
            copy += sourceStride;
        }
        if constexpr (kChannels == 2)
        {
            float rotated[3];
            RotatePlain(m, LoadFloat(tangent), LoadFloat(tangent + 4), LoadFloat(tangent + 8), rotated);
            unsigned char* tangentOut = out + kCopyOffset + 4 * kWords;
            for (int r = 0; r < 3; ++r)
                StoreFloat(tangentOut + 4 * r, rotated[r]);
            // The fourth float goes across as bytes, untouched by the matrix.
            std::memcpy(tangentOut + 12, tangent + 12, 4);
            tangent += sourceStride;
        }
        source += sourceStride;
        out += kDestinationStride;
    }
}

template <int kChannels>
void TransformSpriteVerticesPlain(const void* sourceBegin, const void* sourceEnd, const Matrix4x4f* matrix,
                                  void* destination, uint32_t colour)
{
    const size_t count = CheckedVertexCount("TransformSpriteVertices", sourceBegin, sourceEnd, kSpriteSourceStride,
                                            matrix != nullptr && destination != nullptr);
    if (count == 0)
        return;
    const float* m = matrix->GetPtr();
    // Neither depends on the vertex, so both are worked out once here and written again for each
    // vertex. The normal is the matrix's third column negated; for the identity it points along
    // -z.
    float normal[3], tangent[4];
    for (int r = 0; r < 3; ++r)
        normal[r] = -m[8 + r];
    for (int r = 0; r < 4; ++r)
        tangent[r] = m[r] - m[12 + r];

    const unsigned char* source = static_cast<const unsigned char*>(sourceBegin);
    unsigned char* out = static_cast<unsigned char*>(destination);
    for (size_t i = 0; i < count; ++i)
    {
        const float x = LoadFloat(source), y = LoadFloat(source + 4), z = LoadFloat(source + 8);
        for (int r = 0; r < 3; ++r)
        {
            // Grouped in two halves, (M3 + M0 · x) + (M1 · y + M2 · z), unlike the running sum of
            // TransformVerticesPlain. The vector sprite kernel forms the same halves.
            const float first = m[12 + r] + m[r] * x;
            const float second = m[4 + r] * y + m[8 + r] * z;
            StoreFloat(out + 4 * r, first + second);
        }
        // next is where the colour will go: byte 12 without a normal, byte 24 with one.
        unsigned char* next = out + 12;
        if constexpr (kChannels >= 1)
        {
            for (int r = 0; r < 3; ++r)
                StoreFloat(next + 4 * r, normal[r]);
            next += 12;
        }
        std::memcpy(next, &colour, 4);
        // The 8 bytes after the source position are copied as they are. In channel set 2 the
        // colour is at byte 24, these bytes at 28 and the tangent at 36, so the vertex ends at
        // byte 52.
        std::memcpy(next + 4, source + 12, 8);
        if constexpr (kChannels == 2)
            for (int r = 0; r < 4; ++r)
                StoreFloat(next + 12 + 4 * r, tangent[r]);
        source += kSpriteSourceStride;
        out += kSpriteDestinationStride[kChannels];
    }
}

#if ORVEL_VERTEX_KERNELS_SSE2
// ---- SSE2 versions -----------------------------------------------------------------------------
// Separate mulps and addps (SSE2 has no fused multiply-add). Loads and stores are unaligned ones;
// on current cores they cost the same as aligned ones on aligned data, and they let callers pass
// streams without the 8- and 16-byte alignment the influence records are declared with. No
// software prefetch: the streams are read linearly, which the hardware prefetchers follow, and the
// bone matrices of one mesh are few enough to stay in the first-level cache.
//
// A 16-byte store is used where the four floats' last one is overwritten by the next channel of
// the same vertex; the last channel of a vertex is stored with its exact size, so nothing outside
// the vertex is touched (which also keeps in-place skinning reading unmodified source vertices).

struct Columns
{
    // One register per matrix column: scaling a column by a coordinate repeated in all lanes
    // handles every row at once, so a transform needs only multiplies and adds and no
    // transposition.
    __m128 c0, c1, c2, c3;
};

// The vector version's steps of the skinning driver, as PlainSkinning's.
struct VectorSkinning
{
    template <int kBones>
    static Columns Blend(const Matrix4x4f* skinMatrices, const unsigned char* influence);
    template <int kChannels>
    static void Skin(const Columns& m, const unsigned char* source, unsigned char* destination);
};

ORVEL_VERTEX_INLINE Columns LoadColumns(const float* m)
{
    return {_mm_loadu_ps(m), _mm_loadu_ps(m + 4), _mm_loadu_ps(m + 8), _mm_loadu_ps(m + 12)};
}

template <int kLane>
ORVEL_VERTEX_INLINE __m128 Splat(__m128 v)
{
    // Repeats one lane in all four, turning a single coordinate or weight into a factor for a
    // whole column: lane 1 of (a, b, c, d) gives (b, b, b, b).
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(kLane, kLane, kLane, kLane));
}

ORVEL_VERTEX_INLINE __m128 LoadSplat(const unsigned char* p)
{
    // Reads just 4 bytes, so the last coordinate of a stream can be loaded without touching what
    // follows it.
    return _mm_set1_ps(LoadFloat(p));
}

ORVEL_VERTEX_INLINE __m128 Load4(const unsigned char* p)
{
    // Reads 16 bytes, so it suits only the tangents, which really have four floats; a position or
    // normal at the end of a stream has just 12 bytes left.
    return _mm_loadu_ps(reinterpret_cast<const float*>(p));
}

ORVEL_VERTEX_INLINE void Store4(unsigned char* p, __m128 v)
{
    _mm_storeu_ps(reinterpret_cast<float*>(p), v);
}

// Exactly 12 bytes: lanes 0 and 1 as one 8-byte store, lane 2 as a 4-byte one.
ORVEL_VERTEX_INLINE void Store3(unsigned char* p, __m128 v)
{
    // movehl brings lane 2 down to lane 0, where cvtss can take it. A 16-byte store in place of
    // these two would run 4 bytes into the next vertex, or past the end of the buffer after the
    // last one.
    _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
    StoreFloat(p + 8, _mm_cvtss_f32(_mm_movehl_ps(v, v)));
}

// Lanes 0 to 2 of xyz with lane 3 of w, bit for bit.
ORVEL_VERTEX_INLINE __m128 WithLane3Of(__m128 xyz, __m128 w)
{
    // _mm_set_epi32 names lane 3 first, so the mask is all ones in lanes 0 to 2 and zero in lane
    // 3. The and keeps xyz, and the andnot lets through lane 3 of w alone.
    const __m128 lowMask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    return _mm_or_ps(_mm_and_ps(lowMask, xyz), _mm_andnot_ps(lowMask, w));
}

ORVEL_VERTEX_INLINE __m128 RotateVector(const Columns& m, __m128 x, __m128 y, __m128 z)
{
    // Same order of additions as RotatePlain, and likewise without the translation column.
    const __m128 sum = _mm_add_ps(_mm_mul_ps(m.c0, x), _mm_mul_ps(m.c1, y));
    return _mm_add_ps(sum, _mm_mul_ps(m.c2, z));
}

ORVEL_VERTEX_INLINE Columns BlendTwo(const Columns& a, __m128 wa, const Columns& b, __m128 wb)
{
    // The first step of a blend: two weighted bones summed column by column. AddWeighted then adds
    // any further bone to the running sum.
    return {_mm_add_ps(_mm_mul_ps(a.c0, wa), _mm_mul_ps(b.c0, wb)),
            _mm_add_ps(_mm_mul_ps(a.c1, wa), _mm_mul_ps(b.c1, wb)),
            _mm_add_ps(_mm_mul_ps(a.c2, wa), _mm_mul_ps(b.c2, wb)),
            _mm_add_ps(_mm_mul_ps(a.c3, wa), _mm_mul_ps(b.c3, wb))};
}

ORVEL_VERTEX_INLINE Columns AddWeighted(const Columns& sum, const Columns& a, __m128 wa)
{
    return {_mm_add_ps(sum.c0, _mm_mul_ps(a.c0, wa)), _mm_add_ps(sum.c1, _mm_mul_ps(a.c1, wa)),
            _mm_add_ps(sum.c2, _mm_mul_ps(a.c2, wa)), _mm_add_ps(sum.c3, _mm_mul_ps(a.c3, wa))};
}

template <int kBones>
ORVEL_VERTEX_INLINE Columns VectorSkinning::Blend(const Matrix4x4f* skinMatrices, const unsigned char* influence)
{
    if constexpr (kBones == 1)
    {
        int32_t index;
        std::memcpy(&index, influence, sizeof(index));
        return LoadColumns(BoneMatrix(skinMatrices, index));
    }
    else if constexpr (kBones == 2)
    {
        BoneInfluence2 record;
        std::memcpy(&record, influence, sizeof(record));
        const Columns s0 = LoadColumns(BoneMatrix(skinMatrices, record.boneIndex[0]));
        const Columns s1 = LoadColumns(BoneMatrix(skinMatrices, record.boneIndex[1]));
        return BlendTwo(s0, _mm_set1_ps(record.weight[0]), s1, _mm_set1_ps(record.weight[1]));
    }
    else
    {
        BoneInfluence4 record;
        std::memcpy(&record, influence, sizeof(record));
        // All four weights come in with one load; Splat then spreads each over a register to scale
        // its own bone's columns.
        const __m128 weights = _mm_loadu_ps(record.weight);
        const Columns s0 = LoadColumns(BoneMatrix(skinMatrices, record.boneIndex[0]));
        const Columns s1 = LoadColumns(BoneMatrix(skinMatrices, record.boneIndex[1]));
        const Columns s2 = LoadColumns(BoneMatrix(skinMatrices, record.boneIndex[2]));
        const Columns s3 = LoadColumns(BoneMatrix(skinMatrices, record.boneIndex[3]));
        // The order of the bones is part of the result's rounding and follows the plain version's
        // running sum.
        Columns sum = BlendTwo(s0, Splat<0>(weights), s1, Splat<1>(weights));
        sum = AddWeighted(sum, s2, Splat<2>(weights));
        return AddWeighted(sum, s3, Splat<3>(weights));
    }
}

template <int kChannels>
ORVEL_VERTEX_INLINE void VectorSkinning::Skin(const Columns& m, const unsigned char* source, unsigned char* destination)
{
    // Everything is read before anything is written: the destination may be the source.
    const __m128 px = LoadSplat(source), py = LoadSplat(source + 4), pz = LoadSplat(source + 8);
    // Filled only in the channel sets that have them; the smaller sets neither set nor read these.
    __m128 nx, ny, nz, tangent;
    if constexpr (kChannels >= 1)
    {
        nx = LoadSplat(source + 12);
        ny = LoadSplat(source + 16);
        nz = LoadSplat(source + 20);
    }
    if constexpr (kChannels == 2)
        tangent = Load4(source + 24);

    // The translation comes last, as in PlainSkinning::Skin.
    __m128 position = _mm_add_ps(_mm_mul_ps(m.c0, px), _mm_mul_ps(m.c1, py));
    position = _mm_add_ps(position, _mm_mul_ps(m.c2, pz));
    position = _mm_add_ps(position, m.c3);

    if constexpr (kChannels == 0)
    {
        Store3(destination, position);
    }
    else
    {
        // Lane 3 spills onto bytes 12 to 15, where the normal's store then lands. The stores must
        // therefore stay in ascending order, or the spill would destroy the normal's first float.
        Store4(destination, position);
        const __m128 normal = RotateVector(m, nx, ny, nz);
        if constexpr (kChannels == 1)
        {
            Store3(destination + 12, normal);
        }
        else
        {
            Store4(destination + 12, normal);
            const __m128 rotated = RotateVector(m, Splat<0>(tangent), Splat<1>(tangent), Splat<2>(tangent));
            // A full 16-byte store is exact here: the tangent fills bytes 24 to 39, lane 3 being
            // the source's own fourth float.
            Store4(destination + 24, WithLane3Of(rotated, tangent));
        }
    }
}


template <int kChannels, int kWords>
void TransformVerticesVector(const void* sourceBegin, const void* sourceEnd, const void* copiedBytes,
                             const Matrix4x4f* matrix, void* destination, size_t sourceStride, const void* tangents)
{
    const size_t count = CheckedTransformCount(kChannels, kWords, sourceBegin, sourceEnd, copiedBytes, matrix,
                                               destination, sourceStride, tangents);
    if (count == 0)
        return;
    constexpr size_t kDestinationStride = TransformVerticesDestinationStride(kChannels, kWords);
    constexpr size_t kCopyOffset = kChannels >= 1 ? 24 : 12;
    // Whether the channel ends the destination vertex (then it is stored with its exact size).
    constexpr bool kPositionLast = kChannels == 0 && kWords == 0;
    // No such flag is needed for the tangent, whose four floats fill a 16-byte store exactly.
    // Where words are copied, there is at least one, and its 4 bytes cover the spill of the
    // channel before it.
    constexpr bool kNormalLast = kChannels == 1 && kWords == 0;

    const Columns m = LoadColumns(matrix->GetPtr());
    const unsigned char* source = static_cast<const unsigned char*>(sourceBegin);
    const unsigned char* copy = static_cast<const unsigned char*>(copiedBytes);
    const unsigned char* tangent = static_cast<const unsigned char*>(tangents);
    unsigned char* out = static_cast<unsigned char*>(destination);
    for (size_t i = 0; i < count; ++i)
    {
        // Starts from the translation, in the same order as the plain kernel, not the order used
        // for skinning.
        __m128 position = _mm_add_ps(m.c3, _mm_mul_ps(m.c0, LoadSplat(source)));
        position = _mm_add_ps(position, _mm_mul_ps(m.c1, LoadSplat(source + 4)));
        position = _mm_add_ps(position, _mm_mul_ps(m.c2, LoadSplat(source + 8)));
        // The wide store reaches 4 bytes past the position, and the normal is read from the source
        // only afterwards. Unlike in skinning, the destination must therefore not share memory
        // with the source.
        if constexpr (kPositionLast)
            Store3(out, position);
        else
            Store4(out, position);

        if constexpr (kChannels >= 1)
        {
            const __m128 normal =
                RotateVector(m, LoadSplat(source + 12), LoadSplat(source + 16), LoadSplat(source + 20));
            if constexpr (kNormalLast)
                Store3(out + 12, normal);
            else
                Store4(out + 12, normal);
        }
        if constexpr (kWords > 0)
        {
            // Has to follow the stores above, because lane 3 of the last one falls on the first
            // copied word.
            std::memcpy(out + kCopyOffset, copy, 4 * kWords);
            copy += sourceStride;
        }
        if constexpr (kChannels == 2)
        {
            const __m128 t = Load4(tangent);
            const __m128 rotated = RotateVector(m, Splat<0>(t), Splat<1>(t), Splat<2>(t));
            // The tangent ends the destination vertex, and its 16 bytes stop exactly at that end.
            Store4(out + kCopyOffset + 4 * kWords, WithLane3Of(rotated, t));
            tangent += sourceStride;
        }
        source += sourceStride;
        out += kDestinationStride;
    }
}

template <int kChannels>
void TransformSpriteVerticesVector(const void* sourceBegin, const void* sourceEnd, const Matrix4x4f* matrix,
                                   void* destination, uint32_t colour)
{
    const size_t count = CheckedVertexCount("TransformSpriteVertices", sourceBegin, sourceEnd, kSpriteSourceStride,
                                            matrix != nullptr && destination != nullptr);
    if (count == 0)
        return;
    const Columns m = LoadColumns(matrix->GetPtr());
    // Flipping the sign bit negates each lane just as the plain version's unary minus does, zeros
    // included. Subtracting from 0 would differ there: 0 - 0 is +0, while -(+0) is -0.
    const __m128 normal = _mm_xor_ps(m.c2, _mm_set1_ps(-0.0f));
    const __m128 tangent = _mm_sub_ps(m.c0, m.c3);

    const unsigned char* source = static_cast<const unsigned char*>(sourceBegin);
    unsigned char* out = static_cast<unsigned char*>(destination);
    for (size_t i = 0; i < count; ++i)
    {
        // The two halves are those of the plain sprite kernel and are kept apart until the final
        // addition, so both round alike.
        const __m128 first = _mm_add_ps(m.c3, _mm_mul_ps(m.c0, LoadSplat(source)));
        const __m128 second =
            _mm_add_ps(_mm_mul_ps(m.c1, LoadSplat(source + 4)), _mm_mul_ps(m.c2, LoadSplat(source + 8)));
        // Every 16-byte store here is followed by the colour or a later channel of the same vertex.
        Store4(out, _mm_add_ps(first, second));
        unsigned char* next = out + 12;
        if constexpr (kChannels >= 1)
        {
            Store4(next, normal);
            next += 12;
        }
        // Written after the wide stores on purpose: the colour replaces the spilled lane 3 of the
        // position at byte 12, or that of the normal at byte 24.
        std::memcpy(next, &colour, 4);
        std::memcpy(next + 4, source + 12, 8);
        if constexpr (kChannels == 2)
            Store4(next + 12, tangent);
        source += kSpriteSourceStride;
        out += kSpriteDestinationStride[kChannels];
    }
}

// Picks the vector name when SSE2 is compiled in and the plain name otherwise, so the _Vector
// tables have callable entries on every target.
#define ORVEL_VECTOR_KERNEL(vectorName, plainName) vectorName
#else
#define ORVEL_VECTOR_KERNEL(vectorName, plainName) plainName
#endif
} // namespace

// ---- Tables ----------------------------------------------------------------------------------------

#define ORVEL_SKIN_ROW(Path, bones) \
    {&SkinVerticesWith<Path, bones, 0>, &SkinVerticesWith<Path, bones, 1>, &SkinVerticesWith<Path, bones, 2>}
// The rows stand for 1, 2 and 4 bones and the columns for the channel sets, so four bones with
// normal and tangent is [2][2]. The first index is the row, not the number of bones.
#define ORVEL_SKIN_TABLE(Path) {ORVEL_SKIN_ROW(Path, 1), ORVEL_SKIN_ROW(Path, 2), ORVEL_SKIN_ROW(Path, 4)}

// Six entries without braces of their own, so the table they form is flat: channel set g with w
// copied words sits at 6 * g + w. Set 1 with 3 words is entry 9.
#define ORVEL_TRANSFORM_ROW(Kernel, g) \
    &Kernel<g, 0>, &Kernel<g, 1>, &Kernel<g, 2>, &Kernel<g, 3>, &Kernel<g, 4>, &Kernel<g, 5>
#define ORVEL_TRANSFORM_TABLE(Kernel) {ORVEL_TRANSFORM_ROW(Kernel, 0), ORVEL_TRANSFORM_ROW(Kernel, 1), \
                                       ORVEL_TRANSFORM_ROW(Kernel, 2)}

// Indexed by the channel set alone.
#define ORVEL_SPRITE_TABLE(Kernel) {&Kernel<0>, &Kernel<1>, &Kernel<2>}

// The plain tables are built on every target next to the vector ones, so one program can run both
// on the same data and compare them.
const SkinVerticesFunction kSkinVertices_Plain[kSkinBoneVariantCount][kVertexChannelSetCount] =
    ORVEL_SKIN_TABLE(PlainSkinning);
const SkinVerticesFunction kSkinVertices_Vector[kSkinBoneVariantCount][kVertexChannelSetCount] =
    ORVEL_SKIN_TABLE(ORVEL_VECTOR_KERNEL(VectorSkinning, PlainSkinning));
// The tables without a suffix hold the same functions as the _Vector ones: SSE2 where it is
// compiled in, plain otherwise.
const SkinVerticesFunction kSkinVertices[kSkinBoneVariantCount][kVertexChannelSetCount] =
    ORVEL_SKIN_TABLE(ORVEL_VECTOR_KERNEL(VectorSkinning, PlainSkinning));

const TransformVerticesFunction kTransformVertices_Plain[kTransformVerticesVariantCount] =
    ORVEL_TRANSFORM_TABLE(TransformVerticesPlain);
const TransformVerticesFunction kTransformVertices_Vector[kTransformVerticesVariantCount] =
    ORVEL_TRANSFORM_TABLE(ORVEL_VECTOR_KERNEL(TransformVerticesVector, TransformVerticesPlain));
const TransformVerticesFunction kTransformVertices[kTransformVerticesVariantCount] =
    ORVEL_TRANSFORM_TABLE(ORVEL_VECTOR_KERNEL(TransformVerticesVector, TransformVerticesPlain));

const TransformSpriteVerticesFunction kTransformSpriteVertices_Plain[kVertexChannelSetCount] =
    ORVEL_SPRITE_TABLE(TransformSpriteVerticesPlain);
const TransformSpriteVerticesFunction kTransformSpriteVertices_Vector[kVertexChannelSetCount] =
    ORVEL_SPRITE_TABLE(ORVEL_VECTOR_KERNEL(TransformSpriteVerticesVector, TransformSpriteVerticesPlain));
const TransformSpriteVerticesFunction kTransformSpriteVertices[kVertexChannelSetCount] =
    ORVEL_SPRITE_TABLE(ORVEL_VECTOR_KERNEL(TransformSpriteVerticesVector, TransformSpriteVerticesPlain));

#undef ORVEL_SKIN_ROW
#undef ORVEL_SKIN_TABLE
#undef ORVEL_TRANSFORM_ROW
#undef ORVEL_TRANSFORM_TABLE
#undef ORVEL_SPRITE_TABLE
#undef ORVEL_VECTOR_KERNEL

bool HasVectorVertexKernels()
{
    // When this is false the _Vector tables hold the plain kernels, and comparing them with the
    // _Plain tables would compare the same functions.
    return ORVEL_VERTEX_KERNELS_SSE2 != 0;
}

#undef ORVEL_VERTEX_INLINE
