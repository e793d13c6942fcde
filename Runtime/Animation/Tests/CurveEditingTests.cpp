// The curve editing operations: smoothed insertion, moving keys (a move onto an end key keeps the
// key), range extraction, loop frames, quaternion continuity and the component merge.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/CurveEditing.h"

namespace
{
AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    for (const Keyframe& key : keys)
        curve.AddKey(key);
    return curve;
}

std::vector<float> KeyTimes(const AnimationCurve& curve)
{
    std::vector<float> times;
    for (const Keyframe& key : curve.GetKeys())
        times.push_back(key.time);
    return times;
}
} // namespace

TEST(CurveEditingTest, AddKeySmoothedSmoothsTheNewKeyAndItsNeighbours)
{
    AnimationCurve curve;
    EXPECT_EQ(AddKeySmoothed(curve, 0.0f, 5.0f), 0);
    ASSERT_EQ(curve.GetKeyCount(), 1);
    EXPECT_EQ(curve.GetKey(0).inSlope, 0.0f);
    EXPECT_EQ(curve.GetKey(0).outSlope, 0.0f);

    EXPECT_EQ(AddKeySmoothed(curve, 2.0f, 1.0f), 1);
    EXPECT_EQ(AddKeySmoothed(curve, 1.0f, 3.0f), 1);
    // The middle key averages (3 - 5) / 1 and (1 - 3) / 1; the ends take their one segment.
    EXPECT_FLOAT_EQ(curve.GetKey(1).inSlope, -2.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(0).outSlope, -2.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(2).inSlope, -2.0f);

    EXPECT_EQ(AddKeySmoothed(curve, 1.0f, 9.0f), -1);
    EXPECT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(1).value, 3.0f);
}

TEST(CurveEditingTest, SmoothTangentsWeightsThePreviousOrTheNextSegment)
{
    AnimationCurve curve = MakeCurve({{0, 0}, {1, 2}, {2, 0}});
    SmoothTangents(curve, 1, 1.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(1).outSlope, 2.0f);
    SmoothTangents(curve, 1, -1.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(1).inSlope, -2.0f);
    SmoothTangents(curve, 1, 0.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(1).inSlope, 0.0f);
}

TEST(CurveEditingTest, MoveKeyKeepsTheKeyWhereItsNewTimeCollides)
{
    struct Case
    {
        int index;
        float newTime;
        int expectedIndex;
        std::vector<float> expectedTimes;
    };
    const Case cases[] = {
        {1, 2.5f, 2, {0, 2, 2.5f, 3}},
        // Within 0.00001 of a key inside the range: the old time stays.
        {1, 2.000001f, 1, {0, 1, 2, 3}},
        // Exactly on the first or last remaining key: kept at its old time, not lost.
        {1, 0.0f, 1, {0, 1, 2, 3}},
        {2, 3.0f, 2, {0, 1, 2, 3}},
        // Beyond the last key it moves there.
        {0, 4.0f, 3, {1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve = MakeCurve({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
        const float value = curve.GetKey(c.index).value;
        EXPECT_EQ(MoveKey(curve, c.index, Keyframe(c.newTime, value)), c.expectedIndex) << c.newTime;
        EXPECT_EQ(KeyTimes(curve), c.expectedTimes) << c.newTime;
        EXPECT_EQ(curve.GetKey(c.expectedIndex).value, value) << c.newTime;
    }
    AnimationCurve curve = MakeCurve({{0, 0}});
    EXPECT_EQ(MoveKey(curve, 3, Keyframe(1, 1)), -1);
}

TEST(CurveEditingTest, ExtractCurveRangeCutsAndShiftsTheKeys)
{
    struct Case
    {
        float start;
        float end;
        bool extracted;
        std::vector<float> times;
        std::vector<float> values;
    };
    // Keys (0, 0), (1, 1), (2, 4) with zero slopes.
    const Case cases[] = {
        {0.5f, 1.5f, true, {0, 0.5f, 1}, {0.5f, 1, 2.5f}},
        {0.0f, 2.0f, true, {0, 1, 2}, {0, 1, 4}},
        {1.0f, 2.0f, true, {0, 1}, {1, 4}},
        // The range is clamped to the keys; times count from the requested start.
        {-1.0f, 0.5f, true, {1, 1.5f}, {0, 0.5f}},
        {1.5f, 5.0f, true, {0, 0.5f}, {2.5f, 4}},
        // Beyond the last key nothing remains.
        {3.0f, 4.0f, false, {}, {}},
        {1.0f, 1.0005f, false, {}, {}},
    };
    for (const Case& c : cases)
    {
        const AnimationCurve source = MakeCurve({{0, 0}, {1, 1}, {2, 4}});
        AnimationCurve destination = MakeCurve({{7, 7}});
        EXPECT_EQ(ExtractCurveRange(source, destination, c.start, c.end), c.extracted) << c.start << " " << c.end;
        if (!c.extracted)
        {
            EXPECT_EQ(KeyTimes(destination), std::vector<float>{7}) << "unchanged";
            continue;
        }
        EXPECT_EQ(KeyTimes(destination), c.times) << c.start << " " << c.end;
        for (size_t i = 0; i < c.values.size() && i < size_t(destination.GetKeyCount()); ++i)
            EXPECT_NEAR(destination.GetKey(int(i)).value, c.values[i], 1e-5f) << c.start << " key " << i;
    }
    AnimationCurve one = MakeCurve({{0, 1}});
    AnimationCurve out;
    EXPECT_FALSE(ExtractCurveRange(one, out, 0, 1));
}

TEST(CurveEditingTest, ALoopFrameRepeatsTheFirstKey)
{
    AnimationCurve curve = MakeCurve({{0, 2}, {1, 5}});
    AddLoopFrame(curve, 1.0f + 1.0f / 30.0f);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(curve.GetKey(2).time, 1.0f + 1.0f / 30.0f);
    EXPECT_EQ(curve.GetKey(2).value, 2.0f);
    AnimationCurve single = MakeCurve({{0, 2}});
    AddLoopFrame(single, 1.0f);
    EXPECT_EQ(single.GetKeyCount(), 1);
}

TEST(CurveEditingTest, QuaternionContinuityFlipsKeysOntoOneHemisphere)
{
    QuaternionKeyframeCurve curve;
    curve.AddKey({0, Quaternionf(0, 0, 0, 1)});
    curve.AddKey({1, Quaternionf(0, 0, 0, -1)});
    curve.AddKey({2, Quaternionf(0, 0.6f, 0, 0.8f)});
    EnsureQuaternionContinuity(curve);
    // The last key was already on the first key's side, so the walk starts from it.
    EXPECT_EQ(curve.GetKey(1).value.w, 1.0f);
    EXPECT_EQ(curve.GetKey(2).value.w, 0.8f);
    EXPECT_FLOAT_EQ(curve.GetKey(1).inSlope.y, 0.3f);

    QuaternionKeyframeCurve loop;
    loop.AddKey({0, Quaternionf(0, 0, 0, 1)});
    loop.AddKey({1, Quaternionf(0, 0, 0, -1)});
    EnsureQuaternionLoopFrameContinuity(loop);
    EXPECT_EQ(loop.GetKey(1).value.w, 1.0f);
}

TEST(CurveEditingTest, ComponentMergeFillsEveryKeyOfTheVectorCurve)
{
    Vector3KeyframeCurve curve;
    const AnimationCurve x = MakeCurve({{0, 1}, {2, 3}});
    SetComponentFromFloatCurve(x, 0, curve);
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKey(1).value.x, 3.0f);
    EXPECT_EQ(curve.GetKey(1).value.y, 0.0f);
    EXPECT_EQ(curve.GetKey(1).value.z, 0.0f);

    const AnimationCurve y = MakeCurve({{1, 10}, {2, 20}});
    SetComponentFromFloatCurve(y, 1, curve);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(1).time, 1.0f);
    // x at 1 from the x curve's own shape; y everywhere from the y curve (clamped before it).
    EXPECT_NEAR(curve.GetKey(1).value.x, 2.0f, 1e-5f);
    EXPECT_EQ(curve.GetKey(0).value.y, 10.0f);
    EXPECT_EQ(curve.GetKey(1).value.y, 10.0f);
    EXPECT_EQ(curve.GetKey(2).value.y, 20.0f);
}
