#include "Tools/DemoControllerBuild.h"

#include <string>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Tools/SkinnedDancerBuild.h"

AnimatorController* MakeDemoController(const std::vector<AnimationClip*>& dances)
{
    if (Object::ClassIDToClassRecord(AnimatorController::kClassID) == nullptr)
    {
        ORVEL_ERROR("Data build: the AnimatorController class is not registered; no demo controller is made");
        return nullptr;
    }
    if (dances.empty())
    {
        ORVEL_ERROR("Data build: no demo dances to build the demo controller over");
        return nullptr;
    }
    using namespace tarvok::builder;
    AnimatorController::TOSMap tos;
    const auto named = [&tos](const std::string& name) {
        const uint32_t id = NameID(name);
        tos.emplace(id, name);
        return id;
    };

    ControllerDesc desc;
    ParameterDesc speed;
    speed.name = "Speed";
    named(speed.name);
    desc.parameters.push_back(speed);

    std::vector<BlendChildDesc> children;
    RuntimeAnimatorController::AnimationClipVector clips;
    for (AnimationClip* dance : dances)
    {
        BlendChildDesc child;
        child.clipID = named(dance->GetName());
        child.threshold = static_cast<float>(children.size());
        children.push_back(child);
        // The blend tree's leaves are its children in order: one clip entry each.
        clips.emplace_back(dance);
    }
    StateDesc dance;
    dance.name = "Dance";
    dance.loop = true;
    dance.motions.push_back(MotionDesc::Blend1D(speed.name, children));
    // A second state of the same motion, "Hop", that the dance hands over to near the end of its
    // sixteenth cycle (half a minute in: the first seconds, which the tests check, stay in
    // "Dance"), and that hands back near the end of its first: the dancer's face smiles while it
    // hops.
    StateDesc hop = dance;
    hop.name = "Hop";
    for (uint32_t s = 0; s < 2; ++s)
    {
        StateDesc& from = s == 0 ? dance : hop;
        const StateDesc& to = s == 0 ? hop : dance;
        TransitionDesc handOver;
        handOver.destination = 1 - s;
        handOver.duration = 0.25f;
        handOver.id = named(from.name + " -> " + to.name);
        handOver.conditions.push_back({tarvok::kConditionModeExitTime, "", 0.0f, s == 0 ? 15.9f : 0.9f});
        from.transitions.push_back(handOver);
    }
    // Its blend tree's leaves are clip entries of their own, after the dance's.
    const RuntimeAnimatorController::AnimationClipVector danceClips = clips;
    clips.insert(clips.end(), danceClips.begin(), danceClips.end());
    StateMachineDesc machine;
    machine.states.push_back(dance);
    machine.states.push_back(hop);
    named(machine.name);
    named(dance.name);
    named(machine.name + "." + dance.name);
    named(hop.name);
    named(machine.name + "." + hop.name);
    desc.stateMachines.push_back(machine);
    // The layer's mask names every bone of the skinned dancer, so that it carries the root motion
    // of the avatar's root-motion bone (the hips) and still poses the whole body.
    LayerDesc layer;
    for (const DancerBone& bone : SkinnedDancerBones())
    {
        std::string path = bone.name;
        for (int parent = bone.parent; parent >= 0; parent = SkinnedDancerBones()[parent].parent)
            path = std::string(SkinnedDancerBones()[parent].name) + "/" + path;
        layer.maskedPaths.push_back(path);
    }
    desc.layers.push_back(layer);

    return MakeAnimatorController("Dancer Controller", desc, clips, tos);
}

AnimatorController* MakeAnimatorController(const char* name, const tarvok::builder::ControllerDesc& desc,
                                           const RuntimeAnimatorController::AnimationClipVector& clips,
                                           const std::map<uint32_t, std::string>& names)
{
    auto* controller = static_cast<AnimatorController*>(Object::Produce(AnimatorController::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (controller == nullptr)
        return nullptr;
    controller->SetName(name);
    controller->SetAsset(tarvok::builder::BuildController(desc, controller->GetAllocator()), clips);
    controller->SetTOS(names);
    return controller;
}

void DestroyDemoController(AnimatorController*& controller)
{
    if (controller != nullptr)
        Object::DestroySingleObject(controller);
    controller = nullptr;
}
