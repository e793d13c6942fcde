// Fuzzes the AnimationClip read pass on the stored bytes of a clip (a real record of a small dance
// clip, plain or with compressed rotation curves, overlaid with the fuzzed bytes from the first
// byte's offset on, or the fuzzed bytes alone). The read must stay inside the stream and leave
// curves whose keys are finite and in time order and an animation type the clip can play; what it
// writes back must read again into a clip that passes the same checks (compression quantises, so
// the second write is not required to match the first).
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Fuzz/ClassFuzzSupport.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
AnimationClip* ProduceFuzzClip()
{
    return static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
}

dynamic_array<uint8_t> MakeRealClipRecord(bool compressed)
{
    AnimationClip* clip = ProduceFuzzClip();
    clip->SetName("Sway");
    clip->SetCompressed(compressed);
    AnimationClip::QuaternionCurve rotation;
    rotation.path = "Hips/Spine";
    for (int i = 0; i < 4; ++i)
    {
        const float angle = 0.2f * float(i);
        rotation.curve.AddKey({0.5f * float(i), Quaternionf(0, std::sin(angle), 0, std::cos(angle))});
    }
    clip->GetRotationCurves().push_back(rotation);
    AnimationCurve line;
    line.AddKey(Keyframe(0, 0, 1, 1));
    line.AddKey(Keyframe(1.5f, 1.5f, 1, 1));
    clip->SetCurve("Hips", 4, 0, "m_LocalPosition.y", &line);
    clip->SetCurve("Hips", 137, 0, "blendShape.smile", &line);
    AnimationClip::PPtrCurve objects;
    objects.path = "Hips";
    objects.attribute = "m_Sprite";
    objects.curve = {{0.0f, PPtr<Object>()}, {1.0f, PPtr<Object>()}};
    clip->GetPPtrCurves().push_back(objects);
    AnimationEvent event;
    event.time = 0.75f;
    event.functionName = "Step";
    event.stringParameter = "left";
    clip->AddEvent(event);
    dynamic_array<uint8_t> bytes = WriteObjectForFuzzing(*clip);
    Object::DestroySingleObject(clip);
    return bytes;
}

template <class Curve>
void CheckFuzzCurve(const Curve& curve)
{
    float previous = -INFINITY;
    for (const auto& key : curve.GetKeys())
    {
        FuzzCheck(std::isfinite(key.time));
        FuzzCheck(key.time >= previous);
        previous = key.time;
    }
}

void CheckFuzzClip(AnimationClip& clip)
{
    clip.CheckConsistency();
    FuzzCheck(clip.GetAnimationType() >= 1 && clip.GetAnimationType() <= 3);
    for (const auto& record : clip.GetRotationCurves())
        CheckFuzzCurve(record.curve);
    for (const auto& record : clip.GetPositionCurves())
        CheckFuzzCurve(record.curve);
    for (const auto& record : clip.GetScaleCurves())
        CheckFuzzCurve(record.curve);
    for (const auto& record : clip.GetFloatCurves())
        CheckFuzzCurve(record.curve);
    clip.AwakeAfterLoad(kAwakeMadeFromCode);
    (void)clip.GetLength();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartRuntimeWithClassesForFuzzing({&AnimationClip::RegisterClassID});
    if (size < 2)
        return 0;
    static const dynamic_array<uint8_t> s_Plain = MakeRealClipRecord(false);
    static const dynamic_array<uint8_t> s_Compressed = MakeRealClipRecord(true);
    // The second byte picks the real record; the rest is the usual overlay input.
    const dynamic_array<uint8_t> bytes = StoredBytesFromFuzzInput(data + 1, size - 1, (data[0] & 1) != 0 ? s_Compressed : s_Plain);

    AnimationClip* clip = ProduceFuzzClip();
    ReadObjectForFuzzing(*clip, bytes);
    CheckFuzzClip(*clip);
    const dynamic_array<uint8_t> written = WriteObjectForFuzzing(*clip);
    AnimationClip* again = ProduceFuzzClip();
    ReadObjectForFuzzing(*again, written);
    CheckFuzzClip(*again);
    FuzzCheck(again->GetRotationCurves().size() == clip->GetRotationCurves().size());
    Object::DestroySingleObject(again);
    Object::DestroySingleObject(clip);
    return 0;
}
