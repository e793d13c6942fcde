/*
 * Ties an animator component to its avatar and controller by building a runtime set of memories,
 * workspaces and scene bindings, and tears that set down when an asset, the component or its
 * activity changes. Rebind drives the build: it clears the old set, binds the avatar, then binds
 * the controller on top of the avatar's records. ClearBindings is the way back, and EnsureBound
 * rebuilds on demand. Beside this, the code keeps a list of renderers whose events decide whether
 * the animator counts as visible, and it keeps the animator in the manager's update lists. Stored
 * fields and class registration complete it.
 */
#include "Runtime/Animator/Animator.h"

#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Animator/AnimationSetMemory.h"
#include "Runtime/Animator/AnimatorMemory.h"
#include "Runtime/Animator/AnimatorSceneBinding.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/AvatarConstantCreation.h"
#include "Runtime/Animator/AvatarRootSearch.h"
#include "Runtime/Animator/ControllerConstant.h"
#include "Runtime/Animator/CurveSlots.h"
#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animator/StateMachineConstant.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"

using namespace tarvok::animation;

namespace
{
// m_ApplyRootMotion and m_HasTransformHierarchy are drawn as plain toggles of the component.
constexpr uint32_t kAnimatorToggleMetaFlags = 0x800000;

// Where the animator's game object is in the world: translation (w 0), rotation, lossy scale (w 1).
void ReadAnimatorWorldTransform(Transform& transform, tarvok::math::xform& x, bool position, bool rotation,
                                bool scale)
{
    // Each part is written separately, so a caller that asks for position alone keeps the rotation
    // and scale already in x.
    if (position)
    {
        const Vector3f p = transform.GetPosition();
        x.t = tarvok::math::float4(p.x, p.y, p.z, 0.0f);
    }
    if (rotation)
    {
        const Quaternionf q = transform.GetRotation();
        x.q = tarvok::math::float4(q.x, q.y, q.z, q.w);
    }
    if (scale)
    {
        const Vector3f s = transform.GetLossyScale();
        x.s = tarvok::math::float4(s.x, s.y, s.z, 1.0f);
    }
}

Transform* AnimatorOwnTransform(const Animator& animator)
{
    GameObject* gameObject = animator.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
}

bool AnimatorGameObjectActive(const Animator& animator)
{
    GameObject* gameObject = animator.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

void OnAnimatorTransformChangedMessage(Object* receiver, int, MessageData& data)
{
    // The message's integer is the mask of changed parts that OnTransformChanged tests bit by bit.
    static_cast<Animator*>(receiver)->OnTransformChanged(data.GetInt());
}

void OnAnimatorAssetModifiedMessage(Object* receiver, int, MessageData&)
{
    // Nothing is rebuilt here: the set stays empty until the next Rebind, which EnsureBound runs
    // when it finds the memories gone.
    static_cast<Animator*>(receiver)->ClearBindings();
}

void OnAnimatorComponentAddedMessage(Object* receiver, int, MessageData& data)
{
    auto* component = data.GetPointer<Component>();
    // Other component classes cannot change the renderer list, so they do not cause a new walk of
    // the hierarchy.
    if (component != nullptr && IsDerivedFrom(component->GetClassID(), kRendererClassID))
        static_cast<Animator*>(receiver)->InitializeVisibility();
}
} // namespace

Animator::Animator(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Allocator(kMemAnimation), m_SamplingAllocator(kSamplingBlockSize),
      m_Renderers(kMemDynamicArray), m_AvatarLink(this), m_ControllerLink(this)
{
}

Animator::~Animator()
{
    m_ControllerLink.Clear();
    m_AvatarLink.Clear();
    // A renderer that outlives the animator must not call back into it.
    ClearRenderers();
    // The sampling set has its own allocator and is released on its own; neither set is freed
    // through the other's allocator.
    ClearSamplingSet();
    // A set still bound (the animator was never deactivated) goes back to the allocator as well.
    DestroyRuntimeSet(m_RuntimeSet, m_Allocator);
}

// --- Stored form ---

template <class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    // A transfer that remaps references has no use for the plain settings below. A new PPtr field
    // must therefore be transferred above this return, or its reference would not be remapped.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", kAnimatorToggleMetaFlags);
    // The order of these calls is the stored layout, and the alignment between the two toggles is
    // part of it: moving it would shift the fields that follow.
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", kAnimatorToggleMetaFlags);
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization");
}

IMPLEMENT_OBJECT_SERIALIZE(Animator)

template void Animator::Transfer(BinaryWriteTransfer&);
template void Animator::Transfer(BinaryReadTransfer&);
template void Animator::Transfer(PPtrRemapTransfer&);
template void Animator::Transfer(TypeTreeBuildTransfer&);

// --- Life cycle ---

void Animator::Reset()
{
    Super::Reset();
    m_CullingMode = kCullAlwaysAnimate;
    m_ApplyRootMotion = true;
    m_UpdateMode = kUpdateNormal;
    m_HasTransformHierarchy = true;
}

void Animator::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A changed update mode: leave the list of the old mode, so that the membership below lists
    // the animator in the right one.
    bool inWantedList = false;
    if (m_UpdateMode == kUpdateAnimatePhysics)
        inWantedList = m_PhysicsListIndex != -1;
    else if (m_UpdateMode == kUpdateNormal || m_UpdateMode == kUpdateUnscaledTime)
        inWantedList = m_NormalListIndex != -1;
    // After a switch from normal to physics updates, m_PhysicsListIndex is −1 while the animator
    // is still listed, so it is removed here and listed anew by UpdateManagerMembership. An update
    // mode outside the three tested takes the same path.
    if (!inWantedList && IsInManagerList())
        RemoveFromManager();
    // Binding comes before the membership update, so a newly listed animator has already had its
    // chance to build its set.
    Rebind();
    InitializeVisibility();
    UpdateManagerMembership();
}

void Animator::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    // Bindings and renderer callbacks are both dropped, so an inactive animator holds no runtime
    // set and gets no renderer events from its list.
    ClearBindings();
    ClearRenderers();
}

void Animator::AddToManager() { AddAnimatorToManager(*this); }

void Animator::RemoveFromManager() { RemoveAnimatorFromManager(*this); }

void Animator::UpdateManagerMembership()
{
    // Membership needs both conditions. Comparing the wanted with the present state makes repeated
    // calls harmless: when they agree, neither list operation runs.
    const bool wanted = HasController() && IsAddedToManager();
    const bool listed = IsInManagerList();
    if (wanted && !listed)
        AddToManager();
    else if (listed && !wanted)
        RemoveFromManager();
}

// --- Assets and settings ---

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const { return m_Controller; }

Avatar* Animator::GetAvatar() const { return m_Avatar; }

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    // Setting the same controller again returns early, which keeps the current set and the state
    // held in its controller memory.
    if (PPtr<RuntimeAnimatorController>(controller) == m_Controller)
        return;
    m_Controller = controller;
    // For an inactive game object Rebind returns at once, so the new reference is merely stored
    // here and bound by a later Rebind.
    Rebind();
    InitializeVisibility();
    UpdateManagerMembership();
}

void Animator::SetAvatar(Avatar* avatar)
{
    if (PPtr<Avatar>(avatar) == m_Avatar)
        return;
    m_Avatar = avatar;
    // The renderer list is collected from the animator's own transform and does not depend on the
    // avatar, so visibility is left alone.
    Rebind();
}

void Animator::SetCullingMode(int mode)
{
    if (mode == m_CullingMode)
        return;
    m_CullingMode = mode;
    // The renderer list exists for one culling mode only, so a change of mode has to build or drop
    // it.
    InitializeVisibility();
}

// --- Binding ---

Transform* Animator::GetAvatarRoot()
{
    // The result is null only without an own transform. A missing avatar, an avatar without a
    // skeleton or a failed search falls back to that transform.
    Transform* own = AnimatorOwnTransform(*this);
    if (own == nullptr)
        return nullptr;
    Avatar* avatar = GetAvatar();
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    if (constant == nullptr || constant->m_AvatarSkeleton.IsNull())
        return own;
    Transform* root = FindAvatarRoot(*constant->m_AvatarSkeleton, constant->m_SkeletonNameIDArray.Get(),
                                     constant->m_SkeletonNameIDCount, *own, m_HasTransformHierarchy);
    return root != nullptr ? root : own;
}

void Animator::Rebind()
{
    // This test comes before the clearing: a call on an inactive game object leaves the set
    // exactly as it was.
    if (!AnimatorGameObjectActive(*this))
        return;
    ClearBindings();

    AvatarConstant* avatarConstant = nullptr;
    if (Avatar* avatar = GetAvatar())
    {
        avatarConstant = avatar->GetAsset();
        // The link is made even when the avatar has no constant yet; ClearBindings undoes it at
        // the start of the next Rebind.
        m_AvatarLink.LinkTo(avatar->GetUsers());
    }
    // The avatar part must come first, since BindController reads the avatar constant and hangs
    // its records on the avatar's memory, input, workspace and output. A null constant is passed
    // on deliberately and gets a default there.
    Transform* root = BindAvatar(avatarConstant, m_Allocator, m_RuntimeSet);

    if (RuntimeAnimatorController* controller = GetRuntimeAnimatorController())
    {
        m_ControllerLink.LinkTo(controller->GetUsers());
        const tarvok::ControllerConstant* constant = controller->GetAsset();
        const AnimationSetBindings* bindings = controller->GetAnimationSetBindings();
        // If either is missing, the set keeps its avatar part alone, with no controller memory,
        // and EnsureBound returns false.
        if (constant != nullptr && bindings != nullptr)
            BindController(constant, bindings, m_Allocator, m_RuntimeSet, root);
    }
}

Transform* Animator::BindAvatar(AvatarConstant* avatar, tarvok::memory::Allocator& allocator, AnimatorRuntimeSet& set)
{
    if (avatar == nullptr)
    {
        // Without an avatar the set gets a constant of its own from the same allocator. The flag
        // records that ownership, so DestroyRuntimeSet frees this constant but leaves one that
        // belongs to an Avatar asset.
        avatar = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, tarvok::math::xform(),
                                      allocator);
        set.m_OwnsAvatarConstant = avatar != nullptr;
    }
    set.m_AvatarConstant = avatar;
    set.m_AvatarMemory = CreateAvatarMemory(avatar, allocator);
    set.m_AvatarInput = CreateAvatarInput(avatar, allocator);
    set.m_AvatarWorkspace = CreateAvatarWorkspace(avatar, allocator);
    set.m_AvatarOutput = CreateAvatarOutput(avatar, m_HasTransformHierarchy, allocator);

    Transform* root = GetAvatarRoot();
    if (root != nullptr)
        set.m_AvatarBinding = m_HasTransformHierarchy ? CreateAvatarBinding(*root, avatar, allocator)
                                                      : CreateFlattenedAvatarBinding(*root, avatar, allocator);

    Transform* own = AnimatorOwnTransform(*this);
    // This gives the starting world transform in full; afterwards OnTransformChanged updates just
    // the parts that moved.
    if (own != nullptr && set.m_AvatarMemory != nullptr)
        ReadAnimatorWorldTransform(*own, set.m_AvatarMemory->m_AvatarX, true, true, true);
    return root;
}

void Animator::BindController(const tarvok::ControllerConstant* controller, const AnimationSetBindings* bindings,
                              tarvok::memory::Allocator& allocator, AnimatorRuntimeSet& set, Transform* root)
{
    set.m_ControllerConstant = controller;
    set.m_AnimationSetBindings = bindings;
    // The avatar root search walks the whole hierarchy: the caller passes the one BindAvatar found.
    if (root == nullptr)
        root = GetAvatarRoot();
    // The constant and the bindings are already recorded in the set at this point, so a set may
    // name a controller and still have no controller memory.
    if (controller == nullptr || bindings == nullptr || root == nullptr)
        return;

    set.m_SceneBinding =
        m_HasTransformHierarchy
            ? CreateSceneBinding(*bindings, *root, set.m_AvatarConstant, controller,
                                 m_AllowConstantClipSamplingOptimization, allocator)
            : CreateFlattenedSceneBinding(*bindings, *root, set.m_AvatarConstant, controller,
                                          m_AllowConstantClipSamplingOptimization, allocator);
    // The value layout is taken from the scene binding, not from the animation set, because the
    // scene binding can drop constant values. Controller memory, workspace and output values all
    // use this one layout, so that a value index means the same in each.
    const tarvok::ValueArrayConstant* values = set.m_SceneBinding != nullptr && set.m_SceneBinding->m_ValueBinding != nullptr
                                           ? set.m_SceneBinding->m_ValueBinding->m_ValueConstant
                                           : nullptr;
    const AnimationSet* animationSet = bindings->m_AnimationSet;

    set.m_ControllerMemory = CreateControllerMemory(controller, set.m_AvatarConstant, animationSet, values, allocator);
    // The avatar memory merely refers to the controller memory; DestroyRuntimeSet frees it through
    // the set's own pointer.
    if (set.m_AvatarMemory != nullptr)
        set.m_AvatarMemory->m_ControllerMemory.Set(set.m_ControllerMemory);

    // A clip's needed curve count stops at its last animated binding: it covers the clip only when
    // the scene binding dropped every constant transform value. A constant value that differed from
    // the scene stays bound and is evaluated, so its constant curves must be read too.
    const int useNeededCurveCount = set.m_SceneBinding != nullptr && set.m_SceneBinding->m_ConstantsMatch ? 1 : 0;
    // The count rule chosen here also fixes the read states' size, so it has to be settled after
    // the scene binding and before this call.
    set.m_AnimationSetMemory = CreateAnimationSetMemory(animationSet, useNeededCurveCount, allocator);
    if (set.m_AvatarWorkspace != nullptr)
        set.m_AvatarWorkspace->m_ControllerWorkspace =
            CreateControllerWorkspace(controller, set.m_AvatarConstant, animationSet, values, allocator);
    if (set.m_AvatarOutput != nullptr && values != nullptr)
        set.m_AvatarOutput->m_Values = tarvok::CreateValueArray(values, allocator);
    // The goto records are made per layer, hence the controller's layer count; they live in the
    // avatar input.
    if (set.m_AvatarInput != nullptr)
        CreateGotoStateRecords(*set.m_AvatarInput, controller->m_LayerCount, allocator);
}

void Animator::DestroyRuntimeSet(AnimatorRuntimeSet& set, tarvok::memory::Allocator& allocator)
{
    // Records that hang on another record go before their owner: the controller workspace before
    // the avatar workspace, the values before the avatar output. Freeing an owner first would lose
    // the pointer to its part.
    DestroyAnimationSetMemory(set.m_AnimationSetMemory, allocator);
    DestroyControllerMemory(set.m_ControllerMemory, allocator);
    DestroySceneBinding(set.m_SceneBinding, allocator);
    DestroyAvatarBinding(set.m_AvatarBinding, allocator);
    if (set.m_AvatarWorkspace != nullptr)
    {
        DestroyControllerWorkspace(set.m_AvatarWorkspace->m_ControllerWorkspace, allocator);
        set.m_AvatarWorkspace->m_ControllerWorkspace = nullptr;
    }
    if (set.m_AvatarOutput != nullptr)
    {
        tarvok::DestroyValueArray(set.m_AvatarOutput->m_Values, allocator);
        set.m_AvatarOutput->m_Values = nullptr;
    }
    DestroyAvatarOutput(set.m_AvatarOutput, allocator);
    DestroyAvatarInput(set.m_AvatarInput, allocator);
    FreeIfNotNull(set.m_AvatarMemory, allocator);
    DestroyAvatarWorkspace(set.m_AvatarWorkspace, allocator);
    // The avatar constant goes last, after the records built from it, and only if the set created
    // it.
    if (set.m_OwnsAvatarConstant)
        DestroyAvatarConstant(set.m_AvatarConstant, allocator);
    // Resetting every field, the ownership flag included, lets the same set be destroyed twice in
    // a row, as when ClearBindings is followed by the destructor.
    set = AnimatorRuntimeSet();
}

void Animator::ClearBindings()
{
    // Those who read the set (skinned renderers) let go of it first.
    InvokeEvent(kEventAnimatorDeactivated);
    // The links are cleared after the set, which still points at the controller's constant and
    // bindings until it is destroyed.
    DestroyRuntimeSet(m_RuntimeSet, m_Allocator);
    m_ControllerLink.Clear();
    m_AvatarLink.Clear();
    ClearSamplingSet();
}

void Animator::ClearSamplingSet()
{
    // The bindings stop watching their objects; the memory itself goes with the reset.
    DestroyRuntimeSet(m_SamplingSet, m_SamplingAllocator);
    // The reset must follow the destruction, which still reads records that lie in this
    // allocator's blocks.
    m_SamplingAllocator.Reset();
}

bool Animator::EnsureBound()
{
    // Both memories are needed. An animator without a controller fails this test each time, so
    // every call rebuilds the avatar part and still returns false.
    if (m_RuntimeSet.m_AvatarMemory == nullptr || m_RuntimeSet.m_ControllerMemory == nullptr)
        Rebind();
    return m_RuntimeSet.m_AvatarMemory != nullptr && m_RuntimeSet.m_ControllerMemory != nullptr;
}

AvatarConstant* Animator::GetAvatarConstant()
{
    // Only the avatar part matters here, so a missing controller does not cause a rebind. The
    // result can still be null, for instance on an inactive game object.
    if (m_RuntimeSet.m_AvatarMemory == nullptr)
        Rebind();
    return m_RuntimeSet.m_AvatarConstant;
}

tarvok::skeleton::SkeletonPose* Animator::GetSkeletonPoseOutput()
{
    const AnimatorRuntimeSet& set = m_RuntimeSet;
    // The pose buffer exists from binding on, but its content counts only once the ready flag is
    // set, so callers get null until then.
    if (set.m_AvatarConstant == nullptr || set.m_AvatarMemory == nullptr || set.m_AvatarOutput == nullptr ||
        !set.m_AvatarMemory->m_SkeletonPoseOutputReady)
        return nullptr;
    return set.m_AvatarOutput->m_SkeletonPoseOutput;
}

Vector3f Animator::GetAvatarPosition() const
{
    // An unbound animator reports the origin here and the identity rotation below, not its
    // transform's present values.
    if (m_RuntimeSet.m_AvatarMemory == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const tarvok::math::float4& t = m_RuntimeSet.m_AvatarMemory->m_AvatarX.t;
    return Vector3f(t.x, t.y, t.z);
}

Quaternionf Animator::GetAvatarRotation() const
{
    if (m_RuntimeSet.m_AvatarMemory == nullptr)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    // The stored quaternion is left as it is; only the returned copy has unit length.
    const tarvok::math::float4 q = tarvok::math::normalize(m_RuntimeSet.m_AvatarMemory->m_AvatarX.q);
    return Quaternionf(q.x, q.y, q.z, q.w);
}

void Animator::OnTransformChanged(int changeMask)
{
    // Changes that arrive while unbound can be ignored, because BindAvatar reads the whole
    // transform again.
    if (m_RuntimeSet.m_AvatarMemory == nullptr || m_RuntimeSet.m_ControllerMemory == nullptr)
        return;
    Transform* own = AnimatorOwnTransform(*this);
    if (own == nullptr)
        return;
    // Bit 1 is position, 2 rotation and 8 scale. A mask of 9 refreshes position and scale and
    // keeps the rotation; a mask of 4 changes nothing.
    ReadAnimatorWorldTransform(*own, m_RuntimeSet.m_AvatarMemory->m_AvatarX, (changeMask & 1) != 0,
                               (changeMask & 2) != 0, (changeMask & 8) != 0);
}

// --- Visibility ---

void Animator::RendererEventCallback(void* userData, Object* sender, int eventKind)
{
    static_cast<Animator*>(userData)->OnRendererEvent(*static_cast<Renderer*>(sender), eventKind);
}

void Animator::ClearRenderers()
{
    // Callback and user data must be the same pair that CollectRenderers registered, so that other
    // animators' registrations on the renderer stay.
    for (Renderer* renderer : m_Renderers)
        renderer->RemoveEvent(&Animator::RendererEventCallback, this);
    m_Renderers.clear();
}

void Animator::InitializeVisibility()
{
    if (!AnimatorGameObjectActive(*this))
        return;
    // The old list is dropped before collecting; otherwise a renderer would be listed and called
    // back twice.
    ClearRenderers();
    if (m_CullingMode != kCullBasedOnRenderers)
    {
        // The flag is set directly and not through SetVisible, so no immediate evaluation is
        // started from here.
        m_Visible = true;
        return;
    }
    if (Transform* own = AnimatorOwnTransform(*this))
        CollectRenderers(*own);
    // Without renderers no event could ever clear the flag, so it is cleared now. With renderers
    // the previous value stands until one of them reports.
    if (m_Renderers.empty())
        m_Visible = false;
}

void Animator::CollectRenderers(Transform& transform)
{
    if (GameObject* gameObject = transform.GetGameObjectPtr())
    {
        // One renderer at most is taken per game object, the one this lookup returns.
        if (Component* component = gameObject->GetComponentDerivedFrom(kRendererClassID))
        {
            auto* renderer = static_cast<Renderer*>(component);
            m_Renderers.push_back(renderer);
            renderer->AddEvent(&Animator::RendererEventCallback, this);
        }
    }
    // The walk goes down through all descendants, including those below a game object without a
    // renderer.
    const int childCount = transform.GetChildrenCount();
    for (int i = 0; i < childCount; ++i)
        if (Transform* child = transform.GetChild(i))
            CollectRenderers(*child);
}

void Animator::OnRendererEvent(Renderer& renderer, int kind)
{
    switch (kind)
    {
        case kEventBecameVisible:
            // One visible renderer is enough, so the others need not be asked.
            SetVisible(true);
            return;
        case kEventDestroyed:
            for (size_t i = 0; i < m_Renderers.size(); ++i)
            {
                if (m_Renderers[i] == &renderer)
                {
                    // The last entry fills the gap, as order does not matter: removing A from A,
                    // B, C leaves C, B. If the entry is itself the last, it is copied onto itself
                    // and dropped.
                    m_Renderers[i] = m_Renderers.back();
                    m_Renderers.pop_back();
                    break;
                }
            }
            // The destroyed renderer is already out of the list, so the loop below does not ask
            // it, and losing the last visible one hides the animator.
            [[fallthrough]];
        case kEventBecameInvisible:
        {
            bool anyVisible = false;
            for (Renderer* listed : m_Renderers)
                anyVisible = anyVisible || listed->IsVisibleInScene();
            // An empty list gives false.
            SetVisible(anyVisible);
            return;
        }
        default:
            return;
    }
}

void Animator::SetVisible(bool visible)
{
    const bool wasVisible = m_Visible;
    m_Visible = visible;
    // The flag is stored in any case; only a change from hidden to visible, in a playing world and
    // for a listed animator, goes on to evaluate.
    if (wasVisible || !visible || !IsWorldPlaying() || !IsInManagerList())
        return;
    TimeManager* time = GetTimeManager();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // EnsureBound is tested last because it may rebuild the whole set, which a zero time step does
    // not need.
    if (deltaTime == 0.0f || !EnsureBound())
        return;
    // Show the current pose this very frame: the controller part only when it never ran.
    AvatarMemory& memory = *m_RuntimeSet.m_AvatarMemory;
    // Copied before the next line overwrites it; otherwise the evaluation would receive true every
    // time.
    const bool firstEval = memory.m_FirstEval;
    memory.m_FirstEval = true;
    memory.m_SkeletonPoseOutputReady = false;
    EvaluateNow(deltaTime, 0.0f, firstEval, true);
}

// --- Class ---

void Animator::RegisterClass()
{
    // The base class must be registered before a class that names it as parent; the test avoids
    // registering it twice.
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(Animator),
                              &ProduceObjectOfClass<Animator>, false);
}

void Animator::InitializeClass()
{
    if (GetMessageHandlerRegistry() != nullptr)
    {
        // The last argument states the parameter a handler reads: an integer here, a component for
        // the added-component message, and 0 for the asset messages, whose handler ignores its
        // data.
        RegisterMessageHandler(kClassID, kTransformChanged, &OnAnimatorTransformChangedMessage, kMessageParameterInt);
        RegisterMessageHandler(kClassID, kDidModifyAnimatorController, &OnAnimatorAssetModifiedMessage, 0);
        RegisterMessageHandler(kClassID, kDidModifyMotion, &OnAnimatorAssetModifiedMessage, 0);
        RegisterMessageHandler(kClassID, kDidModifyAvatar, &OnAnimatorAssetModifiedMessage, 0);
        RegisterMessageHandler(kClassID, kDidAddComponent, &OnAnimatorComponentAddedMessage, kComponentClassID);
    }
    // The manager is created whether or not the message registry exists.
    CreateAnimatorManager();
    if (NameConversionRegistryExists())
    {
        tarvok::RegisterControllerConstantRenames();
        RegisterAvatarConstantRenames();
        tarvok::RegisterStateConstantRenames();
    }
    // The CRC-32 of names is the engine's table-driven one, built at compile time; the curve slot
    // names and the human's bone and muscle names are built here.
    BuildCurveSlotNames();
    tarvok::human::BuildHumanTraitNames();
}

void Animator::CleanupClass()
{
    // Undoes two steps of InitializeClass, the manager and the human trait names.
    DestroyAnimatorManager();
    tarvok::human::ReleaseHumanTraitNames();
}

void Animator::RegisterClassID()
{
    // The third callback is null: nothing runs between class initialization and cleanup through
    // this record.
    RegisterClassCallbacks(kClassID, &Animator::RegisterClass, &Animator::InitializeClass, nullptr,
                           &Animator::CleanupClass);
}
