#pragma once
// Keyframe curves: a time maps to a value by cubic Hermite interpolation between keys, each key
// carrying its own incoming and outgoing slope. One template serves the three kinds:
// AnimationCurve (float), Vector3Curve (Vector3f) and QuaternionCurve (Quaternionf).
//
// Evaluation is hot. Each curve keeps the cubic coefficients of the segment it evaluated last and
// reuses them while the time stays inside that segment, and looks at most three keys away from
// the cached segment before it falls back to a binary search. Because the caches are written
// while evaluating, one curve is evaluated by one thread at a time (the evaluation calls are
// const only so that const holders can evaluate).
//
// A slope of +infinity marks a stepped tangent: the segment holds its left key's value. Float and
// Vector3 curves apply that per component; a quaternion segment is held whole as soon as any
// component of its left key's outSlope or its right key's inSlope is +infinity.

#include <cstdint>
#include <utility>

#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Core/dynamic_array.h"

// The zero of a curve value type: what a slope of "no change" and a curve without keys give.
// For quaternions that is (0, 0, 0, 0): slopes and Hermite coefficients are component-wise sums,
// not rotations.
template <class T>
constexpr T CurveZero() { return T(); }
template <>
constexpr Quaternionf CurveZero<Quaternionf>() { return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }

// One key. The field names and their order are those of the stored form.
template <class T>
struct KeyframeTpl
{
    float time = 0.0f;
    T value = CurveZero<T>();
    T inSlope = CurveZero<T>();
    T outSlope = CurveZero<T>();

    constexpr KeyframeTpl() = default;
    // Both slopes 0.
    constexpr KeyframeTpl(float inTime, const T& inValue) : time(inTime), value(inValue) {}
    constexpr KeyframeTpl(float inTime, const T& inValue, const T& inIn, const T& inOut)
        : time(inTime), value(inValue), inSlope(inIn), outSlope(inOut)
    {
    }
};

using Keyframe = KeyframeTpl<float>;
static_assert(sizeof(Keyframe) == 16, "a float key is four floats");
static_assert(sizeof(KeyframeTpl<Vector3f>) == 40, "a Vector3 key is ten floats");
static_assert(sizeof(KeyframeTpl<Quaternionf>) == 52, "a quaternion key is thirteen floats");

// Wrap modes as a curve stores them (m_PreInfinity / m_PostInfinity).
enum CurveWrapMode : int32_t
{
    kCurveWrapPingPong = 0,
    kCurveWrapRepeat = 1,
    kCurveWrapClamp = 2,
};

// Wrap modes as the script interface gives and reads them.
enum ScriptWrapMode : int32_t
{
    kScriptWrapRepeat = 2,
    kScriptWrapPingPong = 4,
    kScriptWrapClampForever = 8,
};

template <class T>
class AnimationCurveTpl
{
public:
    using Key = KeyframeTpl<T>;
    using KeyArray = dynamic_array<Key>;

    // The coefficients of one segment: the value at time x in [time, timeEnd) is
    // ((coeff[0]·t + coeff[1])·t + coeff[2])·t + coeff[3] with t = x − time. Times are in the
    // frame of the evaluation (a repeated segment is shifted by whole repetitions).
    struct Cache
    {
        int32_t index = 0;
        float time = __builtin_inff(); // empty: no time is at or after +infinity and below it
        float timeEnd = 0.0f;
        T coeff[4] = {CurveZero<T>(), CurveZero<T>(), CurveZero<T>(), CurveZero<T>()};

        void Invalidate()
        {
            index = 0;
            time = __builtin_inff();
            timeEnd = 0.0f;
        }
        bool Contains(float x) const { return x >= time && x < timeEnd; }
        T Evaluate(float x) const;
    };

    explicit AnimationCurveTpl(MemoryLabel label = kMemAnimation);

    // The value at time with the wrap modes applied outside the key range. No keys give the zero
    // value (identity for quaternions); one key gives its value at every time. A NaN time is
    // evaluated as the first key's time. Repeat and ping-pong over a range of zero length, or at
    // an infinite time, hold the first or last value as clamp does.
    T Evaluate(float time) const;
    // The value with time clamped to the key range, through its own cache so that it does not
    // disturb Evaluate's. Quaternion results are not normalised. Without keys: as Evaluate.
    T EvaluateClamp(float time) const;

    // The time Evaluate's ping-pong path looks the keys up at: inside [first, last] the time
    // itself, outside it the time wrapped by the mode of that side (clamp gives the end).
    float WrapTime(float time) const;

    // (first key's time, last key's time); (+infinity, −infinity) without keys.
    std::pair<float, float> GetRange() const;

    // Empties both caches. Every change of keys, wrap modes or times calls it.
    void InvalidateCache();

    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    const Key& GetKey(int index) const { return m_Curve[static_cast<size_t>(index)]; }
    const KeyArray& GetKeys() const { return m_Curve; }

    // Inserts key before the first key whose time is not below its time and returns that index.
    // Returns -1 and changes nothing when a key with exactly that time exists, or (with an error
    // report) when the time is not finite.
    int AddKey(const Key& key);
    // Removes the keys in [first, last) and returns the new key count. A range outside the keys
    // is reported and changes nothing.
    int RemoveKeys(int first, int last);
    // Replaces all keys; keys with a non-finite time are dropped (reported), the rest sorted.
    void Assign(const Key* begin, const Key* end);
    // Sorts the keys by time, keeping the order of keys with equal times.
    void Sort();

    // Multiplies every key's time by factor and divides both slopes by it. The factor must be a
    // finite number above 0 (a negative one would reverse the key order, 0 collapse it); any
    // other is reported and changes nothing.
    void ScaleCurveTime(float factor);

    // Script wrap modes: 4 sets ping-pong, 2 repeat, any other value clamp; clamp reads back as 8.
    void SetPreInfinity(int scriptMode);
    void SetPostInfinity(int scriptMode);
    int GetPreInfinity() const;
    int GetPostInfinity() const;

    // The left key of the segment holding time: the last key whose time is below it, limited to
    // [0, key count − 2]; -1 when time is at or before the first key or at or after the last.
    int FindSegment(float time) const;
    // As FindSegment, but first looks up to three keys forward or backward from hint.
    int FindSegmentWithHint(int hint, float time) const;

    // The stored fields (m_Curve, m_PreInfinity, m_PostInfinity) for the serialization passes.
    // A read pass fills them and then calls ValidateAfterRead.
    KeyArray& GetStoredKeys() { return m_Curve; }
    int32_t GetStoredPreInfinity() const { return m_PreInfinity; }
    int32_t GetStoredPostInfinity() const { return m_PostInfinity; }
    void SetStoredPreInfinity(int32_t mode) { m_PreInfinity = mode; }
    void SetStoredPostInfinity(int32_t mode) { m_PostInfinity = mode; }
    // Brings read data back to what evaluation relies on: keys with a non-finite time are
    // dropped, unsorted keys sorted, an unknown wrap mode becomes clamp (each repair reported
    // once), and both caches are invalidated.
    void ValidateAfterRead();

    // Cache state, for tests and diagnostics.
    const Cache& GetEvaluationCache() const { return m_EvaluationCache; }
    const Cache& GetClampCache() const { return m_ClampCache; }

private:
    // The pair of keys around time; hint is a cached segment index. Requires at least one key.
    void FindIndexes(int hint, float time, int& lhs, int& rhs) const;
    void CalculateCacheData(Cache& cache, int lhs, int rhs, float timeOffset) const;
    T EvaluateWrapped(float time, int mode, bool after) const;
    T EvaluatePingPong(float time) const;
    void RepairKeys(const char* what);

    mutable Cache m_EvaluationCache;
    mutable Cache m_ClampCache;
    KeyArray m_Curve;
    int32_t m_PreInfinity = kCurveWrapClamp;
    int32_t m_PostInfinity = kCurveWrapClamp;
};

using AnimationCurve = AnimationCurveTpl<float>;
using Vector3Curve = AnimationCurveTpl<Vector3f>;
using QuaternionCurve = AnimationCurveTpl<Quaternionf>;
// The names the animation clips use for the keyframe curves of vectors and quaternions (their own
// QuaternionCurve and Vector3Curve are the clip's curve records, which hold these with a path).
using Vector3KeyframeCurve = AnimationCurveTpl<Vector3f>;
using QuaternionKeyframeCurve = AnimationCurveTpl<Quaternionf>;

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;

// Stepped-tangent helpers for clip sampling, for a left key lhs and a right key rhs.
// HandleSteppedCurve: where lhs.outSlope or rhs.inSlope is +infinity, value becomes lhs.value.
// HandleSteppedTangent: where it is, tangent becomes +infinity.
// Float and Vector3 apply per component; Quaternion to the whole value when any component steps.
template <class T>
void HandleSteppedCurve(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, T& value);
template <class T>
void HandleSteppedTangent(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, T& tangent);

extern template void HandleSteppedCurve<float>(const Keyframe&, const Keyframe&, float&);
extern template void HandleSteppedCurve<Vector3f>(const KeyframeTpl<Vector3f>&, const KeyframeTpl<Vector3f>&,
                                                  Vector3f&);
extern template void HandleSteppedCurve<Quaternionf>(const KeyframeTpl<Quaternionf>&,
                                                     const KeyframeTpl<Quaternionf>&, Quaternionf&);
extern template void HandleSteppedTangent<float>(const Keyframe&, const Keyframe&, float&);
extern template void HandleSteppedTangent<Vector3f>(const KeyframeTpl<Vector3f>&, const KeyframeTpl<Vector3f>&,
                                                    Vector3f&);
extern template void HandleSteppedTangent<Quaternionf>(const KeyframeTpl<Quaternionf>&,
                                                       const KeyframeTpl<Quaternionf>&, Quaternionf&);
