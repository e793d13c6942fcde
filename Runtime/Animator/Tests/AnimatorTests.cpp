// The animator component: building and tearing down its runtime set (inactive objects, a missing
// avatar, a controller without bindings, the asset messages), the controller and avatar links,
// the avatar root, following its transform, culling by its renderers' events, the manager lists
// across update-mode changes, and the stored form (layout, type tree, a damaged record, a record
// that names another game object).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animator/AnimationSetMemory.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/AnimatorMemory.h"
#include "Runtime/Animator/AnimatorSceneBinding.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/AvatarBuilder.h"
#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Mono/AnimationBindingCache.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

using namespace tarvok;
using namespace tarvok::animation;

namespace
{
// Slot of the time manager in the manager context, filled by MakeTime and emptied in TearDown.
constexpr int kTimeManagerSlot = 7;

// Counts the animator's own "runtime set goes" events (kind 3), i.e. how often it tore its set down.
void CountAnimatorTearDowns(void* userData, Object*, int kind)
{
    // Other event kinds arrive through the same callback and are not counted. userData must point
    // to an int that lives until the event is removed.
    if (kind == kEventAnimatorDeactivated)
        ++*static_cast<int*>(userData);
}

// Tracks scene objects and assets in separate lists, because they are destroyed in different ways
// and in a fixed order.
class AnimatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every class that the helpers below create by id or by name has to be registered here
        // first.
        StartTestWorld({[] {
            GameObject::RegisterClassID();
            Component::RegisterClassID();
            Transform::RegisterClassID();
            Behaviour::RegisterClassID();
            Animator::RegisterClassID();
            Avatar::RegisterClassID();
            RuntimeAnimatorController::RegisterClassID();
            AnimatorController::RegisterClassID();
            Motion::RegisterClassID();
            AnimationClip::RegisterClassID();
            Renderer::RegisterClassID();
            MeshRenderer::RegisterClassID();
            MeshFilter::RegisterClassID();
            TimeManager::RegisterClassID();
        }});
        // A cache that exists already is shared and left alone; only one made here is cleaned up
        // in TearDown.
        if (GetAnimationBindingCache() == nullptr)
        {
            InitAnimationBindingCache();
            m_OwnsCache = true;
        }
    }
    void TearDown() override
    {
        // The slot is emptied first, because the time manager is also in m_AssetIDs and is
        // destroyed further down.
        if (m_Time != nullptr)
            SetManagerInContext(kTimeManagerSlot, nullptr);
        // The newest objects go first. An object made under an earlier one is thus destroyed
        // before its parent, and ids already gone resolve to null.
        for (auto it = m_GameObjectIDs.rbegin(); it != m_GameObjectIDs.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectChecked(object);
        // Assets follow the game objects, so animators are gone before the controllers and avatars
        // they use.
        for (int id : m_AssetIDs)
            if (Object* object = Object::IDToPointer(id))
                Object::DestroySingleObject(object);
        if (m_OwnsCache)
            CleanupAnimationBindingCache();
        StopTestWorld();
    }

    // Creates the object with its transform, and with a mesh renderer when asked, then registers
    // the id for TearDown.
    Transform& MakeObject(const char* name, Transform* parent = nullptr, bool withRenderer = false)
    {
        GameObject* gameObject = withRenderer ? CreateGameObjectWithComponents(name, {"Transform", "MeshRenderer"})
                                              : CreateGameObjectWithComponents(name, {"Transform"});
        m_GameObjectIDs.push_back(gameObject->GetInstanceID());
        Transform& transform = *gameObject->GetTransformPtr();
        if (parent != nullptr)
            transform.SetParent(parent);
        return transform;
    }
    // The component belongs to its game object and goes with it, so it is not tracked separately.
    Animator& AddAnimator(Transform& transform)
    {
        return *static_cast<Animator*>(AddComponent(*transform.GetGameObjectPtr(), Animator::kClassID));
    }
    template <class T>
    T* MakeAsset(int classID, const char* name)
    {
        // The cast is unchecked: T has to be the class that classID names.
        auto* object = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kCreationModeMainThread));
        object->SetName(name);
        m_AssetIDs.push_back(object->GetInstanceID());
        return object;
    }
    // layers layers of one state each, each state playing its own (empty) clip.
    AnimatorController* MakeController(uint32_t layers = 2)
    {
        auto* controller = MakeAsset<AnimatorController>(AnimatorController::kClassID, "Controller");
        RuntimeAnimatorController::AnimationClipVector clips;
        // One clip for each layer's single state, so two layers bring two clips. The list has to
        // match what the description below refers to.
        for (uint32_t i = 0; i < layers; ++i)
            clips.emplace_back(MakeAsset<AnimationClip>(AnimationClip::kClassID, "Clip"));
        // The constant is built with the controller's own allocator, since the controller takes it
        // over.
        controller->SetAsset(builder::BuildController(builder::MakeLayeredControllerDesc(layers, 1, 1),
                                                      controller->GetAllocator()),
                             clips);
        // Runs once the asset and clips are set, so that the controller wakes with its data in
        // place.
        controller->AwakeAfterLoad(kAwakeMadeFromCode);
        return controller;
    }
    // A generic avatar of Hips/Spine.
    Avatar* MakeAvatar()
    {
        auto* avatar = MakeAsset<Avatar>(Avatar::kClassID, "Avatar");
        std::vector<BoneDescription> bones(2);
        bones[0].name = "Hips";
        bones[1].name = "Spine";
        // Spine names its parent by index in the bone list; Hips at 0 is left without one.
        bones[1].parent = 0;
        // An EXPECT and not an ASSERT, because ASSERT macros return without a value and this
        // function returns a pointer.
        EXPECT_TRUE(BuildAvatar(*avatar, bones, false));
        return avatar;
    }
    // Installs a time manager with a fixed frame delta. ResetTime comes before SetTime, so the
    // delta is set on a freshly reset manager.
    TimeManager& MakeTime(float delta)
    {
        m_Time = MakeAsset<TimeManager>(TimeManager::kClassID, "");
        SetManagerInContext(kTimeManagerSlot, m_Time);
        m_Time->ResetTime();
        m_Time->SetTime(delta);
        return *m_Time;
    }
    static void Send(Object& receiver, const MessageIdentifier& message)
    {
        // The message carries no payload. The receiver has to be a component, since the cast above
        // the call is unchecked.
        MessageData data;
        static_cast<Component&>(receiver).SendBuiltinMessage(message, data);
    }

    std::vector<int> m_GameObjectIDs;
    std::vector<int> m_AssetIDs;
    // Also listed in m_AssetIDs, which destroys it; this pointer tells TearDown to empty the slot.
    TimeManager* m_Time = nullptr;
    bool m_OwnsCache = false;
};

TEST_F(AnimatorTest, DefaultsAndReset)
{
    Animator& animator = AddAnimator(MakeObject("Dancer"));
    // -1 in both indices means that the animator is in neither manager list, which holds here
    // because it has no controller yet.
    EXPECT_EQ(animator.GetNormalListIndex(), -1);
    EXPECT_EQ(animator.GetPhysicsListIndex(), -1);
    EXPECT_EQ(animator.GetSpeed(), 1.0f);
    EXPECT_TRUE(animator.GetApplyRootMotion());
    EXPECT_TRUE(animator.GetHasTransformHierarchy());
    EXPECT_TRUE(animator.GetAllowConstantClipSamplingOptimization());
    EXPECT_EQ(animator.GetMatchTargetRequest().m_StartTime, -1.0f);

    // Every setting gets a value other than its default, so that the checks after Reset can tell
    // restored from untouched.
    animator.SetCullingMode(1);
    animator.SetUpdateMode(2);
    animator.SetApplyRootMotion(false);
    animator.SetHasTransformHierarchy(false);
    animator.SetAllowConstantClipSamplingOptimization(false);
    animator.Reset();
    EXPECT_EQ(animator.GetCullingMode(), 0);
    EXPECT_EQ(animator.GetUpdateMode(), 0);
    EXPECT_TRUE(animator.GetApplyRootMotion());
    EXPECT_TRUE(animator.GetHasTransformHierarchy());
    EXPECT_FALSE(animator.GetAllowConstantClipSamplingOptimization()); // kept
}

TEST_F(AnimatorTest, RebindBuildsTheWholeSetAndClearBindingsTearsItDown)
{
    Transform& dancer = MakeObject("Dancer");
    Animator& animator = AddAnimator(dancer);
    AnimatorController* controller = MakeController(2);
    // On an active object this builds the set at once; the checks below follow without an explicit
    // rebind.
    animator.SetRuntimeAnimatorController(controller);

    // A reference to the animator's own set, so the same name later shows the set torn down.
    const AnimatorRuntimeSet& set = animator.GetRuntimeSet();
    ASSERT_NE(set.m_AvatarMemory, nullptr);
    ASSERT_NE(set.m_ControllerMemory, nullptr);
    // No avatar: an empty constant of the animator's own.
    EXPECT_TRUE(set.m_OwnsAvatarConstant);
    ASSERT_NE(set.m_AvatarConstant, nullptr);
    EXPECT_TRUE(set.m_AvatarConstant->m_AvatarSkeleton.IsNull());
    EXPECT_NE(set.m_AvatarInput, nullptr);
    EXPECT_NE(set.m_AvatarOutput, nullptr);
    EXPECT_NE(set.m_AvatarBinding, nullptr);
    EXPECT_NE(set.m_SceneBinding, nullptr);
    EXPECT_NE(set.m_AnimationSetMemory, nullptr);
    EXPECT_EQ(set.m_ControllerConstant, controller->GetAsset());
    EXPECT_EQ(set.m_AnimationSetBindings, controller->GetAnimationSetBindings());
    // The controller half hangs under the avatar half: the avatar memory links to the controller
    // memory, and the avatar workspace to the controller workspace.
    EXPECT_EQ(set.m_AvatarMemory->m_ControllerMemory.Get(), set.m_ControllerMemory);
    ASSERT_NE(set.m_AvatarWorkspace, nullptr);
    EXPECT_NE(set.m_AvatarWorkspace->m_ControllerWorkspace, nullptr);
    // One zero-filled goto-state record per layer.
    ASSERT_NE(set.m_AvatarInput->m_GotoStateInfos, nullptr);
    // Index 1 exists because the controller was made with two layers.
    EXPECT_EQ(set.m_AvatarInput->m_GotoStateInfos[1].m_StateID, 0u);
    EXPECT_TRUE(animator.EnsureBound());
    // The animator is a user of its controller.
    EXPECT_EQ(controller->GetUsers().GetCount(), 1u);

    int tearDowns = 0;
    animator.AddEvent(&CountAnimatorTearDowns, &tearDowns);
    // Clears the whole set but keeps the controller link, which is why EnsureBound can build it
    // again below.
    animator.ClearBindings();
    EXPECT_EQ(tearDowns, 1);
    EXPECT_EQ(set.m_AvatarMemory, nullptr);
    EXPECT_EQ(set.m_AvatarConstant, nullptr);
    EXPECT_EQ(set.m_SceneBinding, nullptr);
    EXPECT_FALSE(set.m_OwnsAvatarConstant);
    // The animator leaves its controller's user list with the set and joins it again when it is
    // rebound.
    EXPECT_EQ(controller->GetUsers().GetCount(), 0u);
    // The next user of the set binds it again.
    EXPECT_TRUE(animator.EnsureBound());
    EXPECT_EQ(controller->GetUsers().GetCount(), 1u);
    // The counter is a local of this test, while the animator lives until TearDown and may send
    // the event again there.
    animator.RemoveEvent(&CountAnimatorTearDowns, &tearDowns);
}

TEST_F(AnimatorTest, InactiveObjectBuildsNothingUntilActivated)
{
    Transform& dancer = MakeObject("Dancer");
    Animator& animator = AddAnimator(dancer);
    // Deactivated before the controller arrives, so nothing can have been built with it earlier.
    dancer.GetGameObjectPtr()->SetActive(false);
    animator.SetRuntimeAnimatorController(MakeController(1));
    EXPECT_EQ(animator.GetRuntimeSet().m_AvatarMemory, nullptr);
    // EnsureBound does not force a build on an inactive object; it reports false.
    EXPECT_FALSE(animator.EnsureBound());
    EXPECT_FALSE(animator.IsInManagerList());

    // Activation puts the animator into the manager list, without the controller being set again.
    dancer.GetGameObjectPtr()->SetActive(true);
    EXPECT_TRUE(animator.IsInManagerList());
    EXPECT_TRUE(animator.EnsureBound());
}

TEST_F(AnimatorTest, ControllerChangesRebuildOnlyWhenTheControllerDiffers)
{
    Animator& animator = AddAnimator(MakeObject("Dancer"));
    AnimatorController* first = MakeController(1);
    AnimatorController* second = MakeController(2);
    int tearDowns = 0;
    animator.AddEvent(&CountAnimatorTearDowns, &tearDowns);

    animator.SetRuntimeAnimatorController(first);
    // The first assignment may itself tear down the set built without a controller, so later
    // counts are compared with this one and not with a fixed number.
    const int afterFirst = tearDowns;
    EXPECT_EQ(animator.GetNormalListIndex(), 0);
    // Setting the same controller again must leave the set alone.
    animator.SetRuntimeAnimatorController(first);
    EXPECT_EQ(tearDowns, afterFirst);

    animator.SetRuntimeAnimatorController(second);
    EXPECT_GT(tearDowns, afterFirst);
    EXPECT_EQ(animator.GetRuntimeSet().m_ControllerConstant, second->GetAsset());
    // The user entry moves with the link: the old controller loses its user when the new one gains
    // it.
    EXPECT_EQ(first->GetUsers().GetCount(), 0u);
    EXPECT_EQ(second->GetUsers().GetCount(), 1u);
    EXPECT_TRUE(animator.IsInManagerList());

    // Without a controller the animator leaves the manager and keeps only its avatar half.
    animator.SetRuntimeAnimatorController(nullptr);
    EXPECT_FALSE(animator.IsInManagerList());
    EXPECT_NE(animator.GetRuntimeSet().m_AvatarMemory, nullptr);
    EXPECT_EQ(animator.GetRuntimeSet().m_ControllerMemory, nullptr);
    // Bound means that both halves exist, so the avatar half alone does not count.
    EXPECT_FALSE(animator.EnsureBound());
    animator.RemoveEvent(&CountAnimatorTearDowns, &tearDowns);
}

TEST_F(AnimatorTest, AssetMessagesEmptyTheSet)
{
    // Each round makes a new animator, avatar and controller; those of earlier rounds remain until
    // TearDown.
    for (const MessageIdentifier* message : {&kDidModifyAnimatorController, &kDidModifyMotion, &kDidModifyAvatar})
    {
        Transform& dancer = MakeObject("Dancer");
        Animator& animator = AddAnimator(dancer);
        Avatar* avatar = MakeAvatar();
        animator.SetAvatar(avatar);
        animator.SetRuntimeAnimatorController(MakeController(1));
        ASSERT_TRUE(animator.EnsureBound());
        // Being in the avatar's user list is how a change of the avatar reaches the animator.
        EXPECT_EQ(avatar->GetUsers().GetCount(), 1u);
        // With a real avatar the set borrows the avatar's constant and must not free it.
        EXPECT_FALSE(animator.GetRuntimeSet().m_OwnsAvatarConstant);
        EXPECT_EQ(animator.GetRuntimeSet().m_AvatarConstant, avatar->GetAsset());

        // Sent straight to the animator, which leaves the asset's user list out of this test.
        Send(animator, *message);
        EXPECT_EQ(animator.GetRuntimeSet().m_AvatarMemory, nullptr) << message->m_Name;
        EXPECT_EQ(animator.GetRuntimeSet().m_ControllerMemory, nullptr) << message->m_Name;
        EXPECT_EQ(avatar->GetUsers().GetCount(), 0u) << message->m_Name;
        // The messages empty the set but not the links, so the next request builds it from the
        // same avatar and controller.
        EXPECT_TRUE(animator.EnsureBound()) << message->m_Name;
    }
}

TEST_F(AnimatorTest, AvatarDestroyedOrChangedReachesTheAnimatorThroughItsUserList)
{
    Animator& animator = AddAnimator(MakeObject("Dancer"));
    Avatar* avatar = MakeAvatar();
    animator.SetAvatar(avatar);
    animator.SetRuntimeAnimatorController(MakeController(1));
    ASSERT_TRUE(animator.EnsureBound());
    // The avatar's load tells its users; the animator drops what it built on the old constant.
    avatar->AwakeAfterLoad(kAwakeMadeFromCode);
    // The memory was laid out for the former constant and must not outlive it.
    EXPECT_EQ(animator.GetRuntimeSet().m_AvatarMemory, nullptr);
    ASSERT_TRUE(animator.EnsureBound());
    // Its id stays in m_AssetIDs; TearDown finds nothing under it and skips it.
    Object::DestroySingleObject(avatar);
    EXPECT_EQ(animator.GetRuntimeSet().m_AvatarMemory, nullptr);
    // Rebinding without the avatar gives the animator its own empty constant again.
    EXPECT_TRUE(animator.EnsureBound());
    EXPECT_TRUE(animator.GetRuntimeSet().m_OwnsAvatarConstant);
}

TEST_F(AnimatorTest, AvatarRootIsTheBestMatchBelowElseTheOwnTransform)
{
    Transform& dancer = MakeObject("Dancer");
    Transform& armature = MakeObject("Armature", &dancer);
    Transform& hips = MakeObject("Hips", &armature);
    MakeObject("Spine", &hips);
    Animator& animator = AddAnimator(dancer);
    EXPECT_EQ(animator.GetAvatarRoot(), &dancer); // no avatar
    // The avatar knows Hips/Spine and nothing of Armature. The root is the transform that has Hips
    // directly below it.
    animator.SetAvatar(MakeAvatar());
    EXPECT_EQ(animator.GetAvatarRoot(), &armature);
    // An avatar whose skeleton matches nothing below binds under the animator's own transform.
    hips.GetGameObjectPtr()->SetName("Pelvis");
    // The answer follows the rename without a rebind or a new avatar.
    EXPECT_EQ(animator.GetAvatarRoot(), &dancer);
}

TEST_F(AnimatorTest, MovingTheTransformUpdatesTheBodyTransform)
{
    Transform& parent = MakeObject("Stage");
    Transform& dancer = MakeObject("Dancer", &parent);
    // Under a parent at the origin this is also the world position, so the sums below start from
    // (1, 2, 3).
    dancer.SetLocalPosition(Vector3f(1, 2, 3));
    Animator& animator = AddAnimator(dancer);
    // Unbound: zero and identity.
    dancer.GetGameObjectPtr()->SetActive(false);
    // While inactive there is no avatar memory to read, and the getters fall back to fixed values.
    EXPECT_EQ(animator.GetAvatarPosition().x, 0.0f);
    EXPECT_EQ(animator.GetAvatarRotation().w, 1.0f);
    dancer.GetGameObjectPtr()->SetActive(true);
    // Without a controller memory the body transform is not followed.
    ASSERT_NE(animator.GetRuntimeSet().m_AvatarMemory, nullptr);
    parent.SetLocalPosition(Vector3f(-1, 0, 0));
    // The position was taken when the object became active. Following the parent's move would have
    // given 1 - 1 = 0.
    EXPECT_EQ(animator.GetAvatarPosition().x, 1.0f);
    // Puts the parent back, so that the binding made below starts again from (1, 2, 3).
    parent.SetLocalPosition(Vector3f(0, 0, 0));

    animator.SetRuntimeAnimatorController(MakeController(1));
    ASSERT_TRUE(animator.EnsureBound());
    EXPECT_EQ(animator.GetAvatarPosition().y, 2.0f); // taken at binding

    parent.SetLocalPosition(Vector3f(10, 0, 0)); // a change above moves the body too
    // World x is the parent's 10 plus the local 1.
    EXPECT_EQ(animator.GetAvatarPosition().x, 11.0f);
    // A quarter turn about y: half the angle is 45 degrees, whose sine and cosine are both
    // 0.70710678.
    const Quaternionf quarter(0.0f, 0.70710678f, 0.0f, 0.70710678f);
    dancer.SetLocalRotation(quarter);
    EXPECT_NEAR(animator.GetAvatarRotation().y, quarter.y, 1e-6f);
    dancer.SetLocalScale(Vector3f(2, 2, 2));
    // Taken after binding, and valid only as long as the set is not torn down.
    const AvatarMemory& memory = *animator.GetRuntimeSet().m_AvatarMemory;
    EXPECT_NEAR(memory.m_AvatarX.s.x, 2.0f, 1e-6f);
    // The fourth components have fixed values, 1 for the scale and 0 for the position.
    EXPECT_EQ(memory.m_AvatarX.s.w, 1.0f);
    EXPECT_EQ(memory.m_AvatarX.t.w, 0.0f);

    // Mask bits other than 1, 2 and 8 read nothing.
    dancer.SetLocalPositionSilent(Vector3f(5, 5, 5));
    // The silent setter moved the transform without telling the animator, so world x is really 10
    // + 5 = 15. Neither of these bits makes the animator read it.
    animator.OnTransformChanged(4 | 16);
    EXPECT_EQ(animator.GetAvatarPosition().x, 11.0f);
    // Bit 1 makes it read the position, and the 15 arrives.
    animator.OnTransformChanged(1);
    EXPECT_EQ(animator.GetAvatarPosition().x, 15.0f);
}

TEST_F(AnimatorTest, CullingFollowsTheRenderersBelow)
{
    Transform& dancer = MakeObject("Dancer");
    Animator& animator = AddAnimator(dancer);
    animator.SetRuntimeAnimatorController(MakeController(1));
    EXPECT_TRUE(animator.IsVisible()); // mode 0 always poses

    // Mode 1 without a renderer: never visible.
    animator.SetCullingMode(Animator::kCullBasedOnRenderers);
    // With no renderer there is nothing that could report the animator as seen.
    EXPECT_FALSE(animator.IsVisible());
    EXPECT_TRUE(animator.GetRenderers().empty());

    // A renderer added below is collected ("OnDidAddComponent" reaches the animator's own object
    // only, so the animator is re-initialised as a user would by setting the mode again).
    Transform& body = MakeObject("Body", &dancer, true);
    Transform& hat = MakeObject("Hat", &dancer, true);
    // Passes through mode 0, so that setting the renderer mode afterwards is a real change and
    // collects both renderers.
    animator.SetCullingMode(0);
    animator.SetCullingMode(Animator::kCullBasedOnRenderers);
    ASSERT_EQ(animator.GetRenderers().size(), 2u);
    auto* bodyRenderer = static_cast<Renderer*>(body.GetGameObjectPtr()->GetComponentDerivedFrom(kRendererClassID));
    auto* hatRenderer = static_cast<Renderer*>(hat.GetGameObjectPtr()->GetComponentDerivedFrom(kRendererClassID));

    // Sent by hand in place of the rendering code; the animator learns of it through the callback
    // it registered when collecting.
    bodyRenderer->RendererBecameVisible();
    EXPECT_TRUE(animator.IsVisible());
    hatRenderer->RendererBecameVisible();
    // Visibility holds as long as one collected renderer is seen, so losing the body alone changes
    // nothing.
    bodyRenderer->RendererBecameInvisible();
    EXPECT_TRUE(animator.IsVisible()); // the hat is still seen
    // Destroying the last visible renderer makes the animator invisible.
    DestroyObjectChecked(hat.GetGameObjectPtr());
    // The destroyed renderer has to leave the list, too. The body, already invisible, is all that
    // remains.
    EXPECT_EQ(animator.GetRenderers().size(), 1u);
    EXPECT_FALSE(animator.IsVisible());

    // Deactivation drops the callbacks: the renderer no longer reaches the animator.
    animator.GetGameObjectPtr()->SetActive(false);
    // The list is emptied along with the callbacks, so no pointer to a renderer is kept while the
    // animator is inactive.
    EXPECT_TRUE(animator.GetRenderers().empty());
    bodyRenderer->RendererBecameVisible();
    EXPECT_FALSE(animator.IsVisible());
}

TEST_F(AnimatorTest, RendererAddedToTheAnimatorsObjectReinitialisesVisibility)
{
    Transform& dancer = MakeObject("Dancer");
    Animator& animator = AddAnimator(dancer);
    // Collects nothing, as the object has no renderer yet; the count of 1 below is therefore due
    // to the added component.
    animator.SetCullingMode(Animator::kCullBasedOnRenderers);
    EXPECT_TRUE(animator.GetRenderers().empty());
    AddComponent(*dancer.GetGameObjectPtr(), MeshRenderer::kClassID);
    EXPECT_EQ(animator.GetRenderers().size(), 1u);
}

TEST_F(AnimatorTest, BecomingVisibleEvaluatesAtOnce)
{
    // The delta has to be non-zero, because the first-evaluation flag is cleared by a pass with a
    // non-zero delta.
    MakeTime(0.25f);
    Transform& dancer = MakeObject("Dancer", nullptr, true);
    Animator& animator = AddAnimator(dancer);
    auto* renderer = static_cast<Renderer*>(dancer.GetGameObjectPtr()->GetComponentDerivedFrom(kRendererClassID));
    // The renderer exists before this call, so it is collected here and its later events reach the
    // animator.
    animator.SetCullingMode(Animator::kCullBasedOnRenderers);
    animator.SetRuntimeAnimatorController(MakeController(1));
    ASSERT_TRUE(animator.EnsureBound());
    // Collecting keeps the flag; the renderer's first event sets it.
    EXPECT_TRUE(animator.IsVisible());
    // The animator has to be unseen first, or the visible event below would change nothing.
    renderer->RendererBecameInvisible();
    ASSERT_FALSE(animator.IsVisible());
    ASSERT_EQ(m_Time->GetDeltaTime(), 0.25f);
    // Binding alone does not evaluate, so the flag is still set. The check at the end means
    // something only because of this.
    EXPECT_TRUE(animator.GetRuntimeSet().m_AvatarMemory->m_FirstEval);

    renderer->RendererBecameVisible();
    // No update was run between the event and these checks, so the evaluation happened inside the
    // event.
    EXPECT_TRUE(animator.IsVisible());
    // The pose pass ran with a non-zero delta: the first evaluation is over.
    EXPECT_FALSE(animator.GetRuntimeSet().m_AvatarMemory->m_FirstEval);
}

TEST_F(AnimatorTest, ChangedUpdateModeMovesTheAnimatorToTheOtherList)
{
    Animator& animator = AddAnimator(MakeObject("Dancer"));
    animator.SetRuntimeAnimatorController(MakeController(1));
    ASSERT_EQ(animator.GetNormalListIndex(), 0);
    animator.SetUpdateMode(Animator::kUpdateAnimatePhysics);
    // Stands for the load that follows a stored change and moves the animator to the list its mode
    // asks for.
    animator.AwakeAfterLoad(kAwakeMadeFromCode);
    EXPECT_EQ(animator.GetNormalListIndex(), -1);
    EXPECT_EQ(animator.GetPhysicsListIndex(), 0);
    animator.SetUpdateMode(Animator::kUpdateUnscaledTime);
    animator.AwakeAfterLoad(kAwakeMadeFromCode);
    // Unscaled time shares the normal list; the physics mode is the one that uses the other.
    EXPECT_EQ(animator.GetNormalListIndex(), 0);
    EXPECT_EQ(animator.GetPhysicsListIndex(), -1);
    // Disabling takes it off the lists and keeps it off.
    animator.SetEnabled(false);
    // It still has its controller, so being disabled is the reason it is off the lists.
    EXPECT_FALSE(animator.IsInManagerList());
    animator.AwakeAfterLoad(kAwakeMadeFromCode);
    EXPECT_FALSE(animator.IsInManagerList());
}

// --- Stored form ---

// After the Behaviour's m_GameObject (2 words) and m_Enabled (1 byte, aligned to 4).
constexpr size_t kAvatarAt = 12;
// Each object reference takes 8 bytes: the avatar from 12 to 20, the controller from 20 to 28.
constexpr size_t kControllerAt = 20;
constexpr size_t kCullingModeAt = 28;
constexpr size_t kUpdateModeAt = 32;
constexpr size_t kApplyRootMotionAt = 36;
// m_ApplyRootMotion is one byte at 36 padded to 4, so the next field starts at 40.
constexpr size_t kHasHierarchyAt = 40;
// The last two bools lie at 40 and 41 with no padding after them, which makes 42 bytes in all.
constexpr size_t kStoredSize = 42;

TEST_F(AnimatorTest, StoredFormLayoutAndRoundTrip)
{
    Animator& source = AddAnimator(MakeObject("Dancer"));
    Avatar* avatar = MakeAvatar();
    AnimatorController* controller = MakeController(1);
    source.SetAvatar(avatar);
    source.SetRuntimeAnimatorController(controller);
    // The values here differ from one another where they can, so that a swapped field shows up in
    // the checks.
    source.SetCullingMode(1);
    source.SetUpdateMode(2);
    source.SetApplyRootMotion(false);
    source.SetHasTransformHierarchy(true);
    source.SetAllowConstantClipSamplingOptimization(false);

    dynamic_array<uint8_t> bytes = WriteObjectBytes(source);
    // An ASSERT, because the offsets used below are meaningful only if the layout has the expected
    // size.
    ASSERT_EQ(bytes.size(), kStoredSize);
    int32_t word = 0;
    // Copied out with memcpy, because the bytes carry no guarantee of alignment for an int.
    std::memcpy(&word, bytes.data() + kCullingModeAt, 4);
    EXPECT_EQ(word, 1);
    std::memcpy(&word, bytes.data() + kUpdateModeAt, 4);
    EXPECT_EQ(word, 2);
    EXPECT_EQ(bytes[kApplyRootMotionAt], 0);
    EXPECT_EQ(bytes[kHasHierarchyAt], 1);
    EXPECT_EQ(bytes[kHasHierarchyAt + 1], 0);

    Transform& other = MakeObject("Copy");
    Animator& read = AddAnimator(other);
    // The stored bytes name the source's game object. Reading overwrites the link of the copy,
    // which is therefore kept here and put back afterwards.
    GameObject* own = read.GetGameObjectPtr();
    // The read has to consume the whole record; a smaller number would mean that the fields are
    // out of step.
    EXPECT_EQ(ReadObjectBytes(read, bytes), bytes.size());
    read.SetGameObjectInternal(own);
    EXPECT_EQ(read.GetAvatar(), avatar);
    EXPECT_EQ(read.GetRuntimeAnimatorController(), controller);
    EXPECT_EQ(read.GetCullingMode(), 1);
    EXPECT_EQ(read.GetUpdateMode(), 2);
    EXPECT_FALSE(read.GetApplyRootMotion());
    EXPECT_TRUE(read.GetHasTransformHierarchy());
    EXPECT_FALSE(read.GetAllowConstantClipSamplingOptimization());

    TypeTree tree;
    // The same transfer function that writes the fields describes them here, so the tree has to
    // list them in the stored order.
    TypeTreeBuildTransfer transfer(tree, 0, &source, sizeof(Animator));
    source.RunTransfer(transfer);
    EXPECT_EQ(tree.m_Version, 3);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_FieldName.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"m_GameObject", "m_Enabled", "m_Avatar", "m_Controller",
                                               "m_CullingMode", "m_UpdateMode", "m_ApplyRootMotion",
                                               "m_HasTransformHierarchy",
                                               "m_AllowConstantClipSamplingOptimization"}));
    const TypeTree* avatarNode = FindTypeTreeByPath(tree, "m_Avatar");
    ASSERT_NE(avatarNode, nullptr);
    EXPECT_STREQ(avatarNode->m_TypeName.c_str(), "PPtr<Avatar>");
    EXPECT_STREQ(FindTypeTreeByPath(tree, "m_Controller")->m_TypeName.c_str(), "PPtr<RuntimeAnimatorController>");
    // The first two bools carry this flag and the third does not. The mask picks out that flag and
    // ignores the others.
    EXPECT_NE(FindTypeTreeByPath(tree, "m_ApplyRootMotion")->m_MetaFlags & 0x800000u, 0u);
    EXPECT_NE(FindTypeTreeByPath(tree, "m_HasTransformHierarchy")->m_MetaFlags & 0x800000u, 0u);
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_AllowConstantClipSamplingOptimization")->m_MetaFlags & 0x800000u, 0u);
}

TEST_F(AnimatorTest, DamagedRecordBindsWhatResolves)
{
    // This animator takes index 0 of the normal list, which is why the damaged copy ends up at
    // index 1 below.
    Animator& source = AddAnimator(MakeObject("Dancer"));
    AnimatorController* controller = MakeController(1);
    source.SetRuntimeAnimatorController(controller);
    source.SetUpdateMode(0);
    dynamic_array<uint8_t> bytes = WriteObjectBytes(source);
    // A controller reference that names nothing, and an update mode no one knows.
    int32_t stored = 0;
    // The patch helper is given the word it replaces as well as the new one, so the current value
    // is read first.
    std::memcpy(&stored, bytes.data() + kControllerAt, 4);
    PatchStoredWord(bytes, kControllerAt, stored, 0x7FFFFF00);
    // The old value is 0 because the update mode was set to 0 above; 7 is outside the modes.
    PatchStoredWord(bytes, kUpdateModeAt, 0, 7);
    bytes[kHasHierarchyAt] = 5; // any byte but 0 reads as true

    Transform& other = MakeObject("Copy");
    Animator& read = AddAnimator(other);
    GameObject* own = read.GetGameObjectPtr();
    // A damaged value must not upset the reading: the whole record is still consumed.
    EXPECT_EQ(ReadObjectBytes(read, bytes), bytes.size());
    // Undoes the link to the source's game object that came with the bytes, before the animator
    // wakes.
    read.SetGameObjectInternal(own);
    read.AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    // The unresolved reference reads as no controller and raises no error in waking.
    EXPECT_EQ(read.GetRuntimeAnimatorController(), nullptr);
    EXPECT_TRUE(read.GetHasTransformHierarchy());
    // Mode 7 is no mode: it is listed as a normal animator would be, once it has a controller.
    read.SetRuntimeAnimatorController(controller);
    EXPECT_EQ(read.GetNormalListIndex(), 1);
    // Takes the controller away again, so that the checks below see an animator without one.
    read.SetRuntimeAnimatorController(nullptr);
    // The avatar half is built, the controller half stays empty: not bound, not evaluated.
    EXPECT_NE(read.GetRuntimeSet().m_AvatarMemory, nullptr);
    EXPECT_FALSE(read.EnsureBound());
    // The copy was a user while it had the controller, so this also shows that it signed off.
    EXPECT_EQ(controller->GetUsers().GetCount(), 1u); // only the source
}

// A loaded animator whose stored game object is another one than the game object that lists it:
// the loader's repair (components first, then game objects) moves it to the game object it names,
// where it binds and from where it goes when that game object is destroyed, as at quit. Left
// unrepaired it would be dropped by the listing game object yet stay bound to the other, and be
// freed after it (a read of the freed game object).
TEST_F(AnimatorTest, ARecordNamingAnotherGameObjectMovesTheAnimatorThere)
{
    Transform& dancer = MakeObject("Dancer");
    Transform& other = MakeObject("Other");
    // Other gets the bones that the avatar describes, so the animator has a skeleton to bind to
    // after the move.
    MakeObject("Spine", &MakeObject("Hips", &other));
    Animator& animator = AddAnimator(dancer);
    animator.SetAvatar(MakeAvatar());
    animator.SetRuntimeAnimatorController(MakeController(1));
    GameObject* listing = dancer.GetGameObjectPtr();
    GameObject* named = other.GetGameObjectPtr();
    dynamic_array<uint8_t> bytes = WriteObjectBytes(animator);
    // Offset 0 is the m_GameObject reference. The id word is changed from the listing object to
    // the named one.
    PatchStoredWord(bytes, 0, listing->GetInstanceID(), named->GetInstanceID());
    EXPECT_EQ(ReadObjectBytes(animator, bytes), bytes.size());
    // The two sides now disagree: the animator points to named, while listing still has it among
    // its components.
    ASSERT_EQ(animator.GetGameObjectPtr(), named);

    // Takes both game objects with the components they list, as a loader would. The animator gets
    // in through listing, as named does not list it yet.
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    for (GameObject* gameObject : {listing, named})
    {
        queue.Add(gameObject);
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            queue.Add(gameObject->GetComponentAtIndex(i));
    }
    {
        // Captures the reports for this block only, so that what is logged while waking stays
        // outside.
        CapturedReports reports;
        queue.CheckConsistencyOfSceneObjects();
        EXPECT_TRUE(reports.Contains("CheckConsistency: GameObject does not reference component Animator. Fixing."))
            << reports.Text();
        // Two messages for one repair: named lacks the component it should list, and listing lists
        // one that is not its own.
        EXPECT_TRUE(reports.Contains("Failed to load component (Animator)! Removing it!")) << reports.Text();
    }
    EXPECT_EQ(listing->GetComponentExactClassID(Animator::kClassID), nullptr);
    // The same instance is moved, not a new one made, so its avatar and controller links stay as
    // they were read.
    EXPECT_EQ(named->GetComponentExactClassID(Animator::kClassID), &animator);
    // Waking has to follow the repair, because the animator binds under the game object it belongs
    // to at that moment.
    queue.AwakeAfterLoad(kAwakeReadOnMainThread);
    EXPECT_TRUE(animator.EnsureBound());

    // The id is read while the animator exists; afterwards only the lookup by id may be used.
    const int animatorID = animator.GetInstanceID();
    DestroyObjectChecked(named);
    EXPECT_EQ(Object::IDToPointer(animatorID), nullptr) << "destroyed with its game object";
    // With the animator no longer in its list, this object can go second without touching it.
    // TearDown then finds neither.
    DestroyObjectChecked(listing);
}
} // namespace
