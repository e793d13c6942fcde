// The animator's calls into real scripts (the test module "OrvelAnimatorMoveTests.dll",
// Managed/MoveScripts.cs): a script with OnAnimatorMove takes the root motion (the animator leaves
// the transform to it and follows where the script put it), the clips' animation events reach the
// scripts of the animator's game object, a script with OnAnimatorIK hears each IK layer, and the
// goal and look-at it sets there reach the human solver; a script reads world positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/Tests/Scripts/AnimationScriptWorld.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorBindings.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/AnimatorManager.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animator/Tests/AnimatorDancerFixture.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Player/Bindings/TransformBindings.h"

namespace
{
constexpr const char* kMoveTestsModule = "OrvelAnimatorMoveTests.dll";
constexpr const char* kMoveTestsNamespace = "AnimatorMoveTests";

MonoManager* EnsureAnimatorMoveScriptWorld()
{
    return StartAnimationScriptWorld(kMoveTestsModule, {GetTransformInternalCalls(), GetAnimatorInternalCalls()}, [] {
        Avatar::RegisterClassID();
        RuntimeAnimatorController::RegisterClassID();
        AnimatorController::RegisterClassID();
        Animator::RegisterClassID();
    });
}

std::string TakeMoveTrace()
{
    return CallStaticText(EnsureAnimatorMoveScriptWorld()->GetMonoClass("MoveTrace", kMoveTestsNamespace, kMoveTestsModule), "Take");
}

class AnimatorMoveScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(EnsureAnimatorMoveScriptWorld(), nullptr) << "the test module did not load";
        ASSERT_NE(GetAnimatorManagerPtr(), nullptr);
        TakeMoveTrace();
    }
    void TearDown() override
    {
        for (int id : m_GameObjects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        m_Assets.Destroy();
        TakeMoveTrace();
    }

    MonoBehaviour* AddScript(Animator& animator, const char* className)
    {
        std::string error;
        ScriptingClass* type = EnsureAnimatorMoveScriptWorld()->GetMonoClass(className, kMoveTestsNamespace, kMoveTestsModule);
        auto* script = static_cast<MonoBehaviour*>(AddComponent(*animator.GetGameObjectPtr(), MonoBehaviour::kClassID, type, &error));
        EXPECT_NE(script, nullptr) << error;
        return script;
    }

    void Evaluate(Animator& animator, float delta)
    {
        Animator* list[] = {&animator};
        GetAnimatorManagerPtr()->UpdateAnimators(list, 1, delta, true, true, delta);
    }

    dancerfixture::DancerAssets m_Assets;
    std::vector<int> m_GameObjects;
};
} // namespace

TEST_F(AnimatorMoveScriptTest, OnAnimatorMoveTakesTheRootMotionAndEventsReachTheScripts)
{
    m_Assets.Build(5, 1, 1);
    AnimationEvent step;
    step.time = 0.1f;
    step.functionName = "Step";
    m_Assets.clips[0]->AddEvent(step);
    Animator& animator = dancerfixture::MakeDancer(m_Assets, "Scripted", m_GameObjects);
    animator.SetVisible(true);
    ASSERT_NE(AddScript(animator, "MoveTaker"), nullptr);

    Evaluate(animator, 0.25f);
    EXPECT_EQ(TakeMoveTrace(), "step move") << "the event first, then the root motion";
    const Vector3f position = animator.GetGameObjectPtr()->GetTransformPtr()->GetPosition();
    EXPECT_FLOAT_EQ(position.x, 5.0f);
    EXPECT_FLOAT_EQ(position.z, 0.0f) << "no built-in root motion";
    EXPECT_FLOAT_EQ(animator.GetAvatarPosition().x, 5.0f) << "the body follows the script's move";
    EXPECT_GT(animator.GetDeltaPosition().z, 0.1f) << "the delta is still there for the script to read";

    // The event lies behind the state now: the next frame fires none.
    Evaluate(animator, 0.25f);
    EXPECT_EQ(TakeMoveTrace(), "move");
}

TEST_F(AnimatorMoveScriptTest, OnAnimatorIKHearsEveryIKLayerInOrder)
{
    m_Assets.Build(tarvok::animation::DemoHumanoidHierarchy(), true, 3, 1, false, {true, false, true});
    Animator& animator = dancerfixture::MakeDancer(m_Assets, "Human", m_GameObjects);
    animator.SetVisible(true);
    ASSERT_NE(AddScript(animator, "IKListener"), nullptr);
    Evaluate(animator, 0.1f);
    EXPECT_EQ(TakeMoveTrace(), "ik 0 ik 2");
}

// A script reads a transform's world position through its parents: the dancer's first child
// under a moved, turned and scaled root is where the engine has it, not at its local place.
TEST_F(AnimatorMoveScriptTest, ScriptsReadWorldPositionsThroughTheParents)
{
    m_Assets.Build(tarvok::animation::DemoHumanoidHierarchy(), true, 1, 0, false, {true});
    Animator& animator = dancerfixture::MakeDancer(m_Assets, "Placed Human", m_GameObjects);
    animator.SetVisible(true);
    Transform& root = *animator.GetGameObjectPtr()->GetTransformPtr();
    root.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    root.SetLocalEulerAngles(Vector3f(0.0f, 90.0f, 0.0f));
    root.SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
    ASSERT_GT(root.GetChildrenCount(), 0);
    ASSERT_NE(AddScript(animator, "ChildPlaceReader"), nullptr);
    Evaluate(animator, 0.1f);
    const Vector3f world = root.GetChild(0)->GetPosition();
    const Vector3f local = root.GetChild(0)->GetLocalPosition();
    ASSERT_GT(Magnitude(world - local), 0.5f) << "the fixture's child must lie elsewhere in the world than locally";
    float read[3] = {};
    const std::string trace = TakeMoveTrace();
    ASSERT_EQ(std::sscanf(trace.c_str(), "child at %f %f %f", &read[0], &read[1], &read[2]), 3) << trace;
    EXPECT_NEAR(read[0], world.x, 2e-3f) << trace;
    EXPECT_NEAR(read[1], world.y, 2e-3f) << trace;
    EXPECT_NEAR(read[2], world.z, 2e-3f) << trace;
}

namespace
{
Transform* FindBone(Transform& parent, const char* name)
{
    for (int i = 0; i < parent.GetChildrenCount(); ++i)
    {
        Transform* child = parent.GetChild(i);
        if (child == nullptr)
            continue;
        if (GameObject* object = child->GetGameObjectPtr(); object != nullptr && std::string(object->GetName()) == name)
            return child;
        if (Transform* found = FindBone(*child, name))
            return found;
    }
    return nullptr;
}
} // namespace

// A goal set by SetIKPosition in OnAnimatorIK pulls the hand there in the same frame, and the
// look-at target turns the head.
TEST_F(AnimatorMoveScriptTest, GoalsAndLookAtFromTheIKPassReachTheSolver)
{
    // No clips: the transforms carry the human pose alone (the fixture's clips write transforms).
    m_Assets.Build(tarvok::animation::DemoHumanoidHierarchy(), true, 1, 0, false, {true});
    Animator& animator = dancerfixture::MakeDancer(m_Assets, "Reaching Human", m_GameObjects);
    animator.SetVisible(true);
    Transform& root = *animator.GetGameObjectPtr()->GetTransformPtr();
    Transform* hand = FindBone(root, "LeftHand");
    Transform* head = FindBone(root, "Head");
    ASSERT_TRUE(hand != nullptr && head != nullptr);
    Evaluate(animator, 0.1f);
    const Vector3f rest = hand->GetPosition();
    const Quaternionf headBefore = head->GetRotation();

    ASSERT_NE(AddScript(animator, "IKReacher"), nullptr);
    float aim[6] = {rest.x + 0.15f, rest.y - 0.1f, rest.z + 0.2f, 0.0f, 3.0f, 4.0f};
    CallStaticMethod(EnsureAnimatorMoveScriptWorld()->GetMonoClass("IKReacher", kMoveTestsNamespace, kMoveTestsModule), "Aim",
                     {&aim[0], &aim[1], &aim[2], &aim[3], &aim[4], &aim[5]});
    Evaluate(animator, 0.1f);
    EXPECT_EQ(TakeMoveTrace(), "reach 0");
    const Vector3f reached = hand->GetPosition();
    EXPECT_NEAR(reached.x, aim[0], 2e-3f);
    EXPECT_NEAR(reached.y, aim[1], 2e-3f);
    EXPECT_NEAR(reached.z, aim[2], 2e-3f);
    const Quaternionf headAfter = head->GetRotation();
    const float same = std::fabs(headBefore.x * headAfter.x + headBefore.y * headAfter.y + headBefore.z * headAfter.z +
                                 headBefore.w * headAfter.w);
    EXPECT_LT(same, 0.99f) << "the head turned toward the look-at target";
}
