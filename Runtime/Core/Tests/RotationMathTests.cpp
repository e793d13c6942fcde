// Rotation and TRS maths: conventions (layout, Euler order, Hamilton product), conversions and
// their round trips, inverses, interpolation and the degenerate inputs of each operation.
#include "Runtime/Core/RotationMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"

namespace
{
constexpr float kHalfPi = kPi * 0.5f;
constexpr float kTwoPi = kPi * 2.0f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

::testing::AssertionResult MatricesNear(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    for (int i = 0; i < 16; ++i)
    {
        // Written as a negated <= because a comparison with NaN is false: a NaN element fails
        // here, while a plain > would let it through. A tolerance of 0 asks for equal values,
        // though 0 and -0 still match.
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i];
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult MatricesNear(const Matrix3x3f& a, const Matrix3x3f& b, float tolerance)
{
    for (int i = 0; i < 9; ++i)
    {
        // The index in the failure message is row + 3 · column, so element 5 is row 2 of column 1.
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i];
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult VectorsNear(const Vector3f& a, const Vector3f& b, float tolerance)
{
    // The three comparisons must all be true to succeed, so a NaN component falls through to the
    // failure.
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                         << b.y << ", " << b.z << ")";
}

// Same rotation: q and −q both pass.
::testing::AssertionResult SameRotation(const Quaternionf& a, const Quaternionf& b, float tolerance)
{
    // For unit quaternions the dot product is the cosine of half the angle between the rotations,
    // and its sign only tells q from −q.
    const float dot = std::fabs(Dot(a, b));
    // A cosine is flat near 1, so the tolerance is not an angle: 1e-6 admits a half angle of about
    // 0.0014, a turn of about 0.0028 rad. The second test keeps a at unit length; a squared length
    // changes twice as fast as the length, hence the factor 2.
    if (std::fabs(dot - 1.0f) <= tolerance && std::fabs(SqrMagnitude(a) - 1.0f) <= 2.0f * tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

// Single-axis rotations written out by hand, independent of the code under test.
Matrix3x3f RotationX(float a)
{
    // Get takes row, then column. A positive angle turns +y towards +z: column 1 becomes (0, cos,
    // sin).
    Matrix3x3f m = Matrix3x3f::identity();
    m.Get(1, 1) = std::cos(a);
    m.Get(1, 2) = -std::sin(a);
    m.Get(2, 1) = std::sin(a);
    m.Get(2, 2) = std::cos(a);
    return m;
}
Matrix3x3f RotationY(float a)
{
    // The minus sign sits below the diagonal here, unlike in the x and z forms, because a positive
    // turn about y takes +z towards +x: column 2 becomes (sin, 0, cos).
    Matrix3x3f m = Matrix3x3f::identity();
    m.Get(0, 0) = std::cos(a);
    m.Get(0, 2) = std::sin(a);
    m.Get(2, 0) = -std::sin(a);
    m.Get(2, 2) = std::cos(a);
    return m;
}
Matrix3x3f RotationZ(float a)
{
    // A positive angle turns +x towards +y: column 0 becomes (cos, sin, 0).
    Matrix3x3f m = Matrix3x3f::identity();
    m.Get(0, 0) = std::cos(a);
    m.Get(0, 1) = -std::sin(a);
    m.Get(1, 0) = std::sin(a);
    m.Get(1, 1) = std::cos(a);
    return m;
}

// fmod keeps the sign of its first argument, so a negative angle leaves a negative remainder and
// needs one turn added: −0.5 becomes about 5.783. A tiny negative angle can round up to 2π itself,
// which AngleDistance still counts as next to 0.
float WrapToTwoPi(float angle)
{
    angle = std::fmod(angle, kTwoPi);
    return angle < 0.0f ? angle + kTwoPi : angle;
}

// Angular distance modulo 2π.
float AngleDistance(float a, float b)
{
    // Both angles are brought into one turn first, then the shorter way round is taken: 0.01 and
    // 2π − 0.01 differ by about 6.263 directly but by 0.02 across zero.
    const float d = std::fabs(WrapToTwoPi(a) - WrapToTwoPi(b));
    return std::fmin(d, kTwoPi - d);
}

// Angles are in radians. EulerToQuaternion and SetTRS are under test themselves, so a check that
// needs an independent reference has to take it from elsewhere, as the Euler order test does with
// the hand-written rotations above.
Matrix4x4f SampleTRS(const Vector3f& position, const Vector3f& euler, const Vector3f& scale)
{
    Matrix4x4f m;
    m.SetTRS(position, EulerToQuaternion(euler), scale);
    return m;
}

// A deterministic spread of rotations for round trips.
std::vector<Quaternionf> SampleRotations()
{
    // The hand-picked entries come first so that the special cases are there whatever the
    // generator below yields. A half turn has w = 0, so a conversion that divides by w cannot
    // handle it.
    std::vector<Quaternionf> result = {
        Quaternionf::identity(),
        AxisAngleToQuaternion({1, 0, 0}, kPi),             // trace −1, x largest
        AxisAngleToQuaternion({0, 1, 0}, kPi),             // y largest
        AxisAngleToQuaternion({0, 0, 1}, kPi),             // z largest
        AxisAngleToQuaternion({1, 1, 0}, 3.0f),            // trace < 0 off-axis
        AxisAngleToQuaternion({0.2f, -0.5f, 0.9f}, 2.5f),
        AxisAngleToQuaternion({-1, 2, 3}, 0.001f),
    };
    // A fixed seed gives the same sequence on each run, and the unsigned type makes the overflow
    // in the multiplication wrap instead of being undefined.
    unsigned state = 12345u;
    // Drops the low 8 bits, the weakest ones of a generator of this kind. The remaining 24 fit a
    // float exactly, so the result lies in [−1, 1): the largest value, 2^24 − 1, gives 1 − 2^−23.
    const auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    };
    // C++ leaves the evaluation order of the four arguments open, so which component gets which
    // number may depend on the compiler. The round trips hold for any rotation, but no test should
    // expect particular values from this part of the list.
    for (int i = 0; i < 40; ++i)
        result.push_back(Normalize(Quaternionf(next(), next(), next(), next())));
    return result;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Layout and TRS construction

TEST(RotationMathMatrix, ColumnMajorLayoutWithTranslationInElements12To14)
{
    Matrix4x4f t;
    t.SetTranslate({1, 2, 3});
    EXPECT_EQ(t[12], 1.0f);
    EXPECT_EQ(t[13], 2.0f);
    EXPECT_EQ(t[14], 3.0f);
    // The same element addressed by row and column: the index is row + 4 · column, so (0, 3) is
    // element 12.
    EXPECT_EQ(t.Get(0, 3), 1.0f);
    EXPECT_EQ(t[15], 1.0f);
    EXPECT_EQ(t[3], 0.0f); // row 3 of column 0, not the translation

    // A quarter turn about z scaled by (2, 3, 4): column 0 is the x axis turned to +y, times 2.
    Matrix4x4f m;
    m.SetTRS({5, 6, 7}, AxisAngleToQuaternion({0, 0, 1}, kHalfPi), {2, 3, 4});
    EXPECT_TRUE(VectorsNear(m.GetAxisX(), {0, 2, 0}, 1e-6f));
    // The y axis turned by a quarter about z points to −x, times its own scale 3. Scaling after
    // the rotation would give −2 here instead, so the unequal factors reveal the order.
    EXPECT_TRUE(VectorsNear(m.GetAxisY(), {-3, 0, 0}, 1e-6f));
    EXPECT_TRUE(VectorsNear(m.GetAxisZ(), {0, 0, 4}, 1e-6f));
    EXPECT_TRUE(VectorsNear(m.GetPosition(), {5, 6, 7}, 0.0f));
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[7], 0.0f);
    EXPECT_EQ(m[11], 0.0f);
    EXPECT_EQ(m[15], 1.0f);

    // TRS applies scale, then rotation, then translation.
    const Vector3f p(1, 1, 1);
    // Traced: (1, 1, 1) scales to (2, 3, 4), the quarter turn maps (x, y) to (−y, x) and gives
    // (−3, 2, 4), and the translation makes it (2, 8, 11).
    EXPECT_TRUE(VectorsNear(m.MultiplyPoint3(p), Vector3f(-3, 2, 4) + Vector3f(5, 6, 7), 1e-5f));
    // A direction has no position, so the same input stops at (−3, 2, 4).
    EXPECT_TRUE(VectorsNear(m.MultiplyVector3(p), Vector3f(-3, 2, 4), 1e-5f));

    Matrix3x3f r = QuaternionToMatrix3x3(AxisAngleToQuaternion({0, 0, 1}, kHalfPi));
    EXPECT_NEAR(r.Get(1, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(r[1], 1.0f, 1e-6f); // row 1, column 0 is index 1 + 3·0
}

TEST(RotationMathMatrix, ThreeByThreeAndFourByFourConvert)
{
    Matrix4x4f m = SampleTRS({1, 2, 3}, {0.3f, 0.4f, 0.5f}, {1, 2, 3});
    const Matrix3x3f upper = Matrix3x3f::FromMatrix4x4(m);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(upper.Get(r, c), m.Get(r, c));
    const Matrix4x4f back = Matrix4x4f::FromMatrix3x3(upper);
    // The 3x3 part cannot carry a translation, so the way back fills the last column with (0, 0,
    // 0, 1). The bottom row of a TRS matrix already has that form, which leaves the position as
    // the only difference. Tolerance 0 holds because elements are only copied.
    Matrix4x4f expected = m;
    expected.SetPosition(Vector3f::zero());
    EXPECT_TRUE(MatricesNear(back, expected, 0.0f));
}

TEST(RotationMathMatrix, TranslateAndScalePostMultiply)
{
    // Unequal scales, one of them negative, together with a rotation about three axes make
    // multiplying from the left and from the right give different results, so a swapped order
    // cannot pass.
    const Matrix4x4f m = SampleTRS({1, -2, 3}, {0.7f, -1.1f, 2.0f}, {2, 0.5f, -1});
    const Vector3f v(0.25f, -4.0f, 9.0f);

    Matrix4x4f translated = m;
    // Multiplying from the right means v is measured along m's own rotated and scaled axes; adding
    // v straight to the position would be the other order.
    translated.Translate(v);
    Matrix4x4f translation;
    translation.SetTranslate(v);
    EXPECT_TRUE(MatricesNear(translated, m * translation, 1e-5f));

    Matrix4x4f scaled = m;
    // From the right, a scale multiplies the columns by v.x, v.y and v.z and leaves the position
    // alone; from the left it would scale rows, and the position with them.
    scaled.Scale(v);
    Matrix4x4f scale;
    scale.SetScale(v);
    EXPECT_TRUE(MatricesNear(scaled, m * scale, 1e-5f));

    // TRS is exactly T × R × S built step by step.
    const Quaternionf q = EulerToQuaternion({0.7f, -1.1f, 2.0f});
    // Each step multiplies from the right, so the calls come in the order T, R, S although a point
    // meets the scale first. Reordering them would build a different matrix.
    Matrix4x4f stepwise;
    stepwise.SetTranslate({1, -2, 3});
    stepwise *= QuaternionToMatrix4x4(q);
    stepwise.Scale({2, 0.5f, -1});
    EXPECT_TRUE(MatricesNear(stepwise, m, 1e-6f));
}

TEST(RotationMathMatrix, TRSTimesItsInverseIsIdentity)
{
    struct Pose
    {
        Vector3f position, euler, scale;
    };
    const Pose poses[] = {
        {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        {{10, -20, 30}, {0.3f, 1.2f, -2.5f}, {1, 1, 1}},
        {{1, 2, 3}, {kHalfPi, 0, 0}, {2, 2, 2}},
        {{-5, 0.5f, 7}, {1.0f, 2.0f, 3.0f}, {0.5f, 3, 1.5f}},
        {{4, 4, 4}, {-0.4f, 0.1f, 5.0f}, {-1, 2, 1}}, // mirrored
    };
    for (const Pose& pose : poses)
    {
        SCOPED_TRACE(testing::Message() << "euler " << pose.euler.x << " " << pose.euler.y << " " << pose.euler.z);
        const Matrix4x4f m = SampleTRS(pose.position, pose.euler, pose.scale);

        Matrix4x4f full;
        ASSERT_TRUE(InvertMatrix4x4Full(m, full));
        // The inverse is checked from both sides; the affine form below is only compared with this
        // one, so its correctness rests on these two products.
        EXPECT_TRUE(MatricesNear(m * full, Matrix4x4f::identity(), 1e-5f));
        EXPECT_TRUE(MatricesNear(full * m, Matrix4x4f::identity(), 1e-5f));

        Matrix4x4f affine;
        ASSERT_TRUE(InvertMatrix4x4Affine(m, affine));
        EXPECT_TRUE(MatricesNear(affine, full, 1e-4f));

        const Quaternionf q = EulerToQuaternion(pose.euler);
        Matrix4x4f tr, trInverse;
        // Without scale, the inverse of a pose is the transposed rotation R with translation −Rᵀp.
        // Both calls need the same position and rotation, and the scale of the pose plays no part
        // in this check.
        tr.SetTR(pose.position, q);
        trInverse.SetTRInverse(pose.position, q);
        EXPECT_TRUE(MatricesNear(tr * trInverse, Matrix4x4f::identity(), 1e-5f));
        EXPECT_TRUE(MatricesNear(trInverse * tr, Matrix4x4f::identity(), 1e-5f));
    }
}

TEST(RotationMathMatrix, BasisFormsPlaceVectorsAsColumns)
{
    Matrix4x4f m;
    m.SetBasisTransform({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12});
    // Written in memory order: each group of four is one column, the three axes ending in 0 and
    // the position in 1.
    const float expected[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1};
    // Compares bytes, which is stricter than MatricesNear: even −0 in place of 0 would fail.
    EXPECT_EQ(0, std::memcmp(m.m_Data, expected, sizeof(expected)));
    // m still holds the position (10, 11, 12) from above, so SetBasis has to clear it and not just
    // write the three axes.
    m.SetBasis({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
    EXPECT_TRUE(VectorsNear(m.GetPosition(), Vector3f::zero(), 0.0f));
    EXPECT_EQ(m[15], 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Inverses, determinant, products, comparison, classification

TEST(RotationMathInverse, FullInverseNeedsPivotingAndHandlesProjections)
{
    // A zero in the first pivot position: only row exchange makes this invertible.
    Matrix4x4f permutation;
    permutation.SetBasisTransform({0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 0});
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix4x4Full(permutation, inverse));
    // The inverse of a permutation matrix is its transpose. Only zeros and ones are involved, so
    // the result is expected to be exact.
    Matrix4x4f transposed = permutation;
    transposed.Transpose();
    EXPECT_TRUE(MatricesNear(inverse, transposed, 0.0f));

    // A perspective matrix has the bottom row (0, 0, −1, 0), so this case belongs to the full
    // inverse alone; the affine one is meant for a bottom row of (0, 0, 0, 1).
    Matrix4x4f projection;
    ASSERT_TRUE(projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f));
    ASSERT_TRUE(InvertMatrix4x4Full(projection, inverse));
    EXPECT_TRUE(MatricesNear(projection * inverse, Matrix4x4f::identity(), 1e-4f));

    // In place.
    Matrix4x4f m = SampleTRS({1, 2, 3}, {0.1f, 0.2f, 0.3f}, {2, 3, 4});
    const Matrix4x4f original = m;
    // Input and output are one object here, so the function may not overwrite elements it still
    // has to read.
    ASSERT_TRUE(InvertMatrix4x4Full(m, m));
    EXPECT_TRUE(MatricesNear(original * m, Matrix4x4f::identity(), 1e-5f));
    // m now holds the inverse, which is affine again, so inverting it with the other function has
    // to lead back to the start.
    ASSERT_TRUE(InvertMatrix4x4Affine(m, m));
    EXPECT_TRUE(MatricesNear(m, original, 1e-4f));
}

TEST(RotationMathInverse, SingularOrNaNMatricesGiveFalseAndTheZeroMatrix)
{
    Matrix4x4f zeroColumn = SampleTRS({1, 2, 3}, {0.5f, 0.5f, 0.5f}, {1, 1, 1});
    // Elements 4 to 6 are the upper part of column 1, so the y axis vanishes and the determinant
    // is 0.
    zeroColumn[4] = zeroColumn[5] = zeroColumn[6] = 0.0f;

    // Row 1 becomes (2, 4, 6), twice row 0 with (1, 2, 3): no single row or column is zero, yet
    // the determinant is.
    Matrix4x4f dependentRows = Matrix4x4f::identity();
    for (int c = 0; c < 3; ++c)
    {
        dependentRows.Get(0, c) = static_cast<float>(c + 1);
        dependentRows.Get(1, c) = static_cast<float>(2 * (c + 1));
    }

    Matrix4x4f flat; // scale (1, 0, 1): everything collapses onto a plane
    flat.SetTRS({1, 1, 1}, EulerToQuaternion({0.3f, 0.2f, 0.1f}), {1, 0, 1});

    Matrix4x4f withNaN = Matrix4x4f::identity();
    withNaN[9] = kNaN;
    Matrix4x4f withInfinity = Matrix4x4f::identity();
    withInfinity[0] = std::numeric_limits<float>::infinity();

    // Finite in the upper 3x3, but the translation, or the inverse's elements, are not.
    Matrix4x4f infiniteTranslation = Matrix4x4f::identity();
    infiniteTranslation[13] = std::numeric_limits<float>::infinity();
    Matrix4x4f denormalScale = Matrix4x4f::identity(); // 1 / 1e-39 overflows
    // 1e-39 is not zero, and neither is the determinant, so a test for a zero determinant is not
    // enough: the inverse element would be 1e39, past the largest float of about 3.4e38.
    denormalScale[0] = 1e-39f;

    const Matrix4x4f cases[] = {zeroColumn, dependentRows, flat, withNaN, withInfinity, Matrix4x4f(), infiniteTranslation, denormalScale};
    int index = 0;
    for (const Matrix4x4f& m : cases)
    {
        SCOPED_TRACE(index++);
        // Starting from the identity shows that a failing call really writes zeros. It has to be
        // set again before the second call, because the first one has already cleared it.
        Matrix4x4f out = Matrix4x4f::identity();
        EXPECT_FALSE(InvertMatrix4x4Full(m, out));
        EXPECT_TRUE(MatricesNear(out, Matrix4x4f(), 0.0f));
        out = Matrix4x4f::identity();
        EXPECT_FALSE(InvertMatrix4x4Affine(m, out));
        EXPECT_TRUE(MatricesNear(out, Matrix4x4f(), 0.0f));
    }
}

TEST(RotationMathInverse, ThreeByThreeInverseAndInverseTranspose)
{
    // One negative scale makes this a mirroring matrix with determinant 2 · −3 · 0.5 = −3, so the
    // inverses may not rely on a positive determinant.
    const Matrix3x3f m = Matrix3x3f::FromMatrix4x4(SampleTRS({}, {0.4f, -0.3f, 1.7f}, {2, -3, 0.5f}));
    Matrix3x3f inverse = m;
    ASSERT_TRUE(inverse.Invert());
    EXPECT_TRUE(MatricesNear(m * inverse, Matrix3x3f::identity(), 1e-5f));

    Matrix3x3f inverseTranspose = m;
    ASSERT_TRUE(inverseTranspose.InvertTranspose());
    Matrix3x3f expected = inverse;
    expected.Transpose();
    // Tolerance 0 demands the same bits from both ways, so changing the order of arithmetic in
    // only one of the two functions can break this.
    EXPECT_TRUE(MatricesNear(inverseTranspose, expected, 0.0f));

    // Normals transformed by the inverse transpose stay perpendicular to transformed tangents.
    const Vector3f tangent(1, 1, 0), normal(1, -1, 3);
    // Makes sure the chosen pair is perpendicular to begin with: 1 · 1 + 1 · (−1) + 0 · 3 = 0.
    ASSERT_NEAR(Dot(tangent, normal), 0.0f, 0.0f);
    // For a matrix M the product is tᵀMᵀ · M⁻ᵀn, which reduces to t · n and so stays 0. Using M
    // itself for the normal would not keep it under these unequal scales.
    EXPECT_NEAR(Dot(m.MultiplyVector3(tangent), inverseTranspose.MultiplyVector3(normal)), 0.0f, 1e-5f);

    Matrix3x3f singular;
    singular.SetScale({1, 0, 2});
    EXPECT_FALSE(singular.Invert());
    // The object is its own output, so a failed inversion replaces the old contents with zeros; a
    // caller that needs the matrix afterwards has to keep a copy.
    EXPECT_TRUE(MatricesNear(singular, Matrix3x3f(), 0.0f));
    singular.SetScale({0, 1, 1});
    EXPECT_FALSE(singular.InvertTranspose());
    EXPECT_TRUE(MatricesNear(singular, Matrix3x3f(), 0.0f));
}

TEST(RotationMathInverse, DeterminantInDoublePrecision)
{
    // A rotation contributes 1 and the translation nothing, so the determinant is the product of
    // the scales: 2 · 3 · (−4) = −24.
    EXPECT_NEAR(SampleTRS({9, 8, 7}, {1, 2, 3}, {2, 3, -4}).GetDeterminant(), -24.0f, 1e-4f);
    Matrix4x4f permutation;
    // Swaps the x and y axes. One exchange of columns flips the sign of the identity's
    // determinant, giving −1.
    permutation.SetBasis({0, 1, 0}, {1, 0, 0}, {0, 0, 1});
    EXPECT_EQ(permutation.GetDeterminant(), -1.0f);
    Matrix4x4f projection;
    // With cotangent 2, near 1 and far 3, m10 is −(3 + 1) / (3 − 1) = −2 and m14 is −2 · 3 · 1 /
    // (3 − 1) = −3, the numbers used below.
    projection.SetPerspectiveCotan(2.0f, 1.0f, 3.0f);
    // cot² · (m10·m15 − m14·m11) = 4 · (−2·0 − (−3)·(−1))
    EXPECT_NEAR(projection.GetDeterminant(), -12.0f, 1e-5f);
    EXPECT_NEAR(Matrix3x3f::FromMatrix4x4(SampleTRS({}, {0.3f, 0.2f, 0.1f}, {1, 2, 3})).GetDeterminant(), 6.0f, 1e-5f);

    // 8193² − 8192·8194 = 1, but 8193² = 67125249 has no single-precision form (it rounds to
    // 67125248): products in float would give 0.
    Matrix4x4f nearlySingular = Matrix4x4f::identity();
    nearlySingular.Get(0, 0) = 8193.0f;
    nearlySingular.Get(0, 1) = 8192.0f;
    nearlySingular.Get(1, 0) = 8194.0f;
    nearlySingular.Get(1, 1) = 8193.0f;
    // Exact equality is fair here: the products are whole numbers near 6.7e7, which a double holds
    // without rounding.
    EXPECT_EQ(nearlySingular.GetDeterminant(), 1.0f);
}

TEST(RotationMathMatrix, AffineProductForcesTheBottomRow)
{
    const Matrix4x4f a = SampleTRS({1, 2, 3}, {0.5f, 1.0f, 1.5f}, {2, 1, 0.5f});
    const Matrix4x4f b = SampleTRS({-3, 0, 9}, {-1.0f, 0.2f, 0.7f}, {1, 3, 1});
    Matrix4x4f product;
    // The function treats both bottom rows as (0, 0, 0, 1). These two matrices have that row, so
    // the result has to agree with the full product.
    MultiplyMatrices3x4(a, b, product);
    EXPECT_TRUE(MatricesNear(product, a * b, 1e-5f));

    // Garbage in the bottom rows is ignored, and the output may alias an input.
    Matrix4x4f dirtyA = a, dirtyB = b;
    // Elements 3, 7, 11 and 15 form the bottom row. The full product would mix these values into
    // the other rows, so agreement with a * b below shows they are not read.
    dirtyA[3] = dirtyA[7] = dirtyB[11] = 5.0f;
    dirtyB[15] = 3.0f;
    MultiplyMatrices3x4(dirtyA, dirtyB, dirtyA);
    EXPECT_TRUE(MatricesNear(dirtyA, a * b, 1e-5f));
    EXPECT_EQ(dirtyA[3], 0.0f);
    EXPECT_EQ(dirtyA[15], 1.0f);
}

TEST(RotationMathMatrix, CompareApproximatelyIsStrict)
{
    Matrix4x4f a = Matrix4x4f::identity(), b = a;
    EXPECT_TRUE(CompareApproximately(a, b, 1e-5f));
    // Element 7 belongs to the bottom row, so this also shows that the comparison covers more than
    // the affine part.
    b[7] = 0.5f;
    EXPECT_FALSE(CompareApproximately(a, b, 0.5f)); // a difference equal to the tolerance fails
    EXPECT_TRUE(CompareApproximately(a, b, 0.5001f));
    b[7] = kNaN;
    EXPECT_FALSE(CompareApproximately(a, b, 100.0f));
}

TEST(RotationMathMatrix, ClassifyMatrixScale)
{
    // The kinds are 0 for no scale, 1 for one common factor and 2 for anything else. The factor is
    // reported as 1 for kinds 0 and 2, so it means something only together with the kind.
    struct Case
    {
        Vector3f scale;
        int expectedKind;
        float expectedUniform;
    };
    // The row with 3.0002 differs by 0.0002, more than 1e-4, and still counts as uniform, so the
    // tolerance cannot be absolute: 3.0002 / 3 is about 1.00007. The factor expected there is 3,
    // not the mean of 3.00007. A zero scale has no usable ratio and falls under kind 2, even when
    // all three are zero.
    const Case cases[] = {
        {{1, 1, 1}, 0, 1.0f},
        {{1.00005f, 0.99995f, 1}, 0, 1.0f}, // within the tolerance 1e-4
        {{2, 2, 2}, 1, 2.0f},
        {{-2, -2, -2}, 1, 2.0f}, // lengths: the mirror is not seen here
        {{3, 3.0002f, 3}, 1, 3.0f},
        {{1, 2, 1}, 2, 1.0f},
        {{0, 0, 0}, 2, 1.0f},
        {{2, 0, 2}, 2, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.scale.x << " " << c.scale.y << " " << c.scale.z);
        // The rotation spreads the scale over the off-diagonal elements, so it has to be found
        // from the lengths of the axes and not from the diagonal. The position must have no
        // influence.
        const Matrix4x4f m = SampleTRS({4, 5, 6}, {0.3f, 1.3f, -0.8f}, c.scale);
        // No case expects −1, so an output that was never written is noticed.
        float uniform = -1.0f;
        EXPECT_EQ(ClassifyMatrixScale(m, 1e-4f, uniform), c.expectedKind);
        EXPECT_NEAR(uniform, c.expectedUniform, 1e-5f);
    }
    Matrix4x4f withNaN = Matrix4x4f::identity();
    withNaN[4] = kNaN;
    float uniform = 0.0f;
    // Comparisons with NaN are false, so the classification has to end in the kind that assumes
    // nothing about the matrix, not in one of the special ones.
    EXPECT_EQ(ClassifyMatrixScale(withNaN, 1e-4f, uniform), 2);
}

// ---------------------------------------------------------------------------------------------
// Strided transforms

TEST(RotationMathTransform, StridedDirectionsAndPoints)
{
    const Matrix4x4f m = SampleTRS({10, 20, 30}, {0.2f, 0.4f, 0.6f}, {1, 2, 3});
    const Vector3f inputs[3] = {{1, 0, 0}, {0, 1, 0}, {1, 2, 3}};

    // Interleaved 13-byte records: a tag byte then the vector, deliberately misaligned.
    constexpr size_t kStride = 13;
    // The vectors start at offsets 1, 14 and 27. These differ modulo 4, so at least two of them
    // are misaligned for floats wherever the buffer itself begins.
    unsigned char buffer[kStride * 3 + 1] = {};
    for (int i = 0; i < 3; ++i)
    {
        buffer[i * kStride] = static_cast<unsigned char>(0xA0 + i);
        // Copied as bytes, because writing through a misaligned Vector3f pointer would be
        // undefined behaviour.
        std::memcpy(buffer + i * kStride + 1, &inputs[i], sizeof(Vector3f));
    }
    Vector3f directions[3];
    // The base pointer skips the first tag, and the stride runs from the start of one vector to
    // the start of the next. Input and output strides are independent: 13 bytes in, 12 out.
    TransformDirections(m, buffer + 1, kStride, directions, sizeof(Vector3f), 3);
    Vector3f points[3];
    TransformPoints(m, buffer + 1, kStride, points, sizeof(Vector3f), 3);
    for (int i = 0; i < 3; ++i)
    {
        // With tolerance 0 the bulk form has to give exactly what the single-vector form gives, so
        // the two cannot drift apart unnoticed.
        EXPECT_TRUE(VectorsNear(directions[i], m.MultiplyVector3(inputs[i]), 0.0f));
        EXPECT_TRUE(VectorsNear(points[i], m.MultiplyPoint3(inputs[i]), 0.0f));
    }

    // In place over the interleaved records: the tag bytes are untouched.
    TransformDirections(m, buffer + 1, kStride, buffer + 1, kStride, 3);
    for (int i = 0; i < 3; ++i)
    {
        Vector3f v;
        std::memcpy(&v, buffer + i * kStride + 1, sizeof(Vector3f));
        EXPECT_TRUE(VectorsNear(v, directions[i], 0.0f));
        // Each tag has its own value, so a write one byte too early, or a record copied as a
        // whole, would show.
        EXPECT_EQ(buffer[i * kStride], 0xA0 + i);
    }
}

TEST(RotationMathTransform, BadStridedArgumentsAreReportedAndWriteNothing)
{
    const Matrix4x4f m = Matrix4x4f::identity();
    Vector3f in[2] = {{1, 2, 3}, {4, 5, 6}};
    // The value −1 marks untouched memory. The checks after both bad calls find it in each
    // element, so neither call wrote even a first vector.
    Vector3f out[2] = {{-1, -1, -1}, {-1, -1, -1}};
    {
        CapturedReports reports;
        TransformDirections(m, nullptr, sizeof(Vector3f), out, sizeof(Vector3f), 2);
        EXPECT_TRUE(reports.Contains("TransformDirections: the input or output array is null"));
    }
    {
        CapturedReports reports;
        // With an output stride of 8 bytes, consecutive 12-byte vectors would overlap and
        // overwrite each other's z. The message names both strides, input first.
        TransformPoints(m, in, sizeof(Vector3f), out, 8, 2);
        EXPECT_TRUE(reports.Contains("TransformPoints: strides of 12 and 8 bytes, but a Vector3f needs 12"));
    }
    EXPECT_EQ(out[0], Vector3f(-1, -1, -1));
    EXPECT_EQ(out[1], Vector3f(-1, -1, -1));
    {
        CapturedReports reports;
        // A count of 0 is looked at before the pointers and strides, so an empty array may come
        // with null and a stride of 0.
        TransformDirections(m, nullptr, 0, nullptr, 0, 0); // nothing to do is not an error
        EXPECT_TRUE(reports.Empty());
    }
}

// ---------------------------------------------------------------------------------------------
// Projections

TEST(RotationMathProjection, PerspectiveMapsNearAndFarToMinusOneAndOne)
{
    Matrix4x4f p;
    // The angle is the full vertical one in degrees and the second argument is width over height.
    // The cotangent of 45° is 1, so element 5 is 1 and element 0 is 1 / 2.
    ASSERT_TRUE(p.SetPerspective(90.0f, 2.0f, 1.0f, 100.0f));
    EXPECT_NEAR(p[0], 0.5f, 1e-6f);
    EXPECT_NEAR(p[5], 1.0f, 1e-6f);
    EXPECT_EQ(p[11], -1.0f);
    EXPECT_EQ(p[15], 0.0f);
    EXPECT_NEAR(p[10], -101.0f / 99.0f, 1e-6f);
    EXPECT_NEAR(p[14], -200.0f / 99.0f, 1e-6f);

    Vector3f clip;
    // The view looks down −z. At z = −1 the clip z is (101 − 200) / 99 = −1 and w is 1; at z =
    // −100 it is (10100 − 200) / 99 = 100 and w is 100, which gives 1.
    ASSERT_TRUE(p.PerspectiveMultiplyPoint3({0, 0, -1}, clip));
    EXPECT_NEAR(clip.z, -1.0f, 1e-5f);
    ASSERT_TRUE(p.PerspectiveMultiplyPoint3({0, 0, -100}, clip));
    EXPECT_NEAR(clip.z, 1.0f, 1e-5f);
    // The top edge of a 90° frustum at depth 10 is y = 10; the right edge is x = 20.
    ASSERT_TRUE(p.PerspectiveMultiplyPoint3({20, 10, -10}, clip));
    // x is 0.5 · 20 / 10 and y is 1 · 10 / 10, both 1. The depth is left out, since it is not
    // linear in z and the two ends are checked above.
    EXPECT_TRUE(VectorsNear({clip.x, clip.y, 0}, {1, 1, 0}, 1e-5f));
    // A point on the camera plane has w = 0.
    EXPECT_FALSE(p.PerspectiveMultiplyPoint3({1, 1, 0}, clip));
    // A failed call writes zeros instead of keeping the previous point, so the output is defined
    // on both outcomes.
    EXPECT_EQ(clip, Vector3f::zero());

    Matrix4x4f c;
    ASSERT_TRUE(c.SetPerspectiveCotan(1.0f, 1.0f, 100.0f));
    // The cotangent form takes no aspect ratio and uses one factor for x and y, so element 0 of p
    // has to go from 0.5 to 1 before the two can match.
    p[0] = 1.0f;
    EXPECT_TRUE(MatricesNear(c, p, 1e-6f));
}

TEST(RotationMathProjection, OrthoMapsTheBoxToTheUnitCube)
{
    Matrix4x4f o;
    ASSERT_TRUE(o.SetOrtho(-2, 6, -1, 3, 0.5f, 10.0f));
    // Near and far are distances in front of the viewer, so the box reaches from z = −0.5 to z =
    // −10. In x the width of 8 gives the factor 0.25 and the offset −0.5: −2 goes to −1 and 6 to
    // 1.
    EXPECT_TRUE(VectorsNear(o.MultiplyPoint3({-2, -1, -0.5f}), {-1, -1, -1}, 1e-6f));
    EXPECT_TRUE(VectorsNear(o.MultiplyPoint3({6, 3, -10}), {1, 1, 1}, 1e-6f));
    EXPECT_EQ(o[15], 1.0f);
    EXPECT_EQ(o[11], 0.0f);
}

TEST(RotationMathProjection, DegenerateParametersGiveIdentityAndFalse)
{
    Matrix4x4f m;
    // Equal near and far planes would divide by a depth of zero. The calls below do the same with
    // a zero aspect ratio, a zero angle, whose cotangent is infinite, and boxes without width,
    // height or depth.
    EXPECT_FALSE(m.SetPerspective(60.0f, 1.0f, 5.0f, 5.0f));
    EXPECT_TRUE(MatricesNear(m, Matrix4x4f::identity(), 0.0f));
    EXPECT_FALSE(m.SetPerspective(60.0f, 0.0f, 0.1f, 100.0f));
    EXPECT_TRUE(MatricesNear(m, Matrix4x4f::identity(), 0.0f));
    EXPECT_FALSE(m.SetPerspective(0.0f, 1.0f, 0.1f, 100.0f));
    EXPECT_FALSE(m.SetPerspective(kNaN, 1.0f, 0.1f, 100.0f));
    EXPECT_FALSE(m.SetPerspectiveCotan(1.0f, 2.0f, 2.0f));
    EXPECT_FALSE(m.SetOrtho(1, 1, 0, 1, 0, 1));
    EXPECT_FALSE(m.SetOrtho(0, 1, 2, 2, 0, 1));
    EXPECT_FALSE(m.SetOrtho(0, 1, 0, 1, 3, 3));
    EXPECT_TRUE(MatricesNear(m, Matrix4x4f::identity(), 0.0f));
}

// ---------------------------------------------------------------------------------------------
// Quaternion arithmetic

TEST(RotationMathQuaternion, HamiltonProductComposesLikeMatrices)
{
    // The arguments are x, y, z, w, so the real part comes last and the identity is (0, 0, 0, 1).
    // The products of i, j and k are exact, and the swapped pair j · i fixes the handedness of the
    // product.
    const Quaternionf i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    EXPECT_EQ(i * j, k);
    EXPECT_EQ(j * i, -k);
    EXPECT_EQ(j * k, i);
    EXPECT_EQ(i * i, Quaternionf(0, 0, 0, -1));

    const Quaternionf a = EulerToQuaternion({0.3f, -1.2f, 2.2f});
    const Quaternionf b = EulerToQuaternion({-0.9f, 0.4f, 0.1f});
    // a × b turns by b first: its matrix is R(a)·R(b).
    EXPECT_TRUE(MatricesNear(QuaternionToMatrix3x3(a * b), QuaternionToMatrix3x3(a) * QuaternionToMatrix3x3(b), 1e-5f));
    const Vector3f v(1, -2, 0.5f);
    EXPECT_TRUE(VectorsNear((a * b) * v, a * (b * v), 1e-5f));

    // Rotating through the matrix agrees with q·v·q⁻¹.
    const Quaternionf sandwich = a * Quaternionf(v.x, v.y, v.z, 0) * Conjugate(a);
    // The vector travels as a quaternion with w = 0. The conjugate may stand in for the inverse
    // only because a has unit length.
    EXPECT_TRUE(VectorsNear(RotateVectorByQuat(a, v), {sandwich.x, sandwich.y, sandwich.z}, 1e-5f));
}

TEST(RotationMathQuaternion, InverseAndNormalizeHandleDegenerateQuaternions)
{
    const Quaternionf q(0.5f, -1.0f, 2.0f, 1.5f); // not unit
    // The squared length is 0.25 + 1 + 4 + 2.25 = 7.5. The conjugate alone would give 7.5 times
    // the identity, so Inverse has to divide by it.
    const Quaternionf product = q * Inverse(q);
    EXPECT_TRUE(CompareApproximately(product, Quaternionf::identity(), 1e-6f));
    // Zero has no inverse and no direction, and NaN cannot be normalised. Falling back to the
    // identity means a caller gets a valid rotation, but no sign that the input was degenerate.
    EXPECT_EQ(Inverse(Quaternionf(0, 0, 0, 0)), Quaternionf::identity());
    EXPECT_EQ(NormalizeSafe(Quaternionf(0, 0, 0, 0)), Quaternionf::identity());
    EXPECT_EQ(NormalizeSafe(Quaternionf(kNaN, 0, 0, 1)), Quaternionf::identity());
    EXPECT_NEAR(Magnitude(NormalizeSafe(q)), 1.0f, 1e-6f);
}

TEST(RotationMathQuaternion, AxisAngleRoundTripAndDegenerateAxis)
{
    const Quaternionf q = AxisAngleToQuaternion({0, 3, 4}, 1.25f); // axis normalised inside
    Vector3f axis;
    float angle = 0.0f;
    QuaternionToAxisAngle(q, axis, angle);
    EXPECT_TRUE(VectorsNear(axis, {0, 0.6f, 0.8f}, 1e-6f));
    EXPECT_NEAR(angle, 1.25f, 1e-6f);

    Matrix3x3f m;
    m.SetAxisAngle({0, 3, 4}, 1.25f);
    // Compares the direct matrix form with the way through a quaternion, again with an axis of
    // length 5 that must be normalised first.
    EXPECT_TRUE(MatricesNear(m, QuaternionToMatrix3x3(q), 1e-6f));

    EXPECT_EQ(AxisAngleToQuaternion({0, 0, 0}, 1.0f), Quaternionf::identity());
    EXPECT_EQ(AxisAngleToQuaternion({kNaN, 0, 0}, 1.0f), Quaternionf::identity());
    m.SetAxisAngle({0, 0, 0}, 2.0f);
    EXPECT_TRUE(MatricesNear(m, Matrix3x3f::identity(), 0.0f));
    // No turn means no axis, so x is reported by convention. Both outputs still hold the values
    // from the earlier call, which shows that they are overwritten.
    QuaternionToAxisAngle(Quaternionf::identity(), axis, angle);
    EXPECT_EQ(axis, Vector3f(1, 0, 0));
    EXPECT_EQ(angle, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Euler angles

TEST(RotationMathEuler, OrderIsZThenXThenY)
{
    const Vector3f angles[] = {{0.3f, 0, 0}, {0, 0.3f, 0}, {0, 0, 0.3f}, {0.5f, 1.1f, -0.7f},
                               {-2.0f, 3.0f, 1.0f}, {kHalfPi, 0.4f, 0.9f}, {1.0f, -kPi, 2.5f}};
    for (const Vector3f& e : angles)
    {
        SCOPED_TRACE(testing::Message() << e.x << " " << e.y << " " << e.z);
        // The rightmost factor acts first: z, then x, then y. The reference uses the hand-written
        // matrices, so it does not depend on the quaternion code.
        const Matrix3x3f expected = RotationY(e.y) * RotationX(e.x) * RotationZ(e.z);
        EXPECT_TRUE(MatricesNear(QuaternionToMatrix3x3(EulerToQuaternion(e)), expected, 2e-6f));
    }
    // A different order would give a different matrix: the check above is not vacuous.
    const Vector3f e(0.5f, 1.1f, -0.7f);
    EXPECT_FALSE(MatricesNear(QuaternionToMatrix3x3(EulerToQuaternion(e)),
                              RotationZ(e.z) * RotationX(e.x) * RotationY(e.y), 1e-3f));
}

TEST(RotationMathEuler, QuarterTurnAboutY)
{
    const Quaternionf q = EulerToQuaternion({0, kHalfPi, 0});
    // A quaternion stores half the angle, so a quarter turn has sin 45° = cos 45° ≈ 0.7071 in both
    // y and w.
    const float s = std::sin(kPi / 4.0f);
    EXPECT_NEAR(q.x, 0.0f, 1e-7f);
    EXPECT_NEAR(q.y, s, 1e-7f);
    EXPECT_NEAR(q.z, 0.0f, 1e-7f);
    EXPECT_NEAR(q.w, s, 1e-7f);
    EXPECT_TRUE(VectorsNear(QuaternionToEuler(q), {0, kHalfPi, 0}, 1e-5f));
}

TEST(RotationMathEuler, RoundTripThroughQuaternionAndMatrix)
{
    // Regular angles: each comes back equal modulo 2π.
    const Vector3f regular[] = {{0, 0, 0},        {0.1f, 0.2f, 0.3f}, {-0.4f, 2.9f, -3.0f}, {1.5f, -1.0f, 0.25f},
                                {-1.5f, 6.0f, 4.0f}, {3.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f}, {-1.3f, -2.7f, 5.9f}};
    for (const Vector3f& e : regular)
    {
        SCOPED_TRACE(testing::Message() << e.x << " " << e.y << " " << e.z);
        const Matrix3x3f m = QuaternionToMatrix3x3(EulerToQuaternion(e));
        Vector3f back;
        EXPECT_TRUE(MatrixToEuler(m, back));
        for (int axis = 0; axis < 3; ++axis)
        {
            // The lower bound is not 0, because angles down to −0.0001 are left unwrapped; a test
            // further down pins that band.
            EXPECT_GE(back[axis], -0.0001f);
            EXPECT_LT(back[axis], kTwoPi);
        }
        // x = 3.0 is past the pole: the same rotation is reached with (π − x, y + π, z + π).
        const Matrix3x3f again = QuaternionToMatrix3x3(EulerToQuaternion(back));
        EXPECT_TRUE(MatricesNear(again, m, 2e-5f));
        // Only for |x| below π/2 are the angles themselves unique. The row with x = 3.0 comes back
        // as about (0.1416, π, π), so for it only the rotation is compared. x = 1.5 is still
        // regular: its sine is about 0.9975, short of the 0.999 at which the pole begins.
        if (std::fabs(e.x) < kHalfPi)
        {
            EXPECT_LT(AngleDistance(back.x, e.x), 1e-5f);
            EXPECT_LT(AngleDistance(back.y, e.y), 1e-5f);
            EXPECT_LT(AngleDistance(back.z, e.z), 1e-5f);
        }
    }

    // The poles: false, x folded to π/2 or 3π/2, z zero, the rest of the turn in y, and the same
    // rotation.
    struct Pole
    {
        Vector3f euler;
        float expectedX, expectedY;
    };
    // At a pole the y and z turns share one axis and only their combination remains: 0.7 − 0.2 =
    // 0.5 at +π/2, and 0.7 + 0.2 = 0.9 at −π/2.
    const Pole poles[] = {
        {{kHalfPi, 0.7f, 0.2f}, kHalfPi, 0.5f},         // y − z
        {{kHalfPi, 0, 0}, kHalfPi, 0.0f},
        {{-kHalfPi, 0.7f, 0.2f}, 1.5f * kPi, 0.9f},     // y + z
        {{kHalfPi - 0.001f, 1.0f, 0.5f}, kHalfPi, 0.5f}, // inside the 0.999 band
    };
    for (const Pole& pole : poles)
    {
        SCOPED_TRACE(testing::Message() << pole.euler.x << " " << pole.euler.y << " " << pole.euler.z);
        const Matrix3x3f m = QuaternionToMatrix3x3(EulerToQuaternion(pole.euler));
        Vector3f back;
        // False does not mean that there is no result: the angles are filled in and usable, but
        // they are one choice among many.
        EXPECT_FALSE(MatrixToEuler(m, back));
        EXPECT_NEAR(back.x, pole.expectedX, 1e-6f);
        EXPECT_LT(AngleDistance(back.y, pole.expectedY), 1e-4f);
        EXPECT_EQ(back.z, 0.0f);
        // Within the band x is snapped to the pole, so the last row comes back about 0.001 rad off
        // and would fail at 1e-5. The exact comparison works because the table uses the same
        // constants.
        if (pole.euler.x == kHalfPi || pole.euler.x == -kHalfPi)
        {
            EXPECT_TRUE(MatricesNear(QuaternionToMatrix3x3(EulerToQuaternion(back)), m, 1e-5f));
        }
    }
}

TEST(RotationMathEuler, QuarterTurnAboutXIsThePole)
{
    Matrix3x3f m;
    m.SetAxisAngle({1, 0, 0}, kHalfPi);
    // In this Euler order element (1, 2) is −sin x, so −1 here marks the pole at +π/2.
    ASSERT_NEAR(m.Get(1, 2), -1.0f, 1e-6f);
    Vector3f euler;
    EXPECT_FALSE(MatrixToEuler(m, euler));
    EXPECT_NEAR(euler.x, kHalfPi, 1e-6f);
    EXPECT_EQ(euler.z, 0.0f);
}

TEST(RotationMathEuler, AnglesJustBelowZeroWrapOnlyPastTheBand)
{
    const Vector3f tiny = QuaternionToEuler(EulerToQuaternion({0, 0, -0.00005f}));
    // −0.00005 lies inside the band of 0.0001 and stays negative, so rounding noise around 0 does
    // not jump to nearly a full turn. −0.001 lies outside it and becomes about 6.2822.
    EXPECT_LT(tiny.z, 0.0f);
    EXPECT_NEAR(tiny.z, -0.00005f, 1e-6f);
    const Vector3f small = QuaternionToEuler(EulerToQuaternion({0, -0.001f, -0.001f}));
    EXPECT_NEAR(small.y, kTwoPi - 0.001f, 2e-6f);
    EXPECT_NEAR(small.z, kTwoPi - 0.001f, 2e-6f);
}

TEST(RotationMathEuler, NonFiniteInputGivesIdentityOrZeroAngles)
{
    EXPECT_EQ(EulerToQuaternion({kNaN, 0, 0}), Quaternionf::identity());
    EXPECT_EQ(EulerToQuaternion({0, std::numeric_limits<float>::infinity(), 0}), Quaternionf::identity());
    Matrix3x3f m = Matrix3x3f::identity();
    m.Get(1, 2) = kNaN;
    // Starts away from zero, so the failing call is seen to write its zeros.
    Vector3f euler(1, 1, 1);
    EXPECT_FALSE(MatrixToEuler(m, euler));
    EXPECT_EQ(euler, Vector3f::zero());
}

// ---------------------------------------------------------------------------------------------
// Matrix to quaternion

TEST(RotationMathQuaternion, MatrixToQuaternionRoundTripCoversEveryBranch)
{
    for (const Quaternionf& q : SampleRotations())
    {
        SCOPED_TRACE(testing::Message() << q.x << " " << q.y << " " << q.z << " " << q.w);
        const Quaternionf back = MatrixToQuaternion(QuaternionToMatrix3x3(q));
        // The way back may return −q for q, so rotations are compared and not components.
        EXPECT_TRUE(SameRotation(back, q, 1e-5f));
        EXPECT_TRUE(SameRotation(MatrixToQuaternion(QuaternionToMatrix4x4(q)), q, 1e-5f));
    }
    Matrix3x3f withNaN = Matrix3x3f::identity();
    // Element 4 is the middle of the diagonal, so the trace becomes NaN and no comparison of the
    // diagonal elements with it can be true.
    withNaN[4] = kNaN;
    EXPECT_EQ(MatrixToQuaternion(withNaN), Quaternionf::identity());
}

// ---------------------------------------------------------------------------------------------
// Interpolation

TEST(RotationMathSlerp, EndpointsMidpointAndShortestPath)
{
    const Quaternionf a = AxisAngleToQuaternion({0, 0, 1}, 0.2f);
    const Quaternionf b = AxisAngleToQuaternion({0, 0, 1}, 1.8f);
    EXPECT_TRUE(SameRotation(Slerp(a, b, 0.0f), a, 1e-6f));
    EXPECT_TRUE(SameRotation(Slerp(a, b, 1.0f), b, 1e-6f));
    // Both turns share the z axis, so the angle blends directly: 0.2 + 0.5 · 1.6 = 1.0, and at a
    // quarter 0.2 + 0.25 · 1.6 = 0.6.
    EXPECT_TRUE(SameRotation(Slerp(a, b, 0.5f), AxisAngleToQuaternion({0, 0, 1}, 1.0f), 1e-6f));
    EXPECT_TRUE(SameRotation(Slerp(a, b, 0.25f), AxisAngleToQuaternion({0, 0, 1}, 0.6f), 1e-6f));

    // Constant angular speed: equal steps in t cover equal angles, unlike Nlerp.
    const Quaternionf far = AxisAngleToQuaternion({1, 1, 0}, 2.8f);
    const Quaternionf start = Quaternionf::identity();
    EXPECT_NEAR(AngleBetween(start, Slerp(start, far, 0.25f)), 0.7f, 1e-5f);
    // Nlerp follows the chord and then normalises, so its speed varies: a quarter of the way it
    // has turned only about 0.60 rad instead of 0.7. The wide angle of 2.8 is needed to make the
    // gap clear.
    EXPECT_GT(std::fabs(AngleBetween(start, Nlerp(start, far, 0.25f)) - 0.7f), 0.05f);

    // b stored as its negation: the shorter arc is still taken.
    const Quaternionf negated = -b;
    // With the sign flipped the dot product is negative. Blending without negating one side would
    // go the long way round and miss the 1.0 rad midpoint.
    EXPECT_TRUE(SameRotation(Slerp(a, negated, 0.5f), AxisAngleToQuaternion({0, 0, 1}, 1.0f), 1e-6f));
    EXPECT_TRUE(SameRotation(Nlerp(a, negated, 0.5f), AxisAngleToQuaternion({0, 0, 1}, 1.0f), 1e-6f));
}

TEST(RotationMathSlerp, CloseAndOppositeQuaternions)
{
    const Quaternionf a = EulerToQuaternion({0.3f, 0.5f, 0.7f});
    const Quaternionf b = a * AxisAngleToQuaternion({0, 1, 0}, 1.0f * kPi / 180.0f); // 1° apart
    const Quaternionf mid = Slerp(a, b, 0.5f);
    EXPECT_NEAR(Magnitude(mid), 1.0f, 1e-6f);
    // Compared by components, not just as a rotation, so the midpoint also has to keep the sign of
    // a. At so small an angle the spherical weights divide one tiny sine by another.
    EXPECT_TRUE(CompareApproximately(mid, a * AxisAngleToQuaternion({0, 1, 0}, 0.5f * kPi / 180.0f), 1e-6f));

    // q and −q are one rotation.
    EXPECT_TRUE(SameRotation(Slerp(a, -a, 0.3f), a, 1e-6f));
    // NaN takes the linear path, whose safe normalisation gives the identity.
    EXPECT_EQ(Slerp(Quaternionf(kNaN, 0, 0, 1), a, 0.5f), Quaternionf::identity());
}

TEST(RotationMathSlerp, AngleBetween)
{
    const Quaternionf q = AxisAngleToQuaternion({0, 0, 1}, kHalfPi);
    EXPECT_NEAR(AngleBetween(Quaternionf::identity(), q), kHalfPi, 1e-6f);
    // One rotation; acos cannot resolve angles below about 7e-4 rad from a dot one ulp short of 1.
    EXPECT_NEAR(AngleBetween(q, -q), 0.0f, 7e-4f);
    // |dot| rounding past 1 must not make acos NaN.
    const Quaternionf slightlyLong(0, 0, 0, 1.0000001f);
    // The dot product is about 1.0000002, outside the domain of acos, so it has to be limited to 1
    // first; then the result is exactly 0.
    EXPECT_EQ(AngleBetween(slightlyLong, slightlyLong), 0.0f);
}

TEST(RotationMathSlerp, VectorSlerp)
{
    const Vector3f a(1, 0, 0), b(0, 2, 0);
    EXPECT_TRUE(VectorsNear(Slerp(a, b, 0.0f), a, 1e-6f));
    EXPECT_TRUE(VectorsNear(Slerp(a, b, 1.0f), b, 1e-6f));
    // Direction and length blend separately: halfway the direction is at 45° and the length is 1.5
    // between 1 and 2, so each component is about 1.06.
    const float s = std::sqrt(0.5f) * 1.5f;
    EXPECT_TRUE(VectorsNear(Slerp(a, b, 0.5f), {s, s, 0}, 1e-6f));

    // Opposite vectors turn about a perpendicular of a, keeping the blended length.
    const Vector3f half = Slerp(Vector3f(0, 0, 3), Vector3f(0, 0, -1), 0.5f);
    // The plane of the turn is free, so only the missing z and the length (3 + 1) / 2 = 2 are
    // fixed. A linear blend would give (0, 0, 1) instead.
    EXPECT_NEAR(half.z, 0.0f, 1e-6f);
    EXPECT_NEAR(Magnitude(half), 2.0f, 1e-6f);

    // Parallel or near-zero vectors blend linearly.
    EXPECT_TRUE(VectorsNear(Slerp(Vector3f(1, 0, 0), Vector3f(3, 0, 0), 0.5f), {2, 0, 0}, 0.0f));
    // A zero vector has no direction to turn from, so the components are blended: 0.25 · 4 = 1.
    EXPECT_TRUE(VectorsNear(Slerp(Vector3f(0, 0, 0), Vector3f(0, 4, 0), 0.25f), {0, 1, 0}, 0.0f));
}

// ---------------------------------------------------------------------------------------------
// Direction pairs

TEST(RotationMathDirections, LookRotation)
{
    Quaternionf q;
    // Forward maps to +z and needs no unit length; looking along +z with y up is therefore the
    // identity.
    ASSERT_TRUE(LookRotation({0, 0, 5}, {0, 1, 0}, q));
    EXPECT_TRUE(SameRotation(q, Quaternionf::identity(), 1e-6f));

    ASSERT_TRUE(LookRotation({1, 0, 1}, {0, 3, 0}, q));
    const float s = std::sqrt(0.5f);
    EXPECT_TRUE(VectorsNear(q * Vector3f(0, 0, 1), {s, 0, s}, 1e-6f));
    EXPECT_TRUE(VectorsNear(q * Vector3f(0, 1, 0), {0, 1, 0}, 1e-6f));

    // Up need not be perpendicular: y lies in the plane of forward and up.
    ASSERT_TRUE(LookRotation({0, 0, 1}, {1, 1, 0.5f}, q));
    const Vector3f y = q * Vector3f(0, 1, 0);
    EXPECT_NEAR(Dot(y, Vector3f(0, 0, 1)), 0.0f, 1e-6f);
    // A zero triple product means that y, the given up vector and forward lie in one plane.
    // Together with the perpendicularity above, this fixes y to the line through (1, 1, 0).
    EXPECT_NEAR(Dot(Cross(y, Vector3f(1, 1, 0.5f)), Vector3f(0, 0, 1)), 0.0f, 1e-6f);

    // A value that is not of unit length, so no successful call could produce it. It shows that a
    // refusal leaves the output as it was.
    const Quaternionf sentinel(0.1f, 0.2f, 0.3f, 0.4f);
    q = sentinel;
    EXPECT_FALSE(LookRotation({0, 2, 0}, {0, 1, 0}, q)); // forward parallel to up
    EXPECT_EQ(q, sentinel);
    EXPECT_FALSE(LookRotation({0, 0, 0}, {0, 1, 0}, q));
    EXPECT_FALSE(LookRotation({kNaN, 0, 1}, {0, 1, 0}, q));
    EXPECT_EQ(q, sentinel);

    Matrix3x3f m;
    m.SetScale({5, 5, 5});
    // Unlike the quaternion form, this one does write on failure: the earlier scale of 5 is
    // replaced by the identity.
    EXPECT_FALSE(LookRotationToMatrix({0, 0, 0}, {0, 1, 0}, m));
    EXPECT_TRUE(MatricesNear(m, Matrix3x3f::identity(), 0.0f));
}

TEST(RotationMathDirections, FromToRotation)
{
    struct Pair
    {
        Vector3f from, to;
    };
    // For exactly opposite directions the cross product is zero and gives no axis, and near them
    // it is too short to be reliable, so an axis has to be chosen. Lengths vary because only the
    // directions count.
    const Pair pairs[] = {
        {{1, 0, 0}, {0, 1, 0}},      {{0, 0, 2}, {3, 0, 0}},       {{1, 2, 3}, {-3, 1, 0.5f}},
        {{1, 0, 0}, {-1, 0, 0}},     {{0, 0, 1}, {0, 0, -4}},      {{0.3f, -0.2f, 0.9f}, {-0.3f, 0.2f, -0.9f}},
        {{1, 1, 0}, {-1, -1, 1e-4f}}, {{0, 1, 0}, {0.01f, 1, 0}},
        {{1, 0, 5e-4f}, {-1, 0, -5e-4f}}, // (0, z, −y) too short: the other perpendicular
    };
    for (const Pair& pair : pairs)
    {
        SCOPED_TRACE(testing::Message() << pair.from.x << " " << pair.from.y << " " << pair.from.z << " -> "
                                        << pair.to.x << " " << pair.to.y << " " << pair.to.z);
        const Quaternionf q = FromToRotation(pair.from, pair.to);
        EXPECT_NEAR(Magnitude(q), 1.0f, 1e-6f);
        EXPECT_TRUE(VectorsNear(q * Normalize(pair.from), Normalize(pair.to), 1e-4f));
        const Matrix3x3f m = FromToRotationMatrix(pair.from, pair.to);
        EXPECT_TRUE(VectorsNear(m.MultiplyVector3(Normalize(pair.from)), Normalize(pair.to), 1e-4f));
        // A mirroring matrix could also carry one vector onto the other, but its determinant would
        // be −1.
        EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-5f); // a rotation, never a reflection
    }

    // Opposite x: a half-turn about an axis perpendicular to x.
    Vector3f axis;
    float angle = 0.0f;
    QuaternionToAxisAngle(FromToRotation({1, 0, 0}, {-1, 0, 0}), axis, angle);
    // Any axis perpendicular to x would do, so the test fixes the angle and the missing x part but
    // not the axis itself.
    EXPECT_NEAR(angle, kPi, 1e-5f);
    EXPECT_NEAR(axis.x, 0.0f, 1e-6f);

    EXPECT_EQ(FromToRotation({0, 0, 0}, {1, 0, 0}), Quaternionf::identity());
    EXPECT_EQ(FromToRotation({1, 0, 0}, {kNaN, 0, 0}), Quaternionf::identity());
    // The same direction at another length needs no turn, and the result has to be exactly the
    // identity.
    EXPECT_EQ(FromToRotation({2, 0, 0}, {5, 0, 0}), Quaternionf::identity());
}

// ---------------------------------------------------------------------------------------------
// Vector helpers

TEST(RotationMathVectors, OrthoNormalize)
{
    Vector3f normal(0, 0, 2), tangent(1, 0, 1);
    // The normal has priority and only changes length. The tangent loses its part along it, (0, 0,
    // 1), and (1, 0, 0) is left.
    OrthoNormalizeVectors(normal, tangent);
    EXPECT_TRUE(VectorsNear(normal, {0, 0, 1}, 0.0f));
    EXPECT_TRUE(VectorsNear(tangent, {1, 0, 0}, 1e-6f));

    normal = {1, 2, 3};
    tangent = {2, 4, 6}; // parallel: replaced by a perpendicular
    OrthoNormalizeVectors(normal, tangent);
    EXPECT_NEAR(Magnitude(tangent), 1.0f, 1e-6f);
    EXPECT_NEAR(Dot(normal, tangent), 0.0f, 1e-6f);

    normal = {0, 0, 0};
    tangent = {0, 5, 0};
    OrthoNormalizeVectors(normal, tangent);
    // A zero normal is replaced by the x axis, and the tangent is then made perpendicular to that;
    // here it already is and only shrinks to length 1.
    EXPECT_EQ(normal, Vector3f(1, 0, 0));
    EXPECT_TRUE(VectorsNear(tangent, {0, 1, 0}, 0.0f));

    // The axes are included because a perpendicular built from two fixed components would vanish
    // for one of them.
    const Vector3f units[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, Normalize(Vector3f(1, 1, 1)),
                              Normalize(Vector3f(0.1f, -0.2f, 0.97f)), Normalize(Vector3f(-3, 1, 2))};
    for (const Vector3f& n : units)
    {
        const Vector3f p = OrthoNormalVector(n);
        EXPECT_NEAR(Magnitude(p), 1.0f, 1e-6f);
        EXPECT_NEAR(Dot(p, n), 0.0f, 1e-6f);
    }
    EXPECT_EQ(OrthoNormalVector(Vector3f::zero()), Vector3f(1, 0, 0));
}

TEST(RotationMathVectors, NormalizeRobust)
{
    struct Case
    {
        Vector3f input, expected;
        float expectedInverseLength;
    };
    const float s = std::sqrt(0.5f);
    const Case cases[] = {
        {{3, 0, 4}, {0.6f, 0, 0.8f}, 0.2f},
        {{0, -5, 0}, {0, -1, 0}, 0.2f},
        {{1e30f, -1e30f, 0}, {s, -s, 0}, s * 1e-30f}, // squaring first would overflow
        {{2, 5e-6f, -5e-6f}, {1, 0, 0}, 0.5f},        // components within 1e-5 count as zero
        {{0, 0, 0}, {0, 1, 0}, 0.0f},
        {{5e-6f, 0, -5e-6f}, {0, 1, 0}, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.input.x << " " << c.input.y << " " << c.input.z);
        float inverseLength = -1.0f;
        EXPECT_TRUE(VectorsNear(NormalizeRobust(c.input, inverseLength), c.expected, 1e-6f));
        // The tolerance is relative: a fixed 1e-6 would accept nearly anything where about 7e-31
        // is expected. For an expected 0 it becomes 0, so the fallback cases must return exactly
        // 0.
        EXPECT_NEAR(inverseLength, c.expectedInverseLength, std::fabs(c.expectedInverseLength) * 1e-6f);
    }
}
