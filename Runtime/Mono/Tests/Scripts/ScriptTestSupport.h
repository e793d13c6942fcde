#pragma once
// The world of the script-class tests: the object model's classes, stand-ins for the behaviour
// classes (class 8 "Behaviour" and class 114 "MonoBehaviour", which the player layer and the script
// behaviours will provide), the built-in message registry, an empty ResourceManager, and a MonoManager whose reload has
// loaded the engine module, the test scripts ("OrvelScriptTests.dll") and the game's module
// ("OrvelGame.dll") from the build's data folder. The reload runs once per process, so the world is
// made once (on the first test) and kept; every test leaves no object behind.
//
// The stand-in script behaviour binds a class directly: it answers the bridge's class query and,
// when bound with an instance, caches that instance as its wrapper, as a script behaviour does.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/ManagedWrappers.h"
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
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ScriptingBridge.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialization/ResourceManager.h"

inline constexpr const char* kScriptTestsModule = "OrvelScriptTests.dll";
inline constexpr const char* kScriptTestsNamespace = "ScriptTests";

// Class 8: enabled flag only.
class TestBehaviour : public Component
{
public:
    static constexpr int kClassID = 8;
    TestBehaviour(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass()
    {
        if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
            Component::RegisterClass();
        Object::RegisterClassInfo(kClassID, Component::kClassID, "Behaviour", sizeof(TestBehaviour),
                                  &ProduceObjectOfClass<TestBehaviour>, false);
    }
    bool m_Enabled = true;
};

// Class 114: a script behaviour bound to a class.
class TestScriptBehaviour : public TestBehaviour
{
public:
    static constexpr int kClassID = 114;
    TestScriptBehaviour(MemoryLabel label, ObjectCreationMode mode) : TestBehaviour(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass()
    {
        if (Object::ClassIDToClassRecord(TestBehaviour::kClassID) == nullptr)
            TestBehaviour::RegisterClass();
        Object::RegisterClassInfo(kClassID, TestBehaviour::kClassID, "MonoBehaviour", sizeof(TestScriptBehaviour),
                                  &ProduceObjectOfClass<TestScriptBehaviour>, false);
    }
    // Binds the class; with makeInstance a new instance (no constructor) becomes the wrapper.
    void Bind(ScriptingClass* klass, bool makeInstance = true)
    {
        m_Class = klass;
        if (makeInstance && klass != nullptr)
            BindManagedWrapper(ScriptingInstantiateObject(klass), this);
    }
    ScriptingClass* m_Class = nullptr;
    int m_InitializeCalls = 0;
};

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
        static_cast<TestBehaviour*>(behaviour)->m_Enabled = enabled;
    };
    hooks.destroyObjectDelayed = [](Object* object, float delay) {
        GetRecordedHooks().delayedDestroys.emplace_back(object->GetInstanceID(), delay);
    };
    hooks.behaviourSetClassWithInstance = [](Component* behaviour, ScriptingClass* klass, ScriptingObjectPtr instance) {
        auto* script = static_cast<TestScriptBehaviour*>(behaviour);
        script->m_Class = klass;
        BindManagedWrapper(instance, script);
    };
    hooks.initializeScriptObject = [](Component* behaviour) {
        ++static_cast<TestScriptBehaviour*>(behaviour)->m_InitializeCalls;
    };
    return hooks;
}

// The bridge of the runtime, with the stand-in's class query.
inline void RegisterTestBridge()
{
    RegisterMonoScriptingBridge();
    ScriptingBridge bridge = MakeMonoScriptingBridge();
    bridge.behaviourGetClass = [](Component* behaviour) -> ScriptingClass* {
        return behaviour != nullptr && behaviour->GetClassID() == TestScriptBehaviour::kClassID
                   ? static_cast<TestScriptBehaviour*>(behaviour)->m_Class
                   : nullptr;
    };
    bridge.behaviourGetInstance = [](Component* behaviour) -> ScriptingObjectPtr {
        return behaviour != nullptr ? behaviour->GetCachedScriptingObject() : nullptr;
    };
    SetScriptingBridge(&bridge);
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
    GameObject::RegisterClassID();
    Component::RegisterClassID();
    Transform::RegisterClassID();
    EditorExtension::RegisterClassID();
    NamedObject::RegisterClassID();
    TextAsset::RegisterClassID();
    MonoScript::RegisterClassID();
    MonoManager::RegisterClassID();
    ResourceManager::RegisterClassID();
    RegisterClassCallbacks(TestBehaviour::kClassID, &TestBehaviour::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TestScriptBehaviour::kClassID, &TestScriptBehaviour::RegisterClass, nullptr, nullptr,
                           nullptr);
    Object::InitializeAllClasses();
    ManagerContext::InitializeClassIDs();
    CreateMessageHandlerRegistry();
    GameObject::InitializeClass();
    InitializeMessageHandlers();

    RegisterTestBridge();
    const ScriptingObjectHooks hooks = MakeTestHooks();
    SetScriptingObjectHooks(&hooks);

    // The resources of Resources.Load, filled by the tests that load.
    Object* resources = Object::Produce(ResourceManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
    SetManagerInContext(ManagerContext::kResourceManager, static_cast<GameManager*>(resources));

    SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
    auto* manager =
        static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", kScriptTestsModule, "OrvelGame.dll"});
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
        behaviour->Bind(klass, makeInstance);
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
