/*
 * Evaluates keyframed curves of floats, vectors and quaternions by turning the segment around a
 * time into a cubic, and edits their key lists. Evaluate tries its cached segment first; on a miss
 * it finds the two surrounding keys, fills the cache and reads the result from it, sending times
 * at or past the ends through the wrap modes. EvaluateClamp does the same with a second cache and
 * holds the end values instead. The searches need keys sorted by time, so edits keep or restore
 * that order and then drop both caches. The const evaluators write to those caches, so two threads
 * must not evaluate one curve object at once without a lock.
 */
#include "Runtime/Core/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"

namespace
{
// As a slope, plus infinity marks a stepped segment: the value stays at the left key until the
// next key is reached.
constexpr float kInfinity = __builtin_inff();
// A segment narrower than this is computed as if it were this wide, so that its cubic stays
// finite; such a segment is never entered by a time, only its start value is read.
constexpr float kMinSegmentWidth = 0.0001f;
// How far before the first key the constant "before the start" segment reaches, so that a run of
// evaluations before the curve keeps hitting the cache.
constexpr float kPreClampCacheReach = 1000.0f;

// The value types seen as arrays of floats. kWholeStep: one stepped component holds the whole
// value (a quaternion mixed from held and moving components would be no rotation at all).
template <class T>
struct CurveValue;

// The primary template has no definition, so a curve over a type without a specialization here
// does not compile.
template <>
struct CurveValue<float>
{
    static constexpr int kCount = 1;
    static constexpr bool kWholeStep = false;
    static float* Ptr(float& v) { return &v; }
    static const float* Ptr(const float& v) { return &v; }
};

// Components step independently here: an infinite x slope holds x at the left key while y and z
// still follow their cubics.
template <>
struct CurveValue<Vector3f>
{
    static constexpr int kCount = 3;
    static constexpr bool kWholeStep = false;
    static float* Ptr(Vector3f& v) { return v.GetPtr(); }
    static const float* Ptr(const Vector3f& v) { return v.GetPtr(); }
};

template <>
struct CurveValue<Quaternionf>
{
    static constexpr int kCount = 4;
    static constexpr bool kWholeStep = true;
    static float* Ptr(Quaternionf& v) { return v.GetPtr(); }
    static const float* Ptr(const Quaternionf& v) { return v.GetPtr(); }
};

template <class T>
bool AnyComponentIsPlusInfinity(const T& v)
{
    const float* p = CurveValue<T>::Ptr(v);
    for (int c = 0; c < CurveValue<T>::kCount; ++c)
    {
        if (p[c] == kInfinity)
            return true;
    }
    return false;
}

// Whether component c of the segment (lhs, rhs) is held at lhs's value.
template <class T>
struct SteppedMask
{
    // Set only for types with kWholeStep; it then overrides the test of the single components.
    bool whole = false;
    SteppedMask(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs)
    {
        if constexpr (CurveValue<T>::kWholeStep)
            whole = AnyComponentIsPlusInfinity(lhs.outSlope) || AnyComponentIsPlusInfinity(rhs.inSlope);
        // These point into the two keys passed in, so the mask must not outlive them or be used
        // after the key array changes.
        m_Out = CurveValue<T>::Ptr(lhs.outSlope);
        m_In = CurveValue<T>::Ptr(rhs.inSlope);
    }
    bool operator()(int c) const { return whole || m_Out[c] == kInfinity || m_In[c] == kInfinity; }

private:
    const float* m_Out;
    const float* m_In;
};

// Strict comparison on time alone: keys sharing a time count as equivalent, which is what lets the
// stable sorts keep their relative order.
template <class T>
bool IsKeyOrderedBefore(const KeyframeTpl<T>& a, const KeyframeTpl<T>& b)
{
    return a.time < b.time;
}

// Any script value other than ping-pong and repeat becomes clamp, so the stored mode is one of
// three. WrapModeToScript therefore reports clamp-forever for such a value, not the number that
// was set.
int32_t WrapModeFromScript(int scriptMode)
{
    if (scriptMode == kScriptWrapPingPong)
        return kCurveWrapPingPong;
    if (scriptMode == kScriptWrapRepeat)
        return kCurveWrapRepeat;
    return kCurveWrapClamp;
}

int WrapModeToScript(int32_t mode)
{
    if (mode == kCurveWrapPingPong)
        return kScriptWrapPingPong;
    if (mode == kCurveWrapRepeat)
        return kScriptWrapRepeat;
    return kScriptWrapClampForever;
}

bool IsWrappingMode(int32_t mode)
{
    return mode == kCurveWrapPingPong || mode == kCurveWrapRepeat;
}
} // namespace

// Horner's form of a cubic in the time since the segment's start: coeff[0] belongs to the cube and
// coeff[3] is the value at the start. Callers that already know the local time t must pass time +
// t, because the start is subtracted here.
template <class T>
T AnimationCurveTpl<T>::Cache::Evaluate(float x) const
{
    const float t = x - time;
    T result;
    float* r = CurveValue<T>::Ptr(result);
    const float* c0 = CurveValue<T>::Ptr(coeff[0]);
    const float* c1 = CurveValue<T>::Ptr(coeff[1]);
    const float* c2 = CurveValue<T>::Ptr(coeff[2]);
    const float* c3 = CurveValue<T>::Ptr(coeff[3]);
    for (int c = 0; c < CurveValue<T>::kCount; ++c)
        r[c] = ((c0[c] * t + c1[c]) * t + c2[c]) * t + c3[c];
    return result;
}

template <class T>
AnimationCurveTpl<T>::AnimationCurveTpl(MemoryLabel label) : m_Curve(label)
{
}

// Needed after any change to keys or wrap modes: the evaluators ask their cache before they look
// at the keys, so a segment left over would keep returning the old values.
template <class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    m_EvaluationCache.Invalidate();
    m_ClampCache.Invalidate();
}

// An empty curve gives an inverted range, so merging it with another range by min and max leaves
// the other one unchanged.
template <class T>
std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    if (m_Curve.empty())
        return {kInfinity, -kInfinity};
    return {m_Curve.front().time, m_Curve.back().time};
}

// Finds the keys around time, with lhs the last key at or before it. Up to three segments on
// either side of the hint are tried before the binary search; the hint affects speed, not the
// result. Before the first key both indexes are 0, and from the last key on both are n - 1. The
// curve must have at least one key.
template <class T>
void AnimationCurveTpl<T>::FindIndexes(int hint, float time, int& lhs, int& rhs) const
{
    const int n = GetKeyCount();
    const Key* keys = m_Curve.data();
    if (hint >= 0 && hint < n)
    {
        if (time > keys[hint].time)
        {
            // The strict test steps over keys that share time. With keys at 0, 1, 1, 2, hint 0 and
            // time 1, k = 1 and k = 2 fail and k = 3 gives lhs 2, the same as the binary search.
            for (int k = hint + 1; k <= hint + 3 && k < n; ++k)
            {
                if (time < keys[k].time)
                {
                    lhs = k - 1;
                    rhs = k;
                    return;
                }
            }
        }
        else
        {
            // Here time is at or before the hinted key, so the first key found going left that is
            // not after time is the left end.
            for (int j = hint; j >= hint - 2 && j >= 0; --j)
            {
                if (time >= keys[j].time)
                {
                    // Keys sharing this time further right: the binary search picks the last of
                    // them, and a cached lookup must land on the same segment as an uncached one.
                    if (j + 1 < n && !(time < keys[j + 1].time))
                        break;
                    lhs = j;
                    rhs = std::min(j + 1, n - 1);
                    return;
                }
            }
        }
    }

    // m = the number of keys whose time is at most time (std::upper_bound's answer). A branch on
    // each comparison: the processor runs ahead into the half it predicts and loads its keys
    // early, where a conditional move waits for every load in turn (three times slower at random
    // times over a thousand keys).
    const int m = static_cast<int>(std::upper_bound(keys, keys + n, time, [](float t, const Key& key) { return t < key.time; }) - keys);
    // For keys at 0, 1, 2, time 1.5 gives m = 2 and so the pair 1, 2. The limits matter at the
    // ends, where m is 0 or n.
    lhs = std::max(m - 1, 0);
    rhs = std::min(m, n - 1);
}

// Converts two keys and their slopes into cubic coefficients per component. timeOffset moves the
// cached interval only, so a repeated segment can be stored at the place where it is being played
// while its shape still comes from the original key times.
template <class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const
{
    const Key& a = m_Curve[static_cast<size_t>(lhs)];
    const Key& b = m_Curve[static_cast<size_t>(rhs)];
    cache.index = lhs;
    cache.time = a.time + timeOffset;
    cache.timeEnd = b.time + timeOffset;

    const float dx = std::max(b.time - a.time, kMinSegmentWidth);
    // One division per segment, not two per component: a new segment on every call (random
    // times, sampling many curves once each) is bounded by this set-up.
    const float inverseDx = 1.0f / dx;
    const float inverseDx2 = inverseDx * inverseDx;
    const float inverseDx3 = inverseDx2 * inverseDx;
    const SteppedMask<T> stepped(a, b);
    const float* va = CurveValue<T>::Ptr(a.value);
    const float* vb = CurveValue<T>::Ptr(b.value);
    const float* outSlope = CurveValue<T>::Ptr(a.outSlope);
    const float* inSlope = CurveValue<T>::Ptr(b.inSlope);
    float* c0 = CurveValue<T>::Ptr(cache.coeff[0]);
    float* c1 = CurveValue<T>::Ptr(cache.coeff[1]);
    float* c2 = CurveValue<T>::Ptr(cache.coeff[2]);
    float* c3 = CurveValue<T>::Ptr(cache.coeff[3]);
    for (int c = 0; c < CurveValue<T>::kCount; ++c)
    {
        // The constant term is the left value, so a stepped component needs only zeros in the
        // other three.
        c3[c] = va[c];
        // The infinite slope must not reach the formulas below, where it would turn the
        // coefficients into infinities or NaN.
        if (stepped(c))
        {
            c0[c] = 0.0f;
            c1[c] = 0.0f;
            c2[c] = 0.0f;
            continue;
        }
        const float dy = vb[c] - va[c];
        const float m1 = outSlope[c];
        const float m2 = inSlope[c];
        // These make the cubic meet both values and both slopes. For keys (0, 0) and (2, 4) with
        // zero slopes, dx = 2 and dy = 4 give c0 = -8 / 8 = -1 and c1 = 12 / 4 = 3; at t = 1 the
        // result is 2, and at t = 2 it is -8 + 12 = 4.
        c0[c] = (m1 * dx + m2 * dx - 2.0f * dy) * inverseDx3;
        c1[c] = (3.0f * dy - 2.0f * m1 * dx - m2 * dx) * inverseDx2;
        c2[c] = m1;
    }
}

// A constant segment: the cache holds value over [start, end). The start never is -infinity: a
// later hit would compute x − start = +infinity and 0 · infinity gives NaN.
template <class T>
static T FillConstantCache(typename AnimationCurveTpl<T>::Cache& cache, int index, float start, float end,
                           const T& value)
{
    cache.index = index;
    cache.time = std::max(start, -std::numeric_limits<float>::max());
    cache.timeEnd = end;
    // With the three higher terms at zero, a later hit returns value at any finite distance from
    // the start.
    cache.coeff[0] = CurveZero<T>();
    cache.coeff[1] = CurveZero<T>();
    cache.coeff[2] = CurveZero<T>();
    cache.coeff[3] = value;
    return value;
}

// An empty curve yields T() and a single key its value at any time, both without filling the
// cache. The order of the tests matters: the code after them relies on at least two keys.
template <class T>
T AnimationCurveTpl<T>::Evaluate(float time) const
{
    if (m_EvaluationCache.Contains(time))
        return m_EvaluationCache.Evaluate(time);

    const int n = GetKeyCount();
    if (n == 0)
        return T();
    if (n == 1)
        return m_Curve[0].value;

    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    // NaN fails both range tests below, so it is replaced by the first key's time before they run.
    if (std::isnan(time))
        time = first;

    // The last key's own time already counts as after the curve, so under repeat it gives the
    // first key's value: with keys from 0 to 2, time 2 wraps to 0. WrapTime differs and returns 2
    // unchanged.
    if (time >= last)
        return EvaluateWrapped(time, m_PostInfinity, true);
    if (time < first)
        return EvaluateWrapped(time, m_PreInfinity, false);

    int lhs, rhs;
    // The segment cached last serves as the hint, so steady playback usually finds its next
    // segment without a binary search.
    FindIndexes(m_EvaluationCache.index, time, lhs, rhs);
    CalculateCacheData(m_EvaluationCache, lhs, rhs, 0.0f);
    return m_EvaluationCache.Evaluate(time);
}

// Handles times outside the keys; after says which end time lies beyond. Clamp and repeat leave a
// segment in the evaluation cache, ping-pong does not. The key list must not be empty.
template <class T>
T AnimationCurveTpl<T>::EvaluateWrapped(float time, int mode, bool after) const
{
    const int n = GetKeyCount();
    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    const float range = last - first;
    // Wrapping divides by the range: keys sharing one time, or a time no repetition count can
    // place, hold the end value as clamp does.
    if (!IsWrappingMode(mode) || !(range > 0.0f) || std::isinf(time))
    {
        if (after)
            return FillConstantCache<T>(m_EvaluationCache, n - 1, last, kInfinity, m_Curve.back().value);
        return FillConstantCache<T>(m_EvaluationCache, 0, time - kPreClampCacheReach, first, m_Curve.front().value);
    }

    if (mode == kCurveWrapPingPong)
        return EvaluatePingPong(time);

    // Repeat. The offset is a whole number of ranges, so every evaluation in one repetition
    // shifts the segment by exactly the same amount and a cache hit reproduces a miss.
    const float offset = range * std::floor((time - first) / range);
    // With keys from 0 to 2, time 5 gives offset 2 * floor(2.5) = 4 and wrapped 1; time -0.5 gives
    // offset -2 and wrapped 1.5. The clamp catches rounding that would land just outside the keys.
    const float wrapped = std::clamp(time - offset, first, last);
    int lhs, rhs;
    FindIndexes(m_EvaluationCache.index, wrapped, lhs, rhs);
    CalculateCacheData(m_EvaluationCache, lhs, rhs, offset);
    // Taken from the unshifted keys, so it is free of the rounding that the offset adds to the
    // cached start and end.
    const float width = m_Curve[static_cast<size_t>(rhs)].time - m_Curve[static_cast<size_t>(lhs)].time;
    // Far from the keys the shifted start and end round to a coarser grid than the segment's
    // width; such a segment would be entered at times far past its end, so it is not cached.
    if (!(m_EvaluationCache.timeEnd - m_EvaluationCache.time <= width * 1.001f + kMinSegmentWidth))
    {
        // The local time comes from the wrapped time here, since the shifted start is too coarse
        // to subtract from. Adding the cache's start back in the next line cancels the subtraction
        // inside Evaluate.
        const float t = std::clamp(wrapped - m_Curve[static_cast<size_t>(lhs)].time, 0.0f, width);
        const T value = m_EvaluationCache.Evaluate(m_EvaluationCache.time + t);
        m_EvaluationCache.Invalidate();
        return value;
    }
    // Measured from the shifted start, just as a later cache hit will do it. The clamp keeps
    // rounding from reading the cubic outside its segment.
    const float t = std::clamp(time - m_EvaluationCache.time, 0.0f, width);
    return m_EvaluationCache.Evaluate(m_EvaluationCache.time + t);
}

// Computes the segment directly and stores nothing. On the way back the curve runs in reverse,
// which a cached segment, moved in time but always read forwards, cannot represent. The cached
// index is still used as a search hint.
template <class T>
T AnimationCurveTpl<T>::EvaluatePingPong(float time) const
{
    const float wrapped = WrapTime(time);
    int lhs, rhs;
    FindIndexes(m_EvaluationCache.index, wrapped, lhs, rhs);
    const Key& a = m_Curve[static_cast<size_t>(lhs)];
    const Key& b = m_Curve[static_cast<size_t>(rhs)];
    const float dx = b.time - a.time;
    // Both indexes are the same at the last key, so the width is zero and the division below must
    // be avoided.
    if (!(dx > 0.0f))
        return a.value;

    const float u = (wrapped - a.time) / dx;
    const float u2 = u * u;
    const float u3 = u2 * u;
    // Hermite weights over u from 0 to 1: h00 and h01 blend the two values, h10 and h11 the two
    // slopes. The slopes are per unit of time, hence their extra factor dx below. At u = 0.5 the
    // value weights are 0.5 each, so values 0 and 4 with zero slopes give 2, as the cached cubic
    // does.
    const float h00 = 2.0f * u3 - 3.0f * u2 + 1.0f;
    const float h10 = u3 - 2.0f * u2 + u;
    const float h01 = 3.0f * u2 - 2.0f * u3;
    const float h11 = u3 - u2;

    const SteppedMask<T> stepped(a, b);
    T result;
    float* r = CurveValue<T>::Ptr(result);
    const float* va = CurveValue<T>::Ptr(a.value);
    const float* vb = CurveValue<T>::Ptr(b.value);
    const float* outSlope = CurveValue<T>::Ptr(a.outSlope);
    const float* inSlope = CurveValue<T>::Ptr(b.inSlope);
    for (int c = 0; c < CurveValue<T>::kCount; ++c)
    {
        if (stepped(c))
            r[c] = va[c];
        else
            r[c] = h00 * va[c] + h10 * dx * outSlope[c] + h01 * vb[c] + h11 * dx * inSlope[c];
    }
    return result;
}

// Maps a time into the range of the keys by the wrap mode of the side it lies on. Times from the
// first to the last key, both included, come back unchanged; an empty curve returns its input, and
// NaN becomes the first key's time.
template <class T>
float AnimationCurveTpl<T>::WrapTime(float time) const
{
    if (m_Curve.empty())
        return time;
    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    if (std::isnan(time))
        return first;
    if (time >= first && time <= last)
        return time;

    const int32_t mode = time < first ? m_PreInfinity : m_PostInfinity;
    const float range = last - first;
    // Without a wrapping mode, a positive range and a finite time there is nothing to fold, so the
    // nearer end is returned.
    if (!IsWrappingMode(mode) || !(range > 0.0f) || std::isinf(time))
        return time < first ? first : last;

    const float r = time - first;
    float wrapped;
    // One full cycle is two ranges long, and the distance from its middle gives the mirrored
    // position. With keys from 0 to 2, time 3.5 gives |3.5 - 2| = 1.5 and so 0.5, while time 5 is
    // 1 into the next cycle and gives 1.
    if (mode == kCurveWrapPingPong)
        wrapped = first + range - std::fabs(r - 2.0f * range * std::floor(r / (2.0f * range)) - range);
    else
        wrapped = first + r - range * std::floor(r / range);
    // Rounding far from the keys may land a hair outside the range.
    return std::clamp(wrapped, first, last);
}

// Ignores the wrap modes. It needs its own cache because the evaluation cache may hold a repeated
// segment beyond the last key, which would be the wrong answer for a clamped lookup at that time.
template <class T>
T AnimationCurveTpl<T>::EvaluateClamp(float time) const
{
    if (m_ClampCache.Contains(time))
        return m_ClampCache.Evaluate(time);

    const int n = GetKeyCount();
    if (n == 0)
        return T();
    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    if (std::isnan(time))
        time = first;

    // Unlike in Evaluate, the last key's own time is not sent this way: the search returns that
    // key for both ends, and the cubic at t = 0 is its value.
    if (time > last)
        return FillConstantCache<T>(m_ClampCache, n - 1, last, kInfinity, m_Curve.back().value);
    if (time < first)
        return FillConstantCache<T>(m_ClampCache, 0, time - kPreClampCacheReach, first, m_Curve.front().value);

    int lhs, rhs;
    FindIndexes(m_ClampCache.index, time, lhs, rhs);
    CalculateCacheData(m_ClampCache, lhs, rhs, 0.0f);
    return m_ClampCache.Evaluate(time);
}

// Inserts the key at its place in time order and returns its index, or -1 when the time is not
// finite or already taken. An existing key is never overwritten. Adding time 2 to keys at 0, 1, 3
// returns 2.
template <class T>
int AnimationCurveTpl<T>::AddKey(const Key& key)
{
    if (!std::isfinite(key.time))
    {
        ORVEL_ERROR("AddKey: the key time %f is not a finite number; the key is not added", key.time);
        return -1;
    }
    Key* position = std::lower_bound(m_Curve.begin(), m_Curve.end(), key, IsKeyOrderedBefore<T>);
    if (position != m_Curve.end() && position->time == key.time)
        return -1;
    // Worked out before the insertion, which may move the keys and leave position pointing at old
    // storage.
    const int index = static_cast<int>(position - m_Curve.begin());
    m_Curve.insert(position, key);
    InvalidateCache();
    return index;
}

// Removes the half-open range [first, last) and returns how many keys remain; an invalid range
// returns the unchanged count. Equal bounds are valid and remove nothing.
template <class T>
int AnimationCurveTpl<T>::RemoveKeys(int first, int last)
{
    const int n = GetKeyCount();
    if (first < 0 || last < first || last > n)
    {
        ORVEL_ERROR("RemoveKeys: the range [%d, %d) is outside the curve's %d keys; nothing is removed", first, last,
                    n);
        return n;
    }
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
    InvalidateCache();
    return GetKeyCount();
}

// Drops keys whose time is NaN or infinite; a NaN has no place in an ordering by time, so this
// must run before any sort. The remaining keys keep their order. The caches are left alone: both
// callers invalidate them afterwards.
template <class T>
void AnimationCurveTpl<T>::RepairKeys(const char* what)
{
    Key* kept = std::remove_if(m_Curve.begin(), m_Curve.end(),
                               [](const Key& key) { return !std::isfinite(key.time); });
    const int dropped = static_cast<int>(m_Curve.end() - kept);
    if (dropped > 0)
    {
        m_Curve.erase(kept, m_Curve.end());
        ORVEL_ERROR("%s: %d curve keys with a non-finite time were removed", what, dropped);
    }
}

// Replaces the keys with a copy of [begin, end), which may be unsorted. Two null pointers empty
// the curve; a null begin with another end, or an end before begin, changes nothing.
template <class T>
void AnimationCurveTpl<T>::Assign(const Key* begin, const Key* end)
{
    if (begin == nullptr || end < begin)
    {
        if (begin != end)
            ORVEL_ERROR("Assign: the key range is invalid; the curve is left unchanged");
        else
        {
            m_Curve.clear();
            InvalidateCache();
        }
        return;
    }
    m_Curve.assign(begin, end);
    RepairKeys("Assign");
    Sort();
}

// Restores time order and drops the caches even if the keys were already sorted, which Assign
// relies on. Stability matters for keys sharing a time: the last of them starts the segment that
// follows, so swapping them would change the curve.
template <class T>
void AnimationCurveTpl<T>::Sort()
{
    if (!std::is_sorted(m_Curve.begin(), m_Curve.end(), IsKeyOrderedBefore<T>))
        std::stable_sort(m_Curve.begin(), m_Curve.end(), IsKeyOrderedBefore<T>);
    InvalidateCache();
}

// Brings keys and modes filled in from outside back to what the evaluators expect: finite times,
// ascending order and a known wrap mode. Problems are reported and repaired rather than rejected.
template <class T>
void AnimationCurveTpl<T>::ValidateAfterRead()
{
    RepairKeys("Reading a curve");
    if (!std::is_sorted(m_Curve.begin(), m_Curve.end(), IsKeyOrderedBefore<T>))
    {
        std::stable_sort(m_Curve.begin(), m_Curve.end(), IsKeyOrderedBefore<T>);
        ORVEL_ERROR("Reading a curve: its keys were not in time order and have been sorted");
    }
    int32_t* modes[2] = {&m_PreInfinity, &m_PostInfinity};
    for (int32_t* mode : modes)
    {
        if (*mode != kCurveWrapPingPong && *mode != kCurveWrapRepeat && *mode != kCurveWrapClamp)
        {
            ORVEL_ERROR("Reading a curve: unknown wrap mode %d, using clamp", *mode);
            *mode = kCurveWrapClamp;
        }
    }
    InvalidateCache();
}

// Stretches the curve in time by factor without changing the values it passes through. A positive
// factor also preserves the key order, so no sort follows.
template <class T>
void AnimationCurveTpl<T>::ScaleCurveTime(float factor)
{
    bool valid = std::isfinite(factor) && factor > 0.0f;
    // Checks the scaled times before anything is written, so a refused factor cannot leave the
    // curve half scaled.
    for (size_t i = 0; valid && i < m_Curve.size(); ++i)
        valid = std::isfinite(m_Curve[i].time * factor);
    if (!valid)
    {
        ORVEL_ERROR(
            "ScaleCurveTime: the factor %f must be a finite number above 0 that keeps every key time finite; the curve is left unchanged",
            factor);
        return;
    }
    for (Key& key : m_Curve)
    {
        key.time *= factor;
        float* in = CurveValue<T>::Ptr(key.inSlope);
        float* out = CurveValue<T>::Ptr(key.outSlope);
        for (int c = 0; c < CurveValue<T>::kCount; ++c)
        {
            // Slopes are value per time, so they shrink as time grows: with factor 2 a key at 3
            // moves to 6 and a slope of 4 becomes 2. An infinite slope stays infinite, so stepped
            // segments stay stepped.
            in[c] /= factor;
            out[c] /= factor;
        }
    }
    InvalidateCache();
}

// The cache may hold a segment before the first key that was built under the old mode, so it has
// to go as well.
template <class T>
void AnimationCurveTpl<T>::SetPreInfinity(int scriptMode)
{
    m_PreInfinity = WrapModeFromScript(scriptMode);
    InvalidateCache();
}

template <class T>
void AnimationCurveTpl<T>::SetPostInfinity(int scriptMode)
{
    m_PostInfinity = WrapModeFromScript(scriptMode);
    InvalidateCache();
}

template <class T>
int AnimationCurveTpl<T>::GetPreInfinity() const
{
    return WrapModeToScript(m_PreInfinity);
}

template <class T>
int AnimationCurveTpl<T>::GetPostInfinity() const
{
    return WrapModeToScript(m_PostInfinity);
}

// Returns the index of the segment's left key, or -1 unless time lies strictly between the first
// and last keys; the negated tests send NaN to -1 too. A time exactly on an inner key belongs to
// the segment that ends there: with keys at 0, 1, 2, time 1 gives 0, where FindIndexes would give
// 1.
template <class T>
int AnimationCurveTpl<T>::FindSegment(float time) const
{
    const int n = GetKeyCount();
    if (n < 2 || !(time > m_Curve.front().time) || !(time < m_Curve.back().time))
        return -1;
    // The last key whose time is below time.
    const Key* lower = std::lower_bound(m_Curve.begin(), m_Curve.end(), time,
                                        [](const Key& key, float t) { return key.time < t; });
    const int index = static_cast<int>(lower - m_Curve.begin()) - 1;
    return std::clamp(index, 0, n - 2);
}

// Gives the same answer as FindSegment, but looks at the three keys to one side of the hint first.
// When three keys are not available on that side, or time lies beyond them, the binary search
// takes over, so any hint is acceptable.
template <class T>
int AnimationCurveTpl<T>::FindSegmentWithHint(int hint, float time) const
{
    const int n = GetKeyCount();
    if (n < 2 || !(time > m_Curve.front().time) || !(time < m_Curve.back().time))
        return -1;
    if (hint >= 0 && hint < n)
    {
        const Key* keys = m_Curve.data();
        if (time > keys[hint].time && hint + 3 < n)
        {
            for (int k = hint + 1; k <= hint + 3; ++k)
            {
                // The first key at or after time ends the segment: with keys at 0, 1, 2, 3, 4,
                // hint 0 and time 2, k = 2 matches and the result is 1.
                if (time <= keys[k].time)
                    return std::min(k - 1, n - 2);
            }
        }
        else if (time <= keys[hint].time && hint - 3 >= 0)
        {
            for (int j = hint - 1; j >= hint - 3; --j)
            {
                if (keys[j].time < time)
                    return std::min(j, n - 2);
            }
        }
    }
    return FindSegment(time);
}

// Corrects a value interpolated elsewhere between the two keys: stepped components are put back to
// the left key's value and the others stay as computed. A quaternion is replaced whole if any of
// its slopes here is plus infinity.
template <class T>
void HandleSteppedCurve(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, T& value)
{
    const SteppedMask<T> stepped(lhs, rhs);
    float* v = CurveValue<T>::Ptr(value);
    const float* held = CurveValue<T>::Ptr(lhs.value);
    for (int c = 0; c < CurveValue<T>::kCount; ++c)
    {
        if (stepped(c))
            v[c] = held[c];
    }
}

// Writes plus infinity into the stepped components of a tangent, so that a key built from it still
// marks them as stepped.
template <class T>
void HandleSteppedTangent(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, T& tangent)
{
    const SteppedMask<T> stepped(lhs, rhs);
    float* v = CurveValue<T>::Ptr(tangent);
    for (int c = 0; c < CurveValue<T>::kCount; ++c)
    {
        if (stepped(c))
            v[c] = kInfinity;
    }
}

// The template bodies are in a source file, so other source files can link only against the types
// instantiated here. A new value type needs a CurveValue specialization as well as its lines
// below.
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;

template void HandleSteppedCurve<float>(const Keyframe&, const Keyframe&, float&);
template void HandleSteppedCurve<Vector3f>(const KeyframeTpl<Vector3f>&, const KeyframeTpl<Vector3f>&, Vector3f&);
template void HandleSteppedCurve<Quaternionf>(const KeyframeTpl<Quaternionf>&, const KeyframeTpl<Quaternionf>&,
                                              Quaternionf&);
template void HandleSteppedTangent<float>(const Keyframe&, const Keyframe&, float&);
template void HandleSteppedTangent<Vector3f>(const KeyframeTpl<Vector3f>&, const KeyframeTpl<Vector3f>&, Vector3f&);
template void HandleSteppedTangent<Quaternionf>(const KeyframeTpl<Quaternionf>&, const KeyframeTpl<Quaternionf>&,
                                                Quaternionf&);
