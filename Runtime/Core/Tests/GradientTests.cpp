/*
 * Checks gradients that keep up to eight colour keys and eight alpha keys with 16-bit times, and
 * blend them in fixed point. Keys pass through the setters or the repair after a read, and results
 * are compared with hand-computed values and with two independent evaluations: one channel by
 * channel, one on packed 32-bit words. Both work on what the gradient stored, after its sorting
 * and rounding, so they test the blending and not the conversion of keys. The merged table of
 * colour and alpha times is checked against the ordinary evaluation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "Runtime/Core/Gradient.h"
#include "Runtime/Core/Tests/CapturedReports.h"

// Lets a failed comparison print its channels as numbers; without the casts, byte-sized channels
// would be printed as characters.
static std::ostream& operator<<(std::ostream& out, const ColorRGBA32& c)
{
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const ColorRGBA32 kWhite(255, 255, 255, 255);

// If the alpha of 0.25 did leak into a slot, it would show as the byte 64, which none of the
// expected colours built from these keys holds.
GradientColorKey ColorKey(float r, float g, float b, float time)
{
    GradientColorKey key;
    key.color = ColorRGBAf(r, g, b, 0.25f); // the alpha of a colour key is ignored
    key.time = time;
    return key;
}

GradientAlphaKey AlphaKey(float alpha, float time)
{
    GradientAlphaKey key;
    key.alpha = alpha;
    key.time = time;
    return key;
}

Gradient MakeGradient(const std::vector<GradientColorKey>& colors, const std::vector<GradientAlphaKey>& alphas)
{
    Gradient gradient;
    gradient.SetKeys(colors.data(), static_cast<int>(colors.size()), alphas.data(), static_cast<int>(alphas.size()));
    return gradient;
}

// Channel by channel in plain signed arithmetic, as the fixed-point rules read: the fraction
// between the two keys around t in 0..256, then c0 + floor((c1 − c0)·f / 256).
int ReferenceChannel(int c0, int c1, int f)
{
    // Floor, not truncation, matters for falling channels: from 255 to 0 at f = 128 the change is
    // -127.5, which floors to -128 and gives 127, where truncation would give 128.
    return c0 + static_cast<int>(std::floor((c1 - c0) * f / 256.0));
}

// Expects n of at least 2 and times in rising order. After the clamp t is no later than the last
// time, so the search ends by index n - 1. When t equals a key's time, the first key from index 1
// on with that time becomes the right end. The result runs from 0 at the left key to 256 at the
// right one.
int ReferenceFraction(const uint16_t* times, int n, int t, int& index)
{
    t = std::min(std::max(t, int(times[0])), int(times[n - 1]));
    int i = 1;
    while (times[i] < t)
        ++i;
    index = i;
    const int width = times[i] - times[i - 1] == 0 ? 1 : times[i] - times[i - 1];
    // 64-bit arithmetic is needed because 65535 * 65536 exceeds a signed 32-bit int. For t = 32768
    // between 0 and 65535 the quotient is 32768, and the shift leaves 128.
    return static_cast<int>((static_cast<int64_t>(t - times[i - 1]) * 65536) / width) >> 8;
}

// Colour and alpha keys share slots but have separate times and counts, so the segment is searched
// twice and i can differ between the passes. The alpha bytes read with the colours are ignored;
// the second pass supplies alpha from its own pair.
ColorRGBA32 ReferenceEvaluate(const Gradient& g, float time)
{
    const int t = Gradient::TimeFromFloat(time);
    uint16_t ctimes[8], atimes[8];
    for (int i = 0; i < 8; ++i)
    {
        ctimes[i] = g.GetColorTime(i);
        atimes[i] = g.GetAlphaTime(i);
    }
    int i;
    const int fc = ReferenceFraction(ctimes, g.GetNumColorKeys(), t, i);
    const ColorRGBA32 a = g.GetKey(i - 1), b = g.GetKey(i);
    ColorRGBA32 result(ReferenceChannel(a.r, b.r, fc), ReferenceChannel(a.g, b.g, fc), ReferenceChannel(a.b, b.b, fc),
                       255);
    const int fa = ReferenceFraction(atimes, g.GetNumAlphaKeys(), t, i);
    result.a = ReferenceChannel(g.GetKey(i - 1).a, g.GetKey(i).a, fa);
    return result;
}
} // namespace

TEST(Gradient, DefaultIsOpaqueWhiteEverywhere)
{
    Gradient gradient;
    EXPECT_EQ(gradient.GetNumColorKeys(), 2);
    EXPECT_EQ(gradient.GetNumAlphaKeys(), 2);
    EXPECT_EQ(gradient.GetKey(0), kWhite);
    EXPECT_EQ(gradient.GetKey(1), kWhite);
    EXPECT_EQ(gradient.GetKey(2), ColorRGBA32(0, 0, 0, 0));
    EXPECT_EQ(gradient.GetColorTime(1), 65535);
    EXPECT_EQ(gradient.GetAlphaTime(1), 65535);
    EXPECT_EQ(gradient.GetColorTime(2), 0);
    for (float t : {-1.0f, 0.0f, 0.3f, 1.0f, 2.0f, kNaN})
        EXPECT_EQ(gradient.Evaluate(t), kWhite) << t;
}

TEST(Gradient, EvaluatesAtAndBetweenKeys)
{
    const Gradient redToBlue = MakeGradient({ColorKey(1, 0, 0, 0), ColorKey(0, 0, 1, 1)}, {AlphaKey(1, 0), AlphaKey(1, 1)});
    const Gradient threeKeys = MakeGradient({ColorKey(1, 0, 0, 0.2f), ColorKey(0, 1, 0, 0.5f), ColorKey(0, 0, 1, 0.8f)},
                                            {AlphaKey(0, 0), AlphaKey(1, 0.5f)});
    struct Case
    {
        const Gradient* gradient;
        float time;
        ColorRGBA32 expected;
    };
    // At time 0.25 the red to blue fraction is 64: red falls by 63.75, floored to 191, and blue
    // rises to 63. With three keys at the same time t is 16384, between 13107 and 32768, so the
    // colour fraction is 42, giving red 213 and green 41. The alpha fraction there is 128, giving
    // 127.
    const Case cases[] = {
        {&redToBlue, 0.5f, ColorRGBA32(127, 0, 127, 255)},
        {&redToBlue, 0.25f, ColorRGBA32(191, 0, 63, 255)},
        {&redToBlue, 0.0f, ColorRGBA32(255, 0, 0, 255)},
        {&redToBlue, 1.0f, ColorRGBA32(0, 0, 255, 255)},
        {&redToBlue, -3.0f, ColorRGBA32(255, 0, 0, 255)}, // below 0 as 0
        {&redToBlue, 7.0f, ColorRGBA32(0, 0, 255, 255)},  // above 1 as 1
        {&redToBlue, kNaN, ColorRGBA32(255, 0, 0, 255)},
        {&threeKeys, 0.0f, ColorRGBA32(255, 0, 0, 0)},     // before the first colour key: its colour
        {&threeKeys, 0.2f, ColorRGBA32(255, 0, 0, 101)},
        {&threeKeys, 0.5f, ColorRGBA32(0, 255, 0, 255)},
        {&threeKeys, 0.95f, ColorRGBA32(0, 0, 255, 255)},  // after the last one: its colour
        {&threeKeys, 0.25f, ColorRGBA32(213, 41, 0, 127)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.gradient->Evaluate(c.time), c.expected) << "time " << c.time;
}

// The channels are interpolated two to a 32-bit word; a plain channel-by-channel computation
// must agree on every channel for any keys, rising or falling.
TEST(Gradient, PackedChannelsMatchChannelByChannelArithmetic)
{
    // A fixed seed keeps the keys the same from run to run, so the round and time in a failure
    // message can be reproduced with the same library.
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> keyCount(1, 8);
    for (int round = 0; round < 200; ++round)
    {
        std::vector<GradientColorKey> colors(keyCount(rng));
        for (GradientColorKey& key : colors)
            key = ColorKey(unit(rng), unit(rng), unit(rng), unit(rng));
        std::vector<GradientAlphaKey> alphas(keyCount(rng));
        for (GradientAlphaKey& key : alphas)
            key = AlphaKey(unit(rng), unit(rng));
        const Gradient gradient = MakeGradient(colors, alphas);
        // The steps run from -2/64 to 66/64, so times clamped at both ends are compared as well.
        for (int step = -2; step <= 66; ++step)
        {
            const float t = step / 64.0f;
            ASSERT_EQ(gradient.Evaluate(t), ReferenceEvaluate(gradient, t)) << "round " << round << " time " << t;
        }
    }
}

TEST(Gradient, SettingKeysSortsClampsAndWidens)
{
    Gradient one;
    const GradientColorKey single = ColorKey(0.2f, 0.4f, 0.6f, 0.3f);
    // A lone key is stored twice, at times 0 and 65535, and its own time of 0.3 is dropped. The
    // colour is then constant, and the default alpha bytes stay at 255.
    one.SetColorKeys(&single, 1);
    EXPECT_EQ(one.GetNumColorKeys(), 2);
    EXPECT_EQ(one.GetColorTime(0), 0);
    EXPECT_EQ(one.GetColorTime(1), 65535);
    EXPECT_EQ(one.GetKey(0), ColorRGBA32(51, 102, 153, 255));
    EXPECT_EQ(one.GetKey(1), ColorRGBA32(51, 102, 153, 255));
    EXPECT_EQ(one.Evaluate(0.8f), ColorRGBA32(51, 102, 153, 255));

    // Nine keys, the ninth (time 0) must be dropped before sorting puts it first.
    std::vector<GradientColorKey> nine;
    // Times fall from 9/16 to 2/16 while red rises from 0 to 0.7, so sorting reverses the list:
    // slot i ends with time (2 + i)/16 and red (7 - i)/10. Had the ninth key survived, slot 0
    // would hold its green.
    for (int i = 0; i < 8; ++i)
        nine.push_back(ColorKey(i / 10.0f, 0, 0, (9 - i) / 16.0f)); // exact in 16-bit time
    nine.push_back(ColorKey(1, 1, 1, 0.0f));
    Gradient many;
    many.SetColorKeys(nine.data(), 9);
    EXPECT_EQ(many.GetNumColorKeys(), 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(many.GetColorTime(i), Gradient::TimeFromFloat((2 + i) / 16.0f)) << i;
        EXPECT_EQ(many.GetKey(i).r, Gradient::ColorByteFromFloat((7 - i) / 10.0f)) << i;
        EXPECT_EQ(many.GetKey(i).g, 0);
    }

    // Sorting moves a colour with its time; the alpha bytes in the same slots stay.
    Gradient mixed = MakeGradient({ColorKey(0, 0, 1, 1.0f), ColorKey(1, 0, 0, 0.0f)},
                                  {AlphaKey(0.2f, 0.0f), AlphaKey(0.8f, 1.0f)});
    EXPECT_EQ(mixed.GetKey(0), ColorRGBA32(255, 0, 0, 51));
    EXPECT_EQ(mixed.GetKey(1), ColorRGBA32(0, 0, 255, 204));

    Gradient alphaSorted;
    const GradientAlphaKey alphas[] = {AlphaKey(1, 0.75f), AlphaKey(0, 0.25f), AlphaKey(0.5f, 0.5f)};
    alphaSorted.SetAlphaKeys(alphas, 3);
    EXPECT_EQ(alphaSorted.GetKey(0).a, 0);
    EXPECT_EQ(alphaSorted.GetKey(1).a, 128);
    EXPECT_EQ(alphaSorted.GetKey(2).a, 255);
    EXPECT_EQ(alphaSorted.GetKey(2).r, 0); // slot 2's colour was never set
    EXPECT_EQ(alphaSorted.Evaluate(0.0f).a, 0);
    EXPECT_EQ(alphaSorted.Evaluate(1.0f).a, 255);

    // A negative count or a null array with a count is reported and changes nothing, so the
    // gradient stays the default white.
    CapturedReports reports;
    Gradient untouched;
    untouched.SetColorKeys(nine.data(), -1);
    untouched.SetAlphaKeys(nullptr, 2);
    EXPECT_TRUE(reports.Contains("SetColorKeys: -1 keys at"));
    EXPECT_TRUE(reports.Contains("SetAlphaKeys: 2 keys at"));
    EXPECT_EQ(untouched.Evaluate(0.5f), kWhite);
}

TEST(Gradient, KeysSharingOneTimeDoNotDivideByZero)
{
    // Each time is clamped to the shared one, so the distance from the left key is 0 and so is the
    // fraction. The first key of each kind wins: red with alpha 0.
    const Gradient same = MakeGradient({ColorKey(1, 0, 0, 0.5f), ColorKey(0, 0, 1, 0.5f)},
                                       {AlphaKey(0, 0.5f), AlphaKey(1, 0.5f)});
    for (float t : {0.0f, 0.5f, 1.0f})
        EXPECT_EQ(same.Evaluate(t), ColorRGBA32(255, 0, 0, 0)) << t;

    // A step inside the list: left of it the first pair, at and right of it the second.
    const Gradient step = MakeGradient(
        {ColorKey(1, 0, 0, 0), ColorKey(0, 1, 0, 0.5f), ColorKey(0, 0, 1, 0.5f), ColorKey(1, 1, 1, 1)},
        {AlphaKey(1, 0), AlphaKey(1, 1)});
    // At exactly 0.5 the search stops at key 1, the first of the two sharing that time. The
    // segment is red to green with the full fraction of 256, so the result is pure green.
    EXPECT_EQ(step.Evaluate(0.5f), ColorRGBA32(0, 255, 0, 255));
    EXPECT_EQ(step.Evaluate(0.75f), ReferenceEvaluate(step, 0.75f));
    // Right of the step the segment runs from blue to white, where blue stays at 255; a blend from
    // the green key would give less.
    EXPECT_EQ(step.Evaluate(0.75f).b, 255);
}

TEST(Gradient, ConversionsClampAndRound)
{
    struct Case
    {
        float value;
        uint8_t byte;
        uint16_t time;
    };
    // Values are clamped to 0..1, scaled by 255 or 65535 and rounded to nearest: 0.5 gives 127.5
    // and so 128, and 32767.5 and so 32768. NaN counts as 0.
    const Case cases[] = {{-1.0f, 0, 0},        {0.0f, 0, 0},       {0.5f, 128, 32768},     {1.0f, 255, 65535},
                          {2.0f, 255, 65535},   {kNaN, 0, 0},       {0.25f, 64, 16384},     {1e-6f, 0, 0},
                          {std::numeric_limits<float>::infinity(), 255, 65535}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(Gradient::ColorByteFromFloat(c.value), c.byte) << c.value;
        EXPECT_EQ(Gradient::TimeFromFloat(c.value), c.time) << c.value;
    }
}

TEST(Gradient, ValidateAfterReadWidensAndClampsCounts)
{
    // The single-slot setters store keys, times and counts without sorting or widening, which
    // imitates data as it comes from a read. ValidateAfterRead then has to restore two to eight
    // sorted keys of each kind.
    Gradient noAlpha;
    noAlpha.SetKey(0, ColorRGBA32(10, 20, 30, 77));
    noAlpha.SetKey(1, ColorRGBA32(40, 50, 60, 5));
    noAlpha.SetAlphaTime(0, 1000);
    noAlpha.SetAlphaTime(1, 2000);
    noAlpha.SetNumAlphaKeys(0);
    noAlpha.ValidateAfterRead();
    EXPECT_EQ(noAlpha.GetNumAlphaKeys(), 2);
    EXPECT_EQ(noAlpha.GetKey(1), ColorRGBA32(40, 50, 60, 77)); // the alpha copies key0's, the colour stays
    EXPECT_EQ(noAlpha.GetAlphaTime(0), 0);
    EXPECT_EQ(noAlpha.GetAlphaTime(1), 65535);
    EXPECT_EQ(noAlpha.Evaluate(0.5f).a, 77);

    Gradient oneColor;
    oneColor.SetKey(0, ColorRGBA32(10, 20, 30, 255));
    oneColor.SetColorTime(0, 500);
    oneColor.SetNumColorKeys(1);
    oneColor.ValidateAfterRead();
    EXPECT_EQ(oneColor.GetKey(1), ColorRGBA32(10, 20, 30, 255));
    EXPECT_EQ(oneColor.GetColorTime(0), 0);
    EXPECT_EQ(oneColor.GetColorTime(1), 65535);

    // Counts past the eight slots: evaluation must not read beyond them even before the repair.
    Gradient tooMany;
    for (int i = 0; i < 8; ++i)
    {
        tooMany.SetKey(i, ColorRGBA32(uint8_t(i * 30), 0, 0, uint8_t(255 - i * 30)));
        tooMany.SetColorTime(i, uint16_t(i * 9000));
        tooMany.SetAlphaTime(i, uint16_t(i * 9000));
    }
    tooMany.SetNumColorKeys(200);
    tooMany.SetNumAlphaKeys(9);
    // Taken before the repair, while the stored counts are still 200 and 9. Time 1 lies past the
    // last slot's time of 63000, so slot 7 must answer, with red 7 * 30 = 210 and alpha 255 - 210
    // = 45.
    const ColorRGBA32 beforeRepair = tooMany.Evaluate(1.0f);
    CapturedReports reports;
    tooMany.ValidateAfterRead();
    EXPECT_TRUE(reports.Contains("Gradient read with 200 colour keys and 9 alpha keys; at most 8 of each are kept"));
    EXPECT_EQ(tooMany.GetNumColorKeys(), 8);
    EXPECT_EQ(tooMany.GetNumAlphaKeys(), 8);
    EXPECT_EQ(tooMany.Evaluate(1.0f), ColorRGBA32(210, 0, 0, 45));
    EXPECT_EQ(beforeRepair, tooMany.Evaluate(1.0f));
    EXPECT_EQ(tooMany.Evaluate(0.1f), ReferenceEvaluate(tooMany, 0.1f));

    // Stored keys out of time order come back sorted.
    Gradient unsorted;
    unsorted.SetKey(0, ColorRGBA32(0, 0, 255, 255));
    unsorted.SetKey(1, ColorRGBA32(255, 0, 0, 255));
    unsorted.SetColorTime(0, 65535);
    unsorted.SetColorTime(1, 0);
    unsorted.ValidateAfterRead();
    EXPECT_EQ(unsorted.Evaluate(0.0f), ColorRGBA32(255, 0, 0, 255));

    // An index outside the slots is reported; the setter stores nothing and the getter returns 0.
    CapturedReports indexReports;
    unsorted.SetKey(8, kWhite);
    EXPECT_EQ(unsorted.GetColorTime(-1), 0);
    EXPECT_TRUE(indexReports.Contains("Gradient::SetKey: key index 8 is outside 0..7"));
    EXPECT_TRUE(indexReports.Contains("Gradient::GetColorTime: key index -1 is outside 0..7"));
}

TEST(Gradient, MergedTableJoinsBothKindsOfTime)
{
    const Gradient gradient = MakeGradient({ColorKey(1, 0, 0, 0), ColorKey(0, 1, 0, 0.5f), ColorKey(0, 0, 1, 1)},
                                           {AlphaKey(1, 0), AlphaKey(0, 0.25f), AlphaKey(1, 1)});
    GradientMergedTable table;
    gradient.BuildMergedTable(table);
    ASSERT_EQ(table.count, 4);
    const uint32_t times[] = {0, 16384, 32768, 65535};
    // Each width is measured from the entry before it, so the first has none and holds 0. The
    // others are 0x1000000 divided by the distance, rounded down, plus 1: a distance of 16384
    // gives 1025 and one of 32767 gives 513.
    const uint32_t widths[] = {0, 0x1000000 / 16384 + 1, 0x1000000 / 16384 + 1, 0x1000000 / 32767 + 1};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(table.times[k], times[k]) << k;
        EXPECT_EQ(table.reciprocalWidths[k], widths[k]) << k;
        EXPECT_EQ(table.colors[k], gradient.Evaluate(times[k] / 65535.0f)) << k;
    }
    // At 16384 the colours are halfway from red to green, fraction 128, so both channels give 127,
    // while alpha has just reached its key of 0.
    EXPECT_EQ(table.colors[1], ColorRGBA32(127, 127, 0, 0));

    // Three equal colour times and two more equal alpha times collapse to distinct entries.
    const Gradient repeated = MakeGradient({ColorKey(1, 0, 0, 0), ColorKey(0, 1, 0, 0), ColorKey(0, 0, 1, 0)},
                                           {AlphaKey(1, 0), AlphaKey(1, 0)});
    repeated.BuildMergedTable(table);
    ASSERT_EQ(table.count, 1);
    EXPECT_EQ(table.times[0], 0u);

    const Gradient dense = MakeGradient(
        {ColorKey(1, 0, 0, 0), ColorKey(0, 1, 0, 0), ColorKey(0, 0, 1, 0), ColorKey(1, 1, 0, 0.5f), ColorKey(1, 1, 1, 1)},
        {AlphaKey(1, 0.5f), AlphaKey(1, 0.5f), AlphaKey(1, 0), AlphaKey(1, 1), AlphaKey(0, 0.75f)});
    // The colour times are 0, 32768 and 65535 once repeats are dropped; the alpha times add only
    // 49151, the step for 0.75, which makes four entries.
    dense.BuildMergedTable(table);
    ASSERT_EQ(table.count, 4);
    for (int k = 1; k < table.count; ++k)
    {
        EXPECT_LT(table.times[k - 1], table.times[k]);
        EXPECT_EQ(table.reciprocalWidths[k], 0x1000000u / (table.times[k] - table.times[k - 1]) + 1);
    }

    // The added 1 keeps the product of reciprocal and width above 0x1000000 instead of just short
    // of it: 257 * 65535 is 16842495, against 16777216.
    EXPECT_EQ(GradientMergedTable::ReciprocalWidth(5, 5), 0x1000001u); // a zero width counts as 1
    EXPECT_EQ(GradientMergedTable::ReciprocalWidth(0, 1), 0x1000001u);
    EXPECT_EQ(GradientMergedTable::ReciprocalWidth(0, 65535), 257u);
    EXPECT_EQ(GradientMergedTable::ReciprocalWidth(100, 356), 65537u);
}

namespace
{
// The packed-word form of the evaluation as the script API states it, transcribed word for word:
// r and b in the lanes of 0x00FF00FF, g and a in those of 0xFF00FF00 (the colour's a lane is the
// blend of the colour slots' alpha bytes, which the alpha pass then replaces), the alpha blended
// with a logical shift of the wrapped difference.
uint32_t WordOf(ColorRGBA32 c) { return c.r | (uint32_t(c.g) << 8) | (uint32_t(c.b) << 16) | (uint32_t(c.a) << 24); }

// Finds the pair of keys around t for either kind of key, with the time getter passed as a member
// pointer. On success i is the right key and w the fraction in 0..256; with fewer than two keys it
// returns false and leaves both unset.
bool FindSegment(uint32_t t, int count, uint16_t (Gradient::*timeOf)(int) const, const Gradient& g, int& i, uint32_t& w)
{
    if (count < 2)
        return false;
    uint32_t v = std::max<uint32_t>(t, (g.*timeOf)(0));
    v = std::min<uint32_t>(v, (g.*timeOf)(count - 1));
    for (i = 1; i < count; ++i)
        if ((g.*timeOf)(i) >= v)
            break;
    if (i == count)
        return false;
    const uint32_t t0 = (g.*timeOf)(i - 1);
    const uint32_t d = (g.*timeOf)(i) == t0 ? 1u : (g.*timeOf)(i) - t0;
    // Unsigned 32-bit arithmetic is just wide enough: the largest product, 65535 * 65536, is
    // 4294901760, below 2^32.
    w = (((v - t0) * 65536u) / d) >> 8;
    return true;
}

uint32_t StatedEvaluate(const Gradient& g, uint32_t t)
{
    // Opaque white is what remains if neither kind of key has a segment; each pass below replaces
    // only its own bytes.
    uint32_t result = 0xFFFFFFFFu;
    int i;
    uint32_t w;
    if (FindSegment(t, g.GetNumColorKeys(), &Gradient::GetColorTime, g, i, w))
    {
        const uint32_t c0 = WordOf(g.GetKey(i - 1)), c1 = WordOf(g.GetKey(i));
        const uint32_t M = 0xFF00FF00u;
        const uint32_t rb0 = c0 & 0x00FF00FFu, rb1 = c1 & 0x00FF00FFu;
        // A falling red borrows from the blue lane in the subtraction, but adding rb0 pays the
        // borrow back, because red plus its floored change stays within 0..255. The final mask
        // removes the wrapped bits above each lane.
        const uint32_t rb = (rb0 + (((rb1 - rb0) * w) >> 8)) & 0x00FF00FFu;
        const uint32_t ga0 = c0 & M, ga1 = (c1 >> 8) & 0x00FF00FFu;
        // Here the difference is taken with the lanes moved down by 8 bits, and multiplying by w,
        // a fraction of 256, lifts them back into place. No shift is needed, and the mask drops
        // the fractions, which floors each channel.
        const uint32_t ga = (((ga1 - (ga0 >> 8)) * w) + ga0) & M;
        result = rb | ga;
    }
    if (FindSegment(t, g.GetNumAlphaKeys(), &Gradient::GetAlphaTime, g, i, w))
    {
        const uint32_t a0 = g.GetKey(i - 1).a, a1 = g.GetKey(i).a;
        // The shift does not keep the sign, but the low byte is still right. From 255 to 0 at w =
        // 128 the product wraps to 0xFFFF8080, the shift leaves a low byte of 128, and 255 + 128 =
        // 383 masks to 127.
        const uint32_t alpha = (a0 + (((a1 - a0) * w) >> 8)) & 0xFFu;
        result = (result & 0x00FFFFFFu) | (alpha << 24);
    }
    return result;
}
} // namespace

// Every time step of random gradients (keys rising and falling, times shared), the evaluation
// and the stated packed-word form agree bit for bit; the float time reaches the same step.
TEST(Gradient, EvaluationMatchesTheStatedPackedWordFormAtEveryTimeStep)
{
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> keyCount(1, 8);
    for (int round = 0; round < 40; ++round)
    {
        std::vector<GradientColorKey> colors(keyCount(rng));
        // In each fourth round the colour keys all share the time 0.5, which brings the zero-width
        // segment into the comparison.
        for (GradientColorKey& key : colors)
            key = ColorKey(unit(rng), unit(rng), unit(rng), round % 4 == 0 ? 0.5f : unit(rng));
        std::vector<GradientAlphaKey> alphas(keyCount(rng));
        for (GradientAlphaKey& key : alphas)
            key = AlphaKey(unit(rng), unit(rng));
        const Gradient gradient = MakeGradient(colors, alphas);
        // The counter is wider than 16 bits, since a uint16_t would wrap after 65535 and the loop
        // would not end.
        for (uint32_t t = 0; t <= 65535; ++t)
        {
            const float time = static_cast<float>(t) / 65535.0f;
            // Confirms that the float converts back to step t before the results are compared;
            // otherwise the two sides could be evaluating different steps.
            ASSERT_EQ(Gradient::TimeFromFloat(time), t);
            ASSERT_EQ(WordOf(gradient.Evaluate(time)), StatedEvaluate(gradient, t)) << "round " << round << " step " << t;
        }
    }
}
