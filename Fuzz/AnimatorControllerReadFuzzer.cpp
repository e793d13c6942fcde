// Fuzzes the AnimatorController read pass: the controller constant, the table of strings and the
// clip list, over a real written controller (two layers of blend trees) overlaid with the input or
// the input alone. What it keeps must be playable without checks: every layer names a state
// machine it has, the clip list covers every leaf, the animation-set layout builds over it, and
// writing, reading and writing again gives the same bytes. Run with ASAN_OPTIONS=detect_leaks=0.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Fuzz/ClassFuzzSupport.h"
#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
const dynamic_array<uint8_t>& RealControllerRecord()
{
    static dynamic_array<uint8_t> s_Record = [] {
        auto* controller = static_cast<AnimatorController*>(
            Object::Produce(AnimatorController::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        controller->SetName("Dancer");
        RuntimeAnimatorController::AnimationClipVector clips;
        for (int i = 0; i < 8; ++i)
            clips.emplace_back(1000 + i);
        controller->SetAsset(tarvok::builder::BuildController(tarvok::builder::MakeLayeredControllerDesc(2, 2, 2),
                                                              controller->GetAllocator()),
                             clips);
        controller->SetTOS({{tarvok::builder::NameID("Speed"), "Speed"}, {tarvok::builder::NameID("Go"), "Go"}});
        dynamic_array<uint8_t> bytes = WriteObjectForFuzzing(*controller);
        Object::DestroySingleObject(controller);
        return bytes;
    }();
    return s_Record;
}

void CheckPlayable(AnimatorController& controller)
{
    tarvok::ControllerConstant* constant = controller.GetAsset();
    FuzzCheck(constant != nullptr);
    for (uint32_t l = 0; l < constant->m_LayerCount; ++l)
    {
        const tarvok::LayerConstant* layer = constant->GetLayer(l);
        FuzzCheck(layer != nullptr && constant->GetStateMachine(layer->m_StateMachineIndex) != nullptr);
    }
    const uint32_t clipCount = static_cast<uint32_t>(controller.GetAnimationClips().size());
    FuzzCheck(tarvok::ComputeLeafIndexOffsets(*constant) <= clipCount);
    // The layout over the clip list, every clip missing.
    tarvok::memory::ChainedAllocator allocator(4096);
    std::vector<tarvok::animation::AnimationSetClipSource> sources(clipCount);
    tarvok::animation::AnimationSetBindings* bindings =
        tarvok::animation::CreateAnimationSetBindings(constant, sources.data(), clipCount, allocator);
    FuzzCheck(bindings != nullptr && bindings->m_AnimationSet != nullptr);
    DescribeAnimatorController(controller);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartRuntimeWithClassesForFuzzing({&RuntimeAnimatorController::RegisterClassID, &AnimatorController::RegisterClassID});
    if (size < 1)
        return 0;
    FuzzStoredFormRoundTrip<AnimatorController>(StoredBytesFromFuzzInput(data, size, RealControllerRecord()),
                                                CheckPlayable);
    return 0;
}
