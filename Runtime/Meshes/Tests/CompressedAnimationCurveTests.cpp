// Compressed rotation curves: key times in hundredths, the 32-bit quaternion packing and its
// bounds, the slopes, the round trip of a whole curve, its stored form and damaged records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Meshes/CompressedAnimationCurve.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

namespace
{
using Key = QuaternionCurve::Key;

// The keys are written straight into the storage, so the cache has to be reset by hand. The two
// infinity modes differ on purpose: a mix-up of the two would show in the tests.
QuaternionCurve CurveOf(const std::vector<Key>& keys)
{
    QuaternionCurve curve;
    curve.GetStoredKeys().assign(keys.begin(), keys.end());
    curve.SetStoredPreInfinity(kCurveWrapRepeat);
    curve.SetStoredPostInfinity(kCurveWrapPingPong);
    curve.InvalidateCache();
    return curve;
}

// The four numbers must not all be 0, as the length is divided by.
Quaternionf Unit(float x, float y, float z, float w)
{
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    return Quaternionf(x / length, y / length, z / length, w / length);
}

// Each packed quaternion takes 4 bytes, so the word starts at 4 x index. It is copied with memcpy
// because the byte array promises no alignment; the caller makes sure that the index is in range.
uint32_t Word(const PackedQuatVector& vector, size_t index)
{
    uint32_t word = 0;
    std::memcpy(&word, vector.m_Data.data() + 4 * index, 4);
    return word;
}

TEST(CompressedAnimationCurve, KeyTimesAreHundredthsFromTheEarliestNegativeTime)
{
    struct Case
    {
        std::vector<float> times;
        std::vector<uint32_t> stored;
        std::vector<float> back;
    };
    // The first time is stored as it is, each later one as the difference from the one before:
    // 1.234 becomes 123 and 2.5 becomes 250, stored as 250 - 123 = 127. In the second case -0.5 is
    // moved to 0 and 0.5 to 1.0; the shift is not stored, so the times come back moved.
    const Case cases[] = {
        {{0.0f, 1.234f, 2.5f}, {0, 123, 127}, {0.0f, 1.23f, 2.5f}},
        {{-0.5f, 0.5f}, {0, 100}, {0.0f, 1.0f}},
        {{0.25f, 0.75f}, {25, 50}, {0.25f, 0.75f}}, // no negative time: not shifted
        {{}, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.times));
        QuaternionCurve::KeyArray keys;
        for (float time : c.times)
            keys.push_back(Key(time, Quaternionf()));
        PackedIntVector vector;
        PackKeyTimes(vector, keys);
        // UnpackInts writes into memory of the caller, so the space is sized from the item count
        // first.
        std::vector<uint32_t> stored(vector.m_NumItems);
        UnpackInts(vector, stored.data());
        EXPECT_EQ(stored, c.stored);

        QuaternionCurve::KeyArray back;
        UnpackKeyTimes(vector, back);
        // Stops the test here on a wrong size, as the loop below indexes both arrays.
        ASSERT_EQ(back.size(), c.back.size());
        for (size_t i = 0; i < back.size(); ++i)
            EXPECT_FLOAT_EQ(back[i].time, c.back[i]);
    }
}

TEST(CompressedAnimationCurve, QuaternionsKeepAHeaderAndThreeComponentsIn32Bits)
{
    struct Case
    {
        Quaternionf q;
        uint32_t header;
    };
    // The low two header bits are the index of the component with the largest magnitude, and 4 is
    // added when that component is negative. In the fifth case -0.9 at index 1 is the largest,
    // hence 1 | 4; in the last, 0.8 at index 2 is positive, hence 2 alone.
    const Case cases[] = {
        {Quaternionf(0, 0, 0, 1), 3},
        {Quaternionf(0, 0, 0, -1), 3 | 4},
        {Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), 0},      // equal magnitudes: the lowest index
        {Quaternionf(0.5f, -0.5f, -0.5f, -0.5f), 0},
        {Unit(0.1f, -0.9f, 0.2f, 0.3f), 1 | 4},
        {Unit(0.1f, 0.2f, 0.8f, -0.3f), 2},
    };
    std::vector<Quaternionf> values;
    for (const Case& c : cases)
        values.push_back(c.q);
    PackedQuatVector vector;
    PackQuaternions(vector, values.data(), values.size());
    // Four bytes for each quaternion; Word relies on this size below.
    ASSERT_EQ(vector.m_Data.size(), 4 * values.size());
    std::vector<Quaternionf> back(values.size());
    UnpackQuaternions(vector, back.data());
    for (size_t i = 0; i < values.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Word(vector, i) & 7, cases[i].header);
        // The stored three within a step of 9 bits (2 / 511); the largest, rebuilt from their
        // squares, gathers their errors.
        const float in[4] = {values[i].x, values[i].y, values[i].z, values[i].w};
        const float out[4] = {back[i].x, back[i].y, back[i].z, back[i].w};
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(out[k], in[k], k == int(cases[i].header & 3) ? 0.01 : 2.0 / 511) << k;
    }
    // A component of 0 does not come back exactly: 255 of 511 steps decodes to about -0.002 and
    // 511 of 1023 to about -0.001. The rebuilt w is the root of 1 minus their squares, about
    // 0.999997, which the tolerance allows for.
    EXPECT_NEAR(back[0].w, 1.0f, 1e-5f);

    // The component after the largest takes 9 bits, the others 10: for the identity (largest w),
    // x is the one after it (bits 3 to 11), y and z follow with 10 bits each.
    const uint32_t identity = Word(vector, 0);
    // The fields fill the word exactly: 3 header bits, then 9 + 10 + 10 bits make 32.
    EXPECT_EQ((identity >> 3) & 0x1FF, 255u);    // trunc(0.5 x 511)
    EXPECT_EQ((identity >> 12) & 0x3FF, 511u);   // trunc(0.5 x 1023)
    EXPECT_EQ((identity >> 22) & 0x3FF, 511u);
}

TEST(CompressedAnimationCurve, RandomUnitQuaternionsComeBackWithinTheirQuantisation)
{
    // A fixed seed, so that repeated runs draw the same values.
    std::mt19937 random(3);
    std::normal_distribution<float> normal;
    std::vector<Quaternionf> values(500);
    for (Quaternionf& q : values)
        q = Unit(normal(random), normal(random), normal(random), normal(random));
    PackedQuatVector vector;
    PackQuaternions(vector, values.data(), values.size());
    std::vector<Quaternionf> back(values.size());
    UnpackQuaternions(vector, back.data());
    for (size_t i = 0; i < values.size(); ++i)
    {
        // The three stored components are at most 1/sqrt(2) in magnitude and lose under a step of
        // 2 / 511; the largest, rebuilt from them, stays within a few steps.
        const float dot = back[i].x * values[i].x + back[i].y * values[i].y + back[i].z * values[i].z +
                          back[i].w * values[i].w;
        // The dot product is the cosine of half the angle between the two rotations, so 0.9995
        // allows about 3.6 degrees. It is compared with its sign: a quaternion that came back
        // negated would fail, although it stands for the same rotation.
        EXPECT_GT(dot, 0.9995f) << i;
        const float length = std::sqrt(back[i].x * back[i].x + back[i].y * back[i].y + back[i].z * back[i].z +
                                       back[i].w * back[i].w);
        // The largest component is rebuilt to complete the unit length, so the length holds much
        // more tightly than the single components.
        EXPECT_NEAR(length, 1.0f, 1e-5f) << i;
    }
}

TEST(CompressedAnimationCurve, ALargestComponentBeyondTheUnitLengthIsZeroNotNaN)
{
    // An input not of unit length, packed as it is: the other three squares sum to 1.08.
    const Quaternionf longer(0.6f, 0.6f, 0.6f, 0.6f);
    PackedQuatVector vector;
    PackQuaternions(vector, &longer, 1);
    Quaternionf back;
    UnpackQuaternions(vector, &back);
    // With equal magnitudes x counts as the largest and is not stored. Its square would be 1 -
    // 1.08 = -0.08, whose root is not a number, so 0 is expected instead.
    EXPECT_EQ(back.x, 0.0f);
    EXPECT_NEAR(back.y, 0.6f, 0.005f);

    // A stored record whose three components are all at their largest step (sum of squares 3).
    vector.m_Data = {0xFB, 0xFF, 0xFF, 0xFF}; // header 3 (w, sign clear), every other bit set
    UnpackQuaternions(vector, &back);
    EXPECT_FALSE(std::isnan(back.w));
    EXPECT_EQ(back.w, 0.0f);
    // A full field decodes to exactly 1: 511 / 511 x 2 - 1.
    EXPECT_EQ(back.x, 1.0f);
}

TEST(CompressedAnimationCurve, ACurveComesBackWithItsModesPathAndSlopes)
{
    // Over all slope components the lowest is -2 and the highest 1, which gives the start of -2
    // and the range of 3 checked below. In all three keys w is the largest value component, so y
    // is among those stored and has the tight tolerance.
    const QuaternionCurve equalSlopes = CurveOf({
        Key(0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0.1f, 0, 0, 0), Quaternionf(0.1f, 0, 0, 0)),
        Key(0.5f, Unit(0, 0.3f, 0, 1), Quaternionf(0, -2.0f, 0, 0.5f), Quaternionf(0, -2.0f, 0, 0.5f)),
        Key(1.0f, Unit(0, 0.6f, 0, 1), Quaternionf(0, 1.0f, 0, 0), Quaternionf(0, 1.0f, 0, 0)),
    });
    QuaternionCurve differentSlopes = equalSlopes;
    // One differing component in one key is enough to make the out slopes be stored as well. The
    // 0.25 lies within -2 to 1, so start and range stay the same for both curves.
    differentSlopes.GetStoredKeys()[1].outSlope.w = 0.25f;

    for (const QuaternionCurve* source : {&equalSlopes, static_cast<const QuaternionCurve*>(&differentSlopes)})
    {
        const bool outStored = source == &differentSlopes;
        SCOPED_TRACE(outStored);
        CompressedAnimationCurve compressed;
        CompressRotationCurve(compressed, "Hips/Spine", *source);
        // Three keys with four slope components give 12 numbers, and 24 when the out slopes follow
        // the in slopes.
        EXPECT_EQ(compressed.m_Slopes.m_NumItems, outStored ? 24u : 12u);
        EXPECT_EQ(compressed.m_Slopes.m_BitSize, 6);
        EXPECT_FLOAT_EQ(compressed.m_Slopes.m_Start, -2.0f);
        EXPECT_FLOAT_EQ(compressed.m_Slopes.m_Range, 3.0f);

        // The target starts with two keys of its own, so decompression has to replace them:
        // appending would give five keys instead of three.
        QuaternionCurve back;
        back.GetStoredKeys().push_back(Key(0.0f, Quaternionf()));
        back.GetStoredKeys().push_back(Key(2.0f, Quaternionf()));
        back.Evaluate(0.3f); // fills the cache, which the decompression must reset
        // Makes sure that the cache really was filled; otherwise the later check of its reset
        // would prove nothing.
        ASSERT_EQ(back.GetEvaluationCache().time, 0.0f);
        std::string path;
        ASSERT_TRUE(DecompressRotationCurve(compressed, path, back));
        EXPECT_EQ(path, "Hips/Spine");
        EXPECT_EQ(back.GetStoredPreInfinity(), kCurveWrapRepeat);
        EXPECT_EQ(back.GetStoredPostInfinity(), kCurveWrapPingPong);
        // An infinite time marks the cache as empty.
        EXPECT_EQ(back.GetEvaluationCache().time, __builtin_inff());
        ASSERT_EQ(back.GetKeyCount(), 3);
        // Six bits give 63 steps over the range of 3, about 0.048 each; the small extra absorbs
        // float rounding.
        const float slopeStep = 3.0f / 63.0f + 1e-6f;
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            const Key& want = source->GetKey(i);
            const Key& got = back.GetKey(i);
            // The key times are whole hundredths, so they lose nothing when packed.
            EXPECT_FLOAT_EQ(got.time, want.time);
            EXPECT_NEAR(got.value.y, want.value.y, 2.0 / 511);
            EXPECT_NEAR(got.inSlope.y, want.inSlope.y, slopeStep);
            EXPECT_NEAR(got.outSlope.w, want.outSlope.w, slopeStep);
            if (!outStored)
            {
                // Without stored out slopes each one is a copy of the in slope, so the two must
                // match bit for bit, not just closely.
                EXPECT_EQ(std::memcmp(&got.inSlope, &got.outSlope, sizeof(Quaternionf)), 0);
            }
        }
    }
}

TEST(CompressedAnimationCurve, StoredFormOrderAndADamagedRecord)
{
    const QuaternionCurve curve = CurveOf({Key(0.0f, Quaternionf()), Key(1.0f, Unit(0.2f, 0, 0, 1))});
    CompressedAnimationCurve compressed;
    CompressRotationCurve(compressed, "Root", curve);

    TypeTree root;
    {
        TypeTreeBuildTransfer transfer(root, 0);
        transfer.BeginField("Base", CompressedAnimationCurve::GetTypeString(), &compressed, 0);
        compressed.Transfer(transfer);
        transfer.EndField();
    }
    // Listed in stored order, since the position of a field is part of the stored form.
    const char* const names[][2] = {{"m_Path", "string"},           {"m_Times", "PackedBitVector"},
                                    {"m_Values", "PackedBitVector"}, {"m_Slopes", "PackedBitVector"},
                                    {"m_PreInfinity", "int"},        {"m_PostInfinity", "int"}};
    // Also keeps the index into the six names in range during the loop.
    ASSERT_EQ(root.m_Children.size(), 6u);
    size_t i = 0;
    for (const TypeTree& child : root.m_Children)
    {
        EXPECT_STREQ(child.m_FieldName.c_str(), names[i][0]);
        EXPECT_STREQ(child.m_TypeName.c_str(), names[i][1]);
        if (i == 2)
        {
            EXPECT_EQ(child.m_Children.size(), 2u); // the quaternion form: no bit size
        }
        ++i;
    }

    const dynamic_array<uint8_t> bytes = WriteRecordBytes(compressed);
    CompressedAnimationCurve read;
    ReadRecordBytes(read, bytes);
    QuaternionCurve back;
    std::string path;
    // The intact record has to decompress first, so that the failures below can be put down to the
    // damage.
    ASSERT_TRUE(DecompressRotationCurve(read, path, back));
    EXPECT_EQ(back.GetKeyCount(), 2);

    // A changed value count, a slope count for another key count, and bytes cut short: each is
    // refused with no keys, the modes and path still taken.
    struct Damage
    {
        const char* what;
        void (*apply)(CompressedAnimationCurve&);
    };
    // The intact record has two keys, so its values take 8 bytes. A count of 3 would need 12, and
    // 5 bytes do not hold even two values. Four slope numbers are enough for one key only. The
    // huge time count needs no bytes at all at 0 bits an item, so a check of the data length alone
    // would let it through.
    const Damage damages[] = {
        {"values for three keys", [](CompressedAnimationCurve& c) { c.m_Values.m_NumItems = 3; }},
        {"values bytes cut", [](CompressedAnimationCurve& c) { c.m_Values.m_Data.resize(5); }},
        {"slopes for one key", [](CompressedAnimationCurve& c) { c.m_Slopes.m_NumItems = 4; }},
        {"a huge time count of no bits",
         [](CompressedAnimationCurve& c) {
             c.m_Times.m_BitSize = 0;
             c.m_Times.m_NumItems = 0x40000000u;
         }},
    };
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.what);
        // Each case damages a fresh copy, so the damages do not add up.
        CompressedAnimationCurve damaged = read;
        damage.apply(damaged);
        // Writing and reading the damaged record shows that the damage passes through the stored
        // form and is caught only by the decompression.
        ReadRecordBytes(damaged, WriteRecordBytes(damaged));
        // The target begins with the two keys of the curve, so a count of 0 afterwards shows that
        // a refusal clears old keys.
        QuaternionCurve target = curve;
        // Made before the call, so that the report of the refusal is caught.
        CapturedReports reports;
        EXPECT_FALSE(DecompressRotationCurve(damaged, path, target));
        EXPECT_TRUE(reports.Contains("The compressed rotation curve 'Root' is damaged")) << reports.Text();
        EXPECT_EQ(target.GetKeyCount(), 0);
        EXPECT_EQ(target.GetStoredPreInfinity(), kCurveWrapRepeat);
    }
}
} // namespace
