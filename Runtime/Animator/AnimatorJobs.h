#pragma once
// The animator's evaluation jobs as plain records: one AnimatorJobRecord per animator and batch
// names everything a job reads (the avatar and controller constants, the scene's value binding)
// and writes (the avatar's input, output, memory and workspace, the controller memory, the
// animation-set memory, the scene and avatar bindings, the target-matching request, the frame's
// root delta). The manager fills the records from its animators on the main thread, checks each
// once with the job's Ready function, runs the batch and keeps the records in its pass lists; a
// job touches nothing but what its record names (and the local position, rotation and scale of the
// transforms its bindings name), so a test can run one over data of its own.

#include "Runtime/Core/Vector3f.h"

class Animator;
class Transform;
struct MatchTargetRequest;

namespace tarvok
{
struct ControllerConstant;
namespace animation
{
struct AnimationSetMemory;
struct AvatarBinding;
struct AvatarConstant;
struct AvatarInput;
struct AvatarMemory;
struct AvatarOutput;
struct AvatarWorkspace;
struct ControllerMemory;
struct SceneBinding;
} // namespace animation
} // namespace tarvok

struct AnimatorJobRecord
{
    // Read.
    const tarvok::animation::AvatarConstant* avatarConstant = nullptr;
    const tarvok::ControllerConstant* controllerConstant = nullptr;
    // Read and written.
    tarvok::animation::AvatarInput* avatarInput = nullptr;
    tarvok::animation::AvatarOutput* avatarOutput = nullptr;
    tarvok::animation::AvatarMemory* avatarMemory = nullptr;
    tarvok::animation::AvatarWorkspace* avatarWorkspace = nullptr;
    tarvok::animation::ControllerMemory* controllerMemory = nullptr;
    tarvok::animation::AnimationSetMemory* animationSetMemory = nullptr; // per-clip read states
    tarvok::animation::SceneBinding* sceneBinding = nullptr;             // its transforms get the final values
    tarvok::animation::AvatarBinding* avatarBinding = nullptr;           // its transforms get a human's pose
    MatchTargetRequest* matchTarget = nullptr;                           // the controller pass moves it on
    // Written by the controller pass: the frame's root delta in world space.
    Vector3f* deltaPosition = nullptr;
    // The animator's own transform (the final pose writes the scene values relative to it).
    Transform* ownTransform = nullptr;
    // Whether the animator drives a transform hierarchy (else the final pose goes to the avatar's
    // skeleton pose only).
    bool hasTransformHierarchy = false;
};

// The record of what the animator holds now.
AnimatorJobRecord MakeAnimatorJobRecord(Animator& animator);

// Whether a record holds what the job needs; the batch runs a job only on a record that passed.
bool ControllerPassJobReady(const AnimatorJobRecord& record);
bool HumanPoseJobReady(const AnimatorJobRecord& record);
bool IKJobReady(const AnimatorJobRecord& record);
bool FinalPoseJobReady(const AnimatorJobRecord& record);

// The jobs; the user data is an AnimatorJobRecord that passed the job's Ready function.
// The controller pass: state machines, layers, blend trees, clip sampling, target matching and
// root-motion integration; the root delta starts at zero.
void* ControllerPassJob(void* record);
// A human's skeleton pose from its muscles.
void* HumanPoseJob(void* record);
// The IK solve and retarget, when the workspace has one pending.
void* IKJob(void* record);
// The final pose into the scene's transforms (or the skeleton pose), when one is pending.
void* FinalPoseJob(void* record);
