#pragma once
// Animator (class id 95, base Behaviour): plays a runtime animator controller on its game object
// and the hierarchy below it. It ties an Avatar (skeleton, optional human), a controller
// (RuntimeAnimatorController) and the transforms below its game object together, and builds from
// them one runtime set: constants, memories, workspaces, outputs and scene bindings
// (AnimatorMemory.h, AnimatorSceneBinding.h, AnimationSetMemory.h), carved from the animator's own
// allocator. The animator manager (AnimatorManager.h) evaluates every listed animator each frame
// (or each fixed step) through that set; scripts steer it between evaluations (parameters, states,
// IK goals, target matching).
//
// The set is built lazily: Rebind builds it (only while the game object is active in the
// hierarchy), ClearBindings empties it (on "OnDidModifyAnimatorController", "OnDidModifyMotion",
// "OnDidModifyAvatar", on deactivation), and whatever needs it next calls EnsureBound. Set-up
// never reports: without an avatar the animator makes an empty avatar constant of its own; without
// a usable controller the controller half stays empty and the animator is passed over.
//
// Culling: with culling mode 1 the pose pass runs only while a renderer of the hierarchy is
// visible; the animator listens to its renderers' object events (visible, invisible, destroyed).
// An animator that becomes visible evaluates at once, so it shows its current pose that frame.
//
// Stored form (version 3), after the Behaviour's: m_Avatar, m_Controller (references),
// m_CullingMode, m_UpdateMode (int), m_ApplyRootMotion (bool, meta 0x800000), align,
// m_HasTransformHierarchy (bool, meta 0x800000), m_AllowConstantClipSamplingOptimization (bool),
// no alignment after them.
//
// Main thread only, but for the evaluation jobs, which read and write the runtime set of one
// animator while the main thread waits.

#include <cstdint>

#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/ObjectLinkList.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Serialization/Transfer/TransferDeclaration.h"

class AnimationClip;
class Avatar;
class Renderer;
class RuntimeAnimatorController;
class Transform;

namespace tarvok
{
struct ControllerConstant;
namespace skeleton
{
struct SkeletonPose;
}
namespace animation
{
struct AnimationSetBindings;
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

// Everything an animator builds for its evaluation, in the order it holds it. The ControllerWorkspace
// hangs off the AvatarWorkspace (m_ControllerWorkspace); the animation-set bindings are borrowed
// from the controller.
struct AnimatorRuntimeSet
{
    tarvok::animation::AvatarConstant* m_AvatarConstant = nullptr;
    tarvok::animation::AvatarInput* m_AvatarInput = nullptr;
    tarvok::animation::AvatarOutput* m_AvatarOutput = nullptr;
    tarvok::animation::AvatarMemory* m_AvatarMemory = nullptr;
    tarvok::animation::AvatarWorkspace* m_AvatarWorkspace = nullptr;
    const tarvok::ControllerConstant* m_ControllerConstant = nullptr;
    tarvok::animation::ControllerMemory* m_ControllerMemory = nullptr;
    tarvok::animation::AnimationSetMemory* m_AnimationSetMemory = nullptr; // per-clip read states
    tarvok::animation::SceneBinding* m_SceneBinding = nullptr;
    tarvok::animation::AvatarBinding* m_AvatarBinding = nullptr;
    const tarvok::animation::AnimationSetBindings* m_AnimationSetBindings = nullptr;
    bool m_OwnsAvatarConstant = false; // the avatar constant is the animator's own empty one
};

// The parameter operations' results.
enum AnimatorParameterError : int32_t
{
    kParameterOK = 0,
    kParameterTypeMismatch = 1,
    kParameterDoesNotExist = 2,
    kParameterAnimatorNotBound = 3,
    kParameterControlledByCurve = 4,
};

// What scripts read of a layer's current or next state ("AnimatorStateInfo", six words).
struct AnimatorStateInfo
{
    // The scripts' record names the two hashes first and second and reads the state's name from
    // the second: the full path comes first.
    uint32_t m_PathHash = 0;
    uint32_t m_NameHash = 0;
    float m_NormalizedTime = 0.0f;
    float m_Length = 0.0f;
    uint32_t m_Tag = 0;
    int32_t m_Loop = 0; // a bool in a whole word
};

// What scripts read of a layer's transition ("AnimatorTransitionInfo", three words).
struct AnimatorTransitionInfo
{
    uint32_t m_Name = 0;   // the transition's m_ID
    uint32_t m_UserID = 0;
    float m_NormalizedTime = 0.0f;
};

// How much of each part of a target-matching goal counts (16 bytes).
struct MatchTargetWeightMask
{
    Vector3f m_PositionXYZWeight = Vector3f(1.0f, 1.0f, 1.0f);
    float m_RotationWeight = 0.0f;
};

// A pending target-matching request (start time −1: none).
struct MatchTargetRequest
{
    float m_StartTime = -1.0f;
    uint32_t m_StateNameHash = 0xFFFFFFFFu;
    Vector3f m_Position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_Rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    MatchTargetWeightMask m_Mask;
    bool m_Interrupted = false;
};

class Animator : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(Animator, Behaviour)

    enum CullingMode : int32_t
    {
        kCullAlwaysAnimate = 0,
        kCullBasedOnRenderers = 1,
    };
    enum UpdateMode : int32_t
    {
        kUpdateNormal = 0,
        kUpdateAnimatePhysics = 1,
        kUpdateUnscaledTime = 2,
    };
    // The block size of the sampling set's chained allocator.
    static constexpr size_t kSamplingBlockSize = 262144;

    Animator(MemoryLabel label, ObjectCreationMode mode);
    // Unlinks from the avatar and controller, drops the renderer callbacks and the sampling set.
    ~Animator() override;

    DECLARE_OBJECT_SERIALIZE()
    // The Behaviour part; then a changed update mode takes the animator off the wrong list; then
    // Rebind, InitializeVisibility and UpdateManagerMembership.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // Culling 0, apply root motion on, update mode 0, full transform hierarchy.
    void Reset() override;
    // The Behaviour part, ClearBindings, then the renderer list is emptied.
    void Deactivate(int deactivateMode) override;
    // The "OnTransformChanged" handler: bit 1 position, 2 rotation, 8 scale into m_AvatarX.
    virtual void OnTransformChanged(int changeMask);

    // Class set-up: the message handlers, the animator manager, the animator module interface,
    // the renamed stored fields, the CRC and name tables. Clean-up undoes the module parts.
    static void InitializeClass();
    static void CleanupClass();

    // --- Binding ---
    // ClearBindings, then builds the set anew (only while active in the hierarchy).
    void Rebind();
    // Raises object event 3 on the animator, frees the whole set, unlinks avatar and controller,
    // clears the sampling set.
    void ClearBindings();
    // Rebinds when the avatar or controller memory is missing; true when both exist afterwards.
    bool EnsureBound();
    // Builds the avatar half of a set (an empty avatar constant of the set's own when null);
    // returns the avatar root it bound under (GetAvatarRoot), for BindController.
    Transform* BindAvatar(tarvok::animation::AvatarConstant* avatar, tarvok::memory::Allocator& allocator,
                          AnimatorRuntimeSet& set);
    // Builds the controller half of a set on its avatar half, under root (null: GetAvatarRoot(),
    // which searches the hierarchy again).
    void BindController(const tarvok::ControllerConstant* controller,
                        const tarvok::animation::AnimationSetBindings* bindings, tarvok::memory::Allocator& allocator,
                        AnimatorRuntimeSet& set, Transform* root = nullptr);
    // Empties the sampling set and resets its allocator.
    void ClearSamplingSet();
    // The transform the avatar skeleton is bound under: the avatar root search's result, else the
    // animator's own transform (null without a game object).
    Transform* GetAvatarRoot();

    // --- Assets and settings ---
    PPtr<RuntimeAnimatorController> GetRuntimeAnimatorControllerPPtr() const { return m_Controller; }
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    // Same instance: nothing. Else store, Rebind, InitializeVisibility, UpdateManagerMembership.
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    bool HasController() const { return !m_Controller.IsZero(); }
    Avatar* GetAvatar() const;
    // Stores the avatar and rebinds when it changed.
    void SetAvatar(Avatar* avatar);

    int GetCullingMode() const { return m_CullingMode; }
    // When it changes: store, InitializeVisibility.
    void SetCullingMode(int mode);
    int GetUpdateMode() const { return m_UpdateMode; }
    // Stored as is; the lists follow at the next AwakeAfterLoad.
    void SetUpdateMode(int mode) { m_UpdateMode = mode; }
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    // Stored as is; the bindings follow at the next Rebind.
    void SetHasTransformHierarchy(bool value) { m_HasTransformHierarchy = value; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool value) { m_AllowConstantClipSamplingOptimization = value; }
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed) { m_Speed = speed; }

    // --- The runtime set ---
    AnimatorRuntimeSet& GetRuntimeSet() { return m_RuntimeSet; }
    const AnimatorRuntimeSet& GetRuntimeSet() const { return m_RuntimeSet; }
    AnimatorRuntimeSet& GetSamplingSet() { return m_SamplingSet; }
    tarvok::memory::Allocator& GetAllocator() { return m_Allocator; }
    tarvok::memory::ChainedAllocator& GetSamplingAllocator() { return m_SamplingAllocator; }
    // The bound avatar constant, after a Rebind when the avatar memory is missing.
    tarvok::animation::AvatarConstant* GetAvatarConstant();
    // The output's avatar skeleton pose once a final pose made it global, else null.
    tarvok::skeleton::SkeletonPose* GetSkeletonPoseOutput();
    // m_AvatarX's translation (zero without memory) and normalised rotation (identity without).
    Vector3f GetAvatarPosition() const;
    Quaternionf GetAvatarRotation() const;

    // --- Manager lists and culling ---
    int GetNormalListIndex() const { return m_NormalListIndex; }
    void SetNormalListIndex(int index) { m_NormalListIndex = index; }
    int GetPhysicsListIndex() const { return m_PhysicsListIndex; }
    void SetPhysicsListIndex(int index) { m_PhysicsListIndex = index; }
    bool IsInManagerList() const { return m_NormalListIndex != -1 || m_PhysicsListIndex != -1; }
    // Listed when it has a controller and is added (enabled and active); unlisted otherwise.
    void UpdateManagerMembership();
    bool IsVisible() const { return m_Visible; }
    // Stores the flag; turning visible while playing and listed evaluates the animator at once.
    void SetVisible(bool visible);
    // Rebuilds the renderer list and the visible flag from the culling mode.
    void InitializeVisibility();
    // The renderer of transform's game object, then its children's, recursively.
    void CollectRenderers(Transform& transform);
    // A listed renderer's event: 0 visible, 1 invisible, 2 destroyed.
    void OnRendererEvent(Renderer& renderer, int kind);
    const dynamic_array<Renderer*>& GetRenderers() const { return m_Renderers; }

    // --- Root motion and target matching (read and written by the evaluation) ---
    Vector3f GetDeltaPosition() const { return m_DeltaPosition; }
    void SetDeltaPosition(const Vector3f& delta) { m_DeltaPosition = delta; }
    Vector3f* GetDeltaPositionPtr() { return &m_DeltaPosition; } // the controller pass's job writes it
    MatchTargetRequest& GetMatchTargetRequest() { return m_MatchTarget; }
    const MatchTargetRequest& GetMatchTargetRequest() const { return m_MatchTarget; }

    // --- Parameters, states, IK and target matching (AnimatorParameters.cpp) ---
    AnimatorParameterError SetFloat(uint32_t id, float value);
    AnimatorParameterError SetBool(uint32_t id, bool value);
    AnimatorParameterError SetInteger(uint32_t id, int32_t value);
    AnimatorParameterError SetTrigger(uint32_t id);
    AnimatorParameterError GetInteger(uint32_t id, int32_t& value);
    // The message of a non-zero kind with the parameter's name (kind 3 reports nothing).
    static void ReportParameterError(int kind, const char* name);

    // Layer −1 finds the layer by the state; a normalized time of −infinity means none given.
    void GotoState(int layer, uint32_t stateHash, float normalizedTime, uint32_t transitionWord0,
                   uint32_t transitionWord1);
    bool GetAnimatorStateInfo(int layer, bool current, AnimatorStateInfo& info);
    bool GetAnimatorTransitionInfo(int layer, AnimatorTransitionInfo& info);
    bool IsInTransition(int layer);
    bool ValidateLayerIndex(int layer);

    Vector3f GetGoalPosition(int goal);
    void SetGoalPosition(int goal, const Vector3f& position);
    Quaternionf GetGoalRotation(int goal);
    void SetGoalWeightPosition(int goal, float weight);
    void SetLookAtPosition(const Vector3f& position);
    void SetLookAtWeightX(float value);
    void SetLookAtWeightY(float value);
    void SetLookAtWeightZ(float value);
    void SetLookAtWeightW(float value);

    void MatchTarget(const Vector3f& position, const Quaternionf& rotation, int targetIndex,
                     const MatchTargetWeightMask& mask, float startNormalizedTime, float targetNormalizedTime);
    Transform* GetBoneTransform(int humanBone);
    float GetLeftFeetBottomHeight();

    // --- Main-thread steps of the evaluation passes (AnimatorEvaluation.cpp) ---
    // The avatar input's delta time = delta × speed.
    void PrepareFrame(float deltaTime);
    void FireAnimationEvents();
    void ApplyRootMotion();
    void ApplyBuiltinRootMotion();
    void SendOnAnimatorIK(int layer);
    // Poses the hierarchy with one clip at one time through the sampling set.
    bool SampleClip(AnimationClip& clip, float time);
    // Evaluates this animator alone, at once: the controller pass when asked, then the pose pass
    // when asked (the manager's pass driver over a list of one).
    void EvaluateNow(float deltaTime, float unscaledDeltaTime, bool runControllerPass, bool runPosePass);

protected:
    // Behaviour hooks: add to / remove from the animator manager.
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    static void RendererEventCallback(void* userData, Object* sender, int eventKind);
    // Removes the callback from every listed renderer and empties the list.
    void ClearRenderers();
    // Frees every record of a set through the allocator and clears it.
    void DestroyRuntimeSet(AnimatorRuntimeSet& set, tarvok::memory::Allocator& allocator);

    // Stored.
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    int32_t m_CullingMode = kCullAlwaysAnimate;
    int32_t m_UpdateMode = kUpdateNormal;
    bool m_ApplyRootMotion = true;
    bool m_HasTransformHierarchy = true;
    bool m_AllowConstantClipSamplingOptimization = true;

    // Run time.
    bool m_Visible = false;
    int32_t m_NormalListIndex = -1;
    int32_t m_PhysicsListIndex = -1;
    tarvok::memory::TarvokAllocator m_Allocator;
    AnimatorRuntimeSet m_RuntimeSet;
    tarvok::memory::ChainedAllocator m_SamplingAllocator;
    AnimatorRuntimeSet m_SamplingSet;
    Vector3f m_DeltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    MatchTargetRequest m_MatchTarget;
    float m_Speed = 1.0f;
    dynamic_array<Renderer*> m_Renderers;
    ObjectLinkNode m_AvatarLink;
    ObjectLinkNode m_ControllerLink;
};

// The animator manager's side, defined with it (AnimatorManager.cpp): the manager lives from the
// animator class's set-up to its clean-up; adding lists the animator (when enabled, active and
// with a controller) in the list of its update mode, removing takes it off every list. Its four
// steps of the ModuleCallbackTable (the fixed and frame pose and controller passes, each doing
// nothing while there is no manager) are installed by the animator's registration
// (AnimatorRegistration.h); removing takes out only the entries that are still its own.
void CreateAnimatorManager();
void DestroyAnimatorManager();
void InstallAnimatorModuleSteps();
void RemoveAnimatorModuleSteps();
void AddAnimatorToManager(Animator& animator);
void RemoveAnimatorFromManager(Animator& animator);

// The animator module interface of the engine (TarvokAnimation.cpp), registered and unregistered
// by the animator's registration (AnimatorRegistration.h).
void RegisterTarvokAnimation();
void UnregisterTarvokAnimation();
