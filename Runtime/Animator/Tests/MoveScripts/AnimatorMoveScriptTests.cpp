// The animator's calls into real scripts (the test module "OrvelAnimatorMoveTests.dll",
// Managed/MoveScripts.cs): a script with OnAnimatorMove takes the root motion (the animator leaves
// the transform to it and follows where the script put it), the clips' animation events reach the
// scripts of the animator's game object, and a script with OnAnimatorIK hears each IK layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/AnimatorManager.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animator/Tests/AnimatorDancerFixture.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Player/Bindings/TransformBindings.h"

namespace
{
constexpr const char* kMoveTestsModule = "OrvelAnimatorMoveTests.dll";
constexpr const char* kMoveTestsNamespace = "AnimatorMoveTests";

MonoManager* EnsureAnimatorMoveScriptWorld()
{
    static MonoManager* s_Manager = nullptr;
    static bool s_Done = false;
    if (s_Done)
        return s_Manager;
    s_Done = true;
    AddInternalCallTable(GetTransformInternalCalls().calls, GetTransformInternalCalls().count);
    StartTestWorld({.registerClasses =
                        [] {
                            RegisterScriptWorldClasses();
                            Motion::RegisterClassID();
                            AnimationClip::RegisterClassID();
                            Avatar::RegisterClassID();
                            RuntimeAnimatorController::RegisterClassID();
                            AnimatorController::RegisterClassID();
                            Animator::RegisterClassID();
                        },
                    .beforeClassInit = &RegisterMonoScriptingBridge});
    SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
    auto* manager = static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", kMoveTestsModule});
    {
        CapturedReports quiet;
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
    }
    if (manager->GetLastReloadResult() == 0)
        s_Manager = manager;
    return s_Manager;
}

std::string TakeMoveTrace()
{
    ScriptingClass* trace = EnsureAnimatorMoveScriptWorld()->GetMonoClass("MoveTrace", kMoveTestsNamespace, kMoveTestsModule);
    MonoMethod* take = mono_class_get_method_from_name(ToMonoClass(trace), "Take", 0);
    EXPECT_NE(take, nullptr);
    if (take == nullptr)
        return "";
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(take, nullptr, nullptr, &thrown);
    EXPECT_EQ(thrown, nullptr);
    return result != nullptr ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)) : "";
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
