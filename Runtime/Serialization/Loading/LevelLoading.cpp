#include "Runtime/Serialization/Loading/LevelLoading.h"

#include <atomic>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/Loading/UnloadUnusedAssets.h"

namespace
{
constexpr int kPreloadDataLocalFileID = 1;
// The loading thread's share of a level load's progress; the main-thread step brings it to 1.
constexpr float kLoadingThreadProgressScale = 0.9f;

LevelLoadingHooks s_Hooks;
bool s_HasHooks = false;

bool IsAdditiveMode(int loadMode) { return (loadMode & ~kLoadLevelFlagBit) == kLoadLevelAdditive; }
} // namespace

// ---------------------------------------------------------------------------------------------
// PreloadData

PreloadData::PreloadData(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Assets(label) {}

template <class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
}

IMPLEMENT_OBJECT_SERIALIZE(PreloadData)

void PreloadData::RegisterClass()
{
    if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    Object::RegisterClassInfo(kClassID, NamedObject::kClassID, kClassName, sizeof(PreloadData),
                              &ProduceObjectOfClass<PreloadData>, false);
}

void PreloadData::RegisterClassID() { RegisterClassCallbacks(kClassID, &PreloadData::RegisterClass, nullptr, nullptr, nullptr); }

// ---------------------------------------------------------------------------------------------
// Hooks and the shared main-thread part

void SetLevelLoadingHooks(const LevelLoadingHooks* hooks)
{
    s_HasHooks = hooks != nullptr;
    s_Hooks = hooks != nullptr ? *hooks : LevelLoadingHooks();
}

const LevelLoadingHooks* GetLevelLoadingHooks() { return s_HasHooks ? &s_Hooks : nullptr; }

void RegisterQueuedLevelObjects(AwakeAfterLoadQueue& queue) { queue.RegisterObjectInstanceIDs(); }

void CloseLevelFileUnlessInMemory(const std::string& levelPath)
{
    PersistentManager* manager = GetPersistentManager();
    if (manager == nullptr || levelPath.empty())
        return;
    // A memory-stream or bundle file cannot be reopened from disk once closed: its bytes belong to
    // someone else. Every other level file is closed now; its objects are not persistent, so
    // nothing will read from it again.
    if (!manager->IsStreamLoaded(levelPath))
        manager->UnloadStream(levelPath);
}

void AwakeQueuedLevelObjects(AwakeAfterLoadQueue& queue)
{
    if (PersistentManager* manager = GetPersistentManager())
    {
        manager->AwakeQueue(queue);
    }
    else
    {
        queue.CheckConsistencyOfSceneObjects();
        queue.AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    }
}

// ---------------------------------------------------------------------------------------------
// PreloadLevelOperation

PreloadLevelOperation::PreloadLevelOperation(const std::string& levelPath, const std::string& assetPath, int levelIndex,
                                             int loadMode, bool mustFinishThisFrame)
    : m_PreloadIDs(kMemManager),
      m_LevelIndex(levelIndex),
      m_LevelPath(levelPath),
      m_AssetPath(assetPath),
      m_LoadMode(loadMode),
      m_MustFinishThisFrame(mustFinishThisFrame),
      // Filled on the loading thread and emptied on the main thread, so not under a per-thread
      // scratch label.
      m_AwakeQueue(kMemManager)
{
}

PreloadLevelOperation::~PreloadLevelOperation()
{
    // An operation released between Perform and its main-thread step (never activated) still holds
    // objects that were read but never entered in the id map, and nothing else knows them. They
    // are entered and then destroyed through the object model, so that they are neither leaked nor
    // left in a scene that never asked for them.
    if (!m_AwakeQueue.IsEmpty())
    {
        m_AwakeQueue.RegisterObjectInstanceIDs();
        dynamic_array<int> instanceIDs(kMemTempAlloc);
        for (int queue = 0; queue < AwakeAfterLoadQueue::kQueueCount; ++queue)
        {
            const AwakeAfterLoadQueueEntry* entries = m_AwakeQueue.GetQueueEntries(queue);
            for (size_t i = 0; i < m_AwakeQueue.GetQueueSize(queue); ++i)
                instanceIDs.push_back(entries[i].instanceID);
        }
        DeleteObjectsByInstanceID(instanceIDs.data(), static_cast<int>(instanceIDs.size()));
    }
    m_AwakeQueue.ClearAll();
}

PreloadLevelOperation* PreloadLevelOperation::LoadLevel(const std::string& levelPath, const std::string& assetPath,
                                                        int levelIndex, int loadMode, bool mustFinishThisFrame)
{
    if (loadMode < 0 || loadMode > kLoadLevelModeMax)
    {
        ORVEL_ERROR("Level load of '%s' refused: load mode %d is not one of 0 to 5.", levelPath.c_str(), loadMode);
        return nullptr;
    }
    PreloadLevelOperation* operation = new PreloadLevelOperation(levelPath, assetPath, levelIndex, loadMode, mustFinishThisFrame);
    GetPreloadManager().QueueOperation(operation);
    return operation;
}

void PreloadLevelOperation::ReadPreloadData()
{
    PersistentManager& manager = *GetPersistentManager();
    // A level may have no shared-assets file at all; only a file that is there can list anything
    // (and the read below would report the absent file as a missing reference).
    if (manager.GetSerializedFile(m_AssetPath) == nullptr)
        return;
    const int instanceID = manager.GetInstanceIDFromPathAndFileID(m_AssetPath, kPreloadDataLocalFileID);
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        object = manager.ReadObjectThreaded(instanceID);
    // A shared-assets file whose first object is missing or of another class preloads nothing.
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), PreloadData::kClassID))
        return;
    const PreloadData& preloadData = static_cast<const PreloadData&>(*object);
    m_PreloadIDs.reserve(preloadData.m_Assets.size());
    for (const PPtr<Object>& asset : preloadData.m_Assets)
        m_PreloadIDs.push_back(asset.GetInstanceID());
}

std::string PreloadLevelOperation::DescribeLevel() const
{
    if (m_LoadMode == kLoadMainDataLevel)
        return FormatString("The start-up level ('%s')", m_LevelPath.c_str());
    if (m_LevelIndex >= 0)
        return FormatString("Level %d ('%s')", m_LevelIndex, m_LevelPath.c_str());
    return FormatString("The level '%s'", m_LevelPath.c_str());
}

bool PreloadLevelOperation::CollectLevelObjectsToRead(dynamic_array<int32_t>& outLocalIDs, std::string& outError)
{
    PersistentManager& manager = *GetPersistentManager();
    manager.Lock();
    SerializedFile* file = manager.GetSerializedFile(m_LevelPath);
    if (file == nullptr)
    {
        // A file that is there but does not open has said why itself (its header or metadata);
        // the load names the level either way.
        const std::string resolved = manager.ResolvePath(m_LevelPath);
        outError = FileExists(resolved)
                       ? FormatString("%s cannot be loaded: its file '%s' is not a readable serialized file. Nothing was loaded.",
                                      DescribeLevel().c_str(), m_LevelPath.c_str())
                       : FormatString("%s cannot be loaded: its file '%s' is missing (looked for at '%s'). Nothing was loaded.",
                                      DescribeLevel().c_str(), m_LevelPath.c_str(), resolved.c_str());
    }
    else
    {
        dynamic_array<int32_t> localIDs(kMemTempAlloc);
        file->GetAllFileIDs(localIDs);
        outLocalIDs.reserve(localIDs.size());
        const bool additive = IsAdditiveMode(m_LoadMode);
        for (int32_t localID : localIDs)
        {
            const int classID = file->GetClassIDOfObject(localID);
            // The project-wide managers are read once from "mainData"; a level file that carries
            // copies must not replace them.
            if (IsDerivedFrom(classID, GlobalGameManager::kClassID))
                continue;
            // An additive level keeps the scene's own level managers; only its lightmaps are merged
            // into the current ones, so of its managers only the lightmap settings are read.
            if (additive && IsDerivedFrom(classID, LevelGameManager::kClassID) && classID != kLightmapSettingsClassID)
                continue;
            outLocalIDs.push_back(localID);
        }
    }
    manager.Unlock();
    return file != nullptr;
}

void PreloadLevelOperation::WaitForProceduralSystem(LoadProgress* progress)
{
    const PreloadManagerHooks* hooks = GetPreloadManagerHooks();
    if (hooks != nullptr && hooks->proceduralSystemWaitForCurrentLoad != nullptr)
        hooks->proceduralSystemWaitForCurrentLoad(progress);
}

void PreloadLevelOperation::Perform()
{
    PersistentManager* manager = GetPersistentManager();
    if (manager == nullptr)
    {
        // Nothing can be read, so nothing may be replaced: the level step never runs.
        Fail(FormatString("%s cannot be loaded: there is no persistent manager to read it. Nothing was loaded.",
                          m_LevelPath.empty() ? FormatString("The assets of '%s'", m_AssetPath.c_str()).c_str()
                                              : DescribeLevel().c_str()));
        return;
    }
    // Each load reports every missing file that its references reach, once.
    manager->ForgetReportedMissingFiles();

    // The level's own file is checked before anything is read: a level that cannot load must not
    // replace (or add to) the scene, nor bring in shared assets for nothing.
    dynamic_array<int32_t> levelLocalIDs(kMemTempAlloc);
    if (!m_LevelPath.empty())
    {
        std::string error;
        if (!CollectLevelObjectsToRead(levelLocalIDs, error))
        {
            Fail(error);
            return;
        }
    }

    const PreloadManagerHooks* textureHooks = GetPreloadManagerHooks();
    if (textureHooks != nullptr && textureHooks->proceduralSystemBeginLoad != nullptr)
        textureHooks->proceduralSystemBeginLoad();

    if (!m_AssetPath.empty())
        ReadPreloadData();

    LoadProgress progress;
    progress.target = GetProgressTarget();
    progress.scale = kLoadingThreadProgressScale;
    progress.total = static_cast<float>(m_PreloadIDs.size() + levelLocalIDs.size());
    progress.done = 0.0f;

    manager->LoadObjectsThreaded(m_PreloadIDs.data(), static_cast<int>(m_PreloadIDs.size()), &progress);

    if (m_LevelPath.empty())
    {
        // Assets only: the main thread integrates them frame by frame; the operation is done once
        // it has integrated all of them.
        manager->AllowIntegrationAndWait();
        WaitForProceduralSystem(&progress);
        SetProgress(1.0f);
        MarkDone();
        return;
    }

    if (!m_AssetPath.empty())
        manager->LoadFileCompletelyThreaded(m_AssetPath, nullptr, nullptr, -1, false, &progress);
    // The shared assets must all be live before the level's objects, which reference them, are
    // read and woken.
    manager->AllowIntegrationAndWait();

    manager->Lock();
    if (!levelLocalIDs.empty())
    {
        dynamic_array<int> levelInstanceIDs(levelLocalIDs.size(), 0, kMemTempAlloc);
        manager->LoadFileCompletelyThreaded(m_LevelPath, levelLocalIDs.data(), levelInstanceIDs.data(),
                                            static_cast<int>(levelLocalIDs.size()), true, &progress);
    }
    manager->MoveActivationQueueToAwakeQueue(m_AwakeQueue);
    manager->Unlock();

    WaitForProceduralSystem(&progress);
    SetProgress(kLoadingThreadProgressScale);
}

void PreloadLevelOperation::RunPlayerLevelStep()
{
    const LevelLoadingHooks* hooks = GetLevelLoadingHooks();
    const int mode = m_LoadMode;
    if (mode == kLoadLevelSingle && hooks != nullptr && hooks->switchLevel != nullptr)
    {
        hooks->switchLevel(m_LevelIndex, m_LevelPath, m_AwakeQueue);
        return;
    }
    if ((mode == kLoadLevelAdditive || mode == (kLoadLevelAdditive | kLoadLevelFlagBit)) && hooks != nullptr &&
        hooks->loadLevelAdditive != nullptr)
    {
        hooks->loadLevelAdditive(m_LevelPath, m_AwakeQueue);
        return;
    }
    if (mode == kLoadMainDataLevel && hooks != nullptr && hooks->loadMainDataLevel != nullptr)
    {
        hooks->loadMainDataLevel(m_AwakeQueue);
        return;
    }
    // Modes 3 and 4 have no player step, and a step may not be registered (no player above this
    // layer): the objects read are still entered in the map and woken, never dropped unowned.
    RegisterQueuedLevelObjects(m_AwakeQueue);
    CloseLevelFileUnlessInMemory(m_LevelPath);
    AwakeQueuedLevelObjects(m_AwakeQueue);
}

void PreloadLevelOperation::IntegrateMainThread()
{
    if (!m_LevelPath.empty())
    {
        const PreloadManagerHooks* textureHooks = GetPreloadManagerHooks();
        if (textureHooks != nullptr && textureHooks->processTextureUploadQueue != nullptr)
            textureHooks->processTextureUploadQueue();
        RunPlayerLevelStep();
    }
    m_PreloadIDs.clear();
    m_AwakeQueue.ClearAll();
    SetProgress(1.0f);
    MarkDone();
}

// ---------------------------------------------------------------------------------------------
// UnloadUnusedAssetsOperation

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    UnloadUnusedAssetsImmediate(true);
    SetProgress(1.0f);
    MarkDone();
}

UnloadUnusedAssetsOperation* QueueUnloadUnusedAssets()
{
    UnloadUnusedAssetsOperation* operation = new UnloadUnusedAssetsOperation();
    GetPreloadManager().QueueOperation(operation);
    return operation;
}

// ---------------------------------------------------------------------------------------------
// Script-facing loads

namespace
{
// True when the build has the level; reports the refusal otherwise. Without a registered build
// list every non-negative index is taken (its file decides whether anything loads).
bool CheckLevelIndex(int levelIndex)
{
    const LevelLoadingHooks* hooks = GetLevelLoadingHooks();
    const int count = hooks != nullptr && hooks->getLevelCount != nullptr ? hooks->getLevelCount() : -1;
    if (levelIndex >= 0 && (count < 0 || levelIndex < count))
        return true;
    if (count == 0)
        ORVEL_ERROR("Level %d cannot be loaded: the build has no levels.", levelIndex);
    else if (count > 0)
        ORVEL_ERROR("Level %d cannot be loaded: the build has %d levels (indices 0 to %d).", levelIndex, count,
                    count - 1);
    else
        ORVEL_ERROR("Level %d cannot be loaded: level indices start at 0.", levelIndex);
    return false;
}

int ResolveLevelName(std::string_view levelName)
{
    const LevelLoadingHooks* hooks = GetLevelLoadingHooks();
    const int index = hooks != nullptr && hooks->getLevelIndexByName != nullptr ? hooks->getLevelIndexByName(levelName) : -1;
    if (index < 0)
        ORVEL_ERROR("Level '%.*s' cannot be loaded: the build has no level of that name.",
                    static_cast<int>(levelName.size()), levelName.data());
    return index;
}

// The player's resolution of the level's files, which reports a refusal itself.
PreloadLevelOperation* QueueResolvedLevel(const std::string& levelName, int levelIndex, bool additive, bool mustFinishThisFrame)
{
    const LevelLoadingHooks* hooks = GetLevelLoadingHooks();
    std::string levelPath;
    std::string sharedAssetsPath;
    int resolvedIndex = -1;
    if (!hooks->resolveLevelPaths(levelName, levelIndex, levelPath, sharedAssetsPath, resolvedIndex))
        return nullptr;
    return PreloadLevelOperation::LoadLevel(levelPath, sharedAssetsPath, resolvedIndex,
                                            additive ? kLoadLevelAdditive : kLoadLevelSingle, mustFinishThisFrame);
}

bool HasPathResolver()
{
    const LevelLoadingHooks* hooks = GetLevelLoadingHooks();
    return hooks != nullptr && hooks->resolveLevelPaths != nullptr;
}
} // namespace

PreloadLevelOperation* LoadLevelAsync(int levelIndex, bool additive, bool mustFinishThisFrame)
{
    if (HasPathResolver())
        return QueueResolvedLevel(std::string(), levelIndex, additive, mustFinishThisFrame);
    if (!CheckLevelIndex(levelIndex))
        return nullptr;
    return PreloadLevelOperation::LoadLevel(GetLevelPathName(levelIndex), GetSharedAssetsPathName(levelIndex), levelIndex,
                                            additive ? kLoadLevelAdditive : kLoadLevelSingle, mustFinishThisFrame);
}

PreloadLevelOperation* LoadLevelAsync(std::string_view levelName, bool additive, bool mustFinishThisFrame)
{
    if (HasPathResolver())
        return QueueResolvedLevel(std::string(levelName), -1, additive, mustFinishThisFrame);
    const int levelIndex = ResolveLevelName(levelName);
    return levelIndex >= 0 ? LoadLevelAsync(levelIndex, additive, mustFinishThisFrame) : nullptr;
}

bool LoadLevel(int levelIndex, bool additive)
{
    PreloadLevelOperation* operation = LoadLevelAsync(levelIndex, additive, true);
    if (operation == nullptr)
        return false;
    operation->Release();
    return true;
}

bool LoadLevel(std::string_view levelName, bool additive)
{
    PreloadLevelOperation* operation = LoadLevelAsync(levelName, additive, true);
    if (operation == nullptr)
        return false;
    operation->Release();
    return true;
}

bool LoadFirstLevel()
{
    PreloadLevelOperation* operation =
        PreloadLevelOperation::LoadLevel(kMainDataPath, GetSharedAssetsPathName(0), 0, kLoadMainDataLevel, true);
    GetPreloadManager().WaitForAllOperations();
    if (operation == nullptr)
        return false;
    const bool loaded = operation->IsDone() && !operation->HasFailed();
    operation->Release();
    return loaded;
}
