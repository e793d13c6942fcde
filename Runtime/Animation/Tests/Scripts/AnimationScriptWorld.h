#pragma once
// The script world of the animation's script-runtime tests, started once per program: the script
// classes, the clip and the legacy Animation component, their call tables, and the engine, editor
// and test modules ("OrvelAnimationTests.dll", Managed/*.cs).

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBindings.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBindings.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"

inline constexpr const char* kAnimationTestsModule = "OrvelAnimationTests.dll";
inline constexpr const char* kAnimationTestsNamespace = "AnimationTests";

inline MonoManager* EnsureAnimationScriptWorld()
{
    static MonoManager* s_Manager = nullptr;
    static bool s_Done = false;
    if (s_Done)
        return s_Manager;
    s_Done = true;
    AddInternalCallTable(GetAnimationClipInternalCalls().calls, GetAnimationClipInternalCalls().count);
    AddInternalCallTable(GetAnimationInternalCalls().calls, GetAnimationInternalCalls().count);
    StartTestWorld({.registerClasses =
                        [] {
                            RegisterScriptWorldClasses();
                            Motion::RegisterClassID();
                            AnimationClip::RegisterClassID();
                            Animation::RegisterClassID();
                        },
                    .beforeClassInit = &RegisterMonoScriptingBridge});
    SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
    auto* manager = static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", kAnimationTestsModule});
    {
        CapturedReports quiet;
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
    }
    if (manager->GetLastReloadResult() == 0)
        s_Manager = manager;
    return s_Manager;
}

inline ScriptingClass* TestClass(const char* name)
{
    return EnsureAnimationScriptWorld()->GetMonoClass(name, kAnimationTestsNamespace, kAnimationTestsModule);
}

inline std::string CallStaticString(const char* className, const char* method)
{
    MonoMethod* runtimeMethod = mono_class_get_method_from_name(ToMonoClass(TestClass(className)), method, 0);
    EXPECT_NE(runtimeMethod, nullptr) << method;
    if (runtimeMethod == nullptr)
        return "";
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(runtimeMethod, nullptr, nullptr, &thrown);
    EXPECT_EQ(thrown, nullptr) << method << " threw";
    return result != nullptr ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)) : "";
}

