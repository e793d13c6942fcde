#include "Tools/DemoHumanoidBuild.h"

#include <cmath>
#include <functional>
#include <string>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipBuilder.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/AvatarBuilder.h"
#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Animator/CurveSlots.h"
#include "Runtime/Animator/Foundation/NamedConstantIDs.h"
#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/HumanSolver.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DemoAnimatorBuild.h"
#include "Tools/DemoControllerBuild.h"
#include "Tools/DemoMeshesBuild.h"
#include "Tools/SerializedFileWriter.h"
#include "Tools/SkinnedDancerBuild.h"

namespace
{
constexpr float kHumanoidFullTurn = 6.28318530718f;
constexpr float kHumanoidDanceLength = 2.0f;
constexpr int kHumanoidDanceKeys = 25;
// Where the humanoid stands: on the floor at the front right, turned half round from the avatar's
// +z so that it faces the PhotoBooth camera (at the origin, looking along +z), at a size beside
// the skinned dancer's.
constexpr Vector3f kHumanoidPosition(2.1f, -1.0f, 4.0f);
constexpr float kHumanoidTurnDegrees = 180.0f;
constexpr float kHumanoidScale = 0.75f;

using HumanoidSignal = std::function<float(float)>;

// A looping curve of the signal (one value a key, slopes from the signal's difference quotient).
AnimationCurve SampleHumanoidSignal(const HumanoidSignal& signal)
{
    AnimationCurve curve;
    const float step = kHumanoidDanceLength / static_cast<float>(kHumanoidDanceKeys - 1);
    for (int k = 0; k < kHumanoidDanceKeys; ++k)
    {
        const float time = step * static_cast<float>(k);
        const float slope = (signal(time + 0.001f) - signal(time - 0.001f)) / 0.002f;
        curve.AddKey(Keyframe(time, signal(time), slope, slope));
    }
    return curve;
}

// A sine of the dance's beat (beats per clip), amplitude and phase in turns.
HumanoidSignal HumanoidWave(float centre, float amplitude, float beats, float phase = 0.0f)
{
    return [=](float time) {
        return centre + amplitude * std::sin(kHumanoidFullTurn * (beats * time / kHumanoidDanceLength + phase));
    };
}

// The demo humanoid's rest places in its own space (its bones unrotated at rest).
std::vector<Vector3f> HumanoidRestPlaces(const std::vector<tarvok::animation::BoneDescription>& bones)
{
    std::vector<Vector3f> places;
    for (const auto& bone : bones)
    {
        Vector3f place(bone.local.t.x, bone.local.t.y, bone.local.t.z);
        if (bone.parent >= 0)
            place = place + places[static_cast<size_t>(bone.parent)];
        places.push_back(place);
    }
    return places;
}

// The body centre of the rest pose as the engine finds it (the human's mass centre, in the
// avatar's space): the root the dances hold, so that the legs reach the floor as they stand at rest.
Vector3f HumanoidBodyCentre(const std::vector<tarvok::animation::BoneDescription>& bones)
{
    tarvok::memory::ChainedAllocator allocator(256 * 1024);
    const tarvok::animation::AvatarConstant* avatar = tarvok::animation::BuildHumanoidAvatarConstant(bones, "", allocator);
    if (avatar == nullptr || avatar->m_Human.IsNull() || !tarvok::human::HumanIsValid(*avatar->m_Human))
        return Vector3f(0.0f, 0.0f, 0.0f);
    const tarvok::human::Human& human = *avatar->m_Human;
    tarvok::skeleton::SkeletonPose* global = tarvok::skeleton::CreateSkeletonPose(*human.m_Skeleton, allocator);
    tarvok::skeleton::SkeletonPoseComputeGlobal(*human.m_Skeleton, *human.m_SkeletonPose, *global);
    const tarvok::math::float4 centre = tarvok::human::HumanComputeMassCenter(human, *global);
    return Vector3f(centre.x, centre.y, centre.z);
}

struct HumanoidSlotSignal
{
    int slot;
    HumanoidSignal signal;
};

tarvok::math::xform HumanoidRootStart();

// The clip of the slot signals: streamed curves, one animator binding per slot, looping.
bool AttachHumanoidAnimatorData(AnimationClip& clip, const std::vector<HumanoidSlotSignal>& signals)
{
    std::vector<AnimationCurve> curves;
    std::vector<GenericBinding> bindings;
    for (const HumanoidSlotSignal& entry : signals)
    {
        const char* slotName = tarvok::animation::GetCurveSlotName(entry.slot);
        if (slotName[0] == '\0')
        {
            ORVEL_ERROR("Data build: the animator's curve slots are not named; \"%s\" gets no muscle curves", clip.GetName());
            return false;
        }
        curves.push_back(SampleHumanoidSignal(entry.signal));
        GenericBinding binding;
        binding.path = 0;
        binding.attribute = tarvok::CRC32(std::string_view(slotName));
        binding.classID = static_cast<uint16_t>(kAnimatorClassID);
        binding.customType = tarvok::animation::kMuscleCurveCustomType;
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
    // One block for the whole constant, so that the stored size reserves it again on loading.
    allocator.Reserve(64 * 1024 + 4 * curves.size() * 600);
    tarvok::animation::Clip* data = tarvok::animation::BuildClip(set, allocator);
    tarvok::animation::ClipMuscleConstant* constant =
        data != nullptr ? tarvok::animation::CreateClipMuscleConstant(data, allocator) : nullptr;
    if (constant == nullptr || allocator.HeadBlock() != allocator.CurrentBlock())
    {
        ORVEL_ERROR("Data build: the animator data of the humanoid dance \"%s\" could not be made", clip.GetName());
        allocator.Reset();
        return false;
    }
    constant->m_StartTime = 0.0f;
    constant->m_StopTime = kHumanoidDanceLength;
    constant->m_LoopTime = true;
    constant->m_StartX = HumanoidRootStart();
    for (size_t c = 0; c < signals.size(); ++c)
        constant->m_IndexArray[signals[c].slot] = static_cast<int32_t>(c);
    clip.SetMuscleClip(constant, static_cast<uint32_t>(allocator.Position() - allocator.HeadBlock()->dataStart));
    clip.GetClipBindingConstant().genericBindings.clear();
    for (const GenericBinding& binding : bindings)
        clip.GetClipBindingConstant().genericBindings.push_back(binding);
    clip.SetAnimationType(AnimationClip::kHumanoid);
    return true;
}

// The root of both dances: the body centre of the rest pose, no turn; and the feet's goals where
// the rest pose puts them, relative to that root (the knees' bend lowers the feet, the IK pass
// plants them back on the floor). A foot's goal lies a foot's length ahead of its ankle along the
// goal's x axis, where the engine takes it off again.
std::vector<HumanoidSlotSignal> HumanoidRoot()
{
    using namespace tarvok::animation;
    const std::vector<BoneDescription> bones = DemoHumanoidHierarchy();
    const Vector3f centre = HumanoidBodyCentre(bones);
    const std::vector<Vector3f> places = HumanoidRestPlaces(bones);
    std::vector<HumanoidSlotSignal> signals = {
        {kRootSlotBegin + 0, [](float) { return 0.0f; }},
        {kRootSlotBegin + 1, [centre](float) { return centre.y; }},
        {kRootSlotBegin + 2, [](float) { return 0.0f; }},
        {kRootSlotBegin + 3, [](float) { return 0.0f; }},
        {kRootSlotBegin + 4, [](float) { return 0.0f; }},
        {kRootSlotBegin + 5, [](float) { return 0.0f; }},
        {kRootSlotBegin + 6, [](float) { return 1.0f; }},
    };
    for (const int goal : {tarvok::human::kLeftFootGoal, tarvok::human::kRightFootGoal})
    {
        const int footBone = goal == tarvok::human::kLeftFootGoal ? tarvok::human::kLeftFoot : tarvok::human::kRightFoot;
        int foot = -1, toes = -1;
        for (size_t b = 0; b < bones.size(); ++b)
        {
            if (bones[b].humanBone == footBone)
                foot = static_cast<int>(b);
            if (foot >= 0 && toes < 0 && bones[b].parent == foot)
                toes = static_cast<int>(b);
        }
        if (foot < 0)
            continue;
        const float length = toes >= 0 ? Magnitude(places[static_cast<size_t>(toes)] - places[static_cast<size_t>(foot)]) : 0.05f;
        const Vector3f goal3 = places[static_cast<size_t>(foot)] - Vector3f(0.0f, centre.y, 0.0f) + Vector3f(length, 0.0f, 0.0f);
        const int slot = kGoalSlotBegin + 7 * goal;
        const float values[7] = {goal3.x, goal3.y, goal3.z, 0.0f, 0.0f, 0.0f, 1.0f};
        for (int i = 0; i < 7; ++i)
        {
            const float value = values[i];
            signals.push_back({slot + i, [value](float) { return value; }});
        }
    }
    return signals;
}

// The start of the dances' root: where the root stands at time 0 (the root keeps its height in
// the pose, the motion takes only what moves from there).
tarvok::math::xform HumanoidRootStart()
{
    tarvok::math::xform start;
    start.t = tarvok::math::float4(0.0f, HumanoidBodyCentre(tarvok::animation::DemoHumanoidHierarchy()).y, 0.0f, 0.0f);
    return start;
}

std::vector<HumanoidSlotSignal> GrooveSignals()
{
    using tarvok::animation::kMuscleSlotBegin;
    std::vector<HumanoidSlotSignal> signals = HumanoidRoot();
    const std::vector<HumanoidSlotSignal> muscles = {
        {kMuscleSlotBegin + 0, HumanoidWave(0.1f, 0.15f, 4.0f)},         // Spine Front-Back
        {kMuscleSlotBegin + 1, HumanoidWave(0.0f, 0.3f, 2.0f)},          // Spine Left-Right
        {kMuscleSlotBegin + 4, HumanoidWave(0.0f, 0.3f, 2.0f, 0.5f)},    // Chest Left-Right
        {kMuscleSlotBegin + 9, HumanoidWave(0.0f, 0.3f, 4.0f)},          // Head Nod Down-Up
        {kMuscleSlotBegin + 18, HumanoidWave(0.1f, 0.35f, 2.0f)},        // Left Upper Leg Front-Back
        {kMuscleSlotBegin + 21, HumanoidWave(0.6f, 0.3f, 2.0f, 0.25f)},  // Left Lower Leg Stretch
        {kMuscleSlotBegin + 26, HumanoidWave(0.1f, 0.35f, 2.0f, 0.5f)},  // Right Upper Leg Front-Back
        {kMuscleSlotBegin + 29, HumanoidWave(0.6f, 0.3f, 2.0f, 0.75f)},  // Right Lower Leg Stretch
        // The arms' frames have z up: Down-Up swings an arm forward and back, Front-Back lowers it
        // from the rest pose's T (negative on the left, positive on the right).
        {kMuscleSlotBegin + 36, HumanoidWave(0.0f, 0.5f, 2.0f, 0.5f)},   // Left Arm Down-Up
        {kMuscleSlotBegin + 37, HumanoidWave(-1.6f, 0.3f, 2.0f, 0.5f)},  // Left Arm Front-Back
        {kMuscleSlotBegin + 39, HumanoidWave(0.5f, 0.3f, 4.0f)},         // Left Forearm Stretch
        {kMuscleSlotBegin + 45, HumanoidWave(0.0f, 0.5f, 2.0f)},         // Right Arm Down-Up
        {kMuscleSlotBegin + 46, HumanoidWave(1.6f, -0.3f, 2.0f)},        // Right Arm Front-Back
        {kMuscleSlotBegin + 48, HumanoidWave(0.5f, 0.3f, 4.0f, 0.5f)},   // Right Forearm Stretch
    };
    signals.insert(signals.end(), muscles.begin(), muscles.end());
    return signals;
}

std::vector<HumanoidSlotSignal> ReachSignals()
{
    using tarvok::animation::kMuscleSlotBegin;
    std::vector<HumanoidSlotSignal> signals = HumanoidRoot();
    const std::vector<HumanoidSlotSignal> muscles = {
        {kMuscleSlotBegin + 2, HumanoidWave(0.0f, 0.4f, 1.0f)},          // Spine Twist Left-Right
        {kMuscleSlotBegin + 5, HumanoidWave(0.0f, 0.5f, 1.0f)},          // Chest Twist Left-Right
        {kMuscleSlotBegin + 11, HumanoidWave(0.0f, 0.4f, 1.0f, 0.5f)},   // Head Turn Left-Right
        {kMuscleSlotBegin + 18, HumanoidWave(0.3f, 0.2f, 2.0f)},         // Left Upper Leg Front-Back
        {kMuscleSlotBegin + 21, HumanoidWave(0.5f, 0.4f, 2.0f)},         // Left Lower Leg Stretch
        {kMuscleSlotBegin + 26, HumanoidWave(0.3f, 0.2f, 2.0f)},         // Right Upper Leg Front-Back
        {kMuscleSlotBegin + 29, HumanoidWave(0.5f, 0.4f, 2.0f)},         // Right Lower Leg Stretch
        // Each arm from beside the body to above the head and back, in turn (Front-Back in the
        // arms' frames, see Groove).
        {kMuscleSlotBegin + 37, HumanoidWave(0.2f, 1.8f, 1.0f)},         // Left Arm Front-Back
        {kMuscleSlotBegin + 39, HumanoidWave(0.7f, 0.3f, 1.0f)},         // Left Forearm Stretch
        {kMuscleSlotBegin + 46, HumanoidWave(-0.2f, -1.8f, 1.0f, 0.5f)}, // Right Arm Front-Back
        {kMuscleSlotBegin + 48, HumanoidWave(0.7f, 0.3f, 1.0f, 0.5f)},   // Right Forearm Stretch
    };
    signals.insert(signals.end(), muscles.begin(), muscles.end());
    return signals;
}

constexpr const char* kHumanoidStateNames[2] = {"Groove", "Reach"};
} // namespace

std::vector<AnimationClip*> MakeHumanoidDances()
{
    std::vector<AnimationClip*> clips;
    if (Object::ClassIDToClassRecord(AnimationClip::kClassID) == nullptr)
    {
        ORVEL_ERROR("Data build: the AnimationClip class is not registered; no humanoid dance is made");
        return clips;
    }
    const std::vector<HumanoidSlotSignal> dances[2] = {GrooveSignals(), ReachSignals()};
    for (int d = 0; d < 2; ++d)
    {
        auto* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        clip->SetName(kHumanoidStateNames[d]);
        clip->SetSampleRate(30.0f);
        clip->SetBounds(AABB(Vector3f(0.0f, 0.9f, 0.0f), Vector3f(0.9f, 0.9f, 0.3f)));
        if (!AttachHumanoidAnimatorData(*clip, dances[d]))
        {
            Object::DestroySingleObject(clip);
            for (AnimationClip* made : clips)
                Object::DestroySingleObject(made);
            clips.clear();
            return clips;
        }
        clips.push_back(clip);
    }
    return clips;
}

AnimatorController* MakeHumanoidController(const std::vector<AnimationClip*>& dances)
{
    if (Object::ClassIDToClassRecord(AnimatorController::kClassID) == nullptr || dances.size() != 2)
    {
        ORVEL_ERROR("Data build: the humanoid controller needs the AnimatorController class and both humanoid dances");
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

    StateMachineDesc machine;
    named(machine.name);
    RuntimeAnimatorController::AnimationClipVector clips;
    for (uint32_t s = 0; s < 2; ++s)
    {
        StateDesc state;
        state.name = kHumanoidStateNames[s];
        state.loop = true;
        state.motions.push_back(MotionDesc::Clip(named(dances[s]->GetName())));
        clips.emplace_back(dances[s]);
        // Near the end of each cycle the dance hands over to the other one.
        TransitionDesc handOver;
        handOver.destination = 1 - s;
        handOver.duration = 0.25f;
        handOver.id = named(std::string(kHumanoidStateNames[s]) + " -> " + kHumanoidStateNames[1 - s]);
        handOver.conditions.push_back({tarvok::kConditionModeExitTime, "", 0.0f, 0.9f});
        state.transitions.push_back(handOver);
        named(state.name);
        named(machine.name + "." + state.name);
        machine.states.push_back(state);
    }
    desc.stateMachines.push_back(machine);
    LayerDesc layer;
    layer.ikPass = true; // the script's feet and look-at, in OnAnimatorIK
    desc.layers.push_back(layer);

    return MakeAnimatorController("Humanoid Controller", desc, clips, tos);
}

bool AddHumanoidDancer(SerializedFileWriter& writer, Shader* diffuse, const std::vector<Object*>& madeObjects,
                       Avatar* avatar, AnimatorController* controller, std::vector<Object*>& made)
{
    if (Object::ClassIDToString(SkinnedMeshRenderer::kClassID)[0] == '\0')
        return false;
    const std::vector<tarvok::animation::BoneDescription> bones = tarvok::animation::DemoHumanoidHierarchy();
    const std::vector<Vector3f> places = HumanoidRestPlaces(bones);
    std::vector<FigureBone> figure;
    int head = -1;
    for (size_t b = 0; b < bones.size(); ++b)
    {
        const int human = bones[b].humanBone;
        // The body's segments; the fingers, eyes and the ponytail are too small to draw.
        float thickness = human < 0 || human >= tarvok::human::kBodyBoneCount ? 0.0f : 0.045f;
        if (human == tarvok::human::kHead)
            head = static_cast<int>(b);
        if (human == tarvok::human::kLeftHand || human == tarvok::human::kRightHand || human == tarvok::human::kNeck)
            thickness = 0.035f;
        if (human == tarvok::human::kSpine || human == tarvok::human::kChest)
            thickness = 0.09f;
        figure.push_back({bones[b].parent, places[b], thickness});
    }
    Mesh* mesh = MakeBlockFigure("Dancer Humanoid Body", figure, head, 0.11f);
    if (mesh == nullptr)
        return false;
    made.push_back(mesh);
    // Each bone's hash is that of its path from the avatar root, as the avatar's skeleton ids are.
    std::vector<uint32_t> hashes;
    for (size_t b = 0; b < bones.size(); ++b)
        hashes.push_back(tarvok::CRC32(std::string_view(tarvok::animation::BonePath(bones, static_cast<int>(b)))));
    mesh->SetBoneNameHashes(hashes, hashes[0]);
    int32_t nextLocalID = static_cast<int32_t>(writer.GetObjectCount()) + 1;
    if (!writer.AddObject(mesh, nextLocalID++))
    {
        ORVEL_ERROR("Data build: the humanoid dancer's mesh could not be added to \"mainData\"");
        return false;
    }

    GameObject* dancer = CreateGameObjectWithComponentIDs("Dancer Humanoid", {SkinnedMeshRenderer::kClassID});
    if (dancer == nullptr)
        return false;
    made.push_back(dancer);
    dancer->SetLayer(8); // the dancers' layer
    Transform* root = dancer->GetTransformPtr();
    // It waits in the wings (the origin, unturned): its script places it on its mark and turns it
    // to the camera when it starts.
    root->SetLocalScale(Vector3f(kHumanoidScale, kHumanoidScale, kHumanoidScale));
    auto* renderer = static_cast<SkinnedMeshRenderer*>(dancer->GetComponentExactClassID(SkinnedMeshRenderer::kClassID));
    SetUpDancerRenderer(writer, *renderer, mesh, diffuse, "Dancer Humanoid", ColorRGBAf(0.9f, 0.9f, 0.95f, 1.0f), made,
                        nextLocalID);

    std::vector<GameObject*> boneObjects;
    std::vector<PPtr<Transform>> boneTransforms;
    for (const auto& bone : bones)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(bone.name.c_str(), {});
        if (gameObject == nullptr)
            return false;
        Transform* parent = bone.parent < 0 ? root : boneObjects[static_cast<size_t>(bone.parent)]->GetTransformPtr();
        // Re-parenting keeps the world pose: the local placement is set after it.
        gameObject->GetTransformPtr()->SetParent(parent);
        gameObject->GetTransformPtr()->SetLocalPosition(Vector3f(bone.local.t.x, bone.local.t.y, bone.local.t.z));
        gameObject->GetTransformPtr()->SetLocalScale(Vector3f(1, 1, 1));
        boneObjects.push_back(gameObject);
        boneTransforms.push_back(PPtr<Transform>(gameObject->GetTransformPtr()));
    }
    renderer->SetBones(boneTransforms);
    renderer->SetRootBone(boneTransforms[0]);
    // The script sets the feet and the look-at in the animator's IK pass.
    if (!AddDancerControllerScript(*dancer, madeObjects, 1, &kHumanoidPosition, kHumanoidTurnDegrees))
        return false;

    bool added = writer.AddObject(dancer, nextLocalID++);
    for (int i = 0; i < dancer->GetComponentCount(); ++i)
        added &= writer.AddObject(dancer->GetComponentAtIndex(i), nextLocalID++);
    for (GameObject* bone : boneObjects)
    {
        added &= writer.AddObject(bone, nextLocalID++);
        for (int i = 0; i < bone->GetComponentCount(); ++i)
            added &= writer.AddObject(bone->GetComponentAtIndex(i), nextLocalID++);
    }
    if (!added)
    {
        ORVEL_ERROR("Data build: the humanoid dancer could not be added to \"mainData\"");
        return false;
    }
    return AddDancerAnimator(writer, *dancer, avatar, controller, false);
}

GameObject* MakeHumanoidModel(const char* name, float bodyScale, const ColorRGBAf& tint, Shader* diffuse, Avatar* avatar,
                              std::vector<Object*>& made)
{
    if (Object::ClassIDToString(SkinnedMeshRenderer::kClassID)[0] == '\0' || Object::ClassIDToClassRecord(Animator::kClassID) == nullptr)
    {
        ORVEL_ERROR("Data build: the humanoid model \"%s\" needs the SkinnedMeshRenderer and Animator classes", name);
        return nullptr;
    }
    const std::vector<tarvok::animation::BoneDescription> bones = tarvok::animation::DemoHumanoidHierarchy();
    const std::vector<Vector3f> places = HumanoidRestPlaces(bones);
    std::vector<FigureBone> figure;
    int head = -1;
    for (size_t b = 0; b < bones.size(); ++b)
    {
        const int human = bones[b].humanBone;
        float thickness = human < 0 || human >= tarvok::human::kBodyBoneCount ? 0.0f : 0.045f;
        if (human == tarvok::human::kHead)
            head = static_cast<int>(b);
        if (human == tarvok::human::kLeftHand || human == tarvok::human::kRightHand || human == tarvok::human::kNeck)
            thickness = 0.035f;
        if (human == tarvok::human::kSpine || human == tarvok::human::kChest)
            thickness = 0.09f;
        figure.push_back({bones[b].parent, places[b], thickness * bodyScale});
    }
    GameObject* model = CreateGameObjectWithComponentIDs(name, {SkinnedMeshRenderer::kClassID});
    if (model == nullptr)
        return nullptr;
    made.push_back(model);
    Mesh* mesh = MakeBlockFigure((std::string(name) + " Body").c_str(), figure, head, 0.11f * bodyScale);
    if (mesh == nullptr)
        return nullptr;
    made.push_back(mesh);
    std::vector<uint32_t> hashes;
    for (size_t b = 0; b < bones.size(); ++b)
        hashes.push_back(tarvok::CRC32(std::string_view(tarvok::animation::BonePath(bones, static_cast<int>(b)))));
    mesh->SetBoneNameHashes(hashes, hashes[0]);
    model->SetLayer(8); // the dancers' layer
    Transform* root = model->GetTransformPtr();
    root->SetLocalScale(Vector3f(kHumanoidScale, kHumanoidScale, kHumanoidScale));
    auto* renderer = static_cast<SkinnedMeshRenderer*>(model->GetComponentExactClassID(SkinnedMeshRenderer::kClassID));
    renderer->SetMesh(mesh);
    renderer->SetQuality(4);
    renderer->SetUpdateWhenOffscreen(true);
    renderer->SetReceiveShadows(false);
    if (diffuse != nullptr)
        if (Material* material = Material::CreateWithShader(diffuse, 0))
        {
            material->SetName(name);
            material->GetSavedProperties().m_Colors[FastPropertyName("_Color")] = tint;
            made.push_back(material);
            renderer->SetMaterialCount(static_cast<int>(mesh->GetSubMeshCount()));
            for (int m = 0; m < renderer->GetMaterialCount(); ++m)
                renderer->SetMaterial(PPtr<Material>(material), m);
        }
    std::vector<GameObject*> boneObjects;
    std::vector<PPtr<Transform>> boneTransforms;
    for (const auto& bone : bones)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(bone.name.c_str(), {});
        if (gameObject == nullptr)
            return nullptr;
        Transform* parent = bone.parent < 0 ? root : boneObjects[static_cast<size_t>(bone.parent)]->GetTransformPtr();
        gameObject->GetTransformPtr()->SetParent(parent);
        gameObject->GetTransformPtr()->SetLocalPosition(Vector3f(bone.local.t.x, bone.local.t.y, bone.local.t.z));
        gameObject->GetTransformPtr()->SetLocalScale(Vector3f(1, 1, 1));
        boneObjects.push_back(gameObject);
        boneTransforms.push_back(PPtr<Transform>(gameObject->GetTransformPtr()));
    }
    renderer->SetBones(boneTransforms);
    renderer->SetRootBone(boneTransforms[0]);
    auto* animator = static_cast<Animator*>(Object::Produce(Animator::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (animator == nullptr)
        return nullptr;
    animator->Reset();
    animator->SetCullingMode(Animator::kCullAlwaysAnimate);
    animator->SetUpdateMode(Animator::kUpdateNormal);
    animator->SetApplyRootMotion(false);
    animator->SetHasTransformHierarchy(true);
    model->AddComponentInternal(animator);
    animator->SetAvatar(avatar);
    return model;
}
