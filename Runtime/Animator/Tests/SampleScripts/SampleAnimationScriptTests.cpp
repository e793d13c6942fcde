// GameObject.SampleAnimation called from a script (the test module "OrvelSampleAnimationTests.dll",
// Managed/SampleScripts.cs): the clip the script builds poses the game object's child.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBindings.h"
#include "Runtime/Animator/SampleAnimation.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace
{
constexpr const char* kAnimatorTestsModule = "OrvelSampleAnimationTests.dll";

MonoManager* EnsureSampleScriptWorld()
{
    static MonoManager* s_Manager = nullptr;
    static bool s_Done = false;
    if (s_Done)
        return s_Manager;
    s_Done = true;
    AddInternalCallTable(GetAnimationClipInternalCalls().calls, GetAnimationClipInternalCalls().count);
    AddInternalCallTable(GetSampleAnimationInternalCalls().calls, GetSampleAnimationInternalCalls().count);
    StartTestWorld({.registerClasses =
                        [] {
                            RegisterScriptWorldClasses();
                            Motion::RegisterClassID();
                            AnimationClip::RegisterClassID();
                        },
                    .beforeClassInit = &RegisterMonoScriptingBridge});
    SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
    auto* manager = static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", kAnimatorTestsModule});
    {
        CapturedReports quiet;
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
    }
    if (manager->GetLastReloadResult() == 0)
        s_Manager = manager;
    return s_Manager;
}

// Calls the static test method with the arguments; the result as text ("" for none).
std::string CallSampleScript(const char* method, std::vector<void*> arguments)
{
    ScriptingClass* klass = EnsureSampleScriptWorld()->GetMonoClass("SampleScript", "SampleAnimationTests", kAnimatorTestsModule);
    MonoMethod* runtimeMethod =
        mono_class_get_method_from_name(ToMonoClass(klass), method, static_cast<int>(arguments.size()));
    EXPECT_NE(runtimeMethod, nullptr) << method;
    if (runtimeMethod == nullptr)
        return "";
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(runtimeMethod, nullptr, arguments.data(), &thrown);
    EXPECT_EQ(thrown, nullptr) << method << " threw";
    return result != nullptr ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)) : "";
}
} // namespace

TEST(SampleAnimationScript, AScriptPosesAGameObjectWithTheClipItBuilt)
{
    ASSERT_NE(EnsureSampleScriptWorld(), nullptr) << "the test module did not load";
    ExpectEngineInternalCalls(GetSampleAnimationInternalCalls());

    GameObject* dancer = CreateGameObjectWithComponents("Dancer", {"Transform"});
    GameObject* hips = CreateGameObjectWithComponents("Hips", {"Transform"});
    const int dancerID = dancer->GetInstanceID();
    const int hipsID = hips->GetInstanceID();
    hips->GetTransformPtr()->SetParent(dancer->GetTransformPtr());

    float time = 5.0f;
    CallSampleScript("Pose", {GetOrCreateManagedWrapperDirect(dancer), &time});
    EXPECT_NEAR(hips->GetTransformPtr()->GetLocalPosition().x, 1.0f, 1e-5f) << "the loop's time 5 is 1";
    EXPECT_EQ(CallSampleScript("NullClip", {GetOrCreateManagedWrapperDirect(dancer)}), "refused");

    for (int id : {dancerID, hipsID})
        if (Object* object = Object::IDToPointer(id))
            DestroyObjectChecked(object);
}
