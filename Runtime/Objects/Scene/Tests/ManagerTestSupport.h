#pragma once
// Manager test classes and helpers shared by the manager-context, tag-manager and named-object
// tests. The manager stand-ins take the real managers' names and class ids (whose own classes
// belong to later subsystems and are not linked here), so that the context resolves its slots to
// them exactly as it will to the real ones:
//     5 "TimeManager"       global manager, no fields (slot 7)
//   104 "RenderSettings"    level manager with its own type-tree root (slot 18)
//   129 "PlayerSettings"    global manager (slot 0)
//   157 "LightmapSettings"  level manager that records its after-load modes (slot 20)
//   214 TestNamedAsset      a concrete named object (an id no engine class uses)

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/Scene/TagManager.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

class TestTimeManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = kTimeManagerClassID;
    TestTimeManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
};

class TestPlayerSettings : public GlobalGameManager
{
public:
    static constexpr int kClassID = kPlayerSettingsClassID;
    TestPlayerSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
};

class TestRenderSettings : public LevelGameManager
{
public:
    static constexpr int kClassID = kRenderSettingsClassID;
    TestRenderSettings(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    // A concrete manager's own type-tree root, named after its class.
    void RunTransfer(TypeTreeBuildTransfer& transfer) override
    {
        transfer.BeginField("Base", Object::GetClassName(this), this, 0);
        Transfer(transfer);
        transfer.EndField();
    }
    using LevelGameManager::RunTransfer;
};

class TestLightmapSettings : public LevelGameManager
{
public:
    static constexpr int kClassID = kLightmapSettingsClassID;
    TestLightmapSettings(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override { m_Calls.push_back("reset"); }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override { m_Calls.push_back("awake" + std::to_string(mode)); }
    std::vector<std::string> m_Calls;
};

class TestNamedAsset : public NamedObject
{
public:
    static constexpr int kClassID = 214;
    TestNamedAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
};

template <class T, int kBase>
void RegisterManagerTestClass(const char* name)
{
    Object::RegisterClassInfo(T::kClassID, kBase, name, sizeof(T), &ProduceObjectOfClass<T>, false);
}

inline void RegisterManagerTestClasses()
{
    GlobalGameManager::RegisterClass();
    NamedObject::RegisterClass();
    RegisterManagerTestClass<TestTimeManager, GlobalGameManager::kClassID>("TimeManager");
    RegisterManagerTestClass<TestRenderSettings, LevelGameManager::kClassID>("RenderSettings");
    RegisterManagerTestClass<TestLightmapSettings, LevelGameManager::kClassID>("LightmapSettings");
    RegisterManagerTestClass<TestPlayerSettings, GlobalGameManager::kClassID>("PlayerSettings");
    RegisterManagerTestClass<TestNamedAsset, NamedObject::kClassID>("TestNamedAsset");
}

// The scene classes, the manager bases, the tag manager and the test classes, once per process;
// then the context's slots are resolved against them.
inline void EnsureManagerClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    EnsureSceneClassesRegistered();
    GameManager::RegisterClassID();
    LevelGameManager::RegisterClassID();
    TagManager::RegisterClassID();
    NamedObject::RegisterClassID();
    RegisterClassCallbacks(TestTimeManager::kClassID, &RegisterManagerTestClasses, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
    ManagerContext::InitializeClassIDs();
}

// Destroys every live manager (their destructors empty the slots they hold).
inline void DestroyAllManagers()
{
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindAllDerivedObjects(GameManager::kClassID, &ids, false);
    for (int id : ids)
        Object::DestroySingleObject(Object::IDToPointer(id));
}

inline bool ContextIsEmpty()
{
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        if (GetManagerContext().m_Managers[slot] != nullptr)
            return false;
    return true;
}

template <class T>
T* MakeObject()
{
    return static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
}

// The stored form of a tag manager, written field by field as a data file would hold it, so that
// tests can state any stored content (including what the manager itself would never write).
struct StoredTagManager
{
    std::vector<std::string> tags;
    std::string layers[TagManager::kLayerCount];
    std::vector<SortingLayerEntry> sortingLayers;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(tags, "tags");
        for (std::string& layer : layers)
        {
            transfer.Transfer(layer, "layer");
            transfer.Align();
        }
        transfer.Transfer(sortingLayers, "m_SortingLayers");
    }
};

inline SortingLayerEntry SortingLayer(const char* name, uint32_t userID, uint32_t uniqueID)
{
    SortingLayerEntry entry;
    entry.name = name;
    entry.userID = userID;
    entry.uniqueID = uniqueID;
    return entry;
}

// A scene fixture (fresh message registry and active lists) that also leaves no manager behind:
// every manager a test made is destroyed and the context must be empty afterwards.
class ManagerTest : public SceneTest
{
protected:
    static void SetUpTestSuite()
    {
        SceneTest::SetUpTestSuite();
        EnsureManagerClassesRegistered();
    }
    void SetUp() override
    {
        DestroyAllManagers();
        ASSERT_TRUE(ContextIsEmpty());
        SceneTest::SetUp();
    }
    void TearDown() override
    {
        DestroyAllManagers();
        EXPECT_TRUE(ContextIsEmpty()) << "a destroyed manager stayed in the context";
        SceneTest::TearDown();
    }
};
