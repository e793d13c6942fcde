/*
 * Checks the 4×4 matrix copy, transpose, multiply and batched multiply kernels against hand-worked
 * results, against each other and against memmove. Except for the first and last tests, each test
 * loops over one table of function pointers, so the vector, plain and default versions face the
 * same expectations. Inputs come from fixed seeds or from values picked to expose rounding, and
 * results are mostly compared by bit pattern, which tells 0 from -0. The last test runs the vector
 * and plain versions side by side on misaligned matrices.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/MatrixKernels.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Tests/KernelTestData.h"

namespace
{
// One implementation of the kernels behind common signatures; name goes into SCOPED_TRACE so a
// failure says which one broke.
struct MatrixKernelSet
{
    const char* name;
    void (*copy)(const float*, float*);
    void (*transpose)(const float*, float*);
    void (*multiply)(const Matrix4x4f*, const Matrix4x4f*, Matrix4x4f*);
    // Arguments are base, a, b, output and a count in matrices; output[i] is base × (a[i] × b[i]).
    void (*multiplyArray)(const Matrix4x4f*, const Matrix4x4f*, const Matrix4x4f*, Matrix4x4f*, size_t);
};

const MatrixKernelSet kKernelSets[] = {
    {"vector", &CopyMatrix4x4_Vector, &TransposeMatrix4x4_Vector, &MultiplyMatrices4x4_Vector,
     &MultiplyMatrixArrayWithBase4x4_Vector},
    {"plain", &CopyMatrix4x4_Plain, &TransposeMatrix4x4_Plain, &MultiplyMatrices4x4_Plain,
     &MultiplyMatrixArrayWithBase4x4_Plain},
    {"default", &CopyMatrix4x4, &TransposeMatrix4x4, &MultiplyMatrices4x4, &MultiplyMatrixArrayWithBase4x4},
};

// Each inner brace is a column, not a row. The 64 bytes are copied straight into m_Data, so the
// fourth brace lands in elements 12 to 15, where the translation lives.
Matrix4x4f FromColumns(const float (&columns)[4][4])
{
    Matrix4x4f m;
    std::memcpy(m.m_Data, columns, sizeof(columns));
    return m;
}

// Matrices placed 4 bytes past a 16-byte boundary: the kernels must not assume vector alignment.
class MisalignedMatrices
{
public:
    // The 32 spare bytes cover the shift below, which is at most 15 bytes.
    explicit MisalignedMatrices(size_t count) : m_Storage(count * sizeof(Matrix4x4f) + 32)
    {
        unsigned char* base = m_Storage.data();
        // Stops at an address that leaves remainder 4 when divided by 16: a buffer starting at
        // remainder 0 moves 4 bytes, one at remainder 5 moves the full 15. Floats stay aligned to
        // 4 while 16-byte vector loads do not.
        while (reinterpret_cast<uintptr_t>(base) % 16 != 4)
            ++base;
        m_Matrices = reinterpret_cast<Matrix4x4f*>(base);
        // Placement new starts the matrices' lifetimes inside the byte buffer, so they can be
        // assigned to like ordinary objects.
        for (size_t i = 0; i < count; ++i)
            new (base + i * sizeof(Matrix4x4f)) Matrix4x4f();
    }
    Matrix4x4f* data() { return m_Matrices; }
    Matrix4x4f& operator[](size_t i) { return m_Matrices[i]; }

private:
    std::vector<unsigned char> m_Storage;
    // Points into the heap buffer of m_Storage, so that vector must not be resized after
    // construction.
    Matrix4x4f* m_Matrices = nullptr;
};
} // namespace

TEST(MatrixKernels, VectorVersionsExistOnThisProcessor)
{
#if defined(__SSE2__)
    // The build's SSE2 macro decides the expected answer, so the query must agree with the target
    // the test was compiled for.
    EXPECT_TRUE(HasVectorMatrixKernels());
#else
    EXPECT_FALSE(HasVectorMatrixKernels());
#endif
}

// Column-major with column vectors: translation × scale scales first, so the translation stays
// as given; the other order scales the translation too.
TEST(MatrixKernels, ProductAppliesTheRightHandMatrixFirst)
{
    const Matrix4x4f translation = TranslationMatrix(1, 2, 3);
    const Matrix4x4f scale = ScaleMatrix(2, 3, 4);
    const Matrix4x4f translateAfterScale = FromColumns({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {1, 2, 3, 1}});
    // The scale also multiplies the translation column: 2·1, 3·2 and 4·3 give 2, 6 and 12.
    const Matrix4x4f scaleAfterTranslate = FromColumns({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {2, 6, 12, 1}});
    for (const MatrixKernelSet& set : kKernelSets)
    {
        SCOPED_TRACE(set.name);
        Matrix4x4f out;
        set.multiply(&translation, &scale, &out);
        EXPECT_TRUE(SameBits(&translateAfterScale, &out, 64));
        set.multiply(&scale, &translation, &out);
        EXPECT_TRUE(SameBits(&scaleAfterTranslate, &out, 64));
    }
}

// Values chosen so that another summation order or a fused multiply-add changes the result:
// ((1 + 1e8) − 1e8) + 1 is 1 in float, while (1 + (1e8 − 1e8)) + 1 is 2 and ((1 + 1) + 1e8) − 1e8
// is 0; (1 + 2^-12)² rounds to 1 + 2^-11 before the addition, so the sum is 0, not 2^-24.
TEST(MatrixKernels, ProductSumsInTheWrittenOrderWithRoundedProducts)
{
    const float e = 1.0f / 4096.0f;
    Matrix4x4f a, b;
    // Row 0 of a meets a column of ones in b, so element (0, 0) sums 1, 1e8, -1e8 and 1 in that
    // order. Floats near 1e8 are 8 apart, so the first 1 is lost and only the last survives.
    a.Get(0, 0) = 1.0f;
    a.Get(0, 1) = 1e8f;
    a.Get(0, 2) = -1e8f;
    a.Get(0, 3) = 1.0f;
    for (int r = 0; r < 4; ++r)
        b.Get(r, 0) = 1.0f;
    // Element (1, 1) is -(1 + 2^-11) + (1 + 2^-12)². The exact square ends in 2^-24, half a float
    // step above 1, and the tie rounds to even, dropping it. A fused step would keep it. The
    // remaining two terms rest on the zeros of a default-built matrix.
    a.Get(1, 0) = -(1.0f + 2.0f * e);
    a.Get(1, 1) = 1.0f + e;
    b.Get(0, 1) = 1.0f;
    b.Get(1, 1) = 1.0f + e;
    for (const MatrixKernelSet& set : kKernelSets)
    {
        SCOPED_TRACE(set.name);
        Matrix4x4f out;
        set.multiply(&a, &b, &out);
        EXPECT_EQ(out.Get(0, 0), 1.0f);
        // Zero bits mean +0 exactly; -0 would be 0x80000000 and fail.
        EXPECT_EQ(FloatBits(out.Get(1, 1)), 0u);
        // The batched product composes the same rule: identity base, identity right-hand side.
        const Matrix4x4f identity = IdentityMatrix();
        set.multiplyArray(&identity, &a, &b, &out, 1);
        EXPECT_EQ(out.Get(0, 0), 1.0f);
        EXPECT_EQ(FloatBits(out.Get(1, 1)), 0u);
    }
}

TEST(MatrixKernels, IdentityOnEitherSideAndOutputAliasingEitherInput)
{
    // The generator lives outside the loop over sets, so each set sees different matrices, but the
    // fixed seed repeats them from run to run.
    KernelRandom random(11);
    const Matrix4x4f identity = IdentityMatrix();
    for (const MatrixKernelSet& set : kKernelSets)
    {
        SCOPED_TRACE(set.name);
        for (int trial = 0; trial < 50; ++trial)
        {
            // Ordinary values only: with an infinity, the 0 · inf terms of the identity product
            // would turn elements into NaN.
            const Matrix4x4f a = random.Matrix(false);
            const Matrix4x4f b = random.Matrix(false);
            Matrix4x4f out;
            set.multiply(&identity, &a, &out);
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ(out[i], a[i]) << "identity × a, element " << i;
            set.multiply(&a, &identity, &out);
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ(out[i], a[i]) << "a × identity, element " << i;

            // The separate-output result is the reference for the aliased calls. Column 1 of the
            // product still needs column 0 of a, so a kernel that stored its first column before
            // reading all of a would fail here. With b as output, the four floats of a column must
            // be read before any is replaced.
            Matrix4x4f expected;
            set.multiply(&a, &b, &expected);
            Matrix4x4f intoA = a;
            set.multiply(&intoA, &b, &intoA);
            ASSERT_TRUE(SameBits(&expected, &intoA, 64)) << "output is a";
            Matrix4x4f intoB = b;
            set.multiply(&a, &intoB, &intoB);
            ASSERT_TRUE(SameBits(&expected, &intoB, 64)) << "output is b";
            Matrix4x4f square;
            set.multiply(&a, &a, &square);
            Matrix4x4f squareInPlace = a;
            set.multiply(&squareInPlace, &squareInPlace, &squareInPlace);
            ASSERT_TRUE(SameBits(&square, &squareInPlace, 64)) << "output is a and b";
        }
    }
}

TEST(MatrixKernels, TransposeSwapsRowsAndColumnsAndTwiceInPlaceRestores)
{
    KernelRandom random(12);
    for (const MatrixKernelSet& set : kKernelSets)
    {
        SCOPED_TRACE(set.name);
        const Matrix4x4f start = random.Matrix(true);
        Matrix4x4f transposed;
        set.transpose(start.m_Data, transposed.m_Data);
        // Comparing bits rather than values lets a lost sign on zero show up among the extreme
        // inputs.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(FloatBits(transposed.Get(r, c)), FloatBits(start.Get(c, r))) << r << "," << c;

        Matrix4x4f m = start;
        // In place, element (0, 1) has to be read before (1, 0) is written over it, and the other
        // way round.
        set.transpose(m.m_Data, m.m_Data);
        EXPECT_TRUE(SameBits(&transposed, &m, 64)) << "in place";
        set.transpose(m.m_Data, m.m_Data);
        EXPECT_TRUE(SameBits(&start, &m, 64)) << "in place twice";
    }
}

// The copy moves bytes, never values through arithmetic: a signalling NaN's pattern survives, and
// overlapping source and destination (by one float either way) behave like memmove.
TEST(MatrixKernels, CopyMovesTheBytesWithAnyOverlap)
{
    KernelRandom random(13);
    for (const MatrixKernelSet& set : kKernelSets)
    {
        SCOPED_TRACE(set.name);
        // Shifts count floats. The source is floats 10 to 25, so the destination starts between 7
        // and 26 and ends by 41, inside the buffer. Shift 0 copies onto itself, and 16 starts
        // right where the source ends, without overlap.
        for (int shift : {-3, -1, 0, 1, 5, 16})
        {
            float buffer[48], expected[48];
            // Every seventh word has a full exponent, a clear quiet bit and a small non-zero
            // payload, which makes it a signalling NaN. Words 14 and 21 fall inside the copied
            // range.
            for (uint32_t i = 0; i < 48; ++i)
                buffer[i] = FloatFromBits(i % 7 == 0 ? 0x7F800001u + i : random.Word());
            std::memcpy(expected, buffer, sizeof(buffer));
            std::memmove(expected + 10 + shift, expected + 10, 64);
            set.copy(buffer + 10, buffer + 10 + shift);
            // The whole buffer is compared, so a write outside the 16 destination floats fails
            // too.
            EXPECT_TRUE(SameBits(expected, buffer, sizeof(buffer))) << "shift " << shift;
        }
    }
}

TEST(MatrixKernels, BatchedProductWithIdentitiesAndInPlace)
{
    KernelRandom random(14);
    const Matrix4x4f identity = IdentityMatrix();
    for (const MatrixKernelSet& set : kKernelSets)
    {
        SCOPED_TRACE(set.name);
        Matrix4x4f a = identity, out;
        set.multiplyArray(&identity, &a, &identity, &out, 1);
        EXPECT_TRUE(SameBits(&identity, &out, 64));

        // Nine leaves one matrix over for a loop that works in steps of 2, 4 or 8.
        constexpr size_t kCount = 9;
        const Matrix4x4f base = random.Matrix(false);
        std::vector<Matrix4x4f> bones(kCount), bindPoses(kCount), separate(kCount);
        for (size_t i = 0; i < kCount; ++i)
        {
            bones[i] = random.Matrix(false);
            bindPoses[i] = random.Matrix(false);
        }
        set.multiplyArray(&base, bones.data(), bindPoses.data(), separate.data(), kCount);
        // Each result is base × (a × b), not (base × a) × b: the two differ in their roundings.
        for (size_t i = 0; i < kCount; ++i)
        {
            Matrix4x4f product, expected;
            // The plain multiply is the reference for all sets, so this also ties each batched
            // version to the plain rounding.
            MultiplyMatrices4x4_Plain(&bones[i], &bindPoses[i], &product);
            MultiplyMatrices4x4_Plain(&base, &product, &expected);
            ASSERT_TRUE(SameBits(&expected, &separate[i], 64)) << "matrix " << i;
        }
        // Overwrites bones, so it has to come after the loop above, which still reads the original
        // values.
        set.multiplyArray(&base, bones.data(), bindPoses.data(), bones.data(), kCount);
        EXPECT_TRUE(SameBits(separate.data(), bones.data(), kCount * 64)) << "output is the array a";
    }
}

// Empty batches are no work; null pointers are reported and change nothing.
TEST(MatrixKernels, BatchedProductRejectsNullPointersAndIgnoresCountZero)
{
    const Matrix4x4f identity = IdentityMatrix();
    for (const MatrixKernelSet& set : kKernelSets)
    {
        SCOPED_TRACE(set.name);
        Matrix4x4f out = TranslationMatrix(5, 6, 7);
        const Matrix4x4f before = out;
        {
            CapturedReports reports;
            // All pointers are valid here, so the zero count alone must cause the silent return.
            set.multiplyArray(&identity, &identity, &identity, &out, 0);
            EXPECT_TRUE(reports.Empty());
        }
        struct Case
        {
            const Matrix4x4f* base;
            const Matrix4x4f* a;
            const Matrix4x4f* b;
            Matrix4x4f* output;
        };
        // One null per row, so each pointer's check is exercised by itself.
        const Case cases[] = {{nullptr, &identity, &identity, &out},
                              {&identity, nullptr, &identity, &out},
                              {&identity, &identity, nullptr, &out},
                              {&identity, &identity, &identity, nullptr}};
        for (const Case& c : cases)
        {
            CapturedReports reports;
            // The count is 3 although each pointer addresses a single matrix: the null check must
            // come before any element is read or written.
            set.multiplyArray(c.base, c.a, c.b, c.output, 3);
            EXPECT_TRUE(reports.Contains(
                "MultiplyMatrixArrayWithBase4x4: a null matrix pointer was given; nothing was written"));
        }
        EXPECT_TRUE(SameBits(&before, &out, 64));
    }
}

// The engine's floating-point contract: subnormal inputs and results are kept, not flushed.
TEST(MatrixKernels, SubnormalsAreKept)
{
    // 2^-70 is a normal float, but its square 2^-140 lies below the smallest normal, 2^-126, and
    // is still exactly representable as a subnormal. This tests results, while the matrix below
    // tests inputs.
    const float tiny = std::ldexp(1.0f, -70);
    const Matrix4x4f identity = IdentityMatrix();
    Matrix4x4f subnormal = IdentityMatrix();
    subnormal[3] = std::numeric_limits<float>::denorm_min();
    subnormal[12] = -std::ldexp(1.0f, -140);
    const Matrix4x4f tinyScale = ScaleMatrix(tiny, tiny, 1.0f);
    for (const MatrixKernelSet& set : kKernelSets)
    {
        SCOPED_TRACE(set.name);
        Matrix4x4f out;
        set.multiply(&identity, &subnormal, &out);
        // Products such as 0 · -2^-140 give -0, but adding a +0 term brings the sum back to +0, so
        // the bit comparison holds.
        EXPECT_TRUE(SameBits(&subnormal, &out, 64));
        set.multiply(&tinyScale, &tinyScale, &out);
        EXPECT_EQ(out[0], std::ldexp(1.0f, -140));
        EXPECT_EQ(out[5], std::ldexp(1.0f, -140));
    }
}

// The vector and plain versions give the same bits on every input, misaligned matrices included.
TEST(MatrixKernels, VectorAndPlainAgreeBitForBit)
{
    KernelRandom random(15);
    constexpr size_t kCount = 7;
    MisalignedMatrices base(1), a(kCount), b(kCount), vectorOut(kCount), plainOut(kCount);
    for (int trial = 0; trial < 300; ++trial)
    {
        // Three trials in four use extreme values. Their products can become NaN, and since
        // SameBits compares words, the NaN's sign and payload must match as well. The ordinary
        // trials keep sums finite, where rounding differences show.
        const bool extremes = trial % 4 != 0;
        base[0] = random.Matrix(extremes);
        for (size_t i = 0; i < kCount; ++i)
        {
            a[i] = random.Matrix(extremes);
            b[i] = random.Matrix(extremes);
        }
        MultiplyMatrices4x4_Vector(&a[0], &b[0], &vectorOut[0]);
        MultiplyMatrices4x4_Plain(&a[0], &b[0], &plainOut[0]);
        ASSERT_TRUE(SameBits(&plainOut[0], &vectorOut[0], 64)) << "product, trial " << trial;

        TransposeMatrix4x4_Vector(a[1].m_Data, vectorOut[1].m_Data);
        TransposeMatrix4x4_Plain(a[1].m_Data, plainOut[1].m_Data);
        ASSERT_TRUE(SameBits(&plainOut[1], &vectorOut[1], 64)) << "transpose, trial " << trial;

        // A copy has one right answer, so it is compared with its source instead of the plain
        // version.
        CopyMatrix4x4_Vector(a[2].m_Data, vectorOut[2].m_Data);
        ASSERT_TRUE(SameBits(&a[2], &vectorOut[2], 64)) << "copy, trial " << trial;

        // Cycles through batch sizes 1 to 7: trial 0 gives 1, trial 6 gives 7, trial 7 gives 1
        // again. As 4 and 7 share no factor, each size meets both ordinary and extreme inputs.
        const size_t count = 1 + static_cast<size_t>(trial) % kCount;
        MultiplyMatrixArrayWithBase4x4_Vector(&base[0], a.data(), b.data(), vectorOut.data(), count);
        MultiplyMatrixArrayWithBase4x4_Plain(&base[0], a.data(), b.data(), plainOut.data(), count);
        // Only the first count matrices are compared; later slots may hold results of earlier
        // calls.
        ASSERT_TRUE(SameBits(plainOut.data(), vectorOut.data(), count * 64)) << "batched, trial " << trial;
    }
}
