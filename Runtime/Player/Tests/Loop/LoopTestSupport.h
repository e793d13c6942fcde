#pragma once
// Fixtures of the player-loop and start-up tests. They run in a program of their own because they
// start the engine through its real start-up (PlayerStartup.h) with the real time manager,
// delayed-call manager and behaviours, which the other player tests stand in for.
//
//   129 "PlayerSettings"   a stand-in global manager (slot 0, in place of the real class)
//   232 LoopTestBehaviour  a behaviour in the Update, FixedUpdate and LateUpdate lists that
//                          traces its calls and runs a test's hook from each; it answers
//                          "OnApplicationPause" and "OnApplicationQuit"
//   234 LoopTestNetworkManager  a stand-in global manager for the two networking slots (not under
//                          the slots' class name, so a load does not make one) that traces
//                          its NetworkUpdate with its slot
//   235 LoopTestUpdateManagerBehaviour  a behaviour in the update manager's list only; traces
//                          "UpdateManager"
//   LoopTestAudio          an audio module that traces every call
//
// EngineTest starts the engine without data in SetUp (persistent manager, InitializeEngine,
// InitializeEngineGraphics, managers made from code in their slots, a fake clock) and tears it
// down with CleanupEngine in TearDown, checking that every object it made is gone.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/Scene/TagManager.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/Behaviours/BehaviourManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Services/IAudio.h"
#include "Runtime/Services/ModuleCallbackTable.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Serialization/Loading/LevelLoading.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

inline constexpr int kLoopTestBehaviourClassID = 232;
inline constexpr int kLoopTestPlayerSettingsClassID = kPlayerSettingsClassID;
inline constexpr int kLoopTestNetworkManagerClassID = 234;
inline constexpr int kLoopTestUpdateManagerBehaviourClassID = 235;

// --- Trace ---
inline std::vector<std::string>& LoopTrace()
{
    static std::vector<std::string> s_Trace;
    return s_Trace;
}
inline void Trace(const std::string& step)
{
    LoopTrace().push_back(step);
}

// --- Fake clock (seconds) ---
inline double& FakeClockSeconds()
{
    static double s_Seconds = 0.0;
    return s_Seconds;
}
inline double ReadFakeClock()
{
    return FakeClockSeconds();
}

class LoopTestPlayerSettings : public GlobalGameManager
{
public:
    static constexpr int kClassID = kLoopTestPlayerSettingsClassID;
    LoopTestPlayerSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass()
    {
        if (Object::ClassIDToClassRecord(GlobalGameManager::kClassID) == nullptr)
            GlobalGameManager::RegisterClass();
        Object::RegisterClassInfo(kClassID, GlobalGameManager::kClassID, "PlayerSettings", sizeof(LoopTestPlayerSettings),
                                  &ProduceObjectOfClass<LoopTestPlayerSettings>, false);
    }
};

// Stands in for the networking managers of slots 13 and 14; which slot it is in is set by the test.
class LoopTestNetworkManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = kLoopTestNetworkManagerClassID;
    LoopTestNetworkManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void NetworkUpdate() override { Trace("networkUpdate " + std::to_string(m_Slot)); }
    static void RegisterClass()
    {
        if (Object::ClassIDToClassRecord(GlobalGameManager::kClassID) == nullptr)
            GlobalGameManager::RegisterClass();
        Object::RegisterClassInfo(kClassID, GlobalGameManager::kClassID, "LoopTestNetworkManager", sizeof(LoopTestNetworkManager),
                                  &ProduceObjectOfClass<LoopTestNetworkManager>, false);
    }
    int m_Slot = -1;
};

class LoopTestAudio final : public IAudio
{
public:
    void SetPause(bool paused) override { Trace(paused ? "audioPause" : "audioResume"); }
    void FixedUpdate() override { Trace("audioFixedUpdate"); }
    void Update() override { Trace("audioUpdate"); }
    void StopVideoTextures() override { Trace("audioStopVideoTextures"); }
    void UpdateVideoTextures() override { Trace("audioVideoTextures"); }
    void PauseVideoTextures() override { Trace("audioPauseVideoTextures"); }
};

class LoopTestBehaviour : public Behaviour
{
public:
    static constexpr int kClassID = kLoopTestBehaviourClassID;
    static constexpr const char* kClassName = "LoopTestBehaviour";
    using Super = Behaviour;
    LoopTestBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }

    void Update() override
    {
        Trace("Update");
        if (s_OnUpdate)
            s_OnUpdate(*this);
    }
    void FixedUpdate() override { Trace("FixedUpdate"); }
    void LateUpdate() override
    {
        Trace("LateUpdate");
        if (s_OnLateUpdate)
            s_OnLateUpdate(*this);
    }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
    void RunTransfer(BinaryWriteTransfer& transfer) override { Transfer(transfer); }
    void RunTransfer(BinaryReadTransfer& transfer) override { Transfer(transfer); }
    void RunTransfer(PPtrRemapTransfer& transfer) override { Transfer(transfer); }

    static void RegisterClass()
    {
        if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
            Behaviour::RegisterClass();
        Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(LoopTestBehaviour),
                                  &ProduceObjectOfClass<LoopTestBehaviour>, false);
    }

    // Hooks a test runs from inside the calls (reset by the fixture).
    static inline std::function<void(LoopTestBehaviour&)> s_OnUpdate;
    static inline std::function<void(LoopTestBehaviour&)> s_OnLateUpdate;
    static inline std::function<void(LoopTestBehaviour&)> s_OnApplicationQuit;

protected:
    void AddToManager() override
    {
        GetBehaviourManager().AddBehaviour(m_UpdateNode, 0);
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, 0);
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, 0);
    }
    void RemoveFromManager() override
    {
        m_UpdateNode.RemoveFromList();
        m_FixedUpdateNode.RemoveFromList();
        m_LateUpdateNode.RemoveFromList();
    }

private:
    BehaviourListNode m_UpdateNode {this};
    BehaviourListNode m_FixedUpdateNode {this};
    BehaviourListNode m_LateUpdateNode {this};
};

// A behaviour of the update manager's pass (the one after the native messages) only.
class LoopTestUpdateManagerBehaviour : public Behaviour
{
public:
    static constexpr int kClassID = kLoopTestUpdateManagerBehaviourClassID;
    using Super = Behaviour;
    LoopTestUpdateManagerBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void Update() override { Trace("UpdateManager"); }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
    void RunTransfer(BinaryWriteTransfer& transfer) override { Transfer(transfer); }
    void RunTransfer(BinaryReadTransfer& transfer) override { Transfer(transfer); }
    void RunTransfer(PPtrRemapTransfer& transfer) override { Transfer(transfer); }

    static void RegisterClass()
    {
        if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
            Behaviour::RegisterClass();
        Object::RegisterClassInfo(kClassID, Behaviour::kClassID, "LoopTestUpdateManagerBehaviour",
                                  sizeof(LoopTestUpdateManagerBehaviour), &ProduceObjectOfClass<LoopTestUpdateManagerBehaviour>,
                                  false);
    }

protected:
    void AddToManager() override { GetUpdateManager().AddBehaviour(m_Node, 0); }
    void RemoveFromManager() override { m_Node.RemoveFromList(); }

private:
    BehaviourListNode m_Node {this};
};

inline void LoopTestOnApplicationPause(Object*, int, MessageData& data)
{
    Trace(std::string("OnApplicationPause ") + (data.GetBool() ? "true" : "false"));
}
inline void LoopTestOnApplicationQuit(Object* receiver, int, MessageData&)
{
    Trace("OnApplicationQuit");
    if (LoopTestBehaviour::s_OnApplicationQuit)
        LoopTestBehaviour::s_OnApplicationQuit(*static_cast<LoopTestBehaviour*>(receiver));
}

// The classes of an engine that runs the loop: scene, managers, behaviours and the test classes.
inline void RegisterLoopTestClasses()
{
    GameObject::RegisterClassID();
    Component::RegisterClassID();
    LevelGameManager::RegisterClassID();
    Transform::RegisterClassID();
    GameManager::RegisterClassID();
    NamedObject::RegisterClassID();
    TagManager::RegisterClassID();
    ResourceManager::RegisterClassID();
    BuildSettings::RegisterClassID();
    Behaviour::RegisterClassID();
    PreloadData::RegisterClassID();
    TimeManager::RegisterClassID();
    DelayedCallManager::RegisterClassID();
    RegisterClassCallbacks(kLoopTestPlayerSettingsClassID, &LoopTestPlayerSettings::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(kLoopTestBehaviourClassID, &LoopTestBehaviour::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(kLoopTestNetworkManagerClassID, &LoopTestNetworkManager::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(kLoopTestUpdateManagerBehaviourClassID, &LoopTestUpdateManagerBehaviour::RegisterClass, nullptr,
                           nullptr, nullptr);
}

inline void RegisterLoopTestHandlers()
{
    RegisterMessageHandler(kLoopTestBehaviourClassID, kApplicationPause, &LoopTestOnApplicationPause, kMessageParameterBool);
    RegisterMessageHandler(kLoopTestBehaviourClassID, kApplicationQuit, &LoopTestOnApplicationQuit, kMessageParameterNone);
}

inline PlayerEngineServices LoopTestEngineServices()
{
    PlayerEngineServices services;
    services.registerAllClasses = &RegisterLoopTestClasses;
    services.registerMessageHandlers = &RegisterLoopTestHandlers;
    return services;
}

template <class T>
T* MakeManagerInSlot(int slot)
{
    auto* manager = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    manager->Reset();
    manager->AwakeAfterLoad(kAwakeMadeFromCode);
    SetManagerInContext(slot, manager);
    return manager;
}

// A game object with a LoopTestBehaviour, active, its behaviour in the three lists.
inline LoopTestBehaviour* MakeTracedBehaviour(const char* name = "Traced")
{
    GameObject* gameObject = CreateGameObjectWithComponentIDs(name, {kLoopTestBehaviourClassID});
    return static_cast<LoopTestBehaviour*>(gameObject->GetComponentExactClassID(kLoopTestBehaviourClassID));
}

inline int LiveObjectCount()
{
    return Object::GetLoadedObjectCount();
}

inline void ResetLoopTestHooks()
{
    LoopTrace().clear();
    LoopTestBehaviour::s_OnUpdate = nullptr;
    LoopTestBehaviour::s_OnLateUpdate = nullptr;
    LoopTestBehaviour::s_OnApplicationQuit = nullptr;
    SetPlayerLoopServices(nullptr);
    GetModuleCallbackTable() = ModuleCallbackTable();
}

// The engine started without data; managers from code in their slots; a fake clock at 0.
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetLoopTestHooks();
        FakeClockSeconds() = 0.0;
        m_PreviousClock = SetTimeSinceStartupFunction(&ReadFakeClock);
        m_ObjectsBefore = LiveObjectCount();
        m_Folder = MakeTemporaryFolder("orvel-loop");
        ASSERT_FALSE(m_Folder.empty());

        const PlayerEngineServices services = LoopTestEngineServices();
        SetPlayerEngineServices(&services);
        InitPathNamePersistentManager();
        ASSERT_TRUE(InitializeEngine());
        ASSERT_TRUE(InitializeEngineGraphics());
    }

    // The global managers the loop and the pause and quit steps read.
    void MakeGlobalManagers()
    {
        MakeManagerInSlot<BuildSettings>(ManagerContext::kBuildSettings);
        MakeManagerInSlot<LoopTestPlayerSettings>(ManagerContext::kPlayerSettings);
        m_Time = MakeManagerInSlot<TimeManager>(ManagerContext::kTimeManager);
        m_DelayedCalls = MakeManagerInSlot<DelayedCallManager>(ManagerContext::kDelayedCallManager);
    }

    void TearDown() override
    {
        ResetLoopTestHooks();
        // A test that quit the player already cleaned the engine up and deleted the persistent
        // manager.
        if (GetPersistentManager() != nullptr)
        {
            CleanupEngine();
            DeletePersistentManager();
        }
        SetPlayerEngineServices(nullptr);
        SetTimeSinceStartupFunction(m_PreviousClock);
        EXPECT_EQ(LiveObjectCount(), m_ObjectsBefore);
        for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
            EXPECT_EQ(GetManagerFromContext(slot), nullptr) << "slot " << slot;
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    std::string m_Folder;
    int m_ObjectsBefore = 0;
    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_DelayedCalls = nullptr;
    TimeSinceStartupFunction m_PreviousClock = nullptr;
};
