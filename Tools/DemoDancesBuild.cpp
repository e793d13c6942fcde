/*
 * Computes three looping dances as keyframe curves from sine formulas, then encodes those same
 * curves a second time as the data an animator plays. A table pairs each dance's builder with its
 * floor motion, and a clip goes through in a fixed order: sample rate, curves and events, then the
 * encoding, which reads back what the earlier steps set. The encoded curves carry no names and are
 * told apart by position, so curves and bindings are collected side by side in one order. The
 * encoded data lives in the clip's own allocator, and the clip turns generic only once that data
 * is complete.
 */
#include "Tools/DemoDancesBuild.h"

#include <cmath>
#include <functional>
#include <string>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipBuilder.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/CurveEditing.h"
#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Animator/Foundation/NamedConstantIDs.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/ClassIDs.h"

namespace
{
constexpr float kDancePi = 3.14159265358979f;
constexpr int kDanceSkinnedRendererClassID = 137;

// A sampled motion: the value of one property at a time.
using DanceSignal = std::function<float(float)>;

// The body's travel over the floor (x sideways, z forwards) in the dancer's space; empty for none.
struct DanceMotion
{
    // An empty signal gets neither a curve nor a binding, and its motion slot keeps the index -1.
    // The motion functions fill the two by position, x first.
    DanceSignal x;
    DanceSignal z;
};

// Keys every step seconds over [0, length], smoothed like script-added keys.
AnimationCurve SampleDanceCurve(const DanceSignal& signal, float length, int steps)
{
    AnimationCurve curve;
    // Both ends get a key, so there is one key more than steps: 2 s in 16 steps gives 17 keys
    // 0.125 s apart, the last at exactly 2 s. The count must be at least 1, as it is the divisor.
    for (int i = 0; i <= steps; ++i)
    {
        const float time = length * float(i) / float(steps);
        AddKeySmoothed(curve, time, signal(time));
    }
    return curve;
}

// A rotation about an axis by angle(t) degrees, written component by component.
void SetDanceRotation(AnimationClip& clip, const char* path, const float (&axis)[3], const DanceSignal& degrees, float length,
                      int steps)
{
    static const char* const kComponents[4] = {"m_LocalRotation.x", "m_LocalRotation.y", "m_LocalRotation.z", "m_LocalRotation.w"};
    for (int c = 0; c < 4; ++c)
    {
        // Refers to the caller's locals but copies c; it is sampled within the same pass of the
        // loop, so nothing it refers to is gone by then.
        const DanceSignal component = [&, c](float t) {
            // A quaternion holds the sine and cosine of half the angle, and the axis must have
            // length 1 for the result to be a pure rotation. For 8 degrees about z the half angle
            // is 4 degrees, giving z = 0.0698 and w = 0.9976.
            const float half = 0.5f * degrees(t) * kDancePi / 180.0f;
            return c < 3 ? axis[c] * std::sin(half) : std::cos(half);
        };
        const AnimationCurve curve = SampleDanceCurve(component, length, steps);
        clip.SetCurve(path, kTransformClassID, 0, kComponents[c], &curve);
    }
}

void SetDanceVector(AnimationClip& clip, const char* path, const char* property, const DanceSignal (&xyz)[3], float length, int steps)
{
    static const char* const kLetters[3] = {".x", ".y", ".z"};
    for (int c = 0; c < 3; ++c)
    {
        const AnimationCurve curve = SampleDanceCurve(xyz[c], length, steps);
        clip.SetCurve(path, kTransformClassID, 0, std::string(property) + kLetters[c], &curve);
    }
}

void SetDanceFloat(AnimationClip& clip, const char* path, int classID, const char* property, const DanceSignal& signal,
                   float length, int steps)
{
    const AnimationCurve curve = SampleDanceCurve(signal, length, steps);
    clip.SetCurve(path, classID, 0, property, &curve);
}

void AddDanceEvent(AnimationClip& clip, float time, const char* function, const char* text, int number)
{
    AnimationEvent event;
    event.time = time;
    event.functionName = function;
    event.stringParameter = text;
    event.intParameter = number;
    clip.AddEvent(event);
}

// Copies the value, so the returned signal can outlive the call. The builders' own signals refer
// to locals such as beat or hop and must be sampled before the builder returns.
DanceSignal Constant(float value)
{
    return [value](float) { return value; };
}

const float kAxisX[3] = {1, 0, 0};
const float kAxisY[3] = {0, 1, 0};
const float kAxisZ[3] = {0, 0, 1};

// One sine wave fills the 2 s, with its extremes at 0.5 s (+1) and 1.5 s (-1), where the two
// events sit. All motion derives from that one beat, so the values at 0 and 2 s agree and the loop
// closes without a jump.
void BuildSway(AnimationClip& clip)
{
    const float length = 2.0f;
    const auto beat = [](float t) { return std::sin(kDancePi * t); };
    SetDanceRotation(clip, "Hips", kAxisZ, [&](float t) { return 8.0f * beat(t); }, length, 16);
    SetDanceRotation(clip, "Hips/Head", kAxisZ, [&](float t) { return -5.0f * beat(t); }, length, 16);
    // Both arms subtract the beat, so they turn the same way, against the hips: at 0.5 s the left
    // is at -35 and the right at 5 degrees, at 1.5 s they are at -5 and 35.
    SetDanceRotation(clip, "Hips/Left Arm", kAxisZ, [&](float t) { return -20.0f - 15.0f * beat(t); }, length, 16);
    SetDanceRotation(clip, "Hips/Right Arm", kAxisZ, [&](float t) { return 20.0f - 15.0f * beat(t); }, length, 16);
    const DanceSignal hips[3] = {[&](float t) { return 0.05f * beat(t); }, Constant(0.22f), Constant(0.0f)};
    SetDanceVector(clip, "Hips", "m_LocalPosition", hips, length, 16);
    const DanceSignal head[3] = {Constant(0.0f), [&](float t) { return 0.25f + 0.01f * std::fabs(beat(t)); }, Constant(0.0f)};
    SetDanceVector(clip, "Hips/Head", "m_LocalPosition", head, length, 16);
    // Using the absolute value makes the face peak on both beats, not just the first. Eight steps
    // put keys at 0.25 s intervals, so the peaks at 0.5 and 1.5 s fall exactly on keys.
    SetDanceFloat(clip, "", kDanceSkinnedRendererClassID, "blendShape.Face.Puff",
                  [&](float t) { return 100.0f * std::fabs(beat(t)); }, length, 8);
    SetDanceFloat(clip, "", kDanceSkinnedRendererClassID, "blendShape.Face.Stretch",
                  [&](float t) { return 50.0f - 50.0f * std::fabs(beat(t)); }, length, 8);
    AddDanceEvent(clip, 0.5f, "Step", "left", 0);
    AddDanceEvent(clip, 1.5f, "Step", "right", 0);
}

void BuildSpin(AnimationClip& clip)
{
    const float length = 3.0f;
    // Runs from 0 to 1 along half a cosine, so the turn starts and ends at zero speed; halfway, at
    // 1.5 s, it is 0.5 and the hips have turned 180 degrees.
    const auto eased = [length](float t) { return 0.5f - 0.5f * std::cos(kDancePi * t / length); };
    // Over the whole turn the half angle goes from 0 to 180 degrees, so w runs from 1 to -1. The
    // first and last keys are thus the same orientation with opposite signs.
    SetDanceRotation(clip, "Hips", kAxisY, [&](float t) { return 360.0f * eased(t); }, length, 24);
    // The head spots: it lags behind the turn and catches up.
    SetDanceRotation(clip, "Hips/Head", kAxisY, [&](float t) { return -30.0f * std::sin(2.0f * kDancePi * eased(t)); }, length, 24);
    SetDanceRotation(clip, "Hips/Left Arm", kAxisZ, [&](float t) { return -70.0f * std::sin(kDancePi * t / length); }, length, 12);
    SetDanceRotation(clip, "Hips/Right Arm", kAxisZ, [&](float t) { return 70.0f * std::sin(kDancePi * t / length); }, length, 12);
    // Works on the rotation curves already in the clip, so it has to follow the four calls above.
    clip.EnsureQuaternionContinuity();
    const DanceSignal hips[3] = {Constant(0.0f), [&](float t) { return 0.22f + 0.03f * std::sin(kDancePi * t / length); }, Constant(0.0f)};
    SetDanceVector(clip, "Hips", "m_LocalPosition", hips, length, 12);
    SetDanceFloat(clip, "", kDanceSkinnedRendererClassID, "blendShape.Face.Stretch",
                  [&](float t) { return 100.0f * std::sin(kDancePi * t / length); }, length, 6);
    AddDanceEvent(clip, 0.0f, "Spin", "", 1);
    AddDanceEvent(clip, length, "Land", "", 0);
    clip.SetCompressed(true);
}

void BuildBounce(AnimationClip& clip)
{
    const float length = 1.5f;
    // Three bounces: |sin| of three half-waves, the landings at 0.5, 1.0 and 1.5 s.
    const auto hop = [](float t) { return std::fabs(std::sin(2.0f * kDancePi * t)); };
    const DanceSignal hips[3] = {Constant(0.0f), [&](float t) { return 0.16f + 0.12f * hop(t); }, Constant(0.0f)};
    // Eighteen steps over 1.5 s put keys 1/12 s apart, so both the landings (every sixth key) and
    // the tops between them (0.25 s, the third key) are hit exactly. Another step count could cut
    // off the peaks.
    SetDanceVector(clip, "Hips", "m_LocalPosition", hips, length, 18);
    // At a landing the hips are 1.15 wide and 0.85 high, at the top of a hop all three scales are
    // 1. Being on the hips, the scale also reaches the head and arms below them.
    const DanceSignal squash[3] = {[&](float t) { return 1.15f - 0.15f * hop(t); }, [&](float t) { return 0.85f + 0.15f * hop(t); },
                                   [&](float t) { return 1.15f - 0.15f * hop(t); }};
    SetDanceVector(clip, "Hips", "m_LocalScale", squash, length, 18);
    SetDanceRotation(clip, "Hips/Head", kAxisX, [&](float t) { return 15.0f * (1.0f - hop(t)); }, length, 18);
    SetDanceRotation(clip, "Hips/Left Arm", kAxisZ, [&](float t) { return -30.0f - 60.0f * hop(t); }, length, 18);
    SetDanceRotation(clip, "Hips/Right Arm", kAxisZ, [&](float t) { return 30.0f + 60.0f * hop(t); }, length, 18);
    // Nine steps put keys 1/6 s apart: the landings get their full 100, while the tops fall
    // between keys, whose values there are about 13.4 and not 0.
    SetDanceFloat(clip, "", kDanceSkinnedRendererClassID, "blendShape.Face.Puff", [&](float t) { return 100.0f * (1.0f - hop(t)); },
                  length, 9);
    // The clip also starts in the landing pose, but gets no event at 0: when it loops, that moment
    // is the landing at 1.5 s.
    for (int landing = 1; landing <= 3; ++landing)
        AddDanceEvent(clip, 0.5f * float(landing), "Clap", "", landing);
}
// Sway steps from side to side with the hips; Spin travels a small circle; Bounce hops forwards
// and back.
DanceMotion SwayMotion()
{
    // The wave's period is the clip's 2 s, which brings the body back to its start. The periods in
    // these motion functions repeat the lengths in the builders, so a dance's length has to change
    // in both places.
    return {[](float t) { return 0.05f * std::sin(kDancePi * t); }, nullptr};
}
DanceMotion SpinMotion()
{
    // A circle of radius 0.06 that starts at the origin and has its centre at z = 0.06: at 0.75 s
    // the body is at (0.06, 0.06), at 1.5 s at (0, 0.12).
    return {[](float t) { return 0.06f * std::sin(2.0f * kDancePi * t / 3.0f); },
            [](float t) { return 0.06f * (1.0f - std::cos(2.0f * kDancePi * t / 3.0f)); }};
}
DanceMotion BounceMotion()
{
    return {nullptr, [](float t) { return 0.04f * std::sin(2.0f * kDancePi * t / 1.5f); }};
}

// One component of a vector or quaternion keyframe curve as a float curve.
template <class T>
AnimationCurve DanceComponentCurve(const AnimationCurveTpl<T>& curve, int component)
{
    // Takes over each key's time, value and both slopes, so the component keeps the shape of the
    // source curve and is not sampled anew.
    AnimationCurve out;
    for (const auto& key : curve.GetKeys())
        out.AddKey(Keyframe(key.time, key.value[component], key.inSlope[component], key.outSlope[component]));
    return out;
}

// The clip's animator data from its own curves: the transform curves (rotation, position, scale,
// component by component) encoded into the stream, the blend-shape curves sampled into dense rows
// at the clip's rate, with one generic binding per animated value in curve order. The clip becomes
// a generic animator clip; its keyframe curves stay as they are.
void AttachDanceAnimatorData(AnimationClip& clip, const DanceMotion& motion)
{
    std::vector<AnimationCurve> streamed;
    std::vector<AnimationCurve> dense;
    std::vector<GenericBinding> bindings;
    // One binding stands for a whole transform property, so it covers four streamed curves for a
    // rotation and three for a position or scale. Each binding must be added together with its
    // curves, or those after it would be matched to the wrong targets.
    auto transformBinding = [&](const std::string& path, uint32_t attribute) {
        GenericBinding binding;
        binding.path = tarvok::CRC32(path);
        binding.attribute = attribute;
        binding.classID = static_cast<uint16_t>(kTransformClassID);
        bindings.push_back(binding);
    };
    for (const auto& record : clip.GetRotationCurves())
    {
        transformBinding(record.path, 2);
        for (int c = 0; c < 4; ++c)
            streamed.push_back(DanceComponentCurve(record.curve, c));
    }
    for (const auto& record : clip.GetPositionCurves())
    {
        transformBinding(record.path, 1);
        for (int c = 0; c < 3; ++c)
            streamed.push_back(DanceComponentCurve(record.curve, c));
    }
    for (const auto& record : clip.GetScaleCurves())
    {
        transformBinding(record.path, 3);
        for (int c = 0; c < 3; ++c)
            streamed.push_back(DanceComponentCurve(record.curve, c));
    }
    // The body's motion over the floor: the built-in motion slots' curves (streamed after the
    // transforms, bound to the animator as muscle curves), which the animator applies as root
    // motion; each ends where it starts, so the dancer comes back to its place every loop.
    int32_t motionCurves[2] = {-1, -1};
    static const char* const kMotionSlotNames[2] = {"MotionT.x", "MotionT.z"};
    for (int axis = 0; axis < 2; ++axis)
    {
        const DanceSignal& signal = axis == 0 ? motion.x : motion.z;
        if (!signal)
            continue;
        // The index is the curve's place among all streamed ones. Sway has four rotations and two
        // positions, 4 * 4 + 2 * 3 = 22 curves, so its MotionT.x gets index 22.
        motionCurves[axis] = static_cast<int32_t>(streamed.size());
        streamed.push_back(SampleDanceCurve(signal, clip.GetRange().second, 24));
        GenericBinding binding;
        binding.path = 0;
        binding.attribute = tarvok::CRC32(kMotionSlotNames[axis]);
        binding.classID = static_cast<uint16_t>(kAnimatorClassID);
        binding.customType = tarvok::animation::kMuscleCurveCustomType;
        bindings.push_back(binding);
    }
    static const char kBlendShapePrefix[] = "blendShape.";
    for (const auto& record : clip.GetFloatCurves())
    {
        // Dense curves come after all streamed ones, so their bindings come last too. Each float
        // curve is taken to be a blend shape: the 11 characters of the prefix are cut off
        // unchecked and only the shape's name is hashed.
        GenericBinding binding;
        binding.path = tarvok::CRC32(record.path);
        binding.attribute = tarvok::CRC32(record.attribute.substr(sizeof(kBlendShapePrefix) - 1));
        binding.classID = static_cast<uint16_t>(record.classID);
        binding.customType = 20;
        bindings.push_back(binding);
        dense.push_back(record.curve);
    }
    // Pointers are taken only now that both vectors are full, since growing a vector moves its
    // elements. The vectors must then stay unchanged until BuildClip has read them.
    std::vector<const AnimationCurve*> streamedPointers;
    for (const AnimationCurve& curve : streamed)
        streamedPointers.push_back(&curve);
    std::vector<const AnimationCurve*> densePointers;
    for (const AnimationCurve& curve : dense)
        densePointers.push_back(&curve);

    const float length = clip.GetRange().second;
    tarvok::animation::ClipCurveSet set;
    set.streamed = streamedPointers.data();
    set.streamedCount = static_cast<uint32_t>(streamedPointers.size());
    set.dense = densePointers.data();
    set.denseCount = static_cast<uint32_t>(densePointers.size());
    set.denseSampleRate = clip.GetSampleRate();
    // One row more than there are frame intervals, so that the last row reaches the clip's end: at
    // 30 per second, 2 s gives 61 rows and 1.5 s gives 46.
    set.denseFrameCount = static_cast<int32_t>(std::ceil(length * clip.GetSampleRate())) + 1;

    // Resetting drops whatever the clip's allocator held before. The reserved size grows with the
    // curves: Sway, with 23 streamed and 2 dense curves of 61 rows, asks for 65536 + 4 * (13800 +
    // 122) = 121224 bytes.
    tarvok::memory::ChainedAllocator& allocator = clip.GetClipAllocator();
    allocator.Reset();
    // One block for the whole constant, so that the stored size reserves it again on loading.
    allocator.Reserve(64 * 1024 + 4 * (streamed.size() * 600 + dense.size() * size_t(set.denseFrameCount)));
    tarvok::animation::Clip* data = tarvok::animation::BuildClip(set, allocator);
    tarvok::animation::ClipMuscleConstant* constant = data != nullptr ? tarvok::animation::CreateClipMuscleConstant(data, allocator) : nullptr;
    // Data that spilled into a second block counts as a failure too, because the used size below
    // is measured from the start of the head block and holds only when everything lies in it.
    if (constant == nullptr || allocator.HeadBlock() != allocator.CurrentBlock())
    {
        ORVEL_ERROR("Data build: the animator data of the demo dance \"%s\" could not be made; it stays a legacy clip", clip.GetName());
        allocator.Reset();
        return;
    }
    constant->m_StartTime = 0.0f;
    constant->m_StopTime = length;
    constant->m_LoopTime = true;
    // Motion slots 0 (MotionT.x) and 2 (MotionT.z); the motion starts and stops at the origin.
    constant->m_IndexArray[0] = motionCurves[0];
    // Without a signal this stores -1, as for Sway, which has no z motion.
    constant->m_IndexArray[2] = motionCurves[1];
    const auto used = static_cast<uint32_t>(allocator.Position() - allocator.HeadBlock()->dataStart);
    clip.SetMuscleClip(constant, used);
    // Cleared first, so that encoding a clip again replaces its bindings instead of doubling them.
    clip.GetClipBindingConstant().genericBindings.clear();
    for (const GenericBinding& binding : bindings)
        clip.GetClipBindingConstant().genericBindings.push_back(binding);
    // Comes last because the type is how AttachTransformAnimatorData tells success; the failure
    // path above returns before reaching it.
    clip.SetAnimationType(AnimationClip::kGeneric);
}
} // namespace

// Encodes with an empty motion, so no motion slot gets a curve. The clip must come in with its
// transform curves set and not yet generic, since its type afterwards is the result. It is set to
// loop like the dances.
bool AttachTransformAnimatorData(AnimationClip& clip)
{
    AttachDanceAnimatorData(clip, DanceMotion{nullptr, nullptr});
    return clip.GetAnimationType() == AnimationClip::kGeneric;
}

std::vector<AnimationClip*> MakeDemoDances()
{
    std::vector<AnimationClip*> clips;
    if (Object::ClassIDToClassRecord(AnimationClip::kClassID) == nullptr)
    {
        ORVEL_ERROR("Data build: the AnimationClip class is not registered; no demo dance is made");
        return clips;
    }
    struct Dance
    {
        const char* name;
        void (*build)(AnimationClip&);
        DanceMotion (*motion)();
    };
    // The order here is the order of the returned clips, and MakeDemoController places them at
    // thresholds 0, 1 and 2 in the order it is given.
    const Dance dances[] = {{"Sway", &BuildSway, &SwayMotion}, {"Spin", &BuildSpin, &SpinMotion},
                            {"Bounce", &BuildBounce, &BounceMotion}};
    for (const Dance& dance : dances)
    {
        auto* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        clip->SetName(dance.name);
        // Has to precede the encoding, which reads the rate for the dense rows.
        clip->SetSampleRate(30.0f);
        dance.build(*clip);
        clip->SetBounds(AABB(Vector3f(0.0f, 0.3f, 0.0f), Vector3f(0.3f, 0.35f, 0.1f)));
        AttachDanceAnimatorData(*clip, dance.motion());
        // A clip whose encoding failed is still returned, as a legacy clip with its curves and
        // events.
        clips.push_back(clip);
    }
    return clips;
}

// Leaves the vector empty, so no pointer to a destroyed clip remains and a second call does
// nothing.
void DestroyDemoDances(std::vector<AnimationClip*>& clips)
{
    for (AnimationClip* clip : clips)
        Object::DestroySingleObject(clip);
    clips.clear();
}
