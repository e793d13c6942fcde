#include "Runtime/Core/MatrixKernels.h"

#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Matrix4x4f.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define ORVEL_MATRIX_KERNELS_SSE2 1
#else
#define ORVEL_MATRIX_KERNELS_SSE2 0
#endif

// The helpers are forced inline: left to its size heuristics the compiler may call one per
// vertex and pass a blended matrix through the stack, which costs more than the arithmetic.
#define ORVEL_MATRIX_INLINE inline __attribute__((always_inline))

namespace
{
// ---- Plain versions -------------------------------------------------------------------------
// Written lane by lane in the order the vector version computes its four lanes, so that every
// output float comes from the same operations on the same operands.

// One output column: ((a0 · b0 + a1 · b1) + a2 · b2) + a3 · b3 for rows 0 to 3.
ORVEL_MATRIX_INLINE void MultiplyColumnPlain(const float* a, const float* bColumn, float* out)
{
    const float b0 = bColumn[0], b1 = bColumn[1], b2 = bColumn[2], b3 = bColumn[3];
    for (int row = 0; row < 4; ++row)
    {
        float sum = a[row] * b0;
        sum = sum + a[4 + row] * b1;
        sum = sum + a[8 + row] * b2;
        sum = sum + a[12 + row] * b3;
        out[row] = sum;
    }
}

// The result goes to a local first: output may be a or b.
ORVEL_MATRIX_INLINE void MultiplyPlain(const float* a, const float* b, float* output)
{
    float result[16];
    for (int column = 0; column < 4; ++column)
        MultiplyColumnPlain(a, b + 4 * column, result + 4 * column);
    std::memcpy(output, result, sizeof(result));
}

ORVEL_MATRIX_INLINE void TransposePlain(const float* source, float* destination)
{
    float result[16];
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            result[row + 4 * column] = source[column + 4 * row];
    std::memcpy(destination, result, sizeof(result));
}

ORVEL_MATRIX_INLINE void MultiplyArrayWithBasePlain(const float* base, const float* a, const float* b, float* output,
                                       size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        float product[16];
        MultiplyPlain(a + 16 * i, b + 16 * i, product);
        MultiplyPlain(base, product, output + 16 * i);
    }
}

#if ORVEL_MATRIX_KERNELS_SSE2
// ---- SSE2 versions --------------------------------------------------------------------------
// Separate mulps and addps: SSE2 has no fused multiply-add, so the rounding of every product is
// the one the plain version gets.

struct Columns
{
    __m128 c0, c1, c2, c3;
};

ORVEL_MATRIX_INLINE Columns LoadColumns(const float* m)
{
    return {_mm_loadu_ps(m), _mm_loadu_ps(m + 4), _mm_loadu_ps(m + 8), _mm_loadu_ps(m + 12)};
}

ORVEL_MATRIX_INLINE void StoreColumns(float* m, const Columns& c)
{
    _mm_storeu_ps(m, c.c0);
    _mm_storeu_ps(m + 4, c.c1);
    _mm_storeu_ps(m + 8, c.c2);
    _mm_storeu_ps(m + 12, c.c3);
}

template <int kLane>
ORVEL_MATRIX_INLINE __m128 Splat(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(kLane, kLane, kLane, kLane));
}

ORVEL_MATRIX_INLINE __m128 MultiplyColumnVector(const Columns& a, __m128 bColumn)
{
    __m128 sum = _mm_mul_ps(a.c0, Splat<0>(bColumn));
    sum = _mm_add_ps(sum, _mm_mul_ps(a.c1, Splat<1>(bColumn)));
    sum = _mm_add_ps(sum, _mm_mul_ps(a.c2, Splat<2>(bColumn)));
    sum = _mm_add_ps(sum, _mm_mul_ps(a.c3, Splat<3>(bColumn)));
    return sum;
}

ORVEL_MATRIX_INLINE Columns MultiplyVector(const Columns& a, const Columns& b)
{
    return {MultiplyColumnVector(a, b.c0), MultiplyColumnVector(a, b.c1), MultiplyColumnVector(a, b.c2),
            MultiplyColumnVector(a, b.c3)};
}

ORVEL_MATRIX_INLINE void CopyVector(const float* source, float* destination)
{
    // All four loads before any store: any overlap of the two matrices is allowed.
    const Columns c = LoadColumns(source);
    StoreColumns(destination, c);
}

ORVEL_MATRIX_INLINE void TransposeVector(const float* source, float* destination)
{
    Columns c = LoadColumns(source);
    _MM_TRANSPOSE4_PS(c.c0, c.c1, c.c2, c.c3);
    StoreColumns(destination, c);
}

ORVEL_MATRIX_INLINE void MultiplyMatricesVector(const float* a, const float* b, float* output)
{
    const Columns columnsB = LoadColumns(b);
    const Columns columnsA = LoadColumns(a);
    StoreColumns(output, MultiplyVector(columnsA, columnsB));
}

// An out-of-order core overlaps one matrix's loads with the previous one's arithmetic by itself,
// so the loop needs no hand pipelining; each iteration reads a[i] and b[i] in full before it
// writes output[i], which is what makes output == a safe.
ORVEL_MATRIX_INLINE void MultiplyArrayWithBaseVector(const float* base, const float* a, const float* b, float* output,
                                        size_t count)
{
    const Columns columnsBase = LoadColumns(base);
    for (size_t i = 0; i < count; ++i)
    {
        const Columns columnsA = LoadColumns(a + 16 * i);
        const Columns columnsB = LoadColumns(b + 16 * i);
        const Columns product = MultiplyVector(columnsA, columnsB);
        StoreColumns(output + 16 * i, MultiplyVector(columnsBase, product));
    }
}
#endif

__attribute__((noinline, cold)) void ReportNullBatchArgument()
{
    ORVEL_ERROR("MultiplyMatrixArrayWithBase4x4: a null matrix pointer was given; nothing was written");
}

ORVEL_MATRIX_INLINE bool BatchArgumentsUsable(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                 const Matrix4x4f* output, size_t count)
{
    if (count == 0)
        return false;
    if (base == nullptr || a == nullptr || b == nullptr || output == nullptr)
    {
        ReportNullBatchArgument();
        return false;
    }
    return true;
}
} // namespace

// ---- Plain entry points ---------------------------------------------------------------------

void CopyMatrix4x4_Plain(const float* source, float* destination)
{
    std::memmove(destination, source, 16 * sizeof(float));
}

void TransposeMatrix4x4_Plain(const float* source, float* destination)
{
    TransposePlain(source, destination);
}

void MultiplyMatrices4x4_Plain(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* output)
{
    MultiplyPlain(a->GetPtr(), b->GetPtr(), output->GetPtr());
}

void MultiplyMatrixArrayWithBase4x4_Plain(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                          Matrix4x4f* output, size_t count)
{
    if (BatchArgumentsUsable(base, a, b, output, count))
        MultiplyArrayWithBasePlain(base->GetPtr(), a->GetPtr(), b->GetPtr(), output->GetPtr(), count);
}

// ---- Vector entry points (the plain code where there is no vector unit) ---------------------

#if ORVEL_MATRIX_KERNELS_SSE2
#define ORVEL_MATRIX_KERNEL(vectorCall, plainCall) vectorCall
#else
#define ORVEL_MATRIX_KERNEL(vectorCall, plainCall) plainCall
#endif

bool HasVectorMatrixKernels()
{
    return ORVEL_MATRIX_KERNELS_SSE2 != 0;
}

void CopyMatrix4x4_Vector(const float* source, float* destination)
{
    ORVEL_MATRIX_KERNEL(CopyVector(source, destination), CopyMatrix4x4_Plain(source, destination));
}

void TransposeMatrix4x4_Vector(const float* source, float* destination)
{
    ORVEL_MATRIX_KERNEL(TransposeVector(source, destination), TransposePlain(source, destination));
}

void MultiplyMatrices4x4_Vector(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* output)
{
    ORVEL_MATRIX_KERNEL(MultiplyMatricesVector(a->GetPtr(), b->GetPtr(), output->GetPtr()),
                        MultiplyPlain(a->GetPtr(), b->GetPtr(), output->GetPtr()));
}

void MultiplyMatrixArrayWithBase4x4_Vector(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                           Matrix4x4f* output, size_t count)
{
    if (!BatchArgumentsUsable(base, a, b, output, count))
        return;
    ORVEL_MATRIX_KERNEL(MultiplyArrayWithBaseVector(base->GetPtr(), a->GetPtr(), b->GetPtr(), output->GetPtr(), count),
                        MultiplyArrayWithBasePlain(base->GetPtr(), a->GetPtr(), b->GetPtr(), output->GetPtr(), count));
}

// ---- Default entry points: the vector code, without a second call -----------------------------

void CopyMatrix4x4(const float* source, float* destination)
{
    ORVEL_MATRIX_KERNEL(CopyVector(source, destination), CopyMatrix4x4_Plain(source, destination));
}

void TransposeMatrix4x4(const float* source, float* destination)
{
    ORVEL_MATRIX_KERNEL(TransposeVector(source, destination), TransposePlain(source, destination));
}

void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* output)
{
    ORVEL_MATRIX_KERNEL(MultiplyMatricesVector(a->GetPtr(), b->GetPtr(), output->GetPtr()),
                        MultiplyPlain(a->GetPtr(), b->GetPtr(), output->GetPtr()));
}

void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                    Matrix4x4f* output, size_t count)
{
    if (!BatchArgumentsUsable(base, a, b, output, count))
        return;
    ORVEL_MATRIX_KERNEL(MultiplyArrayWithBaseVector(base->GetPtr(), a->GetPtr(), b->GetPtr(), output->GetPtr(), count),
                        MultiplyArrayWithBasePlain(base->GetPtr(), a->GetPtr(), b->GetPtr(), output->GetPtr(), count));
}

#undef ORVEL_MATRIX_KERNEL

#undef ORVEL_MATRIX_INLINE
