// The value kernels: weighted blends of every kind (with and without defaults, flipped rotations,
// signed geometric scales, the heaviest integer), layers in both modes with the unwritten mask,
// differences from a reference and weighted differences, the finite handling of a zero reference
// scale, and the agreement of the four-lane and single-value reciprocals.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animator/ValueBlending.h"

// Inside a namespace of its own, so that the using-directive stays out of the files that share
// this file's unity batch.
namespace value_blending_tests
{
using namespace tarvok;
using math::float4;

namespace
{
// Checks the animation value kernels against results worked out by hand, each test calling a
// kernel on small arrays that hold one position, rotation, scale, float and integer. The fixture
// creates the shared layout and an all-on mask, hands out filled arrays and masks, and frees them
// after the test. The blend tests cover several weighted inputs with optional defaults, the layer
// tests cover override and additive mixing on top of an existing output, and the difference tests
// feed subtracted values back into those kernels. The last test needs no fixture and compares the
// two forms of the reciprocal bit by bit.
constexpr float kPi = 3.14159265358979f;

// One value of each kind, in the order position, rotation, scale, float, integer.
class ValueBlendingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The layout has one slot per listed type, so index 0 addresses the only value of each
        // kind. The bool slot is not filled by Values and no test reads it.
        const uint32_t types[] = {kPositionType, kQuaternionType, kScaleType, kFloatType, kIntType, kBoolType};
        constant = CreateValueArrayConstant(types, 6, allocator);
        mask = CreateValueArrayMask(constant, allocator);
        SetValueArrayMask(mask, 1);
    }
    void TearDown() override
    {
        // Arrays and masks were created from the constant, so they go first and the constant last.
        for (ValueArray* v : arrays)
            DestroyValueArray(v, allocator);
        for (ValueArrayMask* m : masks)
            DestroyValueArrayMask(m, allocator);
        DestroyValueArrayMask(mask, allocator);
        DestroyValueArrayConstant(constant, allocator);
    }
    // Returns an array that the fixture frees in TearDown, so a test must not destroy it. The
    // pointer stays valid when the vector grows, since the vector holds pointers and not the
    // arrays. The defaults are the neutral values: no offset, identity rotation, scale 1.
    ValueArray* Values(float4 p = {}, float4 q = {0, 0, 0, 1}, float4 s = float4(1.0f), float f = 0.0f, int32_t i = 0)
    {
        ValueArray* v = arrays.emplace_back(CreateValueArray(constant, allocator));
        v->m_PositionValues[0] = p;
        v->m_QuaternionValues[0] = q;
        v->m_ScaleValues[0] = s;
        v->m_FloatValues[0] = f;
        v->m_IntValues[0] = i;
        return v;
    }
    // Sets every flag to the same value; a test that wants a single kind starts from Mask(0) and
    // raises that one flag. TearDown frees the mask.
    ValueArrayMask* Mask(uint8_t flag)
    {
        ValueArrayMask* m = masks.emplace_back(CreateValueArrayMask(constant, allocator));
        SetValueArrayMask(m, flag);
        return m;
    }

    memory::TarvokAllocator allocator{kMemAnimation};
    ValueArrayConstant* constant = nullptr;
    ValueArrayMask* mask = nullptr;
    std::vector<ValueArray*> arrays;
    std::vector<ValueArrayMask*> masks;
};

// Compares component by component, so a quaternion and its negation count as different although
// they are the same rotation. Tests that accept either sign compare the dot product instead.
void ExpectValueNear4(const float4& a, const float4& b, float tolerance = 1e-5f)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(a[c], b[c], tolerance) << "component " << c;
}

// The axis must have unit length, or the quaternion will not. Half the angle goes in: a quarter
// turn about z gives (0, 0, 0.7071, 0.7071).
float4 AxisAngle(float x, float y, float z, float radians)
{
    const float s = std::sin(radians * 0.5f);
    return {x * s, y * s, z * s, std::cos(radians * 0.5f)};
}

// Comparing bits tells 0 from -0, which == treats as equal.
uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
} // namespace

TEST_F(ValueBlendingTest, BlendWeighsEveryKindAndTheDefaultsTakeTheRemainder)
{
    const ValueArray* a = Values({0, 0, 0, 0}, AxisAngle(0, 1, 0, 0.0f), float4(2.0f), 1.0f, 3);
    const ValueArray* b = Values({4, 0, 0, 0}, AxisAngle(0, 1, 0, kPi / 2), float4(8.0f), 5.0f, 7);
    const ValueArray* inputs[] = {a, b};
    ValueArray* out = Values();

    const float weights[] = {0.25f, 0.75f};
    BlendValueArrays(nullptr, out, inputs, weights, 2, mask);
    // 0.25 · 0 + 0.75 · 4 = 3, and the float likewise 0.25 · 1 + 0.75 · 5 = 4.
    ExpectValueNear4(out->m_PositionValues[0], {3, 0, 0, 0});
    EXPECT_NEAR(out->m_FloatValues[0], 4.0f, 1e-6f);
    // Integers are not averaged; the input of weight 0.75 supplies its 7 whole.
    EXPECT_EQ(out->m_IntValues[0], 7);
    // Scales blend geometrically: 2^0.25 · 8^0.75 = 2^2.5, about 5.66, where an arithmetic mean
    // would give 6.5.
    ExpectValueNear4(out->m_ScaleValues[0], float4(std::pow(2.0f, 0.25f) * std::pow(8.0f, 0.75f)), 1e-4f);
    // The normalised sum of the two quaternions lies between them, nearer the heavier one.
    const float4 q = out->m_QuaternionValues[0];
    EXPECT_NEAR(math::dot(q, q), 1.0f, 1e-5f);
    // Both inputs turn about y, so twice atan2(y, w) is the blended angle. Equal shares would land
    // on 45°; these must pass it.
    EXPECT_GT(2.0f * std::atan2(q.y, q.w), kPi / 4);

    // The weights sum to 0.5: the defaults take part with 0.5.
    const ValueArray* defaults = Values({8, 0, 0, 0}, {0, 0, 0, 1}, float4(1.0f), 2.0f, 9);
    const float half[] = {0.25f, 0.25f};
    BlendValueArrays(defaults, out, inputs, half, 2, mask);
    // 0.25 · 0 + 0.25 · 4 + 0.5 · 8 = 5.
    ExpectValueNear4(out->m_PositionValues[0], {5, 0, 0, 0});
    EXPECT_NEAR(out->m_FloatValues[0], 0.25f + 1.25f + 1.0f, 1e-6f);
    // The defaults hold 9 and weigh 0.5, more than either input, yet they do not compete for the
    // integer.
    EXPECT_EQ(out->m_IntValues[0], 3) << "the first of equal weights supplies the integers";

    // Weights that reach 1 leave the defaults out.
    const float full[] = {0.5f, 0.5f};
    BlendValueArrays(defaults, out, inputs, full, 2, mask);
    // 0.5 · 0 + 0.5 · 4 = 2; any share of the defaults' 8 would show here. The scale is sqrt(2 ·
    // 8) = 4.
    ExpectValueNear4(out->m_PositionValues[0], {2, 0, 0, 0});
    ExpectValueNear4(out->m_ScaleValues[0], float4(4.0f), 1e-4f);
}

TEST_F(ValueBlendingTest, BlendFlipsOpposedRotationsAndKeepsTheLastScaleSign)
{
    const float4 q = math::normalize(float4(0.1f, 0.7f, -0.2f, 0.6f));
    const ValueArray* a = Values({}, q, float4(2.0f, 2.0f, 2.0f, 1.0f));
    // -q is the same rotation as q, but adding the two with equal weights would cancel to zero,
    // which cannot be normalised. The second input therefore has to be flipped onto the first
    // one's side.
    const ValueArray* b = Values({}, -q, float4(8.0f, -8.0f, 8.0f, 1.0f));
    const ValueArray* inputs[] = {a, b};
    const float weights[] = {0.5f, 0.5f};
    ValueArray* out = Values();
    BlendValueArrays(nullptr, out, inputs, weights, 2, mask);
    ExpectValueNear4(out->m_QuaternionValues[0], q);
    // The magnitudes give sqrt(2 · 8) = 4 and the sign is put back afterwards: in y the first
    // input is positive, the last negative, and the result is -4.
    ExpectValueNear4(out->m_ScaleValues[0], {4.0f, -4.0f, 4.0f, 1.0f}, 1e-4f);
}

TEST_F(ValueBlendingTest, BlendTouchesOnlyFlaggedValuesAndLeavesIntegersWithoutAnInput)
{
    const ValueArray* a = Values({1, 2, 3, 0}, {0, 0, 0, 1}, float4(3.0f), 4.0f, 5);
    const ValueArray* inputs[] = {a};
    const float weights[] = {1.0f};
    ValueArray* out = Values({9, 9, 9, 9}, {0, 0, 0, 1}, float4(9.0f), 9.0f, 9);
    ValueArrayMask* none = Mask(0);
    // With only the float flag on, the other kinds must keep the 9s already in the output.
    none->m_FloatValues[0] = 1;
    BlendValueArrays(nullptr, out, inputs, weights, 1, none);
    ExpectValueNear4(out->m_PositionValues[0], {9, 9, 9, 9});
    EXPECT_EQ(out->m_FloatValues[0], 4.0f);
    EXPECT_EQ(out->m_IntValues[0], 9);

    // No input at all: only the defaults remain, integers keep their value.
    const ValueArray* defaults = Values({1, 1, 1, 0}, {0, 0, 0, 1}, float4(2.0f), 6.0f, 1);
    // With a count of 0 the input and weight pointers may be null. The weights then sum to 0, so
    // the defaults take the whole share, 1 - 0.
    BlendValueArrays(defaults, out, nullptr, nullptr, 0, mask);
    ExpectValueNear4(out->m_PositionValues[0], {1, 1, 1, 0});
    EXPECT_EQ(out->m_FloatValues[0], 6.0f);
    // The defaults hold 1 here, but without an input the integer stays at the 9 from before.
    EXPECT_EQ(out->m_IntValues[0], 9);
}

TEST_F(ValueBlendingTest, OverrideLayerCopiesAtFullWeightAndMixesBelowIt)
{
    const float4 turn = AxisAngle(0, 0, 1, kPi / 2);
    const ValueArray* layer = Values({2, 4, 6, 0}, turn, float4(4.0f), 10.0f, 7);
    ValueArray* out = Values({0, 0, 0, 0}, {0, 0, 0, 1}, float4(1.0f), 2.0f, 1);

    BlendValueArrayLayer(nullptr, layer, mask, 1.0f, false, out, nullptr);
    // Exact comparisons, because at weight 1 the layer is copied and no rounding from a mix may
    // creep in.
    EXPECT_EQ(out->m_PositionValues[0], layer->m_PositionValues[0]);
    EXPECT_EQ(out->m_QuaternionValues[0], turn);
    EXPECT_EQ(out->m_ScaleValues[0], float4(4.0f));
    EXPECT_EQ(out->m_FloatValues[0], 10.0f);
    EXPECT_EQ(out->m_IntValues[0], 7);

    ValueArray* mixed = Values({0, 0, 0, 0}, {0, 0, 0, 1}, float4(1.0f), 2.0f, 1);
    BlendValueArrayLayer(nullptr, layer, mask, 0.5f, false, mixed, nullptr);
    // Halfway from the base to the layer: 0 to 2 gives 1 in x, the float goes from 2 to 10 and
    // gives 6, and the scale is 1^0.5 · 4^0.5 = 2.
    ExpectValueNear4(mixed->m_PositionValues[0], {1, 2, 3, 0});
    EXPECT_NEAR(mixed->m_FloatValues[0], 6.0f, 1e-6f);
    ExpectValueNear4(mixed->m_ScaleValues[0], float4(2.0f), 1e-5f);
    EXPECT_EQ(mixed->m_IntValues[0], 1) << "an integer needs a weight above 0.5";
    // Halfway between identity and a quarter turn, along the shorter arc.
    ExpectValueNear4(mixed->m_QuaternionValues[0], AxisAngle(0, 0, 1, kPi / 4), 1e-4f);

    // Off the middle the weight is the layer's share and 1 - weight the base's. The rotation is
    // mixed in four dimensions and renormalised, so its angle is 2·atan(w·sin 45° / (1 − w + w·cos 45°)).
    const struct
    {
        float weight;
        float4 position;
        float value;
        int32_t integer;
    } shares[] = {{0.25f, {0.5f, 1, 1.5f, 0}, 4.0f, 1}, {0.75f, {1.5f, 3, 4.5f, 0}, 8.0f, 7}};
    // At weight 0.25 the float is 0.75 · 2 + 0.25 · 10 = 4 and the integer stays 1; at 0.75 they
    // are 8 and 7. The angles come to about 21.6° and 68.4°, where an even sweep along the arc
    // would give 22.5° and 67.5°, a gap the tolerance does not hide.
    for (const auto& share : shares)
    {
        SCOPED_TRACE(share.weight);
        const float w = share.weight, h = std::sqrt(0.5f);
        ValueArray* partial = Values({0, 0, 0, 0}, {0, 0, 0, 1}, float4(1.0f), 2.0f, 1);
        BlendValueArrayLayer(nullptr, layer, mask, w, false, partial, nullptr);
        ExpectValueNear4(partial->m_PositionValues[0], share.position);
        EXPECT_NEAR(partial->m_FloatValues[0], share.value, 1e-6f);
        EXPECT_EQ(partial->m_IntValues[0], share.integer);
        ExpectValueNear4(partial->m_ScaleValues[0], float4(std::pow(4.0f, w)), 1e-5f);
        ExpectValueNear4(partial->m_QuaternionValues[0], AxisAngle(0, 0, 1, 2.0f * std::atan(w * h / (1.0f - w + w * h))), 1e-5f);
    }

    // The layer's rotation given as its opposite still takes the shorter arc.
    ValueArray* opposite = Values({}, {0, 0, 0, 1});
    const ValueArray* negated = Values({}, -turn);
    BlendValueArrayLayer(nullptr, negated, mask, 0.5f, false, opposite, nullptr);
    const float4 r = opposite->m_QuaternionValues[0];
    // The result may come out as either of the two opposite quaternions, so only the size of the
    // dot product counts.
    EXPECT_NEAR(std::fabs(math::dot(r, AxisAngle(0, 0, 1, kPi / 4))), 1.0f, 1e-4f);
}

TEST_F(ValueBlendingTest, OverrideScaleTakesTheSignOfTheHeavierSide)
{
    const ValueArray* layer = Values({}, {0, 0, 0, 1}, float4(-4.0f, 4.0f, -4.0f, 1.0f));
    ValueArray* light = Values({}, {0, 0, 0, 1}, float4(1.0f, -1.0f, 1.0f, 1.0f));
    ValueArray* heavy = Values({}, {0, 0, 0, 1}, float4(1.0f, -1.0f, 1.0f, 1.0f));
    BlendValueArrayLayer(nullptr, layer, mask, 0.25f, false, light, nullptr);
    BlendValueArrayLayer(nullptr, layer, mask, 0.75f, false, heavy, nullptr);
    // The base has magnitude 1, so the mixed magnitude is 4 to the layer's weight: about 1.41 and
    // 2.83. The sign follows the base at 0.25 and the layer at 0.75, component by component.
    const float m25 = std::pow(4.0f, 0.25f), m75 = std::pow(4.0f, 0.75f);
    ExpectValueNear4(light->m_ScaleValues[0], {m25, -m25, m25, 1.0f});
    ExpectValueNear4(heavy->m_ScaleValues[0], {-m75, m75, -m75, 1.0f});
}

TEST_F(ValueBlendingTest, AdditiveLayerShortensTheRotationAboutItsAxis)
{
    const ValueArray* layer = Values({2, 0, 0, 0}, AxisAngle(0, 1, 0, kPi / 2), float4(4.0f), 3.0f, 5);
    // The base is turned about x, so the layer turns about the base's own y.
    const float4 baseTurn = AxisAngle(1, 0, 0, kPi / 3);
    ValueArray* out = Values({1, 1, 1, 0}, baseTurn, float4(2.0f), 1.0f, 2);
    BlendValueArrayLayer(nullptr, layer, mask, 0.5f, true, out, nullptr);

    // An additive layer adds its weighted value on top of the base: 1 + 0.5 · 2 = 2 in x, and 1 +
    // 0.5 · 3 = 2.5 for the float.
    ExpectValueNear4(out->m_PositionValues[0], {2, 1, 1, 0});
    EXPECT_NEAR(out->m_FloatValues[0], 2.5f, 1e-6f);
    ExpectValueNear4(out->m_ScaleValues[0], float4(4.0f), 1e-5f); // 2 · 4^0.5
    EXPECT_EQ(out->m_IntValues[0], 2);
    // The weight scales the vector part and the result is renormalised, so the tangent of the half
    // angle is halved: tan 45° = 1 becomes 0.5.
    const float angle = 2.0f * std::atan(0.5f); // about 53.13°, not 45°
    // The base stands on the left, so the layer turns in the base's own axes. The two rotations
    // have different axes, so the opposite order would give another result.
    ExpectValueNear4(out->m_QuaternionValues[0], math::quatMul(baseTurn, AxisAngle(0, 1, 0, angle)), 1e-5f);
}

TEST_F(ValueBlendingTest, UnwrittenValuesBlendWithTheDefaultOnceAndTheirFlagGoesOff)
{
    const ValueArray* defaults = Values({10, 0, 0, 0}, {0, 0, 0, 1}, float4(1.0f), 10.0f, 4);
    const ValueArray* layer = Values({20, 0, 0, 0}, {0, 0, 0, 1}, float4(1.0f), 20.0f, 8);
    ValueArray* out = Values({-100, 0, 0, 0}, {0, 0, 0, 1}, float4(1.0f), -100.0f, -1);
    // A flag of 1 means that no layer has written the value yet.
    ValueArrayMask* unwritten = Mask(1);

    BlendValueArrayLayer(defaults, layer, mask, 0.5f, false, out, unwritten);
    // 0.5 · 10 + 0.5 · 20 = 15; starting from the stale -100 would give -40.
    ExpectValueNear4(out->m_PositionValues[0], {15, 0, 0, 0});
    EXPECT_NEAR(out->m_FloatValues[0], 15.0f, 1e-6f);
    EXPECT_EQ(out->m_IntValues[0], 4) << "the default is the base, not what the output held";
    for (const OffsetPtr<uint8_t>* flags : {&unwritten->m_PositionValues, &unwritten->m_QuaternionValues, &unwritten->m_ScaleValues,
                                           &unwritten->m_FloatValues, &unwritten->m_IntValues})
        EXPECT_EQ((*flags)[0], 0);

    // A second layer now blends with what the first wrote.
    BlendValueArrayLayer(defaults, layer, mask, 0.5f, false, out, unwritten);
    // The flag is off now, so the base is the 15 from before and not the default 10: (15 + 20) / 2
    // = 17.5.
    ExpectValueNear4(out->m_PositionValues[0], {17.5f, 0, 0, 0});

    // A value the layer's mask leaves out keeps its flag and its value.
    ValueArrayMask* floatsOnly = Mask(0);
    floatsOnly->m_FloatValues[0] = 1;
    ValueArrayMask* fresh = Mask(1);
    ValueArray* other = Values({-1, 0, 0, 0});
    BlendValueArrayLayer(defaults, layer, floatsOnly, 1.0f, false, other, fresh);
    EXPECT_EQ(fresh->m_PositionValues[0], 1);
    EXPECT_EQ(fresh->m_FloatValues[0], 0);
    EXPECT_EQ(other->m_PositionValues[0].x, -1.0f);
}

TEST_F(ValueBlendingTest, SubtractThenAddGivesBackTheValues)
{
    const float4 q = math::normalize(float4(0.3f, -0.4f, 0.1f, 0.8f));
    const ValueArray* reference = Values({1, 2, 3, 0}, math::normalize(float4(-0.2f, 0.5f, 0.3f, 0.7f)), float4(2.0f, 0.5f, 4.0f, 1.0f), 1.5f, 3);
    ValueArray* values = Values({4, 4, 4, 0}, q, float4(3.0f, 3.0f, -3.0f, 1.0f), 5.0f, 6);
    // Works in place: values becomes its own difference from the reference. Positions and floats
    // subtract, scales divide to (1.5, 6, -0.75), and the integer is left alone.
    SubtractValueArray(reference, values, mask);
    EXPECT_EQ(values->m_IntValues[0], 6);
    EXPECT_NEAR(values->m_FloatValues[0], 3.5f, 1e-6f);

    ValueArray* out = Values();
    CopyValueArray(reference, out);
    // Full additive weight on a copy of the reference undoes the subtraction, for example 0.5 · 6
    // = 3 in the y scale. This holds only while both kernels agree on the order of the rotation
    // product.
    BlendValueArrayLayer(nullptr, values, mask, 1.0f, true, out, nullptr);
    ExpectValueNear4(out->m_PositionValues[0], {4, 4, 4, 0});
    ExpectValueNear4(out->m_QuaternionValues[0], q, 1e-5f);
    ExpectValueNear4(out->m_ScaleValues[0], {3.0f, 3.0f, -3.0f, 1.0f}, 1e-5f);
    EXPECT_NEAR(out->m_FloatValues[0], 5.0f, 1e-6f);
}

TEST_F(ValueBlendingTest, WeightedDifferenceAddsAFractionOfEachKind)
{
    const ValueArray* a = Values({4, 0, 2, 0}, AxisAngle(0, 1, 0, kPi / 2), float4(4.0f), 3.0f, 1);
    const ValueArray* b = Values({0, 0, 0, 0}, {0, 0, 0, 1}, float4(1.0f), 1.0f, 2);
    ValueArray* out = Values({1, 1, 1, 0}, {0, 0, 0, 1}, float4(2.0f, -2.0f, 2.0f, 1.0f), 10.0f, 7);
    // Adds 0.5 · (a - b) to the output: x is 1 + 0.5 · 4 = 3 and the float 10 + 0.5 · 2 = 11. The
    // scale is multiplied by (4 / 1)^0.5 = 2 and keeps the output's sign, so -2 becomes -4.
    AddWeightedValueDifference(a, b, out, 0.5f, mask);
    ExpectValueNear4(out->m_PositionValues[0], {3, 1, 2, 0});
    EXPECT_NEAR(out->m_FloatValues[0], 11.0f, 1e-6f);
    EXPECT_EQ(out->m_IntValues[0], 7);
    ExpectValueNear4(out->m_ScaleValues[0], {4.0f, -4.0f, 4.0f, 2.0f}, 1e-5f); // the fourth component is carried along: 1 · 4^0.5
    ExpectValueNear4(out->m_QuaternionValues[0], AxisAngle(0, 1, 0, 2.0f * std::atan(0.5f)), 1e-5f);
}

// A zero reference scale (a collapsed bone in a clip's first frame) must not turn the additive or
// loop-corrected scale into an infinity or a NaN that then spreads through the whole pose.
TEST_F(ValueBlendingTest, ZeroReferenceScaleGivesFiniteQuotients)
{
    const ValueArray* reference = Values({}, {0, 0, 0, 1}, float4(0.0f, -0.0f, 0.0f, 2.0f));
    ValueArray* values = Values({}, {0, 0, 0, 1}, float4(0.0f, 3.0f, -3.0f, 4.0f));
    SubtractValueArray(reference, values, mask);
    const float4 s = values->m_ScaleValues[0];
    EXPECT_EQ(s.x, 0.0f) << "0 over 0 is 0";
    // 3 over -0 would be minus infinity; the sign of the zero counts and the quotient stops at the
    // largest finite value. In z the sign comes from -3 over +0.
    EXPECT_EQ(s.y, -FLT_MAX);
    EXPECT_EQ(s.z, -FLT_MAX);
    EXPECT_NEAR(s.w, 2.0f, 1e-6f);

    ValueArray* out = Values({}, {0, 0, 0, 1}, float4(1.0f));
    // Divides by the zero scale once more, now with numerators already at the finite limit, the
    // case most likely to overflow.
    AddWeightedValueDifference(values, reference, out, 0.5f, mask);
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(std::isfinite(out->m_ScaleValues[0][c])) << c;
}

TEST(ClampedReciprocal, FourLanesEqualSingleValuesAndStayFinite)
{
    // Zeros of both signs, denormals whose true reciprocal would overflow (1 / 1e-40 = 1e40), and
    // values near the top of the range whose reciprocal is itself denormal.
    std::vector<float> table = {0.0f, -0.0f, 1e-40f, -1e-40f, FLT_MIN, -FLT_MIN, 1.0f, -1.0f, 2.0f, 0.5f, 3.0f, 1e-30f,
                                1e30f, 3.4e38f, -3.4e38f, 7.389f, 0.001f, -5000.0f, 1.17549435e-38f, 123456.789f};
    // Sweeps the exponents from -60 to 59 with varying mantissas, every third value negative.
    for (int i = 0; i < 200; ++i)
        table.push_back(std::exp2(float(i % 120) - 60.0f) * (i % 3 == 0 ? -1.0f : 1.0f) * (1.0f + float(i) / 256.0f));
    // The loop below reads four entries at a time, so the table's length must be a multiple of
    // four.
    while (table.size() % 4 != 0)
        table.push_back(1.0f);
    for (size_t i = 0; i < table.size(); i += 4)
    {
        const float4 x(table[i], table[i + 1], table[i + 2], table[i + 3]);
        const float4 r = ClampedReciprocal(x);
        for (int c = 0; c < 4; ++c)
        {
            const float one = ClampedReciprocal(x[c]);
            // Requires identical bits, so that a value does not depend on whether it was handled
            // in a group of four or alone.
            EXPECT_EQ(Bits(r[c]), Bits(one)) << x[c];
            EXPECT_TRUE(std::isfinite(one)) << x[c];
            EXPECT_EQ(std::signbit(one), std::signbit(x[c])) << x[c];
            // Outside this range the product need not be 1: below FLT_MIN the result may be
            // clamped, and for huge inputs the reciprocal nears the denormals and loses precision.
            if (std::fabs(x[c]) >= FLT_MIN && std::fabs(x[c]) <= 1e37f)
            {
                EXPECT_NEAR(one * x[c], 1.0f, 1e-5f) << x[c];
            }
        }
    }
    EXPECT_EQ(ClampedReciprocal(0.0f), FLT_MAX);
    EXPECT_EQ(ClampedReciprocal(-0.0f), -FLT_MAX);
    // A NaN must come through as a NaN; clamping with a minimum and maximum can turn it into a
    // limit, depending on the operand order.
    EXPECT_TRUE(std::isnan(ClampedReciprocal(std::nanf(""))));
}
} // namespace value_blending_tests
