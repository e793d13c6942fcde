/*
 * Samples a clip's curves at a time from three stores that share one numbering: streamed curves
 * first, then dense, then constant. Streamed curves are cubic segments replayed from a stream of
 * key frames into a SegmentCache, so reads that move forward in time apply just the new frames,
 * while a step back starts the stream again. Dense curves blend two neighbouring rows of samples,
 * and constant ones are copied. ReadClipValues fills a whole buffer and ReadClipCurve reads one
 * curve; both move the same cache in the ClipReadState, so reads through one state depend on their
 * order for cost.
 */
#include "Runtime/Animator/ClipSampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace tarvok::animation
{
namespace
{
// The one evaluation of a segment both paths share: separate multiplications and additions in
// this order (the build turns contraction into fused multiply-adds off).
inline float EvaluateCurveSegment(const CurveSegment& segment, float time)
{
    // x is the time since the segment's key, so at the key itself the result is c3. With c0 = c1 =
    // 0, c2 = 2 and c3 = 1, half a second later gives 2.
    const float x = time - segment.time;
    return ((segment.c0 * x + segment.c1) * x + segment.c2) * x + segment.c3;
}

inline float StreamWordAsFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

// Seeds the second half of the entries: each curve holds the value of its first key (a constant
// segment from that key's time); a curve the stream never keys holds 0.
void SeedSegmentCache(const StreamedClip& clip, SegmentCache& cache)
{
    const uint32_t count = cache.entryCount;
    CurveSegment* seeds = cache.entries + count;
    const float unseen = std::numeric_limits<float>::quiet_NaN();
    // NaN in time marks a curve whose first key has not been found yet; the scan below tests for
    // it.
    for (uint32_t i = 0; i < count; ++i)
        seeds[i] = {unseen, 0.0f, 0.0f, 0.0f, 0.0f};
    const uint32_t* words = clip.data.Get();
    const uint32_t wordCount = words != nullptr ? clip.dataSize : 0;
    uint32_t seen = 0;
    uint32_t at = 0;
    // The sum is taken in 64 bits so that it cannot wrap near the end of the range. The scan stops
    // early once every curve has its seed.
    while (seen < count && static_cast<uint64_t>(at) + kStreamedFrameHeaderWords <= wordCount)
    {
        const float frameTime = StreamWordAsFloat(words[at]);
        const uint32_t keyCount = words[at + 1];
        const uint64_t end = static_cast<uint64_t>(at) + kStreamedFrameHeaderWords + static_cast<uint64_t>(keyCount) * kStreamedKeyWords;
        // A frame whose keys would run past the data ends the scan; curves not seen by then get
        // the zero seed.
        if (end > wordCount)
            break;
        const uint32_t* key = words + at + kStreamedFrameHeaderWords;
        for (uint32_t k = 0; k < keyCount; ++k, key += kStreamedKeyWords)
        {
            const uint32_t curve = key[0];
            // The first key wins, as later ones find a time that is no longer NaN. A key is the
            // curve number followed by c0 to c3, so key[4] is the value at the key's own time.
            if (curve < count && std::isnan(seeds[curve].time))
            {
                seeds[curve] = {frameTime, 0.0f, 0.0f, 0.0f, StreamWordAsFloat(key[4])};
                ++seen;
            }
        }
        at = static_cast<uint32_t>(end);
    }
    // The marker must not survive: a NaN time would make the curve evaluate to NaN instead of 0.
    for (uint32_t i = 0; i < count; ++i)
        if (std::isnan(seeds[i].time))
            seeds[i].time = 0.0f;
}

inline void RestartSegmentCache(SegmentCache& cache)
{
    // Minus infinity lies before any finite time, so the next seek runs forwards from the first
    // frame without another restart.
    cache.lastTime = -std::numeric_limits<float>::infinity();
    cache.readOffset = 0;
    if (cache.entryCount != 0)
        std::memcpy(cache.entries, cache.entries + cache.entryCount, cache.entryCount * sizeof(CurveSegment));
}

inline uint32_t StreamedEvaluationCount(const StreamedClip& clip, const SegmentCache& cache)
{
    return std::min(clip.curveCount, cache.entryCount);
}
} // namespace

ClipReadState* NewClipReadState(const Clip& clip, uint32_t totalCurveCount, memory::Allocator& allocator)
{
    ClipReadState* state = allocator.Construct<ClipReadState>(4);
    if (state == nullptr)
        return nullptr;
    const uint64_t fixedCurves = static_cast<uint64_t>(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount;
    const uint32_t constantValues = clip.m_ConstantClip.data.Get() != nullptr ? clip.m_ConstantClip.curveCount : 0;
    // Constants get what the total leaves after the streamed and dense curves, but no more than
    // the clip holds. With a total of 100, 60 streamed, 30 dense and 25 constants, that is 10. The
    // comparison comes first because the unsigned difference would wrap for a total below 90.
    state->constantCount = totalCurveCount > fixedCurves
                               ? static_cast<uint32_t>(std::min<uint64_t>(totalCurveCount - fixedCurves, constantValues))
                               : 0;

    SegmentCache& cache = state->cache;
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    if (streamed != 0)
    {
        // Room for the live segments and their seeds. entryCount is set only once the memory is
        // there, so after a failed allocation no streamed curve is evaluated and single reads give
        // 0.
        cache.entries = static_cast<CurveSegment*>(allocator.Allocate(2 * static_cast<size_t>(streamed) * sizeof(CurveSegment), 4));
        if (cache.entries != nullptr)
            cache.entryCount = streamed;
    }
    // Seeding has to come before the restart, which copies the seeds into the live half.
    if (cache.entryCount != 0)
        SeedSegmentCache(clip.m_StreamedClip, cache);
    RestartSegmentCache(cache);
    return state;
}

void DeleteClipReadState(ClipReadState* state, memory::Allocator& allocator)
{
    if (state == nullptr)
        return;
    // The entries go first, since the pointer to them is stored in the state.
    allocator.Deallocate(state->cache.entries);
    allocator.Deallocate(state);
}

ClipValueBuffer* NewClipValueBuffer(uint32_t totalCurveCount, memory::Allocator& allocator)
{
    ClipValueBuffer* buffer = allocator.Construct<ClipValueBuffer>(4);
    if (buffer == nullptr)
        return nullptr;
    if (totalCurveCount != 0)
    {
        buffer->values = static_cast<float*>(allocator.Allocate(totalCurveCount * sizeof(float), 16));
        if (buffer->values != nullptr)
        {
            // Readers may leave parts of the buffer unwritten, for example a dense clip without
            // usable rows, so those values start as 0. count stays in step with values.
            std::memset(buffer->values, 0, totalCurveCount * sizeof(float));
            buffer->count = totalCurveCount;
        }
    }
    return buffer;
}

void DeleteClipValueBuffer(ClipValueBuffer* buffer, memory::Allocator& allocator)
{
    if (buffer == nullptr)
        return;
    allocator.Deallocate(buffer->values);
    allocator.Deallocate(buffer);
}

void StreamedClipSeek(const StreamedClip& clip, SegmentCache& cache, float time)
{
    // The live segments already belong to this time, so reading many curves at one time replays
    // the stream once.
    if (cache.lastTime == time)
        return;
    // Time went back (or the last read was at no time at all): replay from the first frame.
    if (!(cache.lastTime <= time))
        RestartSegmentCache(cache);

    const uint32_t* words = clip.data.Get();
    const uint32_t wordCount = words != nullptr ? clip.dataSize : 0;
    CurveSegment* entries = cache.entries;
    const uint32_t entryCount = cache.entryCount;
    // readOffset is kept in bytes, while the loop counts in words.
    uint32_t at = cache.readOffset / sizeof(uint32_t);
    while (static_cast<uint64_t>(at) + kStreamedFrameHeaderWords <= wordCount)
    {
        const float frameTime = StreamWordAsFloat(words[at]);
        // A frame later than time is left unread and the cursor stays on it. With frames at 0, 0.5
        // and 1, a seek to 0.7 applies the first two; a following seek to 0.9 tests just the
        // third, and one to 0.2 restarts. This relies on frames stored in ascending time.
        if (!(frameTime <= time))
            break;
        const uint32_t keyCount = words[at + 1];
        const uint64_t end = static_cast<uint64_t>(at) + kStreamedFrameHeaderWords + static_cast<uint64_t>(keyCount) * kStreamedKeyWords;
        if (end > wordCount)
            break;
        __builtin_prefetch(words + end + 16);
        const uint32_t* key = words + at + kStreamedFrameHeaderWords;
        for (uint32_t k = 0; k < keyCount; ++k, key += kStreamedKeyWords)
        {
            const uint32_t curve = key[0];
            // A key for a curve the cache has no entry for is skipped, as writing it would land in
            // the seeds or beyond the allocation.
            if (curve >= entryCount)
                continue;
            CurveSegment& segment = entries[curve];
            segment.time = frameTime;
            // One copy fills c0 to c3, which therefore have to stay adjacent and in the key's
            // order.
            std::memcpy(&segment.c0, key + 1, 4 * sizeof(float));
        }
        at = static_cast<uint32_t>(end);
    }
    cache.readOffset = at * static_cast<uint32_t>(sizeof(uint32_t));
    cache.lastTime = time;
}

void StreamedClipReadAll(const StreamedClip& clip, SegmentCache& cache, float time, float* values)
{
    StreamedClipSeek(clip, cache, time);
    const uint32_t count = StreamedEvaluationCount(clip, cache);
    const CurveSegment* entries = cache.entries;
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128 t = _mm_set1_ps(time);
    // The vector loop takes whole groups of four and leaves the rest to the scalar loop: of 10
    // curves, 0 to 7 go here and 8 and 9 below.
    for (; i + 4 <= count; i += 4)
    {
        // Four segments are 20 consecutive floats: five loads, then a transpose into one vector
        // per field (each lane k gets segment k's field).
        const float* e = &entries[i].time;
        __builtin_prefetch(e + 80);
        const __m128 l0 = _mm_loadu_ps(e);      // t0 a0 b0 c0
        const __m128 l1 = _mm_loadu_ps(e + 4);  // d0 t1 a1 b1
        const __m128 l2 = _mm_loadu_ps(e + 8);  // c1 d1 t2 a2
        const __m128 l3 = _mm_loadu_ps(e + 12); // b2 c2 d2 t3
        const __m128 l4 = _mm_loadu_ps(e + 16); // a3 b3 c3 d3
        // The inner shuffles pick each wanted field twice, here t0 t0 t1 t1 and t2 t2 t3 t3, and
        // the outer one keeps lanes 0 and 2 of both: t0 t1 t2 t3. The next four lines do the same
        // for the coefficients. All of it depends on CurveSegment being five floats in the order
        // time, c0, c1, c2, c3.
        const __m128 start = _mm_shuffle_ps(_mm_shuffle_ps(l0, l1, _MM_SHUFFLE(1, 1, 0, 0)), _mm_shuffle_ps(l2, l3, _MM_SHUFFLE(3, 3, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 c0 = _mm_shuffle_ps(_mm_shuffle_ps(l0, l1, _MM_SHUFFLE(2, 2, 1, 1)), _mm_shuffle_ps(l2, l4, _MM_SHUFFLE(0, 0, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 c1 = _mm_shuffle_ps(_mm_shuffle_ps(l0, l1, _MM_SHUFFLE(3, 3, 2, 2)), _mm_shuffle_ps(l3, l4, _MM_SHUFFLE(1, 1, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 c2 = _mm_shuffle_ps(_mm_shuffle_ps(l0, l2, _MM_SHUFFLE(0, 0, 3, 3)), _mm_shuffle_ps(l3, l4, _MM_SHUFFLE(2, 2, 1, 1)), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 c3 = _mm_shuffle_ps(_mm_shuffle_ps(l1, l2, _MM_SHUFFLE(1, 1, 0, 0)), _mm_shuffle_ps(l3, l4, _MM_SHUFFLE(3, 3, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 x = _mm_sub_ps(t, start);
        // Same order of operations as EvaluateCurveSegment; change both together, or a curve's
        // value would depend on which loop reached it.
        const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c0, x), c1), x), c2), x), c3);
        _mm_storeu_ps(values + i, v);
    }
#endif
    for (; i < count; ++i)
        values[i] = EvaluateCurveSegment(entries[i], time);
}

void StreamedClipReadAllScalar(const StreamedClip& clip, SegmentCache& cache, float time, float* values)
{
    StreamedClipSeek(clip, cache, time);
    const uint32_t count = StreamedEvaluationCount(clip, cache);
    for (uint32_t i = 0; i < count; ++i)
        values[i] = EvaluateCurveSegment(cache.entries[i], time);
}

float StreamedClipReadCurve(const StreamedClip& clip, SegmentCache& cache, uint32_t curve, float time)
{
    StreamedClipSeek(clip, cache, time);
    if (curve >= cache.entryCount)
        return 0.0f;
    return EvaluateCurveSegment(cache.entries[curve], time);
}

DenseFrames DenseClipFindFrames(const DenseClip& clip, float time)
{
    // f is the position in rows. With a begin time of 0, a rate of 4 and 3 frames, time 0.375
    // gives f = 1.5: rows 1 and 2, half way between. At time 1, f is 4 and both rows clamp to 2,
    // so the last sample is held.
    const float f = (time - clip.m_BeginTime) * clip.m_SampleRate;
    float whole = 0.0f;
    const float fraction = std::modf(f, &whole);
    const int32_t last = clip.m_FrameCount - 1;
    // Clamped as floats, so a time far outside the clip (or none at all) never overflows the row.
    auto row = [last](float index) -> int32_t {
        if (!(index > 0.0f))
            return 0;
        if (index >= static_cast<float>(last))
            return std::max(last, 0);
        return static_cast<int32_t>(index);
    };
    return {row(whole), row(whole + 1.0f), fraction};
}

namespace
{
inline bool DenseClipHasRows(const DenseClip& clip)
{
    // The row reads index without further checks, so the array must hold frames times curves: 3
    // frames of 4 curves need 12 samples. The product is taken in 64 bits so that it cannot wrap
    // and pass.
    return clip.m_FrameCount > 0 && clip.m_SampleArray.Get() != nullptr &&
           static_cast<uint64_t>(clip.m_FrameCount) * clip.m_CurveCount <= clip.m_SampleArraySize;
}
} // namespace

void DenseClipReadAll(const DenseClip& clip, float time, float* values)
{
    if (!DenseClipHasRows(clip))
        return;
    const DenseFrames frames = DenseClipFindFrames(clip, time);
    const uint32_t count = clip.m_CurveCount;
    const float* samples = clip.m_SampleArray.Get();
    const float* row0 = samples + static_cast<size_t>(frames.row0) * count;
    const float* row1 = samples + static_cast<size_t>(frames.row1) * count;
    for (uint32_t k = 0; k < count; ++k)
    {
        const float a = row0[k];
        // Linear blend of the two rows: samples 2 and 6 with a fraction of 0.25 give 3.
        values[k] = a + frames.fraction * (row1[k] - a);
    }
}

float DenseClipReadCurve(const DenseClip& clip, uint32_t curve, float time)
{
    // Samples are stored row by row, so a curve number past the row's width would pick up a value
    // of the next row.
    if (!DenseClipHasRows(clip) || curve >= clip.m_CurveCount)
        return 0.0f;
    const DenseFrames frames = DenseClipFindFrames(clip, time);
    const float* samples = clip.m_SampleArray.Get();
    const float a = samples[static_cast<size_t>(frames.row0) * clip.m_CurveCount + curve];
    const float b = samples[static_cast<size_t>(frames.row1) * clip.m_CurveCount + curve];
    return a + frames.fraction * (b - a);
}

void ConstantClipReadAll(const ConstantClip& clip, uint32_t count, float* values)
{
    const float* data = clip.data.Get();
    if (data == nullptr)
        return;
    std::memcpy(values, data, std::min(count, clip.curveCount) * sizeof(float));
}

float ConstantClipReadCurve(const ConstantClip& clip, uint32_t curve)
{
    const float* data = clip.data.Get();
    return data != nullptr && curve < clip.curveCount ? data[curve] : 0.0f;
}

void ReadClipValues(const Clip& clip, const float& time, ClipReadState& state, ClipValueBuffer& buffer)
{
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    const uint32_t dense = clip.m_DenseClip.m_CurveCount;
    const uint64_t needed = static_cast<uint64_t>(streamed) + dense + state.constantCount;
    // A buffer too small for all three parts is left as it was, and the cache does not move
    // either.
    if (buffer.values == nullptr || needed > buffer.count)
        return;
    float* out = buffer.values;
    if (streamed > 0)
    {
        StreamedClipReadAll(clip.m_StreamedClip, state.cache, time, out);
        // Steps over the full streamed count even if fewer values were written, so dense and
        // constant values stay at their curve numbers.
        out += streamed;
    }
    if (dense > 0)
    {
        DenseClipReadAll(clip.m_DenseClip, time, out);
        out += dense;
    }
    if (state.constantCount > 0)
        ConstantClipReadAll(clip.m_ConstantClip, state.constantCount, out);
}

float ReadClipCurve(const Clip& clip, float time, ClipReadState& state, uint32_t curve)
{
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    if (curve < streamed)
        return StreamedClipReadCurve(clip.m_StreamedClip, state.cache, curve, time);
    // Each store is tried with the number reduced by the stores before it. With 5 streamed and 3
    // dense curves, curve 6 is dense curve 1 and curve 9 is constant 1.
    const uint32_t local = curve - streamed;
    if (local < clip.m_DenseClip.m_CurveCount)
        return DenseClipReadCurve(clip.m_DenseClip, local, time);
    return ConstantClipReadCurve(clip.m_ConstantClip, local - clip.m_DenseClip.m_CurveCount);
}

float ClipTimeFromNormalized(float normalizedTime, float startTime, float stopTime, float cycleOffset, bool loop,
                             bool reverse, float& normalizedOut, float& cycleOut)
{
    float cycle = 0.0f;
    const float fraction = std::modf(normalizedTime + cycleOffset, &cycle);
    cycleOut = cycle;
    // Without looping the time is clamped and the offset affects only cycleOut. From 1 to 3
    // seconds, a normalized time of 2.25 with offset 0.5 then gives 3; looping, it gives fraction
    // 0.75, cycle 2 and time 2.5, or 1.5 when reversed.
    float n = std::min(std::max(normalizedTime, 0.0f), 1.0f);
    if (loop)
        n = fraction;
    if (reverse)
        n = 1.0f - n;
    normalizedOut = n;
    return startTime + (stopTime - startTime) * n;
}
} // namespace tarvok::animation
