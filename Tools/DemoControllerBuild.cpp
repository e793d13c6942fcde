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
    StateMachineDesc machine;
    machine.states.push_back(dance);
    named(machine.name);
    named(dance.name);
    named(machine.name + "." + dance.name);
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

    auto* controller = static_cast<AnimatorController*>(
        Object::Produce(AnimatorController::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    controller->SetName("Dancer Controller");
    controller->SetAsset(BuildController(desc, controller->GetAllocator()), clips);
    controller->SetTOS(tos);
    return controller;
}

void DestroyDemoController(AnimatorController*& controller)
{
    if (controller != nullptr)
        Object::DestroySingleObject(controller);
    controller = nullptr;
}
