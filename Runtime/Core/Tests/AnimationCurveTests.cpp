/*
 * Checks keyframe curves of floats, vectors and quaternions: evaluation, wrap modes outside the
 * key range, segment lookup, the two evaluation caches, key edits and the repair of stored data.
 * The helpers build curves and a slow reference value, found by a linear scan and the Hermite
 * basis, which the curve's own results must match within a tolerance. Several tests evaluate once
 * just to leave a segment in a cache and then ask again, so the order of calls inside them is part
 * of what is tested. Tests that expect bad input to be refused collect the messages in a
 * CapturedReports object that must exist before the refused call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/AnimationCurve.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace
{
// As a slope this marks a stepped tangent, which holds the left key's value; as a key time it is
// refused like NaN.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Goes through Assign rather than AddKey because Assign accepts two keys at one time, which AddKey
// rejects; the tests on duplicate times depend on that.
template <class T>
AnimationCurveTpl<T> MakeCurve(const std::vector<KeyframeTpl<T>>& keys)
{
    AnimationCurveTpl<T> curve;
    curve.Assign(keys.data(), keys.data() + keys.size());
    return curve;
}

// The default slopes of 0 make a segment between two such keys follow 3u² − 2u³, so it never
// leaves the span between the two values.
Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    return Keyframe(time, value, inSlope, outSlope);
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int CountOf(const std::string& text, const std::string& needle)
{
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

// The Hermite basis form of one segment, written independently of the curve's coefficient form.
float HermiteReference(const Keyframe& a, const Keyframe& b, float x)
{
    // The step has to be settled before the formula: at u = 0 the weight h10 is 0, and 0 times
    // infinity is NaN. Either key can cause the step, the left through its outSlope or the right
    // through its inSlope.
    if (a.outSlope == kInf || b.inSlope == kInf)
        return a.value;
    const float dx = b.time - a.time;
    // The two keys must have different times, or this divides by zero.
    const float u = (x - a.time) / dx;
    const float h00 = 2 * u * u * u - 3 * u * u + 1;
    const float h10 = u * u * u - 2 * u * u + u;
    const float h01 = 3 * u * u - 2 * u * u * u;
    const float h11 = u * u * u - u * u;
    // Slopes are per unit of time while the basis works in u, hence the factor dx. With keys (0,
    // 0) and (1, 0), an outgoing slope of 2 and x = 0.5, h10 is 0.125 and the result 0.125 · 1 · 2
    // = 0.25.
    return h00 * a.value + h10 * dx * a.outSlope + h01 * b.value + h11 * dx * b.inSlope;
}

// The clamped value of sorted keys with distinct times.
float ClampReference(const std::vector<Keyframe>& keys, float x)
{
    // Handling both ends first also bounds the scan below: past these checks x lies before the
    // last key, so the loop stops before it runs off the array.
    if (x <= keys.front().time)
        return keys.front().value;
    if (x >= keys.back().time)
        return keys.back().value;
    // With <= a time exactly on an inner key belongs to the segment that starts there, so u is 0
    // and the key's own value comes back, even when the segment before it is stepped.
    size_t i = 0;
    while (keys[i + 1].time <= x)
        ++i;
    return HermiteReference(keys[i], keys[i + 1], x);
}

// Twenty irregular keys with random values and slopes, a few of them stepped.
std::vector<Keyframe> IrregularKeys(unsigned seed)
{
    // A fixed seed gives the same keys on each run of a build. The three draws passed to one key
    // below may be evaluated in any order, so tests compare against these keys and not against
    // written-out numbers.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> gap(0.05f, 2.0f);
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    std::vector<Keyframe> keys;
    float time = -1.0f;
    for (int i = 0; i < 20; ++i)
    {
        Keyframe key(time, value(rng), value(rng), value(rng));
        // Steps keys 3, 10 and 17. ScaleCurveTimeStretchesTheShape relies on key 3 being one of
        // them.
        if (i % 7 == 3)
            key.outSlope = kInf;
        keys.push_back(key);
        // The gap is at least 0.05, so times rise strictly, as ClampReference needs.
        time += gap(rng);
    }
    return keys;
}
} // namespace

// Hand-computed values, each checked through Evaluate and EvaluateClamp, covering either slope
// alone, both kinds of step and segments wider than 1.
TEST(AnimationCurve, EvaluatesHermiteSegmentsAtAndBetweenKeys)
{
    struct Case
    {
        std::vector<Keyframe> keys;
        float time;
        float expected;
    };
    // Two traces: for the incoming slope of 4 at u = 0.5, h11 is 0.125 − 0.25 = −0.125, which
    // gives −0.5. For the segment from (1, 2) to (3, 0), time 2 is u = 0.5, halfway from 2 to 0,
    // so 1.
    const Case cases[] = {
        {{Key(0, 0, 1, 1), Key(1, 1, 1, 1)}, 0.5f, 0.5f},          // straight line
        {{Key(0, 0, 1, 1), Key(1, 1, 1, 1)}, 0.25f, 0.25f},
        {{Key(0, 0), Key(1, 1)}, 0.5f, 0.5f},                      // flat ease in and out
        {{Key(0, 0), Key(1, 1)}, 0.25f, 0.15625f},                 // 3u² − 2u³
        {{Key(0, 0, 0, 2), Key(1, 0)}, 0.5f, 0.25f},               // outgoing slope only: h10·m1
        {{Key(0, 0), Key(1, 0, 4, 0)}, 0.5f, -0.5f},               // incoming slope only: h11·m2
        {{Key(0, 0), Key(1, 2), Key(3, 0)}, 1.0f, 2.0f},           // at an inner key
        {{Key(0, 0), Key(1, 2), Key(3, 0)}, 2.0f, 1.0f},           // middle of a wider segment
        {{Key(0, 0), Key(1, 2), Key(3, 0)}, 3.0f, 0.0f},           // at the last key
        {{Key(0, 0, 0, kInf), Key(1, 1)}, 0.999f, 0.0f},           // stepped out of the left key
        {{Key(0, 0, 0, kInf), Key(1, 1)}, 1.0f, 1.0f},             // until the right key
        {{Key(0, 5), Key(1, 1, kInf, 0)}, 0.5f, 5.0f},             // stepped into the right key
        {{Key(-2, 3, 0, 1), Key(-1, 4, 1, 0)}, -1.5f, 3.5f},       // negative times
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve = MakeCurve(c.keys);
        EXPECT_NEAR(curve.Evaluate(c.time), c.expected, 1e-5f) << "time " << c.time;
        // A second curve, so that EvaluateClamp starts with nothing left behind by the Evaluate
        // call above.
        AnimationCurve clampCurve = MakeCurve(c.keys);
        EXPECT_NEAR(clampCurve.EvaluateClamp(c.time), c.expected, 1e-5f) << "time " << c.time;
    }
}

TEST(AnimationCurve, MatchesTheHermiteBasisOverIrregularKeys)
{
    const std::vector<Keyframe> keys = IrregularKeys(7);
    AnimationCurve curve = MakeCurve(keys);
    // The sweep starts 1 before the first key, at −1, and runs about 1 past the last one. A new
    // curve clamps on both sides, so Evaluate can be held to the clamped reference there as well.
    for (float x = -2.0f; x < keys.back().time + 1.0f; x += 0.01f)
    {
        // The tolerance grows with the value: at an expected 9 it is 0.01, near 0 it is 0.001.
        const float expected = ClampReference(keys, x);
        ASSERT_NEAR(curve.EvaluateClamp(x), expected, 1e-3f * (1.0f + std::fabs(expected))) << "time " << x;
        ASSERT_NEAR(curve.Evaluate(x), expected, 1e-3f * (1.0f + std::fabs(expected))) << "time " << x;
    }
}

// Random times over key counts around the powers of two, so that the segment search (a halving
// without branches) is checked at every length parity and at the exact key times.
TEST(AnimationCurve, RandomTimesFindTheirSegmentAtEveryKeyCount)
{
    std::mt19937 rng(5);
    for (int count : {2, 3, 4, 5, 7, 8, 9, 31, 32, 33, 100, 1024, 1025})
    {
        std::vector<Keyframe> keys;
        std::uniform_real_distribution<float> gap(0.05f, 2.0f), value(-10.0f, 10.0f);
        float time = -3.0f;
        for (int i = 0; i < count; ++i, time += gap(rng))
            keys.push_back(Keyframe(time, value(rng), value(rng), value(rng)));
        AnimationCurve curve = MakeCurve(keys);
        std::uniform_real_distribution<float> at(keys.front().time - 1.0f, keys.back().time + 1.0f);
        std::uniform_int_distribution<int> keyIndex(0, count - 1);
        for (int i = 0; i < 400; ++i)
        {
            // One time in four, 100 of the 400, is exactly a key's time, a boundary that the
            // random draws would hardly ever land on.
            const float x = (i % 4 == 0) ? keys[static_cast<size_t>(keyIndex(rng))].time : at(rng);
            const float expected = ClampReference(keys, x);
            ASSERT_NEAR(curve.Evaluate(x), expected, 1e-3f * (1.0f + std::fabs(expected))) << count << " keys, time " << x;
            ASSERT_NEAR(curve.EvaluateClamp(x), expected, 1e-3f * (1.0f + std::fabs(expected))) << count << " keys, time " << x;
        }
    }
}

// The degenerate curves: without keys there is no value to hold, and with one key the range has
// length 0, so no wrap mode may divide by it.
TEST(AnimationCurve, NoKeysAndOneKey)
{
    AnimationCurve empty;
    // The range of an empty curve is inverted, its start above its end, so no time lies inside it
    // and merging it with another range by minimum and maximum leaves the other unchanged.
    EXPECT_EQ(empty.GetRange().first, kInf);
    EXPECT_EQ(empty.GetRange().second, -kInf);
    EXPECT_EQ(empty.GetKeys().get_label(), kMemAnimation);
    for (float t : {-1.0f, 0.0f, 3.0f, kInf, kNaN})
    {
        EXPECT_EQ(empty.Evaluate(t), 0.0f);
        EXPECT_EQ(empty.EvaluateClamp(t), 0.0f);
    }
    // The empty result depends on the value type: a rotation falls back to identity, not to four
    // zeros.
    QuaternionCurve emptyRotation;
    EXPECT_EQ(emptyRotation.EvaluateClamp(1.0f), Quaternionf::identity());

    for (int mode : {kScriptWrapPingPong, kScriptWrapRepeat, kScriptWrapClampForever})
    {
        // The slopes of 3 are there to show that a lone key is not extrapolated along its tangent:
        // the value stays exactly 7 at any distance, at both infinities and at NaN.
        AnimationCurve one = MakeCurve<float>({Key(2, 7, 3, 3)});
        one.SetPreInfinity(mode);
        one.SetPostInfinity(mode);
        EXPECT_EQ(one.GetRange().first, 2.0f);
        EXPECT_EQ(one.GetRange().second, 2.0f);
        for (float t : {-1e9f, -1.0f, 2.0f, 2.5f, 1e9f, -kInf, kInf, kNaN})
        {
            EXPECT_EQ(one.Evaluate(t), 7.0f) << "mode " << mode << " time " << t;
            EXPECT_EQ(one.EvaluateClamp(t), 7.0f) << "mode " << mode << " time " << t;
        }
    }
}

// Each case names the time inside [0, 2] whose value the outside time must give, so the wrap is
// checked separately from the shape of the curve.
TEST(AnimationCurve, WrapModesBeforeAndAfterTheRange)
{
    // f(x) = 4·(3u² − 2u³) with u = x / 2, over [0, 2].
    const auto f = [](float x) {
        // Restates the curve built below from flat keys (0, 0) and (2, 4): u runs over the length
        // 2 and the result is scaled by the rise of 4.
        const float u = x / 2.0f;
        return 4.0f * (3 * u * u - 2 * u * u * u);
    };
    struct Case
    {
        int pre, post;
        float time, insideTime;
    };
    // Repeat adds or removes whole lengths of 2: 7.25 − 6 = 1.25 and −4.5 + 6 = 1.5. Ping-pong has
    // a period of 4 and runs backwards in its second half: 3.5 gives 4 − 3.5 = 0.5, 4.5 gives 4.5
    // − 4 = 0.5, and −2.75 mirrors to 2.75 and then to 1.25.
    const Case cases[] = {
        {kScriptWrapRepeat, kScriptWrapRepeat, 2.5f, 0.5f},
        {kScriptWrapRepeat, kScriptWrapRepeat, 2.0f, 0.0f}, // the last time gives the first value
        {kScriptWrapRepeat, kScriptWrapRepeat, 4.0f, 0.0f},
        {kScriptWrapRepeat, kScriptWrapRepeat, 7.25f, 1.25f},
        {kScriptWrapRepeat, kScriptWrapRepeat, -0.5f, 1.5f},
        {kScriptWrapRepeat, kScriptWrapRepeat, -4.5f, 1.5f},
        {kScriptWrapPingPong, kScriptWrapPingPong, 2.5f, 1.5f},
        {kScriptWrapPingPong, kScriptWrapPingPong, -0.5f, 0.5f},
        {kScriptWrapPingPong, kScriptWrapPingPong, 3.5f, 0.5f},
        {kScriptWrapPingPong, kScriptWrapPingPong, 4.5f, 0.5f},
        {kScriptWrapPingPong, kScriptWrapPingPong, 2.0f, 2.0f},
        {kScriptWrapPingPong, kScriptWrapPingPong, -2.75f, 1.25f},
        {kScriptWrapClampForever, kScriptWrapClampForever, 5.0f, 2.0f},
        {kScriptWrapClampForever, kScriptWrapClampForever, -3.0f, 0.0f},
        {kScriptWrapPingPong, kScriptWrapClampForever, -0.5f, 0.5f}, // each side has its own mode
        {kScriptWrapPingPong, kScriptWrapClampForever, 2.5f, 2.0f},
        {kScriptWrapClampForever, kScriptWrapRepeat, -0.5f, 0.0f},
        {kScriptWrapClampForever, kScriptWrapRepeat, 2.5f, 0.5f},
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve = MakeCurve<float>({Key(0, 0), Key(2, 4)});
        curve.SetPreInfinity(c.pre);
        curve.SetPostInfinity(c.post);
        EXPECT_NEAR(curve.Evaluate(c.time), f(c.insideTime), 1e-4f)
            << "pre " << c.pre << " post " << c.post << " time " << c.time;
        // Evaluated twice: the second time through whatever the first left in the cache.
        EXPECT_NEAR(curve.Evaluate(c.time), f(c.insideTime), 1e-4f);
        // EvaluateClamp ignores the wrap modes.
        EXPECT_NEAR(curve.EvaluateClamp(c.time), f(std::clamp(c.time, 0.0f, 2.0f)), 1e-4f);
    }
}

// The setters take the script's numbers and store the curve's own constants. The conversion loses
// information: 0, 1 and 7 are all stored as clamp and read back as 8, not as the number given.
TEST(AnimationCurve, ScriptWrapModesConvertBothWays)
{
    struct Case
    {
        int given;
        int32_t stored;
        int readBack;
    };
    const Case cases[] = {{4, kCurveWrapPingPong, 4}, {2, kCurveWrapRepeat, 2}, {8, kCurveWrapClamp, 8},
                          {0, kCurveWrapClamp, 8},    {1, kCurveWrapClamp, 8},  {7, kCurveWrapClamp, 8}};
    for (const Case& c : cases)
    {
        AnimationCurve curve;
        curve.SetPreInfinity(c.given);
        curve.SetPostInfinity(c.given);
        EXPECT_EQ(curve.GetStoredPreInfinity(), c.stored);
        EXPECT_EQ(curve.GetStoredPostInfinity(), c.stored);
        EXPECT_EQ(curve.GetPreInfinity(), c.readBack);
        EXPECT_EQ(curve.GetPostInfinity(), c.readBack);
    }
    // Tests that compare Evaluate with a clamped reference without setting a mode lean on this
    // default.
    AnimationCurve fresh;
    EXPECT_EQ(fresh.GetPreInfinity(), kScriptWrapClampForever);
}

TEST(AnimationCurve, WrappingOverKeysSharingOneTimeHoldsTheEnds)
{
    // Keys at one time give a range of 0: repeat and ping-pong would divide by it.
    const std::vector<Keyframe> keys = {Key(1, 3), Key(1, 5)};
    for (int mode : {kScriptWrapRepeat, kScriptWrapPingPong})
    {
        AnimationCurve curve = MakeCurve(keys);
        curve.SetPreInfinity(mode);
        curve.SetPostInfinity(mode);
        // The wrapped time alone cannot decide the value: WrapTime gives 1 on both sides, yet
        // times before the keys must give the first value, 3, and times at or after them the last,
        // 5.
        EXPECT_EQ(curve.Evaluate(0.0f), 3.0f);
        EXPECT_EQ(curve.Evaluate(-100.0f), 3.0f);
        EXPECT_EQ(curve.Evaluate(1.0f), 5.0f);
        EXPECT_EQ(curve.Evaluate(2.0f), 5.0f);
        EXPECT_EQ(curve.WrapTime(0.0f), 1.0f);
        EXPECT_EQ(curve.WrapTime(7.0f), 1.0f);
    }
}

TEST(AnimationCurve, WrappingAtInfiniteAndFarTimesStaysFinite)
{
    for (int mode : {kScriptWrapRepeat, kScriptWrapPingPong})
    {
        AnimationCurve curve = MakeCurve<float>({Key(0, 0), Key(0.5f, 4), Key(2, 1)});
        curve.SetPreInfinity(mode);
        curve.SetPostInfinity(mode);
        // An infinite time has no phase within the range, and a remainder taken of it would be
        // NaN, so the curve holds the nearer end even in the repeating modes.
        EXPECT_EQ(curve.Evaluate(kInf), 1.0f);
        EXPECT_EQ(curve.Evaluate(-kInf), 0.0f);
        EXPECT_EQ(curve.WrapTime(kInf), 2.0f);
        // Far out the float time is coarser than a segment; the result must still be a value the
        // curve takes, however imprecise its phase.
        for (float t : {1e7f, -1e7f, 3e9f, -3e9f, 1e30f})
        {
            // The second pass asks for the same time again, now with a segment cached by the
            // first.
            for (int repeat = 0; repeat < 2; ++repeat)
            {
                const float v = curve.Evaluate(t);
                // The slopes are flat, so the true curve stays between its lowest and highest key,
                // 0 and 4; the 0.5 on either side allows for rounding.
                EXPECT_TRUE(v >= -0.5f && v <= 4.5f) << "mode " << mode << " time " << t << " gives " << v;
            }
            const float w = curve.WrapTime(t);
            // No margin here, unlike for the value: a wrapped time must lie within the key range
            // itself.
            EXPECT_TRUE(w >= 0.0f && w <= 2.0f) << w;
        }
    }
}

TEST(AnimationCurve, NaNTimesAndNonFiniteKeys)
{
    AnimationCurve curve = MakeCurve<float>({Key(1, 3), Key(2, 5), Key(3, 6)});
    // With repeat set before the range, a NaN let into the wrap arithmetic would come out as NaN;
    // it has to be caught earlier and treated as the first key's time.
    curve.SetPreInfinity(kScriptWrapRepeat);
    EXPECT_EQ(curve.Evaluate(kNaN), 3.0f); // as at the first key
    EXPECT_EQ(curve.EvaluateClamp(kNaN), 3.0f);
    EXPECT_EQ(curve.WrapTime(kNaN), 1.0f);

    {
        CapturedReports reports;
        // AddKey answers −1 for a refused key, the same result as for a time already taken; here
        // the report tells the two apart.
        EXPECT_EQ(curve.AddKey(Key(kNaN, 1)), -1);
        EXPECT_EQ(curve.AddKey(Key(kInf, 1)), -1);
        EXPECT_TRUE(reports.Contains("AddKey: the key time nan is not a finite number; the key is not added"));
        EXPECT_TRUE(reports.Contains("AddKey: the key time inf is not a finite number"));
        EXPECT_EQ(curve.GetKeyCount(), 3);
    }
    {
        CapturedReports reports;
        // Assign does not refuse the whole array: it drops the two bad keys and keeps the other
        // two, so the key at time 2 moves from index 2 to index 1. NaN compares false with
        // everything and so has no place in an order by time.
        const std::vector<Keyframe> keys = {Key(0, 1), Key(kNaN, 9), Key(2, 2), Key(-kInf, 9)};
        curve.Assign(keys.data(), keys.data() + keys.size());
        EXPECT_TRUE(reports.Contains("Assign: 2 curve keys with a non-finite time were removed"));
        ASSERT_EQ(curve.GetKeyCount(), 2);
        EXPECT_EQ(curve.GetKey(1).time, 2.0f);
    }

    // A NaN value poisons the segments that touch its key, no others.
    AnimationCurve poisoned = MakeCurve<float>({Key(0, 0), Key(1, 1), Key(2, kNaN), Key(3, 1), Key(4, 0)});
    EXPECT_TRUE(std::isfinite(poisoned.Evaluate(0.5f)));
    EXPECT_TRUE(std::isnan(poisoned.Evaluate(1.5f)));
    EXPECT_TRUE(std::isnan(poisoned.Evaluate(2.5f)));
    EXPECT_TRUE(std::isfinite(poisoned.Evaluate(3.5f)));
    // Asked a second time, after the NaN segments were evaluated, to show that nothing of them
    // lingers in the cache.
    EXPECT_TRUE(std::isfinite(poisoned.Evaluate(0.5f)));
}

TEST(AnimationCurve, NarrowSegmentsAndDuplicateTimesStayFinite)
{
    // The cubic coefficient in time contains 1/dx³, about 1e21 for this first segment, so small
    // errors there could throw the value far outside 0 to 1.
    AnimationCurve narrow = MakeCurve<float>({Key(0, 0, 0, 1), Key(1e-7f, 1, 1, 0), Key(1, 1)});
    for (float t : {0.0f, 5e-8f, 1e-7f, 0.5f})
    {
        const float v = narrow.Evaluate(t);
        EXPECT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f) << t << " " << v;
    }

    // Two keys at time 1 (allowed through Assign): times at 1 belong to the right one's segment,
    // whatever the cache held before.
    const std::vector<Keyframe> keys = {Key(0, 0), Key(1, 2), Key(1, 8), Key(2, 8)};
    AnimationCurve fromLeft = MakeCurve(keys);
    // Leaves the segment from 0 to 1 cached. Its end touches time 1, but answering from it would
    // give 2 instead of 8.
    fromLeft.Evaluate(0.9f);
    EXPECT_EQ(fromLeft.Evaluate(1.0f), 8.0f);
    AnimationCurve fromRight = MakeCurve(keys);
    // The opposite approach: the cached segment now starts at time 1, so the lookup may stay in
    // it.
    fromRight.Evaluate(1.5f);
    EXPECT_EQ(fromRight.Evaluate(1.0f), 8.0f);
    AnimationCurve fresh = MakeCurve(keys);
    EXPECT_EQ(fresh.Evaluate(1.0f), 8.0f);
    EXPECT_NEAR(fresh.Evaluate(0.5f), 1.0f, 1e-5f);

    // The same at the first keys, after a time before the curve left the cache on key 0.
    const std::vector<Keyframe> startPair = {Key(1, 2), Key(1, 8), Key(2, 8)};
    AnimationCurve fromBefore = MakeCurve(startPair);
    // The order matters: the first call is held at key 0, and the second must still move on to the
    // later of the two keys at time 1.
    EXPECT_EQ(fromBefore.Evaluate(0.5f), 2.0f);
    EXPECT_EQ(fromBefore.Evaluate(1.0f), 8.0f);
    EXPECT_EQ(fromBefore.EvaluateClamp(0.5f), 2.0f);
    EXPECT_EQ(fromBefore.EvaluateClamp(1.0f), 8.0f);
}

// A cached lookup (neighbour search from the last segment) and an uncached one (binary search on
// a freshly invalidated curve) must give the same value, in any order of times and in every mode.
TEST(AnimationCurve, CacheHitAndMissGiveIdenticalResults)
{
    const std::vector<Keyframe> keys = IrregularKeys(11);
    const float first = keys.front().time;
    const float last = keys.back().time;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> anyTime(first - 30.0f, last + 30.0f);

    for (int mode : {kScriptWrapClampForever, kScriptWrapRepeat, kScriptWrapPingPong})
    {
        AnimationCurve cached = MakeCurve(keys);
        // This curve is the reference: its caches are dropped before every evaluation below, so
        // each lookup starts from nothing.
        AnimationCurve uncached = MakeCurve(keys);
        for (AnimationCurve* c : {&cached, &uncached})
        {
            c->SetPreInfinity(mode);
            c->SetPostInfinity(mode);
        }
        std::vector<float> times;
        // Random jumps come first, up to 30 outside the keys and so through several wraps, then
        // the two slow sweeps.
        for (int i = 0; i < 3000; ++i)
            times.push_back(anyTime(rng));
        for (float t = first - 3.0f; t < last + 3.0f; t += 0.003f) // forward sweep: mostly hits
            times.push_back(t);
        for (float t = last + 3.0f; t > first - 3.0f; t -= 0.007f) // backward sweep: neighbour steps
            times.push_back(t);
        for (float t : times)
        {
            uncached.InvalidateCache();
            const float expected = uncached.Evaluate(t);
            // Exact equality, not a tolerance: both paths must settle on the same segment and the
            // same coefficients, and a tolerance could hide a neighbouring segment chosen near a
            // key.
            ASSERT_EQ(cached.Evaluate(t), expected) << "mode " << mode << " time " << t;
            uncached.InvalidateCache();
            const float expectedClamp = uncached.EvaluateClamp(t);
            ASSERT_EQ(cached.EvaluateClamp(t), expectedClamp) << "time " << t;
        }
    }
}

TEST(AnimationCurve, CacheKeepsTheSegmentAndEditsInvalidateIt)
{
    AnimationCurve curve = MakeCurve<float>({Key(0, 0, 1, 1), Key(1, 1, 1, 1), Key(2, 0)});
    curve.Evaluate(0.25f);
    // The cache records the bounds of the segment it holds, here 0 to 1. The clamp cache is still
    // unused, and its start of infinity matches no finite time.
    EXPECT_EQ(curve.GetEvaluationCache().time, 0.0f);
    EXPECT_EQ(curve.GetEvaluationCache().timeEnd, 1.0f);
    EXPECT_EQ(curve.GetClampCache().time, kInf); // the clamp cache is separate
    curve.EvaluateClamp(1.5f);
    EXPECT_EQ(curve.GetEvaluationCache().timeEnd, 1.0f);

    // Every edit must drop the cached cubic, or the old segment would still be returned.
    EXPECT_EQ(curve.AddKey(Key(0.5f, 10, 0, 0)), 1);
    EXPECT_EQ(curve.Evaluate(0.5f), 10.0f);
    EXPECT_EQ(curve.EvaluateClamp(0.5f), 10.0f);
    // The range is half open, so [1, 2) removes just the key added above, and the return value is
    // the number of keys left. The straight line from 0 to 1 is back, giving 0.5 at 0.5.
    EXPECT_EQ(curve.RemoveKeys(1, 2), 3);
    EXPECT_NEAR(curve.Evaluate(0.5f), 0.5f, 1e-6f);
    // Doubling the times puts 0.5 where 0.25 was, so the line gives 0.25.
    curve.ScaleCurveTime(2.0f);
    EXPECT_NEAR(curve.Evaluate(0.5f), 0.25f, 1e-6f);
    // The keys now span 0 to 4, so under repeat time 5 wraps to 1 and gives 0.5. After the change
    // to clamp the same time must give the last value, 0, so a changed mode may not reuse the
    // earlier answer.
    curve.SetPostInfinity(kScriptWrapRepeat);
    curve.Evaluate(5.0f);
    curve.SetPostInfinity(kScriptWrapClampForever);
    EXPECT_EQ(curve.Evaluate(5.0f), 0.0f);
}

// AddKey returns the index where the key landed, not the number of keys: time 0 goes in front of 2
// and gets 0, time 3 goes last and gets 2, and time 1 fits between and gets 1. The loop then shows
// that the refused second key at time 2 did not replace the value 20.
TEST(AnimationCurve, AddKeyKeepsTimeOrderAndRejectsATakenTime)
{
    AnimationCurve curve;
    EXPECT_EQ(curve.AddKey(Key(2, 20)), 0);
    EXPECT_EQ(curve.AddKey(Key(0, 0)), 0);
    EXPECT_EQ(curve.AddKey(Key(3, 30)), 2);
    EXPECT_EQ(curve.AddKey(Key(1, 10)), 1);
    EXPECT_EQ(curve.AddKey(Key(2, 99)), -1);
    ASSERT_EQ(curve.GetKeyCount(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(curve.GetKey(i).time, float(i));
        EXPECT_EQ(curve.GetKey(i).value, 10.0f * i);
    }
    EXPECT_EQ(curve.GetRange().first, 0.0f);
    EXPECT_EQ(curve.GetRange().second, 3.0f);

    {
        CapturedReports reports;
        // Three kinds of bad range, past the end, reversed and negative, each return the unchanged
        // count.
        EXPECT_EQ(curve.RemoveKeys(3, 5), 4);
        EXPECT_EQ(curve.RemoveKeys(2, 1), 4);
        EXPECT_EQ(curve.RemoveKeys(-1, 1), 4);
        EXPECT_TRUE(reports.Contains("RemoveKeys: the range [3, 5) is outside the curve's 4 keys; nothing is removed"));
    }
    // An empty range is valid and removes nothing; [0, 2) then leaves the keys at times 2 and 3.
    EXPECT_EQ(curve.RemoveKeys(1, 1), 4);
    EXPECT_EQ(curve.RemoveKeys(0, 2), 2);
    EXPECT_EQ(curve.GetKey(0).time, 2.0f);

    // Assign sorts, keeping the order of equal times.
    const std::vector<Keyframe> unsorted = {Key(3, 1), Key(1, 2), Key(3, 3), Key(0, 4)};
    curve.Assign(unsorted.data(), unsorted.data() + unsorted.size());
    // The values identify the keys after sorting: times 0, 1, 3, 3 carry 4, 2, 1, 3, with 1 before
    // 3 because it came first in the input.
    const float values[] = {4, 2, 1, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(curve.GetKey(i).value, values[i]);

    AnimationCurve copy = curve;
    EXPECT_EQ(copy.GetKeyCount(), 4);
    // A copy owns its own key array, so editing one curve cannot change the other.
    EXPECT_NE(copy.GetKeys().data(), curve.GetKeys().data());
}

TEST(AnimationCurve, ScaleCurveTimeStretchesTheShape)
{
    const std::vector<Keyframe> keys = IrregularKeys(5);
    AnimationCurve original = MakeCurve(keys);
    AnimationCurve scaled = MakeCurve(keys);
    scaled.ScaleCurveTime(2.5f);
    // To keep the shape, times are multiplied by the factor while slopes, being value per time,
    // are divided by it; infinity divided by 2.5 is still infinity.
    EXPECT_EQ(scaled.GetKey(0).time, keys[0].time * 2.5f);
    EXPECT_EQ(scaled.GetKey(1).inSlope, keys[1].inSlope / 2.5f);
    EXPECT_EQ(scaled.GetKey(3).outSlope, kInf); // a stepped tangent stays stepped
    for (float x = -1.0f; x < keys.back().time; x += 0.05f)
        ASSERT_NEAR(scaled.Evaluate(x * 2.5f), original.Evaluate(x), 1e-3f * (1 + std::fabs(original.Evaluate(x))));

    CapturedReports reports;
    // 1e38 is positive and finite, yet a key time above about 3.4 multiplied by it no longer fits
    // in a float, so it is refused with the others. Each refusal reports once, hence the count of
    // 5, and leaves the keys as they were.
    for (float factor : {0.0f, -1.0f, kNaN, kInf, 1e38f})
        scaled.ScaleCurveTime(factor);
    EXPECT_TRUE(reports.Contains("ScaleCurveTime: the factor 0.000000 must be a finite number above 0"));
    EXPECT_EQ(CountOf(reports.Text(), "ScaleCurveTime: the factor"), 5);
    EXPECT_EQ(scaled.GetKey(0).time, keys[0].time * 2.5f);
}

// FindSegment gives a key's time to the segment that ends there: 1 belongs to segment 0, and 3 to
// segment 2, before the pair of equal times. Evaluation does the opposite and uses the segment on
// the right. Times at or beyond either end key give −1.
TEST(AnimationCurve, FindSegmentWithAndWithoutHintAgree)
{
    // Includes a pair of keys sharing time 3.
    const std::vector<Keyframe> keys = {Key(0, 0), Key(1, 0), Key(2, 0), Key(3, 0), Key(3, 1),
                                        Key(4, 0), Key(5, 0), Key(6, 0), Key(8, 0), Key(9, 0)};
    AnimationCurve curve = MakeCurve(keys);
    struct Case
    {
        float time;
        int segment;
    };
    const Case cases[] = {{-1, -1}, {0, -1}, {0.5f, 0}, {1, 0}, {1.5f, 1}, {3, 2},
                          {3.5f, 4}, {7, 7},  {8.9f, 8}, {9, -1}, {12, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(curve.FindSegment(c.time), c.segment) << "time " << c.time;

    // Steps of 0.125 are exact in binary, so the sweep hits the key times themselves. The hints
    // run from −1 to the key count, one past the last valid index on either side, since a poor
    // hint may cost time but not change the answer.
    for (float t = -1.0f; t <= 10.0f; t += 0.125f)
    {
        for (int hint = -1; hint <= curve.GetKeyCount(); ++hint)
            ASSERT_EQ(curve.FindSegmentWithHint(hint, t), curve.FindSegment(t)) << "hint " << hint << " time " << t;
    }
    AnimationCurve single = MakeCurve<float>({Key(1, 1)});
    EXPECT_EQ(single.FindSegment(1.0f), -1);
}

TEST(AnimationCurve, SteppedHelpersPerComponentAndWholeQuaternion)
{
    float value = 7.0f;
    float tangent = 1.0f;
    // Without an infinite slope the helpers leave their argument alone, so callers can run them on
    // an already blended value.
    HandleSteppedCurve(Key(0, 2, 0, 0), Key(1, 3, 0, 0), value);
    HandleSteppedTangent(Key(0, 2, 0, 0), Key(1, 3, 0, 0), tangent);
    EXPECT_EQ(value, 7.0f);
    EXPECT_EQ(tangent, 1.0f);
    HandleSteppedCurve(Key(0, 2, 0, kInf), Key(1, 3, 0, 0), value);
    HandleSteppedTangent(Key(0, 2, 0, 0), Key(1, 3, kInf, 0), tangent);
    EXPECT_EQ(value, 2.0f);
    EXPECT_EQ(tangent, kInf);

    using VKey = KeyframeTpl<Vector3f>;
    const VKey va(0, Vector3f(1, 2, 3), Vector3f(), Vector3f(kInf, 0, 0));
    const VKey vb(1, Vector3f(4, 5, 6), Vector3f(0, 0, kInf), Vector3f());
    // The 9s and 1s stand for a blended result and occur in neither key, so an untouched component
    // is easy to tell. x is stepped by the left key and z by the right, while y keeps its 9.
    Vector3f v(9, 9, 9);
    Vector3f vt(1, 1, 1);
    HandleSteppedCurve(va, vb, v);
    HandleSteppedTangent(va, vb, vt);
    EXPECT_EQ(v, Vector3f(1, 9, 3));
    EXPECT_EQ(vt, Vector3f(kInf, 1, kInf));

    using QKey = KeyframeTpl<Quaternionf>;
    const Quaternionf zero(0, 0, 0, 0);
    // One infinite component, y, is enough to hold the whole rotation: mixing held and blended
    // components would give a rotation that belongs to neither key.
    const QKey qa(0, Quaternionf(0.1f, 0.2f, 0.3f, 0.9f), zero, Quaternionf(0, kInf, 0, 0));
    const QKey qb(1, Quaternionf(0, 0, 0, 1), zero, zero);
    Quaternionf q(0.5f, 0.5f, 0.5f, 0.5f);
    Quaternionf qt(1, 1, 1, 1);
    HandleSteppedCurve(qa, qb, q);
    HandleSteppedTangent(qa, qb, qt);
    EXPECT_EQ(q, qa.value);
    EXPECT_EQ(qt, Quaternionf(kInf, kInf, kInf, kInf));
}

TEST(AnimationCurve, VectorCurvesEvaluatePerComponent)
{
    using VKey = KeyframeTpl<Vector3f>;
    const std::vector<Keyframe> xs = IrregularKeys(21), ys = IrregularKeys(22), zs = IrregularKeys(23);
    // Same times for all three: take the x curve's, and step y alone at key 5.
    std::vector<VKey> keys;
    std::vector<Keyframe> yKeys = ys;
    for (size_t i = 0; i < xs.size(); ++i)
    {
        // The vector keys need one time per key, so the y and z curves give up their own times for
        // those of x. Keys 3, 10 and 17 are stepped in all three; the extra step at key 5 shows
        // that y can hold while x and z keep moving.
        yKeys[i].time = xs[i].time;
        if (i == 5)
            yKeys[i].outSlope = kInf;
    }
    std::vector<Keyframe> zKeys = zs;
    for (size_t i = 0; i < xs.size(); ++i)
    {
        zKeys[i].time = xs[i].time;
        keys.push_back(VKey(xs[i].time, Vector3f(xs[i].value, yKeys[i].value, zKeys[i].value),
                            Vector3f(xs[i].inSlope, yKeys[i].inSlope, zKeys[i].inSlope),
                            Vector3f(xs[i].outSlope, yKeys[i].outSlope, zKeys[i].outSlope)));
    }
    Vector3Curve curve = MakeCurve(keys);
    AnimationCurve cx = MakeCurve(xs), cy = MakeCurve(yKeys), cz = MakeCurve(zKeys);
    for (float t = xs.front().time - 1.0f; t < xs.back().time + 1.0f; t += 0.02f)
    {
        const Vector3f v = curve.EvaluateClamp(t);
        ASSERT_EQ(v.x, cx.EvaluateClamp(t)) << t;
        ASSERT_EQ(v.y, cy.EvaluateClamp(t)) << t;
        ASSERT_EQ(v.z, cz.EvaluateClamp(t)) << t;
    }
    curve.SetPostInfinity(kScriptWrapRepeat);
    cx.SetPostInfinity(kScriptWrapRepeat);
    // Half a length past the end, so repeat lands in the middle of the range. The comparison
    // covers x alone, the one scalar curve also set to repeat.
    const float beyond = xs.back().time + 0.5f * (xs.back().time - xs.front().time);
    EXPECT_EQ(curve.Evaluate(beyond).x, cx.Evaluate(beyond));
}

TEST(AnimationCurve, QuaternionCurvesHoldWholeAndAreNotNormalised)
{
    using QKey = KeyframeTpl<Quaternionf>;
    const Quaternionf zero(0, 0, 0, 0);
    const float h = std::sqrt(0.5f);
    // From identity to 90° about z, flat tangents.
    QuaternionCurve turn = MakeCurve<Quaternionf>(
        {QKey(0, Quaternionf(0, 0, 0, 1), zero, zero), QKey(1, Quaternionf(0, 0, h, h), zero, zero)});
    const Quaternionf mid = turn.EvaluateClamp(0.5f);
    // At the middle both keys weigh 0.5, giving z ≈ 0.354 and w ≈ 0.854, a length of about 0.924.
    EXPECT_NEAR(mid.z, 0.5f * h, 1e-6f);
    EXPECT_NEAR(mid.w, 0.5f * (1 + h), 1e-6f);
    const float length = std::sqrt(mid.x * mid.x + mid.y * mid.y + mid.z * mid.z + mid.w * mid.w);
    EXPECT_LT(length, 0.95f); // component-wise blend, left to the caller to normalise
    EXPECT_EQ(turn.EvaluateClamp(-1.0f), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(turn.EvaluateClamp(2.0f), Quaternionf(0, 0, h, h));

    // One stepped component of the left key's outSlope holds all four.
    QuaternionCurve stepped = MakeCurve<Quaternionf>(
        {QKey(0, Quaternionf(0, 0, 0, 1), zero, Quaternionf(0, 0, 0, kInf)), QKey(1, Quaternionf(0, 0, h, h), zero, zero)});
    EXPECT_EQ(stepped.EvaluateClamp(0.7f), Quaternionf(0, 0, 0, 1));
    // Ping-pong mirrors −0.3 to 0.3, inside the stepped segment, so the wrapped path must hold the
    // left key too.
    stepped.SetPreInfinity(kScriptWrapPingPong);
    EXPECT_EQ(stepped.Evaluate(-0.3f), Quaternionf(0, 0, 0, 1));
}

TEST(AnimationCurve, ValidateAfterReadRepairsStoredData)
{
    AnimationCurve curve = MakeCurve<float>({Key(0, 0), Key(1, 1)});
    // Fills the cache from the old keys, so that the last evaluation of this curve can show that
    // it was dropped: 0.5 here, 5 after the repair.
    EXPECT_NEAR(curve.Evaluate(0.5f), 0.5f, 1e-6f);

    CapturedReports reports;
    // Writes straight into the stored array, past the checks and sorting of Assign and AddKey, the
    // way reading a file would; ValidateAfterRead must then be called before the curve is used.
    AnimationCurve::KeyArray& stored = curve.GetStoredKeys();
    stored.clear();
    stored.push_back(Key(2, 20));
    stored.push_back(Key(kNaN, 99));
    stored.push_back(Key(0, 0));
    stored.push_back(Key(1, 10));
    curve.SetStoredPreInfinity(7);
    curve.SetStoredPostInfinity(kCurveWrapRepeat);
    curve.ValidateAfterRead();

    EXPECT_TRUE(reports.Contains("Reading a curve: 1 curve keys with a non-finite time were removed"));
    EXPECT_TRUE(reports.Contains("Reading a curve: its keys were not in time order and have been sorted"));
    EXPECT_TRUE(reports.Contains("Reading a curve: unknown wrap mode 7, using clamp"));
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(0).time, 0.0f);
    EXPECT_EQ(curve.GetKey(2).time, 2.0f);
    EXPECT_EQ(curve.GetStoredPreInfinity(), kCurveWrapClamp);
    EXPECT_EQ(curve.GetStoredPostInfinity(), kCurveWrapRepeat);
    // The cache of the old keys is gone.
    EXPECT_NEAR(curve.Evaluate(0.5f), 5.0f, 1e-5f);

    // Valid data must pass without any report, or every good curve read would add noise.
    CapturedReports quiet;
    AnimationCurve good = MakeCurve<float>({Key(0, 0), Key(1, 1)});
    good.ValidateAfterRead();
    EXPECT_TRUE(quiet.Empty());
}
