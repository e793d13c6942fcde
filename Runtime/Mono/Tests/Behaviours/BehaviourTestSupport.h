#pragma once
// The world of the script-behaviour tests: the object model's classes, Behaviour and the script
// behaviour (class 114), the message registry, the time and delayed-call managers on a fake clock,
// and a MonoManager whose reload has loaded the engine module and the test scripts
// ("OrvelBehaviourTests.dll", namespace BehaviourTests). The scripts log what they receive into
// BehaviourTests.MessageLog, which the tests read with TakeLog. The reload runs once per process,
// so the world is made once and kept; each test gets fresh time and delayed-call managers and must
// leave no object behind.
//
// Frame() runs the parts of the player loop that reach script behaviours, in the loop's order:
// time, frame-start delayed calls, the fixed steps (FixedUpdate, mode-1 calls), Update, mode-2
// calls, LateUpdate, mode-2 calls, end-of-frame calls.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Mono/Tests/ScriptFrameTestSupport.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectUtility.h"
#include "Runtime/Mono/ScriptingUtility.h"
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

inline constexpr const char* kBehaviourTestsModule = "OrvelBehaviourTests.dll";
inline constexpr const char* kBehaviourTestsNamespace = "BehaviourTests";

inline MonoManager* s_BehaviourTestManager = nullptr;

inline double& BehaviourTestClock()
{
    static double s_Now = 0.0;
    return s_Now;
}

inline double BehaviourTestClockNow() { return BehaviourTestClock(); }

inline void EnsureBehaviourTestWorld()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    StartTestWorld({.registerClasses = &RegisterScriptWorldClasses, .beforeClassInit = &RegisterMonoServices});

    RegisterMonoScriptingBridge();
    ScriptingObjectHooks hooks;
    hooks.setBehaviourEnabled = [](Component* behaviour, bool enabled) {
        static_cast<Behaviour*>(behaviour)->SetEnabled(enabled);
    };
    hooks.destroyObjectDelayed = [](Object* object, float delay) { DestroyObjectDelayed(object, delay); };
    SetScriptingObjectHooks(&hooks);
    // The managed runtime's registration ran before the bridge existed.
    RegisterMonoBehaviourBridgeEntries();

    SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
    auto* manager =
        static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", kBehaviourTestsModule});
    {
        CapturedReports quiet;
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
    }
    if (manager->GetLastReloadResult() == 0)
        s_BehaviourTestManager = manager;
}

inline ScriptingClass* GetBehaviourTestClass(const char* className)
{
    return s_BehaviourTestManager != nullptr
               ? s_BehaviourTestManager->GetMonoClass(className, kBehaviourTestsNamespace, kBehaviourTestsModule)
               : nullptr;
}

// BehaviourTests.MessageLog.Take(): what the scripts logged since the last call.
inline std::string TakeLog()
{
    ScriptingInvocation take(GetBehaviourTestClass("MessageLog"), "Take");
    return MonoStringToStdString(static_cast<ScriptingStringPtr>(take.Invoke()));
}

// Every report's message, one entry each (without the reporter's file-and-line trailer), cut at
// the first line break (a logged exception's first line is its message).
inline std::vector<std::string> ReportFirstLines(const CapturedReports& reports)
{
    std::vector<std::string> lines;
    for (const CapturedReports::ConsoleLine& line : reports.Console())
    {
        std::string text = line.text.substr(0, line.text.find("(Filename:"));
        text = text.substr(0, text.find('\n'));
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        lines.push_back(text);
    }
    return lines;
}

class BehaviourTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureBehaviourTestWorld();
        ASSERT_NE(s_BehaviourTestManager, nullptr) << "the test modules did not load";
        m_PreviousClock = SetTimeSinceStartupFunction(&BehaviourTestClockNow);
        BehaviourTestClock() = 10.0;
        m_Time = static_cast<TimeManager*>(
            Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        // A fixed step and frame length that binary fractions hold exactly: one step per frame.
        m_Time->SetFixedDeltaTime(kFrameLength);
        m_Calls = static_cast<DelayedCallManager*>(
            Object::Produce(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        SetManagerInContext(ManagerContext::kDelayedCallManager, m_Calls);
        // The time manager holds its first frames; after them each Frame() advances the clock.
        for (int i = 0; i < 2; ++i)
        {
            m_Time->Update();
            while (m_Time->StepFixedTime())
            {
            }
        }
        TakeLog();
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
    }

    void TearDown() override
    {
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
        Object::DestroySingleObject(m_Calls);
        Object::DestroySingleObject(m_Time);
        SetTimeSinceStartupFunction(m_PreviousClock);
    }

    static constexpr float kFrameLength = 0.03125F;

    // One frame of the given length (the default makes exactly one fixed step).
    void Frame(double seconds = kFrameLength)
    {
        BehaviourTestClock() += seconds;
        m_Time->Update();
        RunScriptFrameSteps(*m_Time);
    }

    // An active game object (with a Transform).
    static GameObject* MakeGameObject(const char* name) { return CreateGameObjectWithComponentIDs(name, {}); }

    // A script behaviour of the test class, bound before it is added (so that it wakes on adding).
    static MonoBehaviour* AddScript(GameObject& gameObject, const char* className)
    {
        MonoBehaviour* behaviour = MakeScript(className);
        gameObject.AddComponentInternal(behaviour);
        return behaviour;
    }

    // A script behaviour (or scriptable object) of the test class on no game object, not woken.
    static MonoBehaviour* MakeScript(const char* className)
    {
        auto* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        behaviour->SetClass(GetBehaviourTestClass(className), nullptr);
        return behaviour;
    }

    static bool Exists(int instanceID) { return Object::IDToPointer(instanceID) != nullptr; }

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    TimeSinceStartupFunction m_PreviousClock = nullptr;
    int m_ObjectCountAtStart = 0;
};
