// The four-lane and single-value estimates and quaternion operations agree bit for bit over a
// table of values, stay close to the exact results, and the xform product and inverses compose.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Animator/Foundation/TarvokMath.h"

using namespace tarvok::math;

namespace
{
// Comparing bits is stricter than comparing floats: 0.0f == -0.0f holds although the bits differ,
// and a NaN never equals itself even when the bits agree. The memcpy reads the representation
// without breaking the aliasing rules.
uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
// Powers of two and their neighbours, values near 1, tiny and huge normal numbers, subnormals,
// zeros of both signs, negatives (for the reciprocal), and a spread of random values.
std::vector<float> ValueTable()
{
    std::vector<float> v = {1.0f, 2.0f, 4.0f, 0.5f, 0.25f, 3.0f, 1.0000001f, 0.9999999f, 1e-30f, 1e30f, 1.17549435e-38f,
                            3.4e38f, 1e-40f, 0.0f, -0.0f, 7.389f, 123456.789f, 0.001f, -1.0f, -0.3f, -5000.0f};
    // The fixed seed repeats the same mt19937 sequence on each run, so a failing value comes back.
    std::mt19937 random(37);
    // Drawing the exponent, not the value, spreads the samples evenly over the scales from 2^-30
    // to 2^30. Every fifth sample is negative.
    std::uniform_real_distribution<float> exponent(-30.0f, 30.0f);
    for (int i = 0; i < 400; ++i)
        v.push_back(std::exp2(exponent(random)) * (i % 5 == 0 ? -1.0f : 1.0f));
    // The four-lane test loads values i to i + 3 at once, so the size must be a multiple of four:
    // 21 listed + 400 random = 421, padded to 424.
    while (v.size() % 4 != 0)
        v.push_back(1.0f);
    return v;
}
std::vector<float4> QuaternionTable()
{
    // Besides the identity and the zero quaternion, the extremes strain the squared length: 1e-20
    // squares to 1e-40, a subnormal, and four squares of 1e18 add up to 4e36, still below the
    // float maximum.
    std::vector<float4> q = {{0, 0, 0, 1}, {0, 0, 0, 0}, {1, 2, 3, 4}, {-0.5f, 0.5f, -0.5f, 0.5f}, {1e-20f, 0, 0, 1e-20f},
                             {1e18f, -1e18f, 1e18f, 1e18f}};
    std::mt19937 random(12);
    std::uniform_real_distribution<float> lane(-3.0f, 3.0f);
    for (int i = 0; i < 198; ++i)
        q.push_back({lane(random), lane(random), lane(random), lane(random)});
    return q;
}
} // namespace

TEST(TarvokMath, FourLaneEstimatesEqualTheSingleValueOnesBitForBit)
{
    const std::vector<float> values = ValueTable();
    for (size_t i = 0; i < values.size(); i += 4)
    {
        const float4 x(values[i], values[i + 1], values[i + 2], values[i + 3]);
        // The reciprocal square root gets magnitudes only, while the reciprocal below keeps the
        // signs.
        const float4 positive(std::fabs(x.x), std::fabs(x.y), std::fabs(x.z), std::fabs(x.w));
        const float4 r = rsqrt_est(positive);
        const float4 c = rcp_est(x);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(Bits(r[k]), Bits(rsqrt_est(positive[k]))) << "rsqrt of " << positive[k];
            EXPECT_EQ(Bits(c[k]), Bits(rcp_est(x[k]))) << "rcp of " << x[k];
        }
    }
}

TEST(TarvokMath, EstimatesAreCloseToTheExactValuesOverNormalNumbers)
{
    for (float x : ValueTable())
    {
        const double magnitude = std::fabs(double(x));
        // The upper limit is there for the reciprocal: 1 / 1e37 = 1e-37 is still a normal float,
        // but inputs near the float maximum have subnormal reciprocals.
        if (magnitude < 1.2e-38 || magnitude > 1e37)
            continue; // zeros, subnormals, and reciprocals that leave the normal range
        // Multiplying the estimate by the exact inverse gives 1 at any magnitude, so the one
        // tolerance is a relative error that suits 1e-30 as well as 1e30.
        EXPECT_NEAR(rsqrt_est(float(magnitude)) * std::sqrt(magnitude), 1.0, 1e-6) << x;
        EXPECT_NEAR(rcp_est(x) * double(x), 1.0, 1e-6) << x;
    }
}

TEST(TarvokMath, FourLaneQuaternionNormaliseAndProductEqualTheSingleOnesBitForBit)
{
    const std::vector<float4> q = QuaternionTable();
    // Each round takes eight quaternions, four for a and four for b. The bound stops before a
    // partial group, so 204 entries give 25 rounds.
    for (size_t i = 0; i + 8 <= q.size(); i += 8)
    {
        quat4 a, b;
        for (int k = 0; k < 4; ++k)
        {
            // A quat4 keeps one component of four quaternions per member, so the table is
            // transposed here: lane k of a is q[i + k], and lane k of b is q[i + 4 + k].
            a.x[k] = q[i + k].x, a.y[k] = q[i + k].y, a.z[k] = q[i + k].z, a.w[k] = q[i + k].w;
            b.x[k] = q[i + 4 + k].x, b.y[k] = q[i + 4 + k].y, b.z[k] = q[i + 4 + k].z, b.w[k] = q[i + 4 + k].w;
        }
        const quat4 n = normalize(a);
        const quat4 p = quatMul(a, b);
        for (int k = 0; k < 4; ++k)
        {
            const float4 single = normalize(q[i + k]);
            const float4 product = quatMul(q[i + k], q[i + 4 + k]);
            // Lane k is gathered back into one quaternion, to be compared component by component
            // with the single result.
            const float4 lanesN(n.x[k], n.y[k], n.z[k], n.w[k]);
            const float4 lanesP(p.x[k], p.y[k], p.z[k], p.w[k]);
            for (int c = 0; c < 4; ++c)
            {
                EXPECT_EQ(Bits(lanesN[c]), Bits(single[c])) << "normalise, quaternion " << i + k << " lane " << c;
                EXPECT_EQ(Bits(normalizeScalar(q[i + k])[c]), Bits(single[c])) << "scalar normalise " << i + k;
                EXPECT_EQ(Bits(lanesP[c]), Bits(product[c])) << "product, quaternion " << i + k << " lane " << c;
                EXPECT_EQ(Bits(quatMulScalar(q[i + k], q[i + 4 + k])[c]), Bits(product[c])) << "scalar product " << i + k;
                // The rotation gets a normalised quaternion, but the vector is a raw table entry
                // whose fourth lane is compared too.
                const float4 unitQ = normalize(q[i + k]);
                EXPECT_EQ(Bits(quatMulVec(unitQ, q[i + 4 + k])[c]), Bits(quatMulVecScalar(unitQ, q[i + 4 + k])[c]))
                    << "rotation, quaternion " << i + k << " lane " << c;
            }
        }
    }
    // A zero quaternion must come out as zero, not as the NaN that dividing by its length would
    // give.
    EXPECT_EQ(normalize(float4(0, 0, 0, 0)), float4(0, 0, 0, 0));
    const float4 unit = normalize(float4(1, 2, 3, 4));
    EXPECT_NEAR(dot(unit, unit), 1.0f, 2e-6f);
}

TEST(TarvokMath, HamiltonProductInXyzwOrderAndXformComposition)
{
    // i·j = k, j·i = −k in the (x, y, z, w) layout.
    EXPECT_EQ(quatMul(float4(1, 0, 0, 0), float4(0, 1, 0, 0)), float4(0, 0, 1, 0));
    EXPECT_EQ(quatMul(float4(0, 1, 0, 0), float4(1, 0, 0, 0)), float4(0, 0, -1, 0));
    const float h = std::sqrt(0.5f);
    // A quaternion holds the sine and cosine of half the angle; both are sqrt(0.5) at 45 degrees,
    // which makes a 90 degree turn.
    const float4 quarterTurnY(0, h, 0, h); // y is up: x goes to −z
    const float4 turned = quatMulVec(quarterTurnY, float4(1, 0, 0, 0));
    EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
    EXPECT_NEAR(turned.z, -1.0f, 1e-6f);

    xform a;
    a.t = float4(1, 2, 3, 0);
    a.q = normalize(float4(0.2f, -0.4f, 0.1f, 0.9f));
    a.s = float4(2.5f, 2.5f, 2.5f, 1); // the scaled inverse undoes uniform scales
    xform b;
    b.t = float4(-1, 0.5f, 2, 0);
    const xform ab = xformMul(a, b);
    // The inner translation is scaled by a, then rotated by a, and a's own translation is added
    // last.
    const float4 expected = a.t + quatMulVec(a.q, a.s * b.t);
    EXPECT_EQ(ab.t, expected);
    EXPECT_EQ(ab.s, a.s * b.s);

    const xform back = xformMul(xformInv(a), a); // scaled inverse undoes a
    // The rigid inverse carries no scale, so it is paired with a copy of a whose scale is 1. With
    // a's 2.5 the product would keep that scale and fail the check below.
    const xform rigid = xformMul(xformInvRigid(a), xform{a.t, a.q, float4(1.0f)});
    for (const xform& x : {back, rigid})
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(x.t[c], 0.0f, 1e-5f);
            EXPECT_NEAR(x.s[c], 1.0f, 1e-6f);
            // q and -q are the same rotation, so w may end near 1 or near -1.
            EXPECT_NEAR(std::fabs(x.q.w), 1.0f, 2e-6f);
        }
}
