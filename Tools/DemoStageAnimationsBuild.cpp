#include "Tools/DemoStageAnimationsBuild.h"

#include <cmath>
#include <functional>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/CurveEditing.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Tools/SerializedFileWriter.h"

namespace
{

// Keys every length / steps seconds over [0, length], smoothed like script-added keys. The
// signals given here end where they start, so the loop has no seam.
AnimationCurve SampleStageCurve(const std::function<float(float)>& signal, float length, int steps)
{
    AnimationCurve curve;
    for (int i = 0; i <= steps; ++i)
    {
        const float time = length * float(i) / float(steps);
        AddKeySmoothed(curve, time, signal(time));
    }
    return curve;
}

AnimationClip* MakeLegacyStageClip(const char* name)
{
    auto* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (clip == nullptr)
        return nullptr;
    clip->SetName(name);
    clip->SetSampleRate(30.0f);
    clip->SetWrapMode(kAnimationWrapLoop);
    clip->SetAnimationType(AnimationClip::kLegacy);
    return clip;
}
} // namespace

StageAnimationClips MakeStageAnimationClips()
{
    StageAnimationClips clips;
    if (Object::ClassIDToClassRecord(AnimationClip::kClassID) == nullptr)
    {
        ORVEL_ERROR("Data build: the AnimationClip class is not registered; no stage animation is made");
        return clips;
    }
    clips.lampPulse = MakeLegacyStageClip(kLampPulseClipName);
    clips.floorGlow = MakeLegacyStageClip(kFloorGlowClipName);
    clips.lampFlicker = MakeLegacyStageClip(kLampFlickerClipName);
    if (clips.lampPulse == nullptr || clips.floorGlow == nullptr || clips.lampFlicker == nullptr)
    {
        DestroyStageAnimationClips(clips);
        return clips;
    }
    // The lamp warms from red to orange and back: only its green rises, so the light it throws on
    // the floor's blue side, and its rank among the dancer's lights, keep their red and blue.
    const float pulseLength = 2.0f;
    const AnimationCurve green =
        SampleStageCurve([](float t) { return 0.1f + 0.175f * (1.0f - std::cos(kPi * t)); }, pulseLength, 16);
    clips.lampPulse->SetCurve("", kLightClassID, 0, "m_Color.g", &green);
    // The flicker: the same channel, quicker and shallower (four beats a second), so that a
    // cross-fade between the two blends one green into the other.
    const AnimationCurve flicker =
        SampleStageCurve([](float t) { return 0.1f + 0.1f * (1.0f - std::cos(4.0f * kPi * t)); }, pulseLength, 32);
    clips.lampFlicker->SetCurve("", kLightClassID, 0, "m_Color.g", &flicker);

    // The floor glows cool: green and blue rise above white and fall back, a quarter turn apart;
    // red stays, so the red and blue lamps' pools keep their colours.
    const float glowLength = 4.0f;
    const struct
    {
        const char* attribute;
        float depth;
        float phase;
    } channels[] = {{"_Color.g", 0.06f, 0.0f}, {"_Color.b", 0.1f, 0.5f * kPi}};
    for (const auto& channel : channels)
    {
        const float depth = channel.depth;
        const float phase = channel.phase;
        const AnimationCurve curve = SampleStageCurve(
            [depth, phase, glowLength](float t) {
                return 1.0f + depth * (1.0f - std::cos(2.0f * kPi * t / glowLength + phase));
            },
            glowLength, 24);
        clips.floorGlow->SetCurve("", kMaterialClassID, 0, channel.attribute, &curve);
    }
    return clips;
}

void DestroyStageAnimationClips(StageAnimationClips& clips)
{
    for (AnimationClip*& clip : {std::ref(clips.lampPulse), std::ref(clips.floorGlow), std::ref(clips.lampFlicker)})
    {
        if (clip != nullptr)
            Object::DestroySingleObject(clip);
        clip = nullptr;
    }
}

bool AddStageAnimation(SerializedFileWriter& writer, GameObject& gameObject, AnimationClip& clip,
                       const std::vector<AnimationClip*>& furtherClips)
{
    if (Object::ClassIDToClassRecord(Animation::kClassID) == nullptr)
    {
        ORVEL_ERROR("Data build: the Animation class is not registered; \"%s\" gets no stage animation", gameObject.GetName());
        return false;
    }
    auto* animation = static_cast<Animation*>(Object::Produce(Animation::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (animation == nullptr)
        return false;
    Animation::Clips clipList;
    clipList.push_back(PPtr<AnimationClip>(&clip));
    for (AnimationClip* further : furtherClips)
        if (further != nullptr)
            clipList.push_back(PPtr<AnimationClip>(further));
    animation->SetClips(clipList);
    animation->SetClip(&clip);
    animation->SetPlayAutomatically(true);
    animation->SetWrapMode(kAnimationWrapLoop);
    gameObject.AddComponentInternal(animation);
    if (!writer.AddObject(animation, static_cast<int32_t>(writer.GetObjectCount()) + 1))
    {
        ORVEL_ERROR("Data build: the stage animation \"%s\" of \"%s\" could not be added to \"mainData\"", clip.GetName(),
                    gameObject.GetName());
        return false;
    }
    return true;
}
