#pragma once
// The world of the script-call tests: the object model, real script behaviours with the time
// manager on a fake clock and the delayed calls, a stand-in camera under class 20, and a
// MonoManager whose reload loaded the engine module and the test scripts ("OrvelCallTests.dll",
// Managed/CallScripts.cs). The reload runs once per process, so the world is made on the first
// test and kept. The scripts write "<frame>:<what>" entries into a trace the tests read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Mono/Tests/ScriptFrameTestSupport.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/Behaviours/BehaviourManager.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"

inline constexpr const char* kCallTestsModule = "OrvelCallTests.dll";
inline constexpr const char* kCallTestsNamespace = "CallTests";
// One fixed step per frame: both are exact in binary.
inline constexpr double kCallTestFrameSeconds = 0.0625;

// Class 20 "Camera": the image-effect paths only ask whether a game object has one.
class TestCamera : public Component
{
public:
    static constexpr int kClassID = kCameraClassID;
    TestCamera(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass()
    {
        if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
            Component::RegisterClass();
        Object::RegisterClassInfo(kClassID, Component::kClassID, "Camera", sizeof(TestCamera), &ProduceObjectOfClass<TestCamera>,
                                  false);
    }
};

struct CallTestWorld
{
    MonoManager* manager = nullptr;
    int reloadResult = -1;
};

inline double& CallTestClock()
{
    static double s_Now = 0.0;
    return s_Now;
}

inline double CallTestFakeClock() { return CallTestClock(); }

inline CallTestWorld& EnsureCallTestWorld()
{
    static CallTestWorld s_World;
    static bool s_Done = false;
    if (s_Done)
        return s_World;
    s_Done = true;
    // The managed runtime's registration fills the script behaviours' entries into the runtime's bridge.
    StartTestWorld({.registerClasses =
                        [] {
                            RegisterScriptWorldClasses();
                            RegisterClassCallbacks(TestCamera::kClassID, &TestCamera::RegisterClass, nullptr, nullptr, nullptr);
                        },
                    .beforeClassInit = &RegisterScriptWorldServices});

    SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
    auto* manager = static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // Slot 1 is the editor's module, absent from a player's data.
    manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", kCallTestsModule});
    {
        CapturedReports quiet;
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
    }
    s_World.manager = manager;
    s_World.reloadResult = manager->GetLastReloadResult();
    return s_World;
}

inline ScriptingClass* CallTestClass(const char* name)
{
    return EnsureCallTestWorld().manager->GetMonoClass(name, kCallTestsNamespace, kCallTestsModule);
}

// Calls a static method of a test class with the pointers given (the runtime's argument array).
inline ScriptingObjectPtr CallStatic(const char* className, const char* method, std::vector<void*> arguments = {})
{
    MonoMethod* runtimeMethod =
        mono_class_get_method_from_name(ToMonoClass(CallTestClass(className)), method, static_cast<int>(arguments.size()));
    EXPECT_NE(runtimeMethod, nullptr) << className << "." << method;
    if (runtimeMethod == nullptr)
        return nullptr;
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(runtimeMethod, nullptr, arguments.empty() ? nullptr : arguments.data(), &thrown);
    EXPECT_EQ(thrown, nullptr) << className << "." << method << " threw";
    return result;
}

// Calls an instance method of the behaviour's script with the pointers given.
inline ScriptingObjectPtr CallScript(MonoBehaviour* behaviour, const char* method, std::vector<void*> arguments = {})
{
    MonoMethod* runtimeMethod = mono_class_get_method_from_name(ToMonoClass(behaviour->GetClass()), method,
                                                                static_cast<int>(arguments.size()));
    EXPECT_NE(runtimeMethod, nullptr) << method;
    if (runtimeMethod == nullptr)
        return nullptr;
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(runtimeMethod, behaviour->GetInstance(),
                                             arguments.empty() ? nullptr : arguments.data(), &thrown);
    EXPECT_EQ(thrown, nullptr) << method << " threw";
    return result;
}

// Sets a reference field of the behaviour's script instance.
inline void SetScriptField(MonoBehaviour* behaviour, const char* field, void* value)
{
    MonoClassField* classField = mono_class_get_field_from_name(ToMonoClass(behaviour->GetClass()), field);
    ASSERT_NE(classField, nullptr) << field;
    mono_field_set_value(ToMonoObject(behaviour->GetInstance()), classField, value);
}

inline void SetStaticField(const char* className, const char* field, void* value)
{
    MonoClass* klass = ToMonoClass(CallTestClass(className));
    MonoClassField* classField = mono_class_get_field_from_name(klass, field);
    ASSERT_NE(classField, nullptr) << field;
    mono_field_static_set_value(mono_class_vtable(mono_domain_get(), klass), classField, value);
}

// Boxed values as scripts pass them.
inline ScriptingObjectPtr BoxInt(int32_t value) { return mono_value_box(mono_domain_get(), mono_get_int32_class(), &value); }
inline ScriptingObjectPtr BoxFloat(float value) { return mono_value_box(mono_domain_get(), mono_get_single_class(), &value); }
inline ScriptingObjectPtr BoxDouble(double value) { return mono_value_box(mono_domain_get(), mono_get_double_class(), &value); }
inline ScriptingObjectPtr BoxBool(bool value)
{
    MonoBoolean flag = value ? 1 : 0;
    return mono_value_box(mono_domain_get(), mono_get_boolean_class(), &flag);
}

// Every report's message, one entry each (without the reporter's file-and-line trailer).
inline std::vector<std::string> ReportTexts(const CapturedReports& reports)
{
    std::vector<std::string> lines;
    for (const CapturedReports::ConsoleLine& line : reports.Console())
    {
        std::string text = line.text.substr(0, line.text.find("(Filename:"));
        while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
            text.pop_back();
        lines.push_back(text);
    }
    return lines;
}

inline bool AnyReportContains(const CapturedReports& reports, const std::string& text)
{
    for (const std::string& line : ReportTexts(reports))
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// The fixture: time and delayed calls per test, hand-driven frames in the player loop's order, and
// the game objects the test made (destroyed at its end).
class CallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const CallTestWorld& world = EnsureCallTestWorld();
        ASSERT_NE(world.manager, nullptr);
        ASSERT_EQ(world.reloadResult, 0) << "the test modules did not load";
        ASSERT_NE(CallTestClass("Trace"), nullptr) << "the test module has no trace";
        m_PreviousClock = SetTimeSinceStartupFunction(&CallTestFakeClock);
        CallTestClock() = 10.0;
        m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        m_Time->SetFixedDeltaTime(static_cast<float>(kCallTestFrameSeconds));
        m_Calls = static_cast<DelayedCallManager*>(
            Object::Produce(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        SetManagerInContext(ManagerContext::kDelayedCallManager, m_Calls);
        // The first frames after a reset hold the time still.
        m_Time->Update();
        m_Time->Update();
        SetFrame(0);
        Trace();
    }

    void TearDown() override
    {
        for (int id : m_GameObjectIDs)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        // Calls of destroyed objects that are not due yet are still queued; the manager's
        // destruction runs their cleanups.
        Object::DestroySingleObject(m_Calls);
        Object::DestroySingleObject(m_Time);
        SetManagerInContext(ManagerContext::kDelayedCallManager, nullptr);
        SetManagerInContext(ManagerContext::kTimeManager, nullptr);
        SetTimeSinceStartupFunction(m_PreviousClock);
    }

    // An active game object with a Transform, a child of the parent when given.
    GameObject* MakeGameObject(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = parent != nullptr ? CreateChildGameObject(name, parent) : CreateGameObjectWithComponentIDs(name, {});
        m_GameObjectIDs.push_back(gameObject->GetInstanceID());
        return gameObject;
    }

    // A script behaviour of the test class on the game object; a Receiver gets its label.
    MonoBehaviour* AddScript(GameObject& gameObject, const char* className, const char* label = nullptr)
    {
        std::string error;
        auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(gameObject, MonoBehaviour::kClassID, CallTestClass(className), &error));
        EXPECT_NE(behaviour, nullptr) << error;
        if (behaviour != nullptr && label != nullptr)
            SetScriptField(behaviour, "label", ScriptingStringNew(label));
        return behaviour;
    }

    void SetFrame(int frame)
    {
        int value = frame;
        CallStatic("Trace", "SetFrame", {&value});
    }

    // The trace since the last call.
    std::string Trace() { return ScriptingStringToStdString(static_cast<MonoString*>(CallStatic("Trace", "Take"))); }

    // One frame in the player loop's order.
    void Frame()
    {
        SetFrame(++m_Frame);
        CallTestClock() += kCallTestFrameSeconds;
        m_Time->Update();
        RunScriptFrameSteps(*m_Time);
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    TimeSinceStartupFunction m_PreviousClock = nullptr;
    std::vector<int> m_GameObjectIDs;
    int m_Frame = 0;
};
