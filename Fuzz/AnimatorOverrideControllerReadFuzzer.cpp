// Fuzzes the AnimatorOverrideController read pass (the controller reference and the override
// pairs) over a real written override controller, whose references name a live controller and
// live clips, overlaid with the input, or the input alone. Whatever it keeps must be usable
// without checks: the awake links it (or not), the effective and dependent lists have one entry
// per clip of the controller, the look-ups answer, the bindings build (or are null without a
// controller), and writing, reading and writing again gives the same bytes. A reference that
// names the override itself must not loop. Run with ASAN_OPTIONS=detect_leaks=0.
#include <cstddef>
#include <cstdint>

#include "Fuzz/ClassFuzzSupport.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/AnimatorOverrideController.h"
#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
struct OverrideFuzzWorld
{
    AnimatorController* controller = nullptr;
    dynamic_array<uint8_t> record{kMemDynamicArray};
};

const OverrideFuzzWorld& OverrideWorld()
{
    static OverrideFuzzWorld s_World = [] {
        OverrideFuzzWorld world;
        RuntimeAnimatorController::AnimationClipVector clips;
        const char* names[] = {"Walk", "Run", "Walk", "Jump"};
        for (const char* name : names)
        {
            auto* clip = static_cast<AnimationClip*>(
                Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
            clip->SetName(name);
            clips.emplace_back(clip);
        }
        world.controller = static_cast<AnimatorController*>(
            Object::Produce(AnimatorController::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        world.controller->SetAsset(tarvok::builder::BuildController(tarvok::builder::MakeLayeredControllerDesc(1, 1, 4),
                                                                    world.controller->GetAllocator()),
                                   clips);
        world.controller->AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
        auto* source = static_cast<AnimatorOverrideController*>(
            Object::Produce(AnimatorOverrideController::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        source->SetController(PPtr<RuntimeAnimatorController>(world.controller));
        source->SetClip(clips[0], clips[3]);
        source->SetClip(clips[1], PPtr<AnimationClip>());
        world.record = WriteObjectForFuzzing(*source);
        Object::DestroySingleObject(source);
        return world;
    }();
    return s_World;
}

void CheckUsable(AnimatorOverrideController& override)
{
    override.AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    const auto originals = override.GetOriginalClips();
    FuzzCheck(override.GetAnimationClips().size() == originals.size());
    FuzzCheck(override.GetDependentClips().size() == originals.size());
    for (const PPtr<AnimationClip>& clip : originals)
    {
        override.GetClip(clip, true);
        override.GetClip(clip, false);
    }
    for (const AnimationClipOverride& pair : override.GetOverrides())
        override.GetClip(pair.m_OriginalClip, true);
    override.StringFromID(1);
    tarvok::animation::AnimationSetBindings* bindings = override.GetAnimationSetBindings();
    FuzzCheck((bindings != nullptr) == (override.GetAsset() != nullptr));
    if (bindings != nullptr)
        FuzzCheck(bindings->m_AnimationSet->m_ClipCount == originals.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartRuntimeWithClassesForFuzzing({&Motion::RegisterClassID, &AnimationClip::RegisterClassID,
                                       &RuntimeAnimatorController::RegisterClassID, &AnimatorController::RegisterClassID,
                                       &AnimatorOverrideController::RegisterClassID});
    if (size < 1)
        return 0;
    FuzzStoredFormRoundTrip<AnimatorOverrideController>(StoredBytesFromFuzzInput(data, size, OverrideWorld().record),
                                                        CheckUsable);
    return 0;
}
