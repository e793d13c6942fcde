/*
 * Stores the curves and events of an animation clip, lets a script edit them, fires the events
 * passed during playback and reports the time range. Transform curves are kept in one list per
 * kind with one record per path; other properties become float curves. Edits of curves and events
 * empty the cached range, which GetRange fills again on demand, and tell the object users and the
 * process-wide callback. The event list is kept sorted by time, because the range and the firing
 * of an event at time 0 look at its ends.
 */
#include "Runtime/Animation/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Animation/CurveEditing.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"

namespace
{
// One callback for all clips. It is called with a null clip when a clip is being destroyed.
DidModifyClipCallback s_DidModifyClip = nullptr;

// An inverted range: the first min and max against it take over the real times. The same pair in
// m_CachedRange means that nothing is cached.
constexpr float kRangeEmptyStart = std::numeric_limits<float>::infinity();
constexpr float kRangeEmptyStop = -std::numeric_limits<float>::infinity();

// A transform property's kind: the list it goes to, its names and its component letters.
enum class TransformCurveKind
{
    kNone,
    kRotation,
    kPosition,
    kScale,
};

bool StartsWithName(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Compares prefixes, so both "localPosition" and "localPosition.x" are positions. A name such as
// "localEulerAngles.x" matches none and yields kNone.
TransformCurveKind TransformKindOf(const std::string& property)
{
    if (StartsWithName(property, "m_LocalRotation") || StartsWithName(property, "localRotation"))
        return TransformCurveKind::kRotation;
    if (StartsWithName(property, "m_LocalPosition") || StartsWithName(property, "localPosition"))
        return TransformCurveKind::kPosition;
    if (StartsWithName(property, "m_LocalScale") || StartsWithName(property, "localScale"))
        return TransformCurveKind::kScale;
    return TransformCurveKind::kNone;
}

// The component of the last letter, -1 when it is none of the kind's letters.
int ComponentOfLetter(char letter, bool withW)
{
    // Only rotations have a fourth component: 'w' gives 3 for them and -1 for positions and
    // scales.
    switch (letter)
    {
    case 'x':
        return 0;
    case 'y':
        return 1;
    case 'z':
        return 2;
    case 'w':
        return withW ? 3 : -1;
    default:
        return -1;
    }
}

template <class Record>
typename std::vector<Record>::iterator FindRecordByPath(std::vector<Record>& records, const std::string& path)
{
    return std::find_if(records.begin(), records.end(), [&](const Record& record) { return record.path == path; });
}

// The transform part of SetCurve for one kind of record. True when the clip changed.
template <class Record>
bool SetTransformCurve(std::vector<Record>& records, const std::string& path, const std::string& property,
                       const AnimationCurve* curve, bool withW, const char* const* wholeNames, const char* removeBefore,
                       const char* removeAfter)
{
    // A path has at most one record, which holds all components. Setting "localPosition.x" and
    // then "localPosition.y" therefore edits the same vector curve twice, as components 0 and 1.
    auto found = FindRecordByPath(records, path);
    if (curve != nullptr)
    {
        if (found == records.end())
        {
            records.emplace_back();
            records.back().path = path;
            // Looked up again because emplace_back may move the records, which invalidates the
            // iterator found before.
            found = records.end() - 1;
        }
        const int component = property.empty() ? -1 : ComponentOfLetter(property.back(), withW);
        if (component < 0)
            ORVEL_ERROR("%s", ("Can't assign curve because " + property + " is not a valid Transform property.").c_str());
        else
            SetComponentFromFloatCurve(*curve, component, found->curve);
        return true;
    }
    // The keys hold all components together, so one component cannot be taken out alone:
    // "localPosition" removes the record, "localPosition.x" is refused with an error.
    if (property != wholeNames[0] && property != wholeNames[1])
    {
        ORVEL_ERROR("%s", (std::string(removeBefore) + property + removeAfter).c_str());
        return false;
    }
    // Removing a curve that does not exist is no error and no change, so the caller notifies
    // nobody.
    if (found == records.end())
        return false;
    records.erase(found);
    return true;
}

// Range of one keyframe curve merged into (start, stop).
template <class Curve>
void MergeCurveRange(const Curve& curve, float& start, float& stop)
{
    const std::pair<float, float> range = curve.GetRange();
    start = std::min(start, range.first);
    stop = std::max(stop, range.second);
}
} // namespace

AnimationClip::AnimationClip(MemoryLabel label, ObjectCreationMode mode) : Motion(label, mode), m_ClipAllocator(4096) {}

AnimationClip::~AnimationClip()
{
    // Called while the states are still linked, so that the callback can walk the list of states
    // that used this clip.
    CallDidModifyClip(nullptr);
    DropAnimatorData();
    NotifyObjectUsers();
    m_Events.clear();
    m_RotationCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    // States still in the list lose their link; the list head is emptied.
    while (m_AnimationStates.IsInList())
        m_AnimationStates.m_Next->RemoveFromList();
    m_ClipAllocator.Reset();
    GetObjectUsers().Clear();
}

// Loading may have replaced curves and events, so a range cached earlier no longer holds. It is
// emptied before the callback, which may ask for the length.
void AnimationClip::AwakeAfterLoad(AwakeFromLoadMode /*mode*/)
{
    NotifyObjectUsers();
    ResetRange();
    CallDidModifyClip(this);
}

void AnimationClip::CheckConsistency()
{
    // A type outside the three known values becomes legacy, and animator data held under the
    // unknown type is dropped with it.
    if (m_AnimationType != kLegacy && m_AnimationType != kGeneric && m_AnimationType != kHumanoid)
    {
        DropAnimatorData();
        m_AnimationType = kLegacy;
    }
}

bool AnimationClip::IsAnimatorClip() const
{
    return m_AnimationType == kGeneric || m_AnimationType == kHumanoid;
}

// A null curve removes, any other curve adds or replaces. Only legacy clips accept this; other
// types log an error and stay unchanged.
void AnimationClip::SetCurve(const std::string& path, int classID, int scriptInstanceID, const std::string& property,
                             const AnimationCurve* curve)
{
    if (m_AnimationType != kLegacy)
    {
        ORVEL_ERROR("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips");
        return;
    }
    if (classID == kTransformClassID)
    {
        static const char* const kRotationNames[2] = {"m_LocalRotation", "localRotation"};
        static const char* const kPositionNames[2] = {"m_LocalPosition", "localPosition"};
        static const char* const kScaleNames[2] = {"m_LocalScale", "localScale"};
        bool changed = false;
        switch (TransformKindOf(property))
        {
        case TransformCurveKind::kRotation:
            changed = SetTransformCurve(m_RotationCurves, path, property, curve, true, kRotationNames,
                                        "Can't remove individual animation rotation curve ",
                                        " you must remove the entire animation curve with m_LocalRotation.");
            break;
        case TransformCurveKind::kPosition:
            changed = SetTransformCurve(m_PositionCurves, path, property, curve, false, kPositionNames,
                                        "Can't remove individual position animation curve ",
                                        " you must remove the entire animation curve with m_LocalPosition.");
            break;
        case TransformCurveKind::kScale:
            changed = SetTransformCurve(m_ScaleCurves, path, property, curve, false, kScaleNames,
                                        "Can't remove individual scale animation curve ",
                                        " you must remove the entire animation curve with m_LocalScale.");
            break;
        case TransformCurveKind::kNone:
            // A Transform property that is no position, rotation or scale is stored like that of
            // any other component, as a float curve under the Transform class ID.
            goto floatProperty;
        }
        if (changed)
            ClipWasModified(true);
        return;
    }
    if (classID == -1)
    {
        ORVEL_ERROR("Can't assign curve because the type does not inherit from Component.");
        return;
    }
floatProperty:
    // A float curve is identified by class, path, property and script together, so two scripts on
    // one object can animate properties of the same name.
    auto found = std::find_if(m_FloatCurves.begin(), m_FloatCurves.end(), [&](const FloatCurve& record) {
        return record.classID == classID && record.path == path && record.attribute == property &&
               record.script.GetInstanceID() == scriptInstanceID;
    });
    if (curve == nullptr)
    {
        if (found == m_FloatCurves.end())
            return;
        m_FloatCurves.erase(found);
    }
    else if (found != m_FloatCurves.end())
    {
        found->curve = *curve;
        // The keys have just been replaced, so anything cached for evaluating the curve must not
        // outlive them.
        found->curve.InvalidateCache();
    }
    else
    {
        FloatCurve record;
        record.path = path;
        record.attribute = property;
        record.classID = classID;
        record.script = PPtr<MonoScript>(scriptInstanceID);
        record.curve = *curve;
        record.curve.InvalidateCache();
        m_FloatCurves.push_back(std::move(record));
    }
    ClipWasModified(true);
}

void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    ClipWasModified(true);
}

void AnimationClip::EnsureQuaternionContinuity()
{
    // The global qualifier reaches the free function that works on a single curve; the plain name
    // would find this member and not compile. The keys keep their times, so the cached range stays
    // valid.
    for (QuaternionCurve& record : m_RotationCurves)
        ::EnsureQuaternionContinuity(record.curve);
    CallDidModifyClip(this);
}

void AnimationClip::AddEvent(const AnimationEvent& event)
{
    // Finds the first event that is not earlier, which keeps the list sorted. A new event goes
    // ahead of those with an equal time: adding time 1 to 0, 1, 1, 2 inserts at index 1.
    auto position = std::find_if(m_Events.begin(), m_Events.end(), [&](const AnimationEvent& e) { return !(e.time < event.time); });
    AnimationEvent copy = event;
    // The stored event belongs to the clip and not to one playing state, so a sender in the
    // caller's copy is not kept.
    copy.stateSender = nullptr;
    m_Events.insert(position, std::move(copy));
    NotifyObjectUsers();
    ResetRange();
    CallDidModifyClip(this);
}

void AnimationClip::FireAnimationEvents(float from, float to, Component& component)
{
    if (from == to || m_Events.empty())
        return;
    // A handler may add events to this clip; the walk goes by index over a count read each step.
    if (from < to)
    {
        // The window excludes its start, so an event at time 0 would be passed over when playback
        // begins there; the first event is checked separately.
        if (from == 0.0f && m_Events.front().time == 0.0f)
            FireAnimationEvent(m_Events.front(), nullptr, component);
        for (size_t i = 0; i < m_Events.size(); ++i)
        {
            if (from < m_Events[i].time && m_Events[i].time <= to)
                FireAnimationEvent(m_Events[i], nullptr, component);
        }
        return;
    }
    // A from above to means that the time wrapped round to the start. Going from 0.9 to 0.2 fires
    // the events after 0.9 first and then those before 0.2, in playing order.
    for (size_t i = 0; i < m_Events.size(); ++i)
    {
        if (m_Events[i].time > from)
            FireAnimationEvent(m_Events[i], nullptr, component);
    }
    for (size_t i = 0; i < m_Events.size(); ++i)
    {
        if (m_Events[i].time < to)
            FireAnimationEvent(m_Events[i], nullptr, component);
    }
}

std::pair<float, float> AnimationClip::GetRange()
{
    if (!(m_CachedRange.first == kRangeEmptyStart && m_CachedRange.second == kRangeEmptyStop))
        return m_CachedRange;
    float start = kRangeEmptyStart;
    float stop = kRangeEmptyStop;
    for (const QuaternionCurve& record : m_RotationCurves)
        MergeCurveRange(record.curve, start, stop);
    for (const Vector3Curve& record : m_PositionCurves)
        MergeCurveRange(record.curve, start, stop);
    for (const Vector3Curve& record : m_ScaleCurves)
        MergeCurveRange(record.curve, start, stop);
    for (const FloatCurve& record : m_FloatCurves)
        MergeCurveRange(record.curve, start, stop);
    for (const PPtrCurve& record : m_PPtrCurves)
    {
        if (record.curve.empty())
            continue;
        start = std::min(start, record.curve.front().time);
        // The last object reference is shown for one more frame: with the last key at 2 and a
        // sample rate of 50 the curve ends at 2.02.
        stop = std::max(stop, record.curve.back().time + 1.0f / m_SampleRate);
    }
    if (!m_Events.empty())
    {
        start = std::min(start, m_Events.front().time);
        stop = std::max(stop, m_Events.back().time);
    }
    // A clip without any content reports 0 to 1. This also keeps the empty marker out of the
    // cache, so the result is not worked out again on each call.
    if (start == kRangeEmptyStart && stop == kRangeEmptyStop)
    {
        start = 0.0f;
        stop = 1.0f;
    }
    m_CachedRange = {start, stop};
    return m_CachedRange;
}

float AnimationClip::GetLength()
{
    if (m_AnimationType != kLegacy && m_MuscleClip != nullptr)
        return MuscleClipLength();
    // This is the stop time and not the extent: a legacy clip with keys from 2 to 5 has length 5.
    return GetRange().second;
}

// The closing step of curve edits. The range is emptied before the callback runs, so that a
// callback asking for range or length gets values from the edited curves. cleanup also drops the
// animator data.
void AnimationClip::ClipWasModified(bool cleanup)
{
    if (cleanup)
        DropAnimatorData();
    NotifyObjectUsers();
    ResetRange();
    CallDidModifyClip(this);
}

// Replaces the callback set before; null switches the notification off.
void AnimationClip::SetDidModifyClipCallback(DidModifyClipCallback callback)
{
    s_DidModifyClip = callback;
}

DidModifyClipCallback AnimationClip::GetDidModifyClipCallback()
{
    return s_DidModifyClip;
}

void AnimationClip::ResetRange()
{
    m_CachedRange = {kRangeEmptyStart, kRangeEmptyStop};
}

void AnimationClip::CallDidModifyClip(AnimationClip* clip)
{
    // The state list goes along even when clip is null, so the receiver can still reach the states
    // concerned.
    if (s_DidModifyClip != nullptr)
        s_DidModifyClip(clip, m_AnimationStates);
}

void AnimationClip::InitializeClass()
{
    RegisterFieldNameConversion(kClassName, "m_UseCompression", "m_Compressed");
    RegisterFieldNameConversion(kClassName, "m_MuscleClipInfo", "m_AnimationClipSettings");
}

void AnimationClip::RegisterClass()
{
    // The record names Motion as its base, so Motion has to be registered first. The check keeps
    // it from being registered twice when something else has already done so.
    if (Object::ClassIDToClassRecord(Motion::kClassID) == nullptr)
        Motion::RegisterClass();
    Object::RegisterClassInfo(kClassID, Motion::kClassID, kClassName, sizeof(AnimationClip), &ProduceObjectOfClass<AnimationClip>,
                              false);
}

void AnimationClip::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &AnimationClip::RegisterClass, &AnimationClip::InitializeClass, nullptr,
                           &AnimationClip::CleanupClass);
}
