#pragma once
// Test classes for the memory-copy and unused-asset tests. Ids no engine class and no other test
// uses, plus the engine's own ids for two stand-ins whose exact class id the collector tests:
//   206 UnusedTestAsset      an asset: an int, a byte array, strong references, one weak reference
//    94 "ScriptMapper"       UnusedTestAsset under a leaf class id (marked, never followed)
//   207 UnusedTestHolder     a component: strong references and one more reference
//   208 UnusedTestScript     a component whose stored layout varies per instance
//   209 UnusedTestManager    a global manager holding one reference
//   114 "MonoBehaviour"      a component with references, registered only when nothing else has
//                            taken the id (the tests that need it skip otherwise)

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/Tests/ManagerTestSupport.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

class UnusedTestAsset : public EditorExtension
{
public:
    static constexpr int kClassID = 206;
    static constexpr const char* kClassName = "UnusedTestAsset";
    using Super = EditorExtension;
    UnusedTestAsset(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override { m_AwakeModes.push_back(mode); }

    DECLARE_OBJECT_SERIALIZE()

    int32_t m_Value = 0;
    std::vector<uint8_t> m_Bytes;
    std::vector<PPtr<Object>> m_Strong;
    PPtr<Object> m_Weak;
    std::vector<int> m_AwakeModes;
};

class UnusedTestLeafAsset : public UnusedTestAsset
{
public:
    static constexpr int kClassID = kScriptMapperClassID;
    UnusedTestLeafAsset(MemoryLabel label, ObjectCreationMode mode) : UnusedTestAsset(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
};

class UnusedTestHolder : public Component
{
public:
    static constexpr int kClassID = 207;
    static constexpr const char* kClassName = "UnusedTestHolder";
    using Super = Component;
    UnusedTestHolder(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }

    DECLARE_OBJECT_SERIALIZE()

    std::vector<PPtr<Object>> m_Refs;
    PPtr<Object> m_Other;
};

// The stand-in of a script behaviour (class 114) for the managed-heap paths of the collector.
class UnusedTestBehaviour : public UnusedTestHolder
{
public:
    static constexpr int kClassID = kMonoBehaviourClassID;
    UnusedTestBehaviour(MemoryLabel label, ObjectCreationMode mode) : UnusedTestHolder(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    bool IsScriptComponent() const override { return true; }
};

// Its stored fields are named by m_Layout, as a script's fields come from its class.
class UnusedTestScript : public Component
{
public:
    static constexpr int kClassID = 208;
    static constexpr const char* kClassName = "UnusedTestScript";
    using Super = Component;
    UnusedTestScript(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    bool IsScriptComponent() const override { return true; }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override { m_AwakeModes.push_back(mode); }

    void SetLayout(std::vector<std::string> layout)
    {
        m_Layout = std::move(layout);
        m_Values.assign(m_Layout.size(), 0);
    }

    DECLARE_OBJECT_SERIALIZE()

    std::vector<std::string> m_Layout;
    std::vector<int32_t> m_Values;
    std::vector<int> m_AwakeModes;
};

class UnusedTestManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 209;
    static constexpr const char* kClassName = "UnusedTestManager";
    UnusedTestManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }

    DECLARE_OBJECT_SERIALIZE()

    PPtr<Object> m_Held;
};

// Whether the 114 stand-in is ours (another class may already hold the id in this process).
inline bool& UnusedTestBehaviourRegistered()
{
    static bool s_Registered = false;
    return s_Registered;
}

inline void RegisterUnusedTestClasses()
{
    Object::RegisterClassInfo(UnusedTestAsset::kClassID, EditorExtension::kClassID, "UnusedTestAsset", sizeof(UnusedTestAsset),
                              &ProduceObjectOfClass<UnusedTestAsset>, false);
    Object::RegisterClassInfo(UnusedTestLeafAsset::kClassID, UnusedTestAsset::kClassID, "ScriptMapper",
                              sizeof(UnusedTestLeafAsset), &ProduceObjectOfClass<UnusedTestLeafAsset>, false);
    Object::RegisterClassInfo(UnusedTestHolder::kClassID, Component::kClassID, "UnusedTestHolder", sizeof(UnusedTestHolder),
                              &ProduceObjectOfClass<UnusedTestHolder>, false);
    Object::RegisterClassInfo(UnusedTestScript::kClassID, Component::kClassID, "UnusedTestScript", sizeof(UnusedTestScript),
                              &ProduceObjectOfClass<UnusedTestScript>, false);
    Object::RegisterClassInfo(UnusedTestManager::kClassID, GlobalGameManager::kClassID, "UnusedTestManager",
                              sizeof(UnusedTestManager), &ProduceObjectOfClass<UnusedTestManager>, false);
    if (Object::ClassIDToClassRecord(UnusedTestBehaviour::kClassID) == nullptr)
    {
        Object::RegisterClassInfo(UnusedTestBehaviour::kClassID, UnusedTestHolder::kClassID, "MonoBehaviour",
                                  sizeof(UnusedTestBehaviour), &ProduceObjectOfClass<UnusedTestBehaviour>, false);
        UnusedTestBehaviourRegistered() = true;
    }
}

inline void EnsureUnusedTestClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    EnsureManagerClassesRegistered();
    RegisterClassCallbacks(UnusedTestAsset::kClassID, &RegisterUnusedTestClasses, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

// Fails the test when another class took one of the ids first (a test of this executable that
// registers stand-ins under the engine's scene ids, say): the tests would otherwise run on someone
// else's class and crash.
inline void ExpectUnusedTestClassesAreOurs()
{
    const std::pair<int, const char*> expected[] = {
        {GameObject::kClassID, "GameObject"}, {Component::kClassID, "Component"}, {Transform::kClassID, "Transform"},
        {UnusedTestAsset::kClassID, "UnusedTestAsset"}, {UnusedTestLeafAsset::kClassID, "ScriptMapper"},
        {UnusedTestHolder::kClassID, "UnusedTestHolder"}, {UnusedTestScript::kClassID, "UnusedTestScript"},
        {UnusedTestManager::kClassID, "UnusedTestManager"}};
    for (const auto& [classID, name] : expected)
        ASSERT_STREQ(Object::ClassIDToString(classID), name) << "class id " << classID << " is taken by another class";
}

class UnusedAssetsTest : public ManagerTest
{
protected:
    static void SetUpTestSuite()
    {
        ManagerTest::SetUpTestSuite();
        EnsureUnusedTestClassesRegistered();
    }
    void SetUp() override
    {
        ManagerTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(ExpectUnusedTestClassesAreOurs());
    }

    template <class T>
    T* NewAsset(int32_t value = 0)
    {
        T* asset = MakeObject<T>();
        if constexpr (std::is_base_of_v<UnusedTestAsset, T>)
            asset->m_Value = value;
        return asset;
    }

    static bool IsAlive(int instanceID) { return Object::IDToPointer(instanceID) != nullptr; }
};
