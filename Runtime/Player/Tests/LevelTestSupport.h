#pragma once
// Level-load fixtures of the level-operation and player-level tests: two test classes, a writer of
// level and shared-assets files from live objects, and a fixture that starts the runtime once and
// gives each test a fresh message registry, persistent manager and preload manager.
//   215 LevelTestProbe  a component with a value and a reference to an asset; logs its wake-ups
//                       (with whether its asset was already awake) and "OnLevelWasLoaded"
//   216 LevelTestAsset  a named asset; logs its wake-ups
// The build settings (141) are the player's own class. The manager stand-ins of
// ManagerTestSupport.h (RenderSettings 104, LightmapSettings 157, TimeManager 5, ...) serve as the
// level and global managers a level file may carry.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Services/PersistentManagerHooks.h"
#include "Runtime/Objects/Scene/Tests/ManagerTestSupport.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerInitialize.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Loading/LevelLoading.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Tests/SerializedFileTestWriter.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

inline constexpr int kLevelTestProbeClassID = 215;
inline constexpr int kLevelTestAssetClassID = 216;

inline std::vector<std::string>& LevelTestLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

class LevelTestAsset : public NamedObject
{
public:
    static constexpr int kClassID = kLevelTestAssetClassID;
    static constexpr const char* kClassName = "LevelTestAsset";
    using Super = NamedObject;
    LevelTestAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override
    {
        m_AwakeMode = mode;
        LevelTestLog().push_back(std::string("asset ") + GetName() + " awake" + std::to_string(mode));
    }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
    }
    void RunTransfer(BinaryWriteTransfer& transfer) override { Transfer(transfer); }
    void RunTransfer(BinaryReadTransfer& transfer) override { Transfer(transfer); }
    void RunTransfer(PPtrRemapTransfer& transfer) override { Transfer(transfer); }

    int32_t m_Value = 0;
    int m_AwakeMode = -1;
};

class LevelTestProbe : public Component
{
public:
    static constexpr int kClassID = kLevelTestProbeClassID;
    static constexpr const char* kClassName = "LevelTestProbe";
    using Super = Component;
    LevelTestProbe(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }

    std::string Name() const { return "probe" + std::to_string(m_Value); }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override
    {
        Component::AwakeAfterLoad(mode);
        m_AwakeMode = mode;
        const LevelTestAsset* asset = dynamic_cast<LevelTestAsset*>(Object::IDToPointer(m_Asset.GetInstanceID()));
        std::string line = Name() + " awake" + std::to_string(mode);
        if (!m_Asset.IsZero())
            line += asset != nullptr && asset->m_AwakeMode != -1 ? " assetAwake" : " assetMissing";
        LevelTestLog().push_back(line);
    }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Asset, "m_Asset");
    }
    void RunTransfer(BinaryWriteTransfer& transfer) override { Transfer(transfer); }
    void RunTransfer(BinaryReadTransfer& transfer) override { Transfer(transfer); }
    void RunTransfer(PPtrRemapTransfer& transfer) override { Transfer(transfer); }

    int32_t m_Value = 0;
    PPtr<Object> m_Asset;
    int m_AwakeMode = -1;
};

inline void ProbeLevelWasLoaded(Object* receiver, int, MessageData& data)
{
    LevelTestLog().push_back(static_cast<LevelTestProbe*>(receiver)->Name() + " levelLoaded" + std::to_string(data.GetInt()));
}

inline void RegisterLevelTestClasses()
{
    PreloadData::RegisterClass();
    BuildSettings::RegisterClass();
    Object::RegisterClassInfo(kLevelTestProbeClassID, Component::kClassID, LevelTestProbe::kClassName, sizeof(LevelTestProbe),
                              &ProduceObjectOfClass<LevelTestProbe>, false);
    Object::RegisterClassInfo(kLevelTestAssetClassID, NamedObject::kClassID, LevelTestAsset::kClassName, sizeof(LevelTestAsset),
                              &ProduceObjectOfClass<LevelTestAsset>, false);
}

// The manager and scene classes, then PreloadData, the build settings and the two test classes,
// once per process.
inline void EnsureLevelTestClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    EnsureManagerClassesRegistered();
    RegisterClassCallbacks(kLevelTestProbeClassID, &RegisterLevelTestClasses, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
    ManagerContext::InitializeClassIDs();
}

// Writes live objects as a serialized file: each object placed under a local ID of this file or of
// one of its externals, references written as those (file ID, local ID) pairs by the objects' own
// write passes.
class LevelFileBuilder
{
public:
    void Add(Object* object, int32_t localID)
    {
        m_Objects.push_back({object, localID});
        m_Places[object->GetInstanceID()] = {0, localID};
    }
    // The external's file ID (from 1).
    int AddExternal(const std::string& path)
    {
        m_Externals.push_back(path);
        return static_cast<int>(m_Externals.size());
    }
    void PlaceExternal(Object* object, int fileID, int32_t localID) { m_Places[object->GetInstanceID()] = {fileID, localID}; }

    std::vector<uint8_t> Build() const
    {
        // The write passes convert references through the object root's persistent-manager hooks:
        // this file's table replaces whatever is registered for the duration.
        const PersistentManagerHooks* registered = GetPersistentManagerHooks();
        const PersistentManagerHooks saved = registered != nullptr ? *registered : PersistentManagerHooks();
        const bool hadHooks = registered != nullptr;
        Current() = this;
        PersistentManagerHooks hooks;
        hooks.instanceIDToFileIDAndPathID = &Resolve;
        SetPersistentManagerHooks(&hooks);

        // The object table is kept sorted by local ID.
        std::vector<Entry> objects = m_Objects;
        std::sort(objects.begin(), objects.end(), [](const Entry& a, const Entry& b) { return a.localID < b.localID; });
        TestFileLayout layout;
        for (const Entry& entry : objects)
        {
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            MemoryCacheWriter cacher(bytes);
            BinaryWriteTransfer transfer(kTransferFileLocalPointers);
            transfer.GetCachedWriter().InitWrite(cacher);
            entry.object->RunTransfer(transfer);
            transfer.GetCachedWriter().CompleteWriting();
            TestFileRow row;
            row.localID = entry.localID;
            row.classID = static_cast<int16_t>(entry.object->GetClassID());
            row.bytes.assign(bytes.begin(), bytes.end());
            layout.rows.push_back(row);
        }
        for (const std::string& path : m_Externals)
        {
            TestFileExternal external;
            external.path = path;
            layout.externals.push_back(external);
        }
        SetPersistentManagerHooks(hadHooks ? &saved : nullptr);
        Current() = nullptr;
        return BuildTestFile(layout);
    }

    void Write(const std::string& path) const
    {
        const std::vector<uint8_t> bytes = Build();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

private:
    struct Entry
    {
        Object* object;
        int32_t localID;
    };
    static const LevelFileBuilder*& Current()
    {
        static const LevelFileBuilder* s_Current = nullptr;
        return s_Current;
    }
    static void Resolve(int instanceID, int& outFileID, int& outPathID)
    {
        const auto found = Current()->m_Places.find(instanceID);
        outFileID = found != Current()->m_Places.end() ? found->second.first : 0;
        outPathID = found != Current()->m_Places.end() ? found->second.second : 0;
    }

    std::vector<Entry> m_Objects;
    std::map<int, std::pair<int, int32_t>> m_Places;
    std::vector<std::string> m_Externals;
};

template <class T>
T* MakeLevelTestObject(const char* name = nullptr)
{
    T* object = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    object->Reset();
    if (name != nullptr)
        object->SetName(name);
    object->AwakeAfterLoad(kAwakeMadeFromCode);
    return object;
}

// Every object of the class alive in the id map.
inline std::vector<Object*> LiveObjectsOfClass(int classID)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindAllDerivedObjectPtrs(classID, &objects, true);
    return std::vector<Object*>(objects.begin(), objects.end());
}

inline GameObject* FindLiveGameObject(const char* name)
{
    for (Object* object : LiveObjectsOfClass(GameObject::kClassID))
        if (std::string(object->GetName()) == name)
            return static_cast<GameObject*>(object);
    return nullptr;
}

// A fresh message registry (with the probe's "OnLevelWasLoaded" handler), persistent manager and
// temporary data folder per test. Whatever a test leaves alive is destroyed in TearDown, the
// preload thread is stopped and the manager context must be empty again.
class LevelLoadingTest : public ::testing::Test
{
protected:
    // The player's tests start the runtime themselves (the player's own start-up, once per process).
    static void SetUpTestSuite()
    {
        InitializeRuntime();
        EnsureLevelTestClassesRegistered();
    }

    void SetUp() override
    {
        LevelTestLog().clear();
        DestroyAllManagers();
        for (Object* object : LiveObjectsOfClass(0))
            m_InitialIDs.insert(object->GetInstanceID());
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        RegisterMessageHandler(kLevelTestProbeClassID, kLevelWasLoaded, &ProbeLevelWasLoaded, kMessageParameterInt);
        InitializeMessageHandlers();

        m_Folder = MakeTemporaryFolder("orvel-levels");
        ASSERT_FALSE(m_Folder.empty());
        InitPathNamePersistentManager();
    }

    void TearDown() override
    {
        DeletePreloadManager();
        SetLevelLoadingHooks(nullptr);
        // Scene roots first (their hierarchies go with them), then every other object made here;
        // each looked up again by id, since destroying one may have destroyed others.
        for (int instanceID : LiveIDsNotInitial(GameObject::kClassID))
        {
            auto* gameObject = static_cast<GameObject*>(Object::IDToPointer(instanceID));
            if (gameObject == nullptr)
                continue;
            Transform* transform = gameObject->GetTransformPtr();
            if (transform == nullptr || transform->GetParent() == nullptr)
                DestroyObjectChecked(gameObject);
        }
        DestroyAllManagers();
        for (int instanceID : LiveIDsNotInitial(0))
            if (Object* object = Object::IDToPointer(instanceID))
                Object::DestroySingleObject(object);
        DeletePersistentManager();
        GameObject::CleanupClass();
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
        EXPECT_TRUE(ContextIsEmpty());
    }

    std::vector<int> LiveIDsNotInitial(int classID) const
    {
        std::vector<int> ids;
        for (Object* object : LiveObjectsOfClass(classID))
            if (m_InitialIDs.count(object->GetInstanceID()) == 0)
                ids.push_back(object->GetInstanceID());
        return ids;
    }

    // The file is written into the test's folder and its name mapped to it.
    void WriteDataFile(const std::string& name, const LevelFileBuilder& builder)
    {
        builder.Write(m_Folder + "/" + name);
        GetPersistentManager()->RemapPath(name, m_Folder + "/" + name);
    }

    // Pumps main-thread steps until every queued operation is finished.
    static void FinishLoading()
    {
        GetPreloadManager().UpdatePreloading();
        GetPreloadManager().WaitForAllOperations();
    }

    // Writes "sharedassetsN.assets": PreloadData (local ID 1) listing the first asset, then the
    // assets under local IDs 2, 3, ... The made assets are destroyed; their names are the values.
    void WriteSharedAssets(int levelIndex, const std::vector<std::string>& assetNames, bool withPreloadData = true)
    {
        LevelFileBuilder builder;
        std::vector<Object*> made;
        PreloadData* preload = withPreloadData ? MakeLevelTestObject<PreloadData>("") : nullptr;
        for (size_t i = 0; i < assetNames.size(); ++i)
        {
            LevelTestAsset* asset = MakeLevelTestObject<LevelTestAsset>(assetNames[i].c_str());
            asset->m_Value = static_cast<int32_t>(i);
            builder.Add(asset, static_cast<int32_t>(i + 2));
            made.push_back(asset);
            if (preload != nullptr && i == 0)
                preload->m_Assets.push_back(PPtr<Object>(asset));
        }
        if (preload != nullptr)
        {
            builder.Add(preload, 1);
            made.push_back(preload);
        }
        WriteDataFile(GetSharedAssetsPathName(levelIndex), builder);
        for (Object* object : made)
            Object::DestroySingleObject(object);
        LevelTestLog().clear();
    }

    // Writes the file of build level N (GetLevelPathName: "mainData" for 0, "level<N-1>" after
    // it): one game object per probe value (named "<prefix><value>", with a
    // Transform and a LevelTestProbe referencing asset local ID 2 of its shared-assets file when
    // withAssetReference), then a RenderSettings, a LightmapSettings and a TimeManager (a global
    // manager no level load may read). The made objects are destroyed.
    void WriteLevel(int levelIndex, const std::string& prefix, const std::vector<int>& probeValues, bool withAssetReference = true)
    {
        LevelFileBuilder builder;
        const int shared = builder.AddExternal(GetSharedAssetsPathName(levelIndex));
        LevelTestAsset* placeholder = MakeLevelTestObject<LevelTestAsset>("placeholder");
        builder.PlaceExternal(placeholder, shared, 2);
        std::vector<Object*> made {placeholder};
        int32_t localID = 1;
        for (int value : probeValues)
        {
            GameObject* gameObject = CreateGameObjectWithComponentIDs((prefix + std::to_string(value)).c_str(), {kLevelTestProbeClassID});
            auto* probe = static_cast<LevelTestProbe*>(gameObject->GetComponentExactClassID(kLevelTestProbeClassID));
            probe->m_Value = value;
            if (withAssetReference)
                probe->m_Asset = PPtr<Object>(placeholder);
            builder.Add(gameObject, localID++);
            builder.Add(gameObject->GetTransformPtr(), localID++);
            builder.Add(probe, localID++);
            made.push_back(gameObject);
        }
        for (int classID : {TestRenderSettings::kClassID, TestLightmapSettings::kClassID, TestTimeManager::kClassID})
        {
            Object* manager = Object::Produce(classID, 0, kMemBaseObject, kCreationModeMainThread);
            builder.Add(manager, localID++);
            made.push_back(manager);
        }
        WriteDataFile(GetLevelPathName(levelIndex), builder);
        for (Object* object : made)
            DestroyObjectChecked(object);
        LevelTestLog().clear();
    }

    std::string m_Folder;
    std::set<int> m_InitialIDs;
};
