/*
 * Turns keyframe curves into the flat arrays a clip is created from. EncodeStreamedCurves gathers
 * the segments of its curves in one list, sorts it by time and writes it out frame by frame as
 * 32-bit words, while SampleDenseCurves evaluates its curves row by row. BuildClip runs both into
 * local vectors and hands pointers to them, along with the constants, to CreateClip.
 */
#include "Runtime/Animation/ClipBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tarvok::animation
{
namespace
{
// The value at time t is ((c[0] * d + c[1]) * d + c[2]) * d + c[3] with d = t - time, so a
// constant segment needs only c[3].
struct BuilderSegment
{
    float time;
    uint32_t curve;
    float c[4];
};

uint32_t BuilderFloatWord(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

BuilderSegment ConstantBuilderSegment(float time, uint32_t curve, float value)
{
    return {time, curve, {0.0f, 0.0f, 0.0f, value}};
}

// The cubic from key a to key b with their Hermite tangents.
BuilderSegment HermiteBuilderSegment(const Keyframe& a, const Keyframe& b, uint32_t curve)
{
    const float inf = std::numeric_limits<float>::infinity();
    if (a.outSlope == inf || b.inSlope == inf)
        return ConstantBuilderSegment(a.time, curve, a.value);
    // The floor keeps the divisions finite for two keys at the same time.
    const float dx = std::max(b.time - a.time, 1e-5f);
    const float inverseDx = 1.0f / dx;
    const float inverseDx2 = inverseDx * inverseDx;
    const float inverseDx3 = inverseDx2 * inverseDx;
    const float dy = b.value - a.value;
    const float m1 = a.outSlope;
    const float m2 = b.inSlope;
    BuilderSegment s{a.time, curve, {}};
    // From value 0 at time 0 to 4 at time 2 with zero slopes, dx is 2 and dy is 4: c[0] = -8 / 8 =
    // -1 and c[1] = 12 / 4 = 3, which gives -8 + 12 = 4 at the end.
    s.c[0] = (m1 * dx + m2 * dx - 2.0f * dy) * inverseDx3;
    s.c[1] = (3.0f * dy - 2.0f * m1 * dx - m2 * dx) * inverseDx2;
    s.c[2] = m1;
    s.c[3] = a.value;
    return s;
}

// A frame of n segments takes 2 + 5n words: the shared time, the count, then each segment's curve
// number and four coefficients.
void AppendBuilderFrame(std::vector<uint32_t>& words, const BuilderSegment* first, const BuilderSegment* last)
{
    words.push_back(BuilderFloatWord(first->time));
    words.push_back(static_cast<uint32_t>(last - first));
    for (const BuilderSegment* s = first; s != last; ++s)
    {
        words.push_back(s->curve);
        for (float c : s->c)
            words.push_back(BuilderFloatWord(c));
    }
}
} // namespace

void EncodeStreamedCurves(const AnimationCurve* const* curves, uint32_t curveCount, float startTime,
                          std::vector<uint32_t>& words)
{
    words.clear();
    // No curves means an empty stream, without even the end frame.
    if (curveCount == 0)
        return;
    std::vector<BuilderSegment> segments;
    float lastValueOfCurve0 = 0.0f;
    for (uint32_t k = 0; k < curveCount; ++k)
    {
        const AnimationCurve& curve = *curves[k];
        const int n = curve.GetKeyCount();
        if (n == 0)
        {
            segments.push_back(ConstantBuilderSegment(startTime, k, 0.0f));
            continue;
        }
        const Keyframe& firstKey = curve.GetKey(0);
        if (firstKey.time > startTime)
            segments.push_back(ConstantBuilderSegment(startTime, k, firstKey.value));
        for (int i = 0; i + 1 < n; ++i)
            segments.push_back(HermiteBuilderSegment(curve.GetKey(i), curve.GetKey(i + 1), k));
        const Keyframe& lastKey = curve.GetKey(n - 1);
        segments.push_back(ConstantBuilderSegment(lastKey.time, k, lastKey.value));
        if (k == 0)
            lastValueOfCurve0 = lastKey.value;
    }
    // The loop below cuts frames from runs of equal times, so these must be adjacent. Being
    // stable, the sort keeps segments of one curve at one time in key order.
    std::stable_sort(segments.begin(), segments.end(), [](const BuilderSegment& a, const BuilderSegment& b) {
        return a.time < b.time || (a.time == b.time && a.curve < b.curve);
    });
    size_t begin = 0;
    while (begin < segments.size())
    {
        size_t end = begin + 1;
        while (end < segments.size() && segments[end].time == segments[begin].time)
            ++end;
        AppendBuilderFrame(words, segments.data() + begin, segments.data() + end);
        begin = end;
    }
    // The end frame holds a single segment, for curve 0 at its last value, or 0 when that curve
    // has no keys.
    const BuilderSegment endFrame = ConstantBuilderSegment(std::numeric_limits<float>::max(), 0, lastValueOfCurve0);
    AppendBuilderFrame(words, &endFrame, &endFrame + 1);
}

void SampleDenseCurves(const AnimationCurve* const* curves, uint32_t curveCount, float beginTime, float sampleRate,
                       int32_t frameCount, std::vector<float>& samples)
{
    samples.clear();
    if (frameCount <= 0 || curveCount == 0)
        return;
    samples.reserve(static_cast<size_t>(frameCount) * curveCount);
    for (int32_t f = 0; f < frameCount; ++f)
    {
        // Computed from the row number rather than summed, so rounding does not build up: row 45
        // at rate 30 is beginTime + 1.5.
        const float time = beginTime + static_cast<float>(f) / sampleRate;
        for (uint32_t k = 0; k < curveCount; ++k)
            samples.push_back(curves[k]->Evaluate(time));
    }
}

Clip* BuildClip(const ClipCurveSet& curves, memory::Allocator& allocator)
{
    std::vector<uint32_t> words;
    EncodeStreamedCurves(curves.streamed, curves.streamedCount, curves.startTime, words);
    std::vector<float> samples;
    SampleDenseCurves(curves.dense, curves.denseCount, curves.denseBeginTime, curves.denseSampleRate,
                      curves.denseFrameCount, samples);
    // The parts hold bare pointers, so words and samples must stay alive and unchanged until
    // CreateClip returns.
    ClipParts parts;
    parts.streamWords = words.data();
    parts.streamWordCount = static_cast<uint32_t>(words.size());
    parts.streamedCurveCount = curves.streamedCount;
    parts.denseFrameCount = curves.denseCount != 0 ? curves.denseFrameCount : 0;
    parts.denseCurveCount = curves.denseCount;
    parts.denseSampleRate = curves.denseSampleRate;
    parts.denseBeginTime = curves.denseBeginTime;
    parts.denseSamples = samples.data();
    parts.constantValues = curves.constants;
    parts.constantCount = curves.constantCount;
    return CreateClip(parts, allocator);
}
} // namespace tarvok::animation
