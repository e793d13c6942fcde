#pragma once
// The world of the script-class tests: the object model's classes, the behaviour classes (class 8
// "Behaviour" with a plain concrete behaviour of its own id, and the script behaviour, class 114
// "MonoBehaviour"), the built-in message registry, the time and delayed-call managers, an empty
// ResourceManager, and a MonoManager whose reload has loaded the engine module, the test scripts
// ("OrvelScriptTests.dll") and the game's modules ("OrvelGameBase.dll", "OrvelGame.dll") from the build's data folder. The
// reload runs once per process, so the world is made once (on the first test) and kept; every test
// leaves no object behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingObjectUtility.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/ScriptingBridge.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"

inline constexpr const char* kScriptTestsModule = "OrvelScriptTests.dll";
inline constexpr const char* kScriptTestsNamespace = "ScriptTests";

// A concrete behaviour (class 8 is abstract) that joins no manager.
class TestBehaviour : public Behaviour
{
public:
    static constexpr int kClassID = 229;
    TestBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass()
    {
        if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
            Behaviour::RegisterClass();
        Object::RegisterClassInfo(kClassID, Behaviour::kClassID, "TestBehaviour", sizeof(TestBehaviour),
                                  &ProduceObjectOfClass<TestBehaviour>, false);
    }

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

using TestScriptBehaviour = MonoBehaviour;

// Binds the script behaviour to the class; without makeInstance the instance is dropped again, so
// that the behaviour knows its class but has no instance (as after a failed instantiation).
inline void BindScript(MonoBehaviour& behaviour, ScriptingClass* klass, bool makeInstance = true)
{
    behaviour.SetClass(klass, nullptr);
    if (!makeInstance)
        behaviour.SetCachedScriptingObject(nullptr);
}

// What the hooks of ScriptingObjectUtility saw.
struct RecordedHooks
{
    std::vector<std::pair<int, float>> delayedDestroys;
};

inline RecordedHooks& GetRecordedHooks()
{
    static RecordedHooks s_Recorded;
    return s_Recorded;
}

inline ScriptingObjectHooks MakeTestHooks()
{
    ScriptingObjectHooks hooks;
    hooks.setBehaviourEnabled = [](Component* behaviour, bool enabled) {
        static_cast<Behaviour*>(behaviour)->SetEnabled(enabled);
    };
    hooks.destroyObjectDelayed = [](Object* object, float delay) {
        GetRecordedHooks().delayedDestroys.emplace_back(object->GetInstanceID(), delay);
    };
    return hooks;
}

// The bridge of the runtime with the script behaviours' entries, and their object hooks.
inline void RegisterTestBridge()
{
    RegisterMonoScriptingBridge();
    RegisterMonoBehaviourBridgeEntries();
}

// Every report's message, one entry each (without the reporter's file-and-line trailer).
inline std::vector<std::string> ReportLines(const CapturedReports& reports)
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

inline MonoManager* s_ScriptTestManager = nullptr;
inline int s_ScriptTestReloadResult = -1;

// Makes the world once per process (see the header's comment).
inline void EnsureScriptTestWorld()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    StartTestWorld({.registerClasses = [] {
        RegisterScriptWorldClasses();
        RegisterClassCallbacks(TestBehaviour::kClassID, &TestBehaviour::RegisterClass, nullptr, nullptr, nullptr);
    },
                    .beforeClassInit = &RegisterMonoServices});

    const ScriptingObjectHooks hooks = MakeTestHooks();
    SetScriptingObjectHooks(&hooks);
    RegisterTestBridge();

    // Started behaviours queue their Start with the delayed-call manager.
    SetManagerInContext(ManagerContext::kTimeManager, static_cast<GameManager*>(Object::Produce(
                                                          TimeManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread)));
    SetManagerInContext(ManagerContext::kDelayedCallManager,
                        static_cast<GameManager*>(Object::Produce(DelayedCallManager::kClassID, 0, kMemBaseObject,
                                                                  kCreationModeMainThread)));

    // The resources of Resources.Load, filled by the tests that load.
    Object* resources = Object::Produce(ResourceManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
    SetManagerInContext(ManagerContext::kResourceManager, static_cast<GameManager*>(resources));

    SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
    auto* manager =
        static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", kScriptTestsModule, "OrvelGameBase.dll", "OrvelGame.dll"});
    {
        CapturedReports quiet;
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
    }
    s_ScriptTestManager = manager;
    s_ScriptTestReloadResult = manager->GetLastReloadResult();
}

inline ScriptingClass* GetScriptTestClass(const char* className, const char* nameSpace = kScriptTestsNamespace)
{
    return s_ScriptTestManager != nullptr ? s_ScriptTestManager->GetMonoClass(className, nameSpace, kScriptTestsModule)
                                          : nullptr;
}

inline ScriptingClass* GetEngineTestClass(const char* className) { return GetEngineClass(className, true); }

// The fixture of the script-class tests: the world, and a check that the test left no object.
class ScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureScriptTestWorld();
        ASSERT_NE(s_ScriptTestManager, nullptr);
        ASSERT_EQ(s_ScriptTestReloadResult, 0) << "the test modules did not load";
        GetRecordedHooks() = RecordedHooks();
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
    }

    void TearDown() override
    {
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    // An active game object with a Transform (a child of the parent when given).
    static GameObject* MakeGameObject(const char* name, GameObject* parent = nullptr)
    {
        return parent != nullptr ? CreateChildGameObject(name, parent) : CreateGameObjectWithComponentIDs(name, {});
    }

    static TestScriptBehaviour* AddScript(GameObject& gameObject, ScriptingClass* klass, bool makeInstance = true)
    {
        auto* behaviour = static_cast<TestScriptBehaviour*>(
            Object::Produce(TestScriptBehaviour::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        BindScript(*behaviour, klass, makeInstance);
        gameObject.AddComponentInternal(behaviour);
        return behaviour;
    }

    static TestBehaviour* AddBehaviour(GameObject& gameObject)
    {
        auto* behaviour = static_cast<TestBehaviour*>(
            Object::Produce(TestBehaviour::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        gameObject.AddComponentInternal(behaviour);
        return behaviour;
    }

    int m_ObjectCountAtStart = 0;
};
