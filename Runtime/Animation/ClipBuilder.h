#pragma once
// Building an animator clip from keyframe curves: the streamed curves are encoded as the stream
// of cubic segments the sampler reads, the dense curves sampled at a fixed rate into rows, and the
// constant values copied. The data builder writes its clips with it; the tests make fixtures.
//
// Stream encoding of one curve: a segment from each key to the next with the cubic of the two
// keys' Hermite tangents (a stepped tangent, +infinity, holds the left key's value), a constant
// segment from the last key on, and, when the curve starts after the clip's start time, a
// constant segment of its first value from the start time. A curve without keys is 0 from the
// start time. Segments of every curve are merged into frames of equal time in ascending order,
// and the stream ends with a frame at the largest float, beyond every time that is read.

#include <cstdint>
#include <vector>

#include "Runtime/Animation/Clip.h"
#include "Runtime/Core/AnimationCurve.h"

namespace tarvok::animation
{
// The stream words of curveCount curves (curve k has streamed number k).
void EncodeStreamedCurves(const AnimationCurve* const* curves, uint32_t curveCount, float startTime,
                          std::vector<uint32_t>& words);
// frameCount rows of curveCount values: row f holds each curve at beginTime + f / sampleRate.
void SampleDenseCurves(const AnimationCurve* const* curves, uint32_t curveCount, float beginTime, float sampleRate,
                       int32_t frameCount, std::vector<float>& samples);

struct ClipCurveSet
{
    const AnimationCurve* const* streamed = nullptr;
    uint32_t streamedCount = 0;
    float startTime = 0.0f; // the earliest time the stream is read at
    const AnimationCurve* const* dense = nullptr;
    uint32_t denseCount = 0;
    float denseBeginTime = 0.0f;
    float denseSampleRate = 30.0f;
    int32_t denseFrameCount = 0;
    const float* constants = nullptr;
    uint32_t constantCount = 0;
};
// The clip of the curve set in the allocator (DestroyClip frees it).
Clip* BuildClip(const ClipCurveSet& curves, memory::Allocator& allocator);
} // namespace tarvok::animation
