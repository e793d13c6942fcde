/*
 * Edits the keys and tangents of keyframe curves and cuts time ranges out of clips. The templates
 * serve float, vector and quaternion curves alike by working component by component through
 * EditComponents. They rely on keys in ascending time, and edits that write the stored keys
 * directly invalidate the curve's cache afterwards. For a range copy, CopyCurvesInRange sends each
 * curve through ExtractCurveRange, then optionally AddLoopFrame, and for rotations a last sign
 * correction.
 */
#include "Runtime/Animation/CurveEditing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"

namespace
{
// Compared with a time difference in the slope guard and in MoveKey, but with a fraction of the
// segment in InterpolateKey.
constexpr float kEditTimeEpsilon = 0.00001f;
constexpr float kRangeEpsilon = 0.001f;
constexpr float kMergeEpsilon = 0.000002f;

template <class T>
struct EditComponents;
template <>
struct EditComponents<float>
{
    static constexpr int kCount = 1;
    static float& At(float& v, int) { return v; }
    static float At(const float& v, int) { return v; }
};
template <>
struct EditComponents<Vector3f>
{
    static constexpr int kCount = 3;
    static float& At(Vector3f& v, int i) { return v[i]; }
    static float At(const Vector3f& v, int i) { return v[i]; }
};
template <>
struct EditComponents<Quaternionf>
{
    static constexpr int kCount = 4;
    static float& At(Quaternionf& v, int i) { return v[i]; }
    static float At(const Quaternionf& v, int i) { return v[i]; }
};

// Component c of slope(a, b), 0 for keys closer than the guard.
template <class T>
float GuardedEditSlope(const KeyframeTpl<T>& a, const KeyframeTpl<T>& b, int c)
{
    const float dt = b.time - a.time;
    if (std::fabs(dt) <= kEditTimeEpsilon)
        return 0.0f;
    return (EditComponents<T>::At(b.value, c) - EditComponents<T>::At(a.value, c)) / dt;
}

// The weight runs from -1, which takes only the slope to the next key, to 1, which takes only the
// slope from the previous one. Slopes of 2 before and 4 after give 3 at weight 0 and 2.5 at weight
// 0.5. A neighbour that is the key itself counts as slope 0 through the guard. The caller must
// invalidate the cache.
template <class T>
void SmoothBetween(typename AnimationCurveTpl<T>::KeyArray& keys, int index, int previous, int next, float weight)
{
    KeyframeTpl<T>& key = keys[static_cast<size_t>(index)];
    for (int c = 0; c < EditComponents<T>::kCount; ++c)
    {
        const float before = GuardedEditSlope(keys[static_cast<size_t>(previous)], key, c);
        const float after = GuardedEditSlope(key, keys[static_cast<size_t>(next)], c);
        const float slope = 0.5f * (1.0f + weight) * before + 0.5f * (1.0f - weight) * after;
        EditComponents<T>::At(key.inSlope, c) = slope;
        EditComponents<T>::At(key.outSlope, c) = slope;
    }
}

// The index of the key nearest to time: the first key at or after it or the one before, the
// earlier winning a tie.
template <class T>
int NearestKeyIndex(const typename AnimationCurveTpl<T>::KeyArray& keys, float time)
{
    auto it = std::lower_bound(keys.begin(), keys.end(), time,
                               [](const KeyframeTpl<T>& key, float t) { return key.time < t; });
    int index = static_cast<int>(it - keys.begin());
    const int count = static_cast<int>(keys.size());
    // A time past the last key gives the last index, and an empty list gives -1.
    if (index >= count)
        return count - 1;
    // With keys at 0 and 1, time 0.5 finds index 1 first; the distances are equal, so 0 is
    // returned.
    if (index > 0 && time - keys[static_cast<size_t>(index - 1)].time <= keys[static_cast<size_t>(index)].time - time)
        return index - 1;
    return index;
}

// The pair of keys whose segment holds time, the first or last pair outside the key range.
// Requires at least 2 keys.
template <class T>
int SegmentForEdit(const AnimationCurveTpl<T>& curve, float time, int hint)
{
    const int count = curve.GetKeyCount();
    // A negative hint means there is none, and the search runs without it.
    int segment = hint >= 0 ? curve.FindSegmentWithHint(hint, time) : curve.FindSegment(time);
    if (segment < 0)
        segment = time <= curve.GetKey(0).time ? 0 : count - 2;
    return segment;
}

template <class T>
KeyframeTpl<T> InterpolateOnCurve(const AnimationCurveTpl<T>& curve, float time)
{
    const int segment = SegmentForEdit(curve, time, -1);
    return InterpolateKey(curve.GetKey(segment), curve.GetKey(segment + 1), time);
}

// Stores the keys in the order given, without sorting, so they must already ascend in time.
template <class T>
void ReplaceKeys(AnimationCurveTpl<T>& curve, const std::vector<KeyframeTpl<T>>& keys)
{
    auto& stored = curve.GetStoredKeys();
    stored.clear();
    for (const auto& key : keys)
        stored.push_back(key);
    curve.InvalidateCache();
}
} // namespace

template <class T>
void SmoothTangents(AnimationCurveTpl<T>& curve, int index, float weight)
{
    auto& keys = curve.GetStoredKeys();
    const int count = static_cast<int>(keys.size());
    if (count < 2 || index < 0 || index >= count)
        return;
    // An end key has one neighbour, so the caller's weight is replaced by the one that takes only
    // that side; the key's own index fills the missing place.
    if (index == 0)
        SmoothBetween<T>(keys, 0, 0, 1, -1.0f);
    else if (index == count - 1)
        SmoothBetween<T>(keys, index, index - 1, index, 1.0f);
    else
        SmoothBetween<T>(keys, index, index - 1, index + 1, weight);
    curve.InvalidateCache();
}

template <class T>
void SmoothTangentsWrapped(AnimationCurveTpl<T>& curve, int index, float weight)
{
    auto& keys = curve.GetStoredKeys();
    const int count = static_cast<int>(keys.size());
    if (count < 2 || index < 0 || index >= count)
        return;
    int previous = index - 1;
    int next = index + 1;
    // Either end key takes the second-to-last and the second key as neighbours, because in a loop
    // the last key repeats the first and would add no shape. With only two keys, one of these is
    // the key itself and contributes slope 0.
    if (index == 0 || index == count - 1)
    {
        previous = count - 2;
        next = 1;
    }
    SmoothBetween<T>(keys, index, previous, next, weight);
    curve.InvalidateCache();
}

int AddKeySmoothed(AnimationCurve& curve, float time, float value)
{
    const int index = curve.AddKey(Keyframe(time, value));
    // A refused key leaves the tangents of the others as they were.
    if (index < 0)
        return index;
    // The slopes of both neighbours depend on the new key, so they are recomputed as well and
    // their earlier tangents are lost.
    if (index > 0)
        SmoothTangents(curve, index - 1, 0.0f);
    SmoothTangents(curve, index, 0.0f);
    if (index + 1 < curve.GetKeyCount())
        SmoothTangents(curve, index + 1, 0.0f);
    return index;
}

// The key is taken out before its new place is searched, so it cannot collide with itself. It
// returns through AddKey, so the resulting index may differ from the one passed in. A bad index
// gives -1 and changes nothing.
int MoveKey(AnimationCurve& curve, int index, const Keyframe& key)
{
    if (index < 0 || index >= curve.GetKeyCount())
        return -1;
    const float oldTime = curve.GetKey(index).time;
    curve.RemoveKeys(index, index + 1);
    Keyframe moved = key;
    const int count = curve.GetKeyCount();
    const int segment = curve.FindSegment(moved.time);
    if (segment >= 0)
    {
        // With keys at 0, 1 and 2, moving the middle one to 0.000004 lands within 0.00001 of the
        // first. It goes back to time 1, but with the new value and tangents.
        auto near = [&](int i) { return i >= 0 && i < count && std::fabs(curve.GetKey(i).time - moved.time) <= kEditTimeEpsilon; };
        if (near(segment) || near(segment + 1) || near(segment - 1) || near(count - 1))
            moved.time = oldTime;
    }
    else if (count > 0 && (moved.time == curve.GetKey(0).time || moved.time == curve.GetKey(count - 1).time))
    {
        // Exactly on an end key the insertion would refuse the key and lose it: keep it where it
        // was, as a collision inside the range does.
        moved.time = oldTime;
    }
    return curve.AddKey(moved);
}

template <class T>
KeyframeTpl<T> InterpolateKey(const KeyframeTpl<T>& a, const KeyframeTpl<T>& b, float t)
{
    const float dt = b.time - a.time;
    // The two keys must lie at different times, since their distance is the divisor.
    const float u = (t - a.time) / dt;
    KeyframeTpl<T> key;
    key.time = t;
    // The tolerance applies to the fraction, so a segment of 10 seconds accepts times up to 0.0001
    // seconds outside it. Farther out the key takes the end value and keeps its default slopes.
    if (u < -kEditTimeEpsilon)
    {
        key.value = a.value;
        return key;
    }
    if (u > 1.0f + kEditTimeEpsilon)
    {
        key.value = b.value;
        return key;
    }
    const float u2 = u * u;
    const float u3 = u2 * u;
    // These copies only provide objects of type T; the loop overwrites each component.
    T value = a.value;
    T slope = a.value;
    for (int c = 0; c < EditComponents<T>::kCount; ++c)
    {
        const float p0 = EditComponents<T>::At(a.value, c);
        const float p1 = EditComponents<T>::At(b.value, c);
        const float m0 = EditComponents<T>::At(a.outSlope, c);
        const float m1 = EditComponents<T>::At(b.inSlope, c);
        // The cubic runs over u from 0 to 1, so the slopes are scaled by dt here and the
        // derivative is divided by dt below. From 0 to 4 over 2 seconds with zero slopes, the
        // middle has v = 0.5 * 4 = 2 and d = 1.5 * 4 = 6, a slope of 3.
        const float v = (2 * u3 - 3 * u2 + 1) * p0 + (u3 - 2 * u2 + u) * dt * m0 + (u3 - u2) * dt * m1 + (3 * u2 - 2 * u3) * p1;
        const float d = (6 * u2 - 6 * u) * p0 + (3 * u2 - 4 * u + 1) * dt * m0 + (3 * u2 - 2 * u) * dt * m1 + (6 * u - 6 * u2) * p1;
        EditComponents<T>::At(value, c) = v;
        // A very short segment gets a fixed steep slope instead of a quotient that could grow
        // without bound.
        EditComponents<T>::At(slope, c) = dt > 1.7453293e-7f ? d / dt : 5729578.0f;
    }
    // Both calls come after the loop because an infinite tangent makes the polynomial results
    // infinite or NaN.
    HandleSteppedCurve(a, b, value);
    HandleSteppedTangent(a, b, slope);
    key.value = value;
    // With the curve's own derivative on both sides, inserting this key splits the cubic without
    // changing its shape.
    key.inSlope = slope;
    key.outSlope = slope;
    return key;
}

// Returns false and leaves the destination untouched when the source has fewer than two keys or
// when the range, clamped to the keys, is no longer than 0.001. The start is expected not to
// exceed the end; CopyCurvesInRange orders them.
template <class T>
bool ExtractCurveRange(const AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& destination, float start, float end)
{
    const auto& keys = source.GetKeys();
    if (keys.size() < 2)
        return false;
    const float first = keys.front().time;
    const float last = keys.back().time;
    const float clampedStart = std::clamp(start, first, last);
    const float clampedEnd = std::clamp(end, first, last);
    if (std::fabs(clampedEnd - clampedStart) <= kRangeEpsilon)
        return false;

    int i = NearestKeyIndex<T>(keys, clampedStart);
    int j = NearestKeyIndex<T>(keys, clampedEnd);
    std::vector<KeyframeTpl<T>> result;
    // A key this close to the start is used itself, with its own tangents, rather than having an
    // interpolated key placed right beside it.
    if (std::fabs(keys[static_cast<size_t>(i)].time - clampedStart) <= kRangeEpsilon)
    {
        result.push_back(keys[static_cast<size_t>(i)]);
        ++i;
    }
    else
    {
        result.push_back(InterpolateOnCurve(source, clampedStart));
        // The nearest key may lie before the start; stepping past it makes i the first key inside
        // the range. With keys at 0, 1, 2 and 3 and a start of 0.4, i goes from 0 to 1.
        if (clampedStart > keys[static_cast<size_t>(i)].time)
            ++i;
    }
    KeyframeTpl<T> lastKey;
    if (std::fabs(keys[static_cast<size_t>(j)].time - clampedEnd) <= kRangeEpsilon)
    {
        lastKey = keys[static_cast<size_t>(j)];
    }
    else
    {
        lastKey = InterpolateOnCurve(source, clampedEnd);
        // Here j becomes one past the last inner key. With the same keys, an end of 2.4 is nearest
        // to key 2, which belongs inside, so j becomes 3; an end of 2.6 is nearest to key 3 and j
        // stays.
        if (clampedEnd > keys[static_cast<size_t>(j)].time)
            ++j;
    }
    for (int k = i; k < j; ++k)
        result.push_back(keys[static_cast<size_t>(k)]);
    result.push_back(lastKey);
    // The unclamped start is subtracted, so a curve that begins late keeps its delay: a first key
    // at 1 with a start of 0.5 ends up at 0.5.
    for (auto& key : result)
        key.time -= start;
    ReplaceKeys(destination, result);
    return true;
}

template <class T>
void AddLoopFrame(AnimationCurveTpl<T>& curve, float time)
{
    if (curve.GetKeyCount() < 2)
        return;
    // Copied by value because AddKey may move the stored keys.
    const KeyframeTpl<T> firstKey = curve.GetKey(0);
    // Time should lie after the last key, because the smoothing below treats the final index as
    // the new key. The slopes given here are provisional and are replaced by it.
    curve.AddKey(KeyframeTpl<T>(time, firstKey.value, firstKey.outSlope, firstKey.outSlope));
    SmoothTangentsWrapped(curve, 0, 0.0f);
    SmoothTangentsWrapped(curve, curve.GetKeyCount() - 1, 0.0f);
}

namespace
{
float QuaternionEditDot(const Quaternionf& a, const Quaternionf& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
Quaternionf NegatedForEdit(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, -q.w);
}
} // namespace

// A quaternion and its negative are the same rotation, but interpolating components between
// opposite signs takes a detour. Each key is therefore negated when its dot product with the one
// before it is negative.
void EnsureQuaternionContinuity(QuaternionKeyframeCurve& curve)
{
    auto& keys = curve.GetStoredKeys();
    const int count = static_cast<int>(keys.size());
    if (count < 2)
        return;
    // Starting from the last key lets the first be negated too. With w values 1, -1, -1 and the
    // rest 0, the first becomes -1 and the others stay.
    Quaternionf previous = keys.back().value;
    for (auto& key : keys)
    {
        if (QuaternionEditDot(previous, key.value) < 0.0f)
            key.value = NegatedForEdit(key.value);
        // Taken after the negation, so the chosen sign carries on to the following keys.
        previous = key.value;
    }
    // Tangents computed for the old signs no longer fit, so all of them are rebuilt, even when no
    // key was negated.
    for (int i = 0; i < count; ++i)
        SmoothTangents(curve, i, 0.0f);
    curve.InvalidateCache();
}

// Changes only the last key, which AddLoopFrame copied from the first and whose sign may therefore
// disagree with the key before it.
void EnsureQuaternionLoopFrameContinuity(QuaternionKeyframeCurve& curve)
{
    auto& keys = curve.GetStoredKeys();
    const int count = static_cast<int>(keys.size());
    if (count < 2)
        return;
    auto& lastKey = keys[static_cast<size_t>(count - 1)];
    if (QuaternionEditDot(lastKey.value, keys[static_cast<size_t>(count - 2)].value) < 0.0f)
        lastKey.value = NegatedForEdit(lastKey.value);
    SmoothTangentsWrapped(curve, count - 1, 0.0f);
}

// Merges one float curve into one component of a vector or quaternion curve; a component out of
// range is ignored. An empty curve takes its keys from the float curve. Otherwise keys are first
// added at the float curve's times, then the component is rewritten on every key, leaving the
// other components' values alone.
template <class T>
void SetComponentFromFloatCurve(const AnimationCurve& floatCurve, int component, AnimationCurveTpl<T>& curve)
{
    using Key = KeyframeTpl<T>;
    if (component < 0 || component >= EditComponents<T>::kCount)
        return;
    // The wrap modes come from component 0 alone, so those of later components are not used.
    if (component == 0)
    {
        curve.SetStoredPreInfinity(floatCurve.GetStoredPreInfinity());
        curve.SetStoredPostInfinity(floatCurve.GetStoredPostInfinity());
    }
    auto& keys = curve.GetStoredKeys();
    if (keys.empty())
    {
        // The other components stay 0 until their own float curves are merged.
        for (const Keyframe& f : floatCurve.GetKeys())
        {
            Key key;
            key.time = f.time;
            key.value = CurveZero<T>();
            key.inSlope = CurveZero<T>();
            key.outSlope = CurveZero<T>();
            EditComponents<T>::At(key.value, component) = f.value;
            EditComponents<T>::At(key.inSlope, component) = f.inSlope;
            EditComponents<T>::At(key.outSlope, component) = f.outSlope;
            keys.push_back(key);
        }
        curve.InvalidateCache();
        return;
    }

    // Keys where the float curve has them, on the curve's own shape.
    int hint = 0;
    for (const Keyframe& f : floatCurve.GetKeys())
    {
        // A single key forms no segment to interpolate, so it is repeated at the new time.
        if (curve.GetKeyCount() < 2)
        {
            Key copy = curve.GetKey(0);
            copy.time = f.time;
            curve.AddKey(copy);
            continue;
        }
        // Float keys come in ascending time, so each search can resume from the segment found
        // before.
        hint = SegmentForEdit(curve, f.time, hint);
        const Key& a = curve.GetKey(hint);
        const Key& b = curve.GetKey(hint + 1);
        if (std::fabs(f.time - a.time) <= kMergeEpsilon || std::fabs(f.time - b.time) <= kMergeEpsilon)
            continue;
        // Beyond the curve's ends this yields the end value: with keys at 0 and 1, a float key at
        // 2 repeats the value at 1. The result is held by value, because a and b refer to stored
        // keys that AddKey may move.
        const Key inserted = InterpolateKey(a, b, f.time);
        curve.AddKey(inserted);
    }

    // The component of every key from the float curve.
    const int floatCount = floatCurve.GetKeyCount();
    int floatHint = 0;
    for (auto& key : curve.GetStoredKeys())
    {
        float value = 0.0f;
        float inSlope = 0.0f;
        float outSlope = 0.0f;
        // One float key gives its value everywhere with zero slopes, and none gives 0.
        if (floatCount < 2)
        {
            value = floatCount == 1 ? floatCurve.GetKey(0).value : 0.0f;
        }
        else
        {
            floatHint = SegmentForEdit(floatCurve, key.time, floatHint);
            const Keyframe& a = floatCurve.GetKey(floatHint);
            const Keyframe& b = floatCurve.GetKey(floatHint + 1);
            Keyframe source;
            // At a float key the original is taken, since it may have different in and out slopes,
            // while InterpolateKey returns one slope for both.
            if (std::fabs(key.time - a.time) <= kMergeEpsilon)
                source = a;
            else if (std::fabs(key.time - b.time) <= kMergeEpsilon)
                source = b;
            else
                source = InterpolateKey(a, b, key.time);
            value = source.value;
            inSlope = source.inSlope;
            outSlope = source.outSlope;
        }
        EditComponents<T>::At(key.value, component) = value;
        EditComponents<T>::At(key.inSlope, component) = inSlope;
        EditComponents<T>::At(key.outSlope, component) = outSlope;
    }
    curve.InvalidateCache();
}

namespace
{
// Appends to the destination, keeping what it already holds. Each record is copied for its other
// fields and given an empty curve to fill; records whose curve cannot be cut to the range are left
// out.
template <class Record>
void CopyRecordListInRange(const std::vector<Record>& source, std::vector<Record>& destination, float start, float end,
                           bool addLoopFrame, float loopTime)
{
    for (const Record& record : source)
    {
        Record copy = record;
        copy.curve = decltype(copy.curve)();
        if (!ExtractCurveRange(record.curve, copy.curve, start, end))
            continue;
        // The source's wrap modes are not carried over, since a cut piece should hold its end
        // values.
        copy.curve.SetPreInfinity(kScriptWrapClampForever);
        copy.curve.SetPostInfinity(kScriptWrapClampForever);
        if (addLoopFrame)
        {
            AddLoopFrame(copy.curve, loopTime);
            // The loop key must already be in place, because the correction works on the last key.
            if constexpr (std::is_same_v<decltype(copy.curve), QuaternionKeyframeCurve>)
                EnsureQuaternionLoopFrameContinuity(copy.curve);
        }
        destination.push_back(std::move(copy));
    }
}
} // namespace

// Accepts the two times in either order. The loop key falls one sample after the rebased end: from
// 1 to 2 at rate 30 that is 1 + 1/30, about 1.033.
void CopyCurvesInRange(const AnimationClip& source, AnimationClip& destination, float t0, float t1, bool addLoopFrame)
{
    const float start = std::min(t0, t1);
    const float end = std::max(t0, t1);
    const float loopTime = 1.0f / source.GetSampleRate() + (end - start);
    CopyRecordListInRange(source.GetRotationCurves(), destination.GetRotationCurves(), start, end, addLoopFrame, loopTime);
    CopyRecordListInRange(source.GetPositionCurves(), destination.GetPositionCurves(), start, end, addLoopFrame, loopTime);
    CopyRecordListInRange(source.GetScaleCurves(), destination.GetScaleCurves(), start, end, addLoopFrame, loopTime);
    CopyRecordListInRange(source.GetFloatCurves(), destination.GetFloatCurves(), start, end, addLoopFrame, loopTime);
}

// The template bodies are visible only in this source file, so the instances other files link
// against must be named here.
#define ORVEL_CURVE_EDITING_INSTANCES(T)                                                                                \
    template void SmoothTangents<T>(AnimationCurveTpl<T>&, int, float);                                                \
    template void SmoothTangentsWrapped<T>(AnimationCurveTpl<T>&, int, float);                                         \
    template KeyframeTpl<T> InterpolateKey<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float);                   \
    template bool ExtractCurveRange<T>(const AnimationCurveTpl<T>&, AnimationCurveTpl<T>&, float, float);              \
    template void AddLoopFrame<T>(AnimationCurveTpl<T>&, float);
ORVEL_CURVE_EDITING_INSTANCES(float)
ORVEL_CURVE_EDITING_INSTANCES(Vector3f)
ORVEL_CURVE_EDITING_INSTANCES(Quaternionf)
#undef ORVEL_CURVE_EDITING_INSTANCES
template void SetComponentFromFloatCurve<Vector3f>(const AnimationCurve&, int, Vector3KeyframeCurve&);
template void SetComponentFromFloatCurve<Quaternionf>(const AnimationCurve&, int, QuaternionKeyframeCurve&);
