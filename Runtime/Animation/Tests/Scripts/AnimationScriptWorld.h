#pragma once
// The script world of the animation's script-runtime tests, started once per program: the script
// classes, the clip and the legacy Animation component, their call tables, and the engine, editor
// and test modules ("OrvelAnimationTests.dll", Managed/*.cs). The test programs of the layers above
// (the animator's) start theirs through StartAnimationScriptWorld with their own module, call
// tables and classes, and call their scripts through CallStaticMethod / CallStaticText.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBindings.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBindings.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"

// Starts the program's script world on the first call: adds the call tables its test module
// reaches, registers the script world's classes, Motion, AnimationClip and then the program's own
// classes (registerClasses, may be null), and loads the engine, editor and test modules. Later
// calls return the same manager; null when the modules did not load.
inline MonoManager* StartAnimationScriptWorld(const char* testModule, std::initializer_list<ScriptingInternalCallTable> callTables,
                                              void (*registerClasses)() = nullptr)
{
    static MonoManager* s_Manager = nullptr;
    static bool s_Done = false;
    static void (*s_RegisterClasses)() = nullptr;
    if (s_Done)
        return s_Manager;
    s_Done = true;
    s_RegisterClasses = registerClasses;
    for (const ScriptingInternalCallTable& table : callTables)
        AddInternalCallTable(table.calls, table.count);
    StartTestWorld({.registerClasses =
                        [] {
                            RegisterScriptWorldClasses();
                            Motion::RegisterClassID();
                            AnimationClip::RegisterClassID();
                            if (s_RegisterClasses != nullptr)
                                s_RegisterClasses();
                        },
                    .beforeClassInit = &RegisterScriptWorldServices});
    SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
    auto* manager = static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", testModule});
    {
        CapturedReports quiet;
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
    }
    if (manager->GetLastReloadResult() == 0)
        s_Manager = manager;
    return s_Manager;
}

// Calls a static method of a test class with the arguments; its result, null when the class or
// method is missing or the call threw (each fails the test).
inline MonoObject* CallStaticMethod(ScriptingClass* klass, const char* method, std::vector<void*> arguments = {})
{
    EXPECT_NE(klass, nullptr) << method;
    if (klass == nullptr)
        return nullptr;
    MonoMethod* runtimeMethod = mono_class_get_method_from_name(ToMonoClass(klass), method, static_cast<int>(arguments.size()));
    EXPECT_NE(runtimeMethod, nullptr) << method;
    if (runtimeMethod == nullptr)
        return nullptr;
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(runtimeMethod, nullptr, arguments.data(), &thrown);
    EXPECT_EQ(thrown, nullptr) << method << " threw";
    return result;
}

// The same, the result read as text ("" for none).
inline std::string CallStaticText(ScriptingClass* klass, const char* method, std::vector<void*> arguments = {})
{
    MonoObject* result = CallStaticMethod(klass, method, std::move(arguments));
    return result != nullptr ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)) : "";
}

inline constexpr const char* kAnimationTestsModule = "OrvelAnimationTests.dll";
inline constexpr const char* kAnimationTestsNamespace = "AnimationTests";

inline MonoManager* EnsureAnimationScriptWorld()
{
    return StartAnimationScriptWorld(kAnimationTestsModule, {GetAnimationClipInternalCalls(), GetAnimationInternalCalls()}, [] {
        Animation::RegisterClassID();
    });
}

inline ScriptingClass* TestClass(const char* name)
{
    return EnsureAnimationScriptWorld()->GetMonoClass(name, kAnimationTestsNamespace, kAnimationTestsModule);
}

inline std::string CallStaticString(const char* className, const char* method) { return CallStaticText(TestClass(className), method); }
