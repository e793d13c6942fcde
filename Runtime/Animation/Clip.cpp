/*
 * Checks the curve data of a clip, replaces what is damaged after a read, and builds or frees
 * whole clips. The two validators only inspect; ValidateClipAfterRead runs both and rewrites just
 * the part that fails, so a damaged stream does not cost the dense curves. CreateClip copies the
 * caller's arrays into an allocator and runs neither validator, and DestroyClip needs that same
 * allocator to release them.
 */
#include "Runtime/Animation/Clip.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"

namespace tarvok::animation
{
// Works in two passes: the first proves that every frame lies inside the data, the second relies
// on that to find curves without a key.
bool ValidateStreamedClip(const StreamedClip& clip, const char** message)
{
    auto fail = [&](const char* why) {
        if (message != nullptr)
            *message = why;
        return false;
    };
    const uint32_t* words = clip.data.Get();
    // A null array counts as no words, whatever dataSize says, so it passes only with a curve
    // count of 0.
    const uint32_t size = words != nullptr ? clip.dataSize : 0;
    if (size != 0 && clip.curveCount == 0)
        return fail("the stream holds frames but the clip has no streamed curves");
    uint32_t at = 0;
    float previousTime = -INFINITY;
    while (at < size)
    {
        if (size - at < kStreamedFrameHeaderWords)
            return fail("a frame is cut short");
        float time;
        std::memcpy(&time, &words[at], sizeof(time));
        const uint32_t keyCount = words[at + 1];
        // Must come before the order test: every comparison with NaN is false, so a NaN time would
        // pass as ascending.
        if (std::isnan(time))
            return fail("a frame time is not a number");
        if (time < previousTime)
            return fail("the frames are not in ascending time");
        if (keyCount == 0)
            return fail("a frame has no keys");
        const uint32_t left = size - at - kStreamedFrameHeaderWords;
        // Divides rather than multiplies because keyCount is unchecked input: 858993460 keys times
        // 5 words wraps to 4 in 32 bits and would seem to fit.
        if (keyCount > left / kStreamedKeyWords)
            return fail("a frame is cut short");
        const uint32_t* key = &words[at + kStreamedFrameHeaderWords];
        for (uint32_t k = 0; k < keyCount; ++k, key += kStreamedKeyWords)
            if (key[0] >= clip.curveCount)
                return fail("a key names a curve beyond the streamed curves");
        previousTime = time;
        at += kStreamedFrameHeaderWords + keyCount * kStreamedKeyWords;
    }
    // Every streamed curve is keyed: a curve count the stream cannot back is no count of this
    // stream (and would size every read state and value buffer of the clip).
    if (clip.curveCount > size / kStreamedKeyWords)
        return fail("streamed curves have no keys");
    std::vector<bool> keyed(clip.curveCount, false);
    uint32_t keyedCount = 0;
    // Reads without bounds checks, as the first pass covered them, and stops once every curve has
    // been seen. Repeated keys count once: keys for curves 0, 0 and 1 give a keyedCount of 2.
    for (at = 0; at < size && keyedCount < clip.curveCount;)
    {
        const uint32_t keyCount = words[at + 1];
        const uint32_t* key = &words[at + kStreamedFrameHeaderWords];
        for (uint32_t k = 0; k < keyCount; ++k, key += kStreamedKeyWords)
            if (!keyed[key[0]])
            {
                keyed[key[0]] = true;
                ++keyedCount;
            }
        at += kStreamedFrameHeaderWords + keyCount * kStreamedKeyWords;
    }
    if (keyedCount < clip.curveCount)
        return fail("streamed curves have no keys");
    return true;
}

bool ValidateDenseClip(const DenseClip& clip)
{
    if (clip.m_CurveCount == 0)
        return true;
    // Dense curves hold at least one frame of samples, even when no frame is read.
    const uint64_t frames = clip.m_FrameCount > 0 ? static_cast<uint64_t>(clip.m_FrameCount) : 1;
    const uint32_t samples = clip.m_SampleArray.Get() != nullptr ? clip.m_SampleArraySize : 0;
    // The product is taken in 64 bits: 65536 frames of 65536 curves would wrap to 0 in 32 bits and
    // pass with no samples.
    return frames * clip.m_CurveCount <= samples;
}

bool ValidateClipAfterRead(Clip& clip, memory::Allocator* allocator)
{
    bool intact = true;
    const char* why = nullptr;
    StreamedClip& streamed = clip.m_StreamedClip;
    if (!ValidateStreamedClip(streamed, &why))
    {
        ORVEL_ERROR("The clip's streamed curves are damaged (%s); they read 0", why);
        // Taken before dataSize is cleared below. With 12 stored words at most 2 curves can have
        // keys, so a curveCount of 2 is kept while 3 falls to 0.
        const uint32_t backed = streamed.data.Get() != nullptr ? streamed.dataSize / kStreamedKeyWords : 0;
        const uint32_t curves = streamed.curveCount <= backed ? streamed.curveCount : 0;
        streamed.dataSize = 0;
        streamed.data.Reset();
        streamed.curveCount = 0;
        // One frame keying every curve with 0 keeps the curves' numbers, so the dense and constant
        // curves stay where the clip's tables expect them.
        const uint32_t words = kStreamedFrameHeaderWords + curves * kStreamedKeyWords;
        uint32_t* frame = curves != 0 && allocator != nullptr
                              ? static_cast<uint32_t*>(allocator->Allocate(words * sizeof(uint32_t), 4))
                              : nullptr;
        if (frame != nullptr)
        {
            // All-zero bits are 0.0f, which sets the frame time and all coefficients; only the key
            // count and curve numbers remain to be written. Two curves give 12 words: 0, 2, then 0
            // and four zeros, then 1 and four zeros.
            std::memset(frame, 0, words * sizeof(uint32_t));
            frame[1] = curves;
            for (uint32_t k = 0; k < curves; ++k)
                frame[kStreamedFrameHeaderWords + k * kStreamedKeyWords] = k;
            streamed.data.Set(frame);
            streamed.dataSize = words;
            streamed.curveCount = curves;
        }
        intact = false;
    }
    if (!ValidateDenseClip(clip.m_DenseClip))
    {
        DenseClip& dense = clip.m_DenseClip;
        ORVEL_ERROR("The clip's dense curves hold %u samples where %d frames of %u curves need more; they are not read",
                    dense.m_SampleArraySize, dense.m_FrameCount, dense.m_CurveCount);
        dense.m_FrameCount = 0;
        // ValidateDenseClip still asks for one row when the frame count is 0. So 10 frames of 4
        // curves with 30 samples keep their 4 curves, but with 3 samples they keep none.
        if (dense.m_CurveCount > dense.m_SampleArraySize)
            dense.m_CurveCount = 0;
        intact = false;
    }
    return intact;
}

namespace
{
// Returns null both when there is nothing to copy and when the allocation fails, so callers set a
// size only after a non-null result. The bytes are copied raw, so T must be trivially copyable and
// need no more than 4-byte alignment.
template <class T>
T* CopyClipArray(const T* source, uint32_t count, memory::Allocator& allocator)
{
    if (count == 0 || source == nullptr)
        return nullptr;
    T* items = static_cast<T*>(allocator.Allocate(count * sizeof(T), 4));
    if (items != nullptr)
        std::memcpy(items, source, count * sizeof(T));
    return items;
}
} // namespace

Clip* CreateClip(const ClipParts& parts, memory::Allocator& allocator)
{
    Clip* clip = allocator.Construct<Clip>(4);
    if (clip == nullptr)
        return nullptr;
    StreamedClip& streamed = clip->m_StreamedClip;
    if (uint32_t* words = CopyClipArray(parts.streamWords, parts.streamWordCount, allocator))
    {
        streamed.data.Set(words);
        streamed.dataSize = parts.streamWordCount;
    }
    // Set even when no words were copied, unlike dataSize, so the caller's counts and arrays have
    // to agree.
    streamed.curveCount = parts.streamedCurveCount;

    DenseClip& dense = clip->m_DenseClip;
    dense.m_FrameCount = parts.denseFrameCount;
    dense.m_CurveCount = parts.denseCurveCount;
    dense.m_SampleRate = parts.denseSampleRate;
    dense.m_BeginTime = parts.denseBeginTime;
    // A negative frame count gives 0 samples here instead of turning into a huge unsigned number.
    const uint32_t sampleCount = parts.denseFrameCount > 0 ? static_cast<uint32_t>(parts.denseFrameCount) * parts.denseCurveCount : 0;
    if (float* samples = CopyClipArray(parts.denseSamples, sampleCount, allocator))
    {
        dense.m_SampleArray.Set(samples);
        dense.m_SampleArraySize = sampleCount;
    }

    if (float* values = CopyClipArray(parts.constantValues, parts.constantCount, allocator))
    {
        clip->m_ConstantClip.data.Set(values);
        // Set only along with the values, so a constant curve count above 0 always has an array
        // behind it.
        clip->m_ConstantClip.curveCount = parts.constantCount;
    }
    clip->m_Binding.Set(allocator.Construct<ValueArrayConstant>(4));
    return clip;
}

void DestroyClip(Clip* clip, memory::Allocator& allocator)
{
    if (clip == nullptr)
        return;
    // The arrays and the binding go before the clip, because their pointers are read from the
    // memory that the last call frees.
    allocator.Deallocate(clip->m_StreamedClip.data.Get());
    allocator.Deallocate(clip->m_DenseClip.m_SampleArray.Get());
    allocator.Deallocate(clip->m_ConstantClip.data.Get());
    DestroyValueArrayConstant(clip->m_Binding.Get(), allocator);
    allocator.Deallocate(clip);
}
} // namespace tarvok::animation
