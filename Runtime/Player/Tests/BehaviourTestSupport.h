#pragma once
// A test behaviour and a fixture for the behaviour and behaviour-manager tests (and for other
// player tests that need members in the update lists).
//   212 TestBehaviour  joins the Update, FixedUpdate and LateUpdate managers (each optional) with
//                      its execution order while added; logs "<label>.<op>" for every call and
//                      hook; an optional action runs inside each Update call
// The fixture starts the runtime and the scene classes once per process and gives every test a
// fresh message registry, active lists and the four behaviour managers.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/Tests/ManagerTestSupport.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/Behaviours/BehaviourManager.h"
#include "Runtime/Player/PlayerInitialize.h"

inline constexpr int kTestBehaviourClassID = 212;

inline std::vector<std::string>& BehaviourLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

class TestBehaviour : public Behaviour
{
public:
    static constexpr int kClassID = kTestBehaviourClassID;
    static constexpr const char* kClassName = "TestBehaviour";
    TestBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }

    void Update() override
    {
        Record("update");
        // A copy: the action may destroy this behaviour, and with it m_OnUpdate.
        if (std::function<void()> action = m_OnUpdate)
            action();
    }
    void FixedUpdate() override { Record("fixed"); }
    void LateUpdate() override { Record("late"); }

    std::string m_Label = "b";
    int m_ExecutionOrder = 0;
    bool m_JoinsUpdate = true;
    bool m_JoinsFixed = false;
    bool m_JoinsLate = false;
    bool m_Silent = false; // no log lines (benchmarks)
    std::function<void()> m_OnUpdate;
    int m_AddCount = 0;
    int m_RemoveCount = 0;
    BehaviourListNode m_UpdateNode {this};
    BehaviourListNode m_FixedNode {this};
    BehaviourListNode m_LateNode {this};

    static void RegisterClass()
    {
        Behaviour::RegisterClass();
        Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(TestBehaviour),
                                  &ProduceObjectOfClass<TestBehaviour>, false);
    }

protected:
    void AddToManager() override
    {
        ++m_AddCount;
        Record("add");
        if (m_JoinsUpdate)
            GetBehaviourManager().AddBehaviour(m_UpdateNode, m_ExecutionOrder);
        if (m_JoinsFixed)
            GetFixedBehaviourManager().AddBehaviour(m_FixedNode, m_ExecutionOrder);
        if (m_JoinsLate)
            GetLateBehaviourManager().AddBehaviour(m_LateNode, m_ExecutionOrder);
    }
    void RemoveFromManager() override
    {
        ++m_RemoveCount;
        Record("remove");
        BaseBehaviourManager::RemoveBehaviour(m_UpdateNode);
        BaseBehaviourManager::RemoveBehaviour(m_FixedNode);
        BaseBehaviourManager::RemoveBehaviour(m_LateNode);
    }

private:
    void Record(const char* what)
    {
        if (!m_Silent)
            BehaviourLog().push_back(m_Label + "." + what);
    }
};

// The scene and manager classes, Behaviour and the test behaviour, once per process.
inline void EnsureBehaviourTestClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    EnsureManagerClassesRegistered();
    RegisterClassCallbacks(kTestBehaviourClassID, &TestBehaviour::RegisterClass, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

class BehaviourTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        InitializeRuntime();
        EnsureBehaviourTestClassesRegistered();
    }

    void SetUp() override
    {
        BehaviourLog().clear();
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        InitializeMessageHandlers();
        Behaviour::InitializeClass();
    }

    void TearDown() override
    {
        // Looked up by id: a test may have destroyed some of them.
        for (int instanceID : m_GameObjects)
            if (Object* gameObject = Object::IDToPointer(instanceID))
                DestroyObjectChecked(gameObject);
        m_GameObjects.clear();
        Behaviour::CleanupClass();
        GameObject::CleanupClass();
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    // A root game object (active) with one test behaviour.
    TestBehaviour* Make(const char* label, int executionOrder = 0, bool active = true)
    {
        GameObject* gameObject = CreateChildGameObject(label, nullptr);
        m_GameObjects.push_back(gameObject->GetInstanceID());
        if (!active)
            gameObject->Deactivate(kDeactivateNormal);
        return AddTo(*gameObject, label, executionOrder);
    }

    // Sets the fields before the behaviour joins, as a script's would be before its awake.
    static TestBehaviour* AddTo(GameObject& gameObject, const char* label, int executionOrder = 0)
    {
        auto* behaviour = static_cast<TestBehaviour*>(Object::Produce(kTestBehaviourClassID, 0, kMemBaseObject,
                                                                     kCreationModeMainThread));
        behaviour->m_Label = label;
        behaviour->m_ExecutionOrder = executionOrder;
        gameObject.AddComponentInternal(behaviour);
        return behaviour;
    }

    static std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        log.swap(BehaviourLog());
        return log;
    }

    std::vector<int> m_GameObjects;
    int m_ObjectCountAtStart = 0;
};
