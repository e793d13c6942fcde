#include "Tools/DemoDancesBuild.h"

#include <cmath>
#include <functional>
#include <string>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/CurveEditing.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/ClassIDs.h"

namespace
{
constexpr float kDancePi = 3.14159265358979f;
constexpr int kDanceSkinnedRendererClassID = 137;

// A sampled motion: the value of one property at a time.
using DanceSignal = std::function<float(float)>;

// Keys every step seconds over [0, length], smoothed like script-added keys.
AnimationCurve SampleDanceCurve(const DanceSignal& signal, float length, int steps)
{
    AnimationCurve curve;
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
        const DanceSignal component = [&, c](float t) {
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

DanceSignal Constant(float value)
{
    return [value](float) { return value; };
}

const float kAxisX[3] = {1, 0, 0};
const float kAxisY[3] = {0, 1, 0};
const float kAxisZ[3] = {0, 0, 1};

void BuildSway(AnimationClip& clip)
{
    const float length = 2.0f;
    const auto beat = [](float t) { return std::sin(kDancePi * t); };
    SetDanceRotation(clip, "Hips", kAxisZ, [&](float t) { return 8.0f * beat(t); }, length, 16);
    SetDanceRotation(clip, "Hips/Head", kAxisZ, [&](float t) { return -5.0f * beat(t); }, length, 16);
    SetDanceRotation(clip, "Hips/Left Arm", kAxisZ, [&](float t) { return -20.0f - 15.0f * beat(t); }, length, 16);
    SetDanceRotation(clip, "Hips/Right Arm", kAxisZ, [&](float t) { return 20.0f - 15.0f * beat(t); }, length, 16);
    const DanceSignal hips[3] = {[&](float t) { return 0.05f * beat(t); }, Constant(0.22f), Constant(0.0f)};
    SetDanceVector(clip, "Hips", "m_LocalPosition", hips, length, 16);
    const DanceSignal head[3] = {Constant(0.0f), [&](float t) { return 0.25f + 0.01f * std::fabs(beat(t)); }, Constant(0.0f)};
    SetDanceVector(clip, "Hips/Head", "m_LocalPosition", head, length, 16);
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
    const auto eased = [length](float t) { return 0.5f - 0.5f * std::cos(kDancePi * t / length); };
    SetDanceRotation(clip, "Hips", kAxisY, [&](float t) { return 360.0f * eased(t); }, length, 24);
    // The head spots: it lags behind the turn and catches up.
    SetDanceRotation(clip, "Hips/Head", kAxisY, [&](float t) { return -30.0f * std::sin(2.0f * kDancePi * eased(t)); }, length, 24);
    SetDanceRotation(clip, "Hips/Left Arm", kAxisZ, [&](float t) { return -70.0f * std::sin(kDancePi * t / length); }, length, 12);
    SetDanceRotation(clip, "Hips/Right Arm", kAxisZ, [&](float t) { return 70.0f * std::sin(kDancePi * t / length); }, length, 12);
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
    SetDanceVector(clip, "Hips", "m_LocalPosition", hips, length, 18);
    const DanceSignal squash[3] = {[&](float t) { return 1.15f - 0.15f * hop(t); }, [&](float t) { return 0.85f + 0.15f * hop(t); },
                                   [&](float t) { return 1.15f - 0.15f * hop(t); }};
    SetDanceVector(clip, "Hips", "m_LocalScale", squash, length, 18);
    SetDanceRotation(clip, "Hips/Head", kAxisX, [&](float t) { return 15.0f * (1.0f - hop(t)); }, length, 18);
    SetDanceRotation(clip, "Hips/Left Arm", kAxisZ, [&](float t) { return -30.0f - 60.0f * hop(t); }, length, 18);
    SetDanceRotation(clip, "Hips/Right Arm", kAxisZ, [&](float t) { return 30.0f + 60.0f * hop(t); }, length, 18);
    SetDanceFloat(clip, "", kDanceSkinnedRendererClassID, "blendShape.Face.Puff", [&](float t) { return 100.0f * (1.0f - hop(t)); },
                  length, 9);
    for (int landing = 1; landing <= 3; ++landing)
        AddDanceEvent(clip, 0.5f * float(landing), "Clap", "", landing);
}
} // namespace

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
    };
    const Dance dances[] = {{"Sway", &BuildSway}, {"Spin", &BuildSpin}, {"Bounce", &BuildBounce}};
    for (const Dance& dance : dances)
    {
        auto* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        clip->SetName(dance.name);
        clip->SetSampleRate(30.0f);
        dance.build(*clip);
        clip->SetBounds(AABB(Vector3f(0.0f, 0.3f, 0.0f), Vector3f(0.3f, 0.35f, 0.1f)));
        clips.push_back(clip);
    }
    return clips;
}

void DestroyDemoDances(std::vector<AnimationClip*>& clips)
{
    for (AnimationClip* clip : clips)
        Object::DestroySingleObject(clip);
    clips.clear();
}
