#pragma once
// Generic dancers for the animator manager's tests and benchmarks, made in code: an avatar of a
// given number of bones ("Hips" under the root, the others in a binary tree below it), animator
// clips that turn every bone about z (and lift the hips) with root-motion curves walking forward
// along z, a controller whose layers each play a 1D blend tree of the clips on "Speed", and game
// objects holding the full transform hierarchy with an Animator at the top.
//
// The avatar's hips are its root-motion bone, and every layer's skeleton mask weighs every bone,
// so layer 0 carries the root motion.

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipBuilder.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/AvatarBuilder.h"
#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Animator/CurveSlots.h"
#include "Runtime/Animator/Foundation/NamedConstantIDs.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace dancerfixture
{
// The bones: "Hips" first, bone i > 0 under bone (i − 1) / 2, each 0.1 above its parent.
inline std::vector<tarvok::animation::BoneDescription> DancerBones(int boneCount)
{
    std::vector<tarvok::animation::BoneDescription> bones;
    for (int i = 0; i < boneCount; ++i)
    {
        tarvok::animation::BoneDescription bone;
        bone.name = i == 0 ? "Hips" : "B" + std::to_string(i);
        bone.parent = i == 0 ? -1 : (i - 1) / 2;
        bone.local.t = tarvok::math::float4(0.0f, i == 0 ? 1.0f : 0.1f, 0.0f, 0.0f);
        bones.push_back(bone);
    }
    return bones;
}

inline AnimationCurve DancerCurve(float at0, float atHalf, float at1)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, at0, 0.0f, 0.0f));
    curve.AddKey(Keyframe(0.5f, atHalf, 0.0f, 0.0f));
    curve.AddKey(Keyframe(1.0f, at1, 0.0f, 0.0f));
    return curve;
}

// A loop of 1 s: every bone turns about z by up to `angle` radians and back, the hips rise by
// `lift` at half time, and the body walks `speed` units along z per second.
inline void BuildDancerClip(AnimationClip& clip, const std::vector<tarvok::animation::BoneDescription>& bones,
                            float angle, float lift, float speed)
{
    std::vector<AnimationCurve> curves;
    std::vector<GenericBinding> bindings;
    auto bind = [&](const std::string& path, uint32_t attribute) {
        GenericBinding binding;
        binding.path = tarvok::CRC32(path);
        binding.attribute = attribute;
        binding.classID = static_cast<uint16_t>(kTransformClassID);
        bindings.push_back(binding);
    };
    const float s = std::sin(angle / 2.0f);
    const float c = std::cos(angle / 2.0f);
    for (int b = 0; b < static_cast<int>(bones.size()); ++b)
    {
        bind(tarvok::animation::BonePath(bones, b), 2);
        curves.push_back(DancerCurve(0.0f, 0.0f, 0.0f));
        curves.push_back(DancerCurve(0.0f, 0.0f, 0.0f));
        curves.push_back(DancerCurve(0.0f, s, 0.0f));
        curves.push_back(DancerCurve(1.0f, c, 1.0f));
    }
    bind(tarvok::animation::BonePath(bones, 0), 1);
    curves.push_back(DancerCurve(0.0f, 0.0f, 0.0f));
    curves.push_back(DancerCurve(1.0f, 1.0f + lift, 1.0f));
    curves.push_back(DancerCurve(0.0f, 0.0f, 0.0f));
    // The root motion: forward along z, no turn (the seven motion slots).
    const uint32_t motionFirst = static_cast<uint32_t>(curves.size());
    AnimationCurve forward;
    forward.AddKey(Keyframe(0.0f, 0.0f, speed, speed));
    forward.AddKey(Keyframe(1.0f, speed, speed, speed));
    curves.push_back(DancerCurve(0.0f, 0.0f, 0.0f));
    curves.push_back(DancerCurve(0.0f, 0.0f, 0.0f));
    curves.push_back(forward);
    curves.push_back(DancerCurve(0.0f, 0.0f, 0.0f));
    curves.push_back(DancerCurve(0.0f, 0.0f, 0.0f));
    curves.push_back(DancerCurve(0.0f, 0.0f, 0.0f));
    curves.push_back(DancerCurve(1.0f, 1.0f, 1.0f));
    for (int slot = 0; slot < 7; ++slot)
    {
        GenericBinding binding;
        binding.attribute = static_cast<uint32_t>(tarvok::animation::kMotionSlotBegin + slot);
        binding.classID = static_cast<uint16_t>(kAnimatorClassID);
        binding.customType = 8;
        bindings.push_back(binding);
    }

    std::vector<const AnimationCurve*> pointers;
    for (const AnimationCurve& curve : curves)
        pointers.push_back(&curve);
    tarvok::animation::ClipCurveSet set;
    set.streamed = pointers.data();
    set.streamedCount = static_cast<uint32_t>(pointers.size());
    tarvok::memory::ChainedAllocator& allocator = clip.GetClipAllocator();
    allocator.Reset();
    allocator.Reserve(64 * 1024 + curves.size() * 1024);
    tarvok::animation::Clip* data = tarvok::animation::BuildClip(set, allocator);
    tarvok::animation::ClipMuscleConstant* constant = tarvok::animation::CreateClipMuscleConstant(data, allocator);
    constant->m_StartTime = 0.0f;
    constant->m_StopTime = 1.0f;
    constant->m_LoopTime = true;
    constant->m_KeepOriginalPositionY = false;
    for (int slot = 0; slot < 7; ++slot)
        constant->m_IndexArray[tarvok::animation::kMotionSlotBegin + slot] = static_cast<int32_t>(motionFirst + slot);
    clip.SetMuscleClip(constant, static_cast<uint32_t>(allocator.Position() - allocator.HeadBlock()->dataStart));
    clip.GetClipBindingConstant().genericBindings.clear();
    for (const GenericBinding& binding : bindings)
        clip.GetClipBindingConstant().genericBindings.push_back(binding);
    clip.SetAnimationType(AnimationClip::kGeneric);
}

// layerCount layers, each with its own machine of one looping state "Dance" playing a 1D blend of
// clipCount clips on "Speed" (thresholds 0, 1, 2, …); layer 1 on weighs 0.5. Every layer's
// skeleton mask holds every bone. The controller's clip list repeats the clips per layer.
// ikLayers: per layer whether it has the IK pass (missing entries: on).
inline tarvok::builder::ControllerDesc DancerControllerDesc(const std::vector<tarvok::animation::BoneDescription>& bones,
                                                            int layerCount, int clipCount,
                                                            const std::vector<bool>& ikLayers = {})
{
    using namespace tarvok::builder;
    ControllerDesc desc;
    desc.parameters = {{"Speed", tarvok::kFloatType, 0.5f}};
    std::vector<std::string> paths;
    for (int b = 0; b < static_cast<int>(bones.size()); ++b)
        paths.push_back(tarvok::animation::BonePath(bones, b));
    for (int l = 0; l < layerCount; ++l)
    {
        std::vector<BlendChildDesc> children;
        for (int c = 0; c < clipCount; ++c)
        {
            BlendChildDesc child;
            child.clipID = static_cast<uint32_t>(c);
            child.threshold = static_cast<float>(c);
            children.push_back(child);
        }
        StateMachineDesc machine;
        machine.name = "Layer" + std::to_string(l);
        StateDesc state;
        state.name = "Dance";
        state.loop = true;
        state.motions = {clipCount == 1 ? MotionDesc::Clip(0) : MotionDesc::Blend1D("Speed", children)};
        machine.states = {state};
        desc.stateMachines.push_back(machine);
        LayerDesc layer;
        layer.stateMachineIndex = static_cast<uint32_t>(l);
        layer.defaultWeight = l == 0 ? 1.0f : 0.5f;
        layer.ikPass = static_cast<size_t>(l) < ikLayers.size() ? ikLayers[static_cast<size_t>(l)] : true;
        layer.maskedPaths = paths;
        desc.layers.push_back(layer);
    }
    return desc;
}

template <class T>
T* ProduceAsset(std::vector<int>& ids, const char* name)
{
    auto* object = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    object->SetName(name);
    ids.push_back(object->GetInstanceID());
    return object;
}

// The assets every dancer of one kind shares.
struct DancerAssets
{
    std::vector<int> ids; // every asset, destroyed by instance id
    std::vector<tarvok::animation::BoneDescription> bones;
    Avatar* avatar = nullptr;
    AnimatorController* controller = nullptr;
    std::vector<AnimationClip*> clips;

    // A generic dancer of boneCount bones; rootMotion: the hips are the avatar's root-motion bone.
    void Build(int boneCount, int layerCount, int clipCount, bool rootMotion = true)
    {
        Build(DancerBones(boneCount), false, layerCount, clipCount, rootMotion, {});
    }
    void Build(std::vector<tarvok::animation::BoneDescription> hierarchy, bool humanoid, int layerCount, int clipCount,
               bool rootMotion, const std::vector<bool>& ikLayers)
    {
        bones = std::move(hierarchy);
        avatar = ProduceAsset<Avatar>(ids, "Dancer Avatar");
        tarvok::animation::BuildAvatar(*avatar, bones, humanoid);
        if (rootMotion && !humanoid && avatar->GetAsset() != nullptr)
            avatar->GetAsset()->m_RootMotionBoneIndex = 1;
        for (int c = 0; c < clipCount; ++c)
        {
            AnimationClip* clip = ProduceAsset<AnimationClip>(ids, ("Dance " + std::to_string(c)).c_str());
            BuildDancerClip(*clip, bones, 0.2f * static_cast<float>(c + 1), 0.05f * static_cast<float>(c), 1.0f + c);
            clips.push_back(clip);
        }
        controller = ProduceAsset<AnimatorController>(ids, "Dancer Controller");
        RuntimeAnimatorController::AnimationClipVector list;
        for (int l = 0; l < layerCount; ++l)
            for (AnimationClip* clip : clips)
                list.emplace_back(clip);
        controller->SetAsset(tarvok::builder::BuildController(DancerControllerDesc(bones, layerCount, clipCount, ikLayers),
                                                              controller->GetAllocator()),
                             list);
        controller->AwakeAfterLoad(kAwakeMadeFromCode);
    }

    void Destroy()
    {
        for (int id : ids)
            if (Object* object = Object::IDToPointer(id))
                Object::DestroySingleObject(object);
        ids.clear();
        clips.clear();
        avatar = nullptr;
        controller = nullptr;
    }
};

// A dancer: the root game object with a Transform and an Animator (plus extra components), and
// one child game object per bone. Returns the animator.
inline Animator& MakeDancer(const DancerAssets& assets, const char* name, std::vector<int>& gameObjectIDs,
                            std::initializer_list<const char*> extraComponents = {})
{
    GameObject* root = CreateGameObjectWithComponents(name, {"Transform", "Animator"});
    for (const char* extra : extraComponents)
        AddComponentByName(*root, extra);
    gameObjectIDs.push_back(root->GetInstanceID());
    std::vector<Transform*> transforms;
    for (const auto& bone : assets.bones)
    {
        GameObject* child = CreateGameObjectWithComponents(bone.name.c_str(), {"Transform"});
        Transform* parent = bone.parent < 0 ? root->GetTransformPtr() : transforms[static_cast<size_t>(bone.parent)];
        child->GetTransformPtr()->SetParent(parent);
        child->GetTransformPtr()->SetLocalPosition(Vector3f(bone.local.t.x, bone.local.t.y, bone.local.t.z));
        transforms.push_back(child->GetTransformPtr());
    }
    auto& animator = *static_cast<Animator*>(root->GetComponentExactClassID(kAnimatorClassID));
    animator.SetAvatar(assets.avatar);
    animator.SetRuntimeAnimatorController(assets.controller);
    return animator;
}
} // namespace dancerfixture
