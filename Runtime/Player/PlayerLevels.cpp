#include "Runtime/Player/PlayerLevels.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectQueries.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Services/IAudio.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/Loading/LevelLoading.h"
#include "Runtime/Serialization/ObjectMemoryCopy.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Serialization/Loading/UnloadUnusedAssets.h"

namespace
{
// Hide flag DontSave (value 4, bit 17 of the flag word): keeps an object out of the world's
// destruction and the unused-asset collection.
constexpr int kHideFlagDontSave = 4;
// The delayed calls that the start-up level and a replacing level run once their managers are in
// place.
constexpr int kDelayedCallsAfterMainData = 16;

struct LevelState
{
    int loadedLevelIndex = -1;
    std::string loadedLevelName;
    // A downloaded level whose load was requested by name and has not completed yet.
    std::string pendingLevelName;
    std::vector<int> dontDestroyOnLoad;
};

LevelState s_State;
PlayerLevelServices s_Services;
CallbackList s_SceneUnloaded;

double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The build's level list comes from the build settings (context slot 10); without them (no
// "mainData" read) the build has no levels.
int GetBuildLevelCount()
{
    const BuildSettings* settings = GetBuildSettings();
    return settings != nullptr ? settings->GetLevelCount() : 0;
}

int FindBuildLevelIndex(std::string_view levelName)
{
    const BuildSettings* settings = GetBuildSettings();
    return settings != nullptr ? settings->GetLevelIndex(levelName) : -1;
}

std::string BuildLevelName(int levelIndex)
{
    const BuildSettings* settings = GetBuildSettings();
    return settings != nullptr ? settings->GetLevelName(levelIndex) : std::string();
}

void AppendDontDestroyOnLoadRoots(dynamic_array<int>& outInstanceIDs)
{
    for (int instanceID : s_State.dontDestroyOnLoad)
        outInstanceIDs.push_back(instanceID);
}

// Data file names are the data folder's (or a test's remapped files): the persistent manager
// knows where each one lies.
bool LevelFileExists(const std::string& dataPath)
{
    PersistentManager* manager = GetPersistentManager();
    return FileExists(manager != nullptr ? manager->ResolvePath(dataPath) : dataPath);
}

// The kept objects with their hide flags before the switch marked them.
struct KeptObject
{
    int instanceID;
    int originalHideFlags;
};

// Collects the listed objects and everything they reference (dropping list entries whose object is
// gone; the entries after a dropped one are still examined), and marks each with hide flag
// DontSave so that the world's destruction passes over it.
std::vector<KeptObject> MarkDontDestroyOnLoadObjects()
{
    InstanceIDSet collected;
    std::vector<int>& list = s_State.dontDestroyOnLoad;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&collected](int instanceID) {
                                  Object* object = Object::IDToPointer(instanceID);
                                  if (object == nullptr)
                                      return true;
                                  CollectReferencedObjectIDs(*object, collected);
                                  return false;
                              }),
               list.end());

    std::vector<KeptObject> kept;
    kept.reserve(collected.size());
    for (int instanceID : collected)
    {
        if (Object* object = Object::IDToPointer(instanceID))
            kept.push_back({instanceID, object->GetHideFlags()});
    }
    for (const KeptObject& entry : kept)
    {
        Object* object = Object::IDToPointer(entry.instanceID);
        if (object != nullptr && (object->GetHideFlags() & kHideFlagDontSave) == 0)
            object->SetHideFlags(object->GetHideFlags() | kHideFlagDontSave);
    }
    return kept;
}

// Gives every kept object back the hide flags it had. Game objects first: a game object hands its
// flags to its components, whose own flags are then restored after it.
void RestoreHideFlags(const std::vector<KeptObject>& kept)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        for (const KeptObject& entry : kept)
        {
            Object* object = Object::IDToPointer(entry.instanceID);
            if (object == nullptr || (object->GetClassID() == GameObject::kClassID) != (pass == 0))
                continue;
            if (object->GetHideFlags() != entry.originalHideFlags)
                object->SetHideFlags(entry.originalHideFlags);
        }
    }
}

// The first lightmap settings that the additive level brought, among its queued managers.
Object* FindQueuedLightmapSettings(const AwakeAfterLoadQueue& queue)
{
    const AwakeAfterLoadQueueEntry* entries = queue.GetQueueEntries(AwakeAfterLoadQueue::kManagersQueue);
    for (size_t i = 0; i < queue.GetQueueSize(AwakeAfterLoadQueue::kManagersQueue); ++i)
    {
        Object* object = Object::IDToPointer(entries[i].instanceID);
        if (object != nullptr && IsDerivedFrom(object->GetClassID(), kLightmapSettingsClassID))
            return object;
    }
    return nullptr;
}

const char* LightmapsModeName(int mode)
{
    const char* name = s_Services.lightmapsModeName != nullptr ? s_Services.lightmapsModeName(mode) : nullptr;
    return name != nullptr ? name : "?";
}

void MergeAdditiveLightmaps(Object& loaded, AwakeAfterLoadQueue& queue)
{
    GameManager* current = GetManagerFromContext(ManagerContext::kLightmapSettings);
    if (current == nullptr || current == &loaded || s_Services.hasLightmaps == nullptr || !s_Services.hasLightmaps(loaded))
        return;
    if (s_Services.lightmapsMode != nullptr)
    {
        const int currentMode = s_Services.lightmapsMode(*current);
        const int loadedMode = s_Services.lightmapsMode(loaded);
        // The scene keeps its mode: its lightmaps and renderers are already set up for it.
        if (currentMode != loadedMode)
            ORVEL_WARNING(
                "The loaded level has a different lightmaps mode than the current one. Current: %s. Loaded: %s. Will use: %s.",
                LightmapsModeName(currentMode), LightmapsModeName(loadedMode), LightmapsModeName(currentMode));
    }
    if (s_Services.appendLightmaps != nullptr)
        s_Services.appendLightmaps(*current, loaded, queue);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Set-up and state

void SetPlayerLevelServices(const PlayerLevelServices* services)
{
    s_Services = services != nullptr ? *services : PlayerLevelServices();
}

void InitializePlayerLevels()
{
    LevelLoadingHooks hooks;
    hooks.switchLevel = &PlayerSwitchLevel;
    hooks.loadLevelAdditive = &PlayerLoadLevelAdditive;
    hooks.loadMainDataLevel = &PlayerLoadMainDataLevel;
    hooks.resolveLevelPaths = &ResolveLevelPaths;
    hooks.getLevelCount = &GetBuildLevelCount;
    hooks.getLevelIndexByName = &FindBuildLevelIndex;
    SetLevelLoadingHooks(&hooks);
    SetDontDestroyOnLoadRootsProvider(&AppendDontDestroyOnLoadRoots);
}

void CleanupPlayerLevels()
{
    SetLevelLoadingHooks(nullptr);
    SetDontDestroyOnLoadRootsProvider(nullptr);
    s_State = LevelState();
}

int GetLoadedLevelIndex() { return s_State.loadedLevelIndex; }

const std::string& GetLoadedLevelName() { return s_State.loadedLevelName; }

void DontDestroyOnLoad(Object* object)
{
    if (object == nullptr)
    {
        ORVEL_ERROR("DontDestroyOnLoad was given no object.");
        return;
    }
    // A component cannot outlive its game object: the whole game object is kept.
    if (IsDerivedFrom(object->GetClassID(), Component::kClassID))
    {
        if (GameObject* gameObject = static_cast<Component*>(object)->GetGameObjectPtr())
            object = gameObject;
    }
    const int instanceID = object->GetInstanceID();
    if (std::find(s_State.dontDestroyOnLoad.begin(), s_State.dontDestroyOnLoad.end(), instanceID) ==
        s_State.dontDestroyOnLoad.end())
        s_State.dontDestroyOnLoad.push_back(instanceID);
}

const std::vector<int>& GetDontDestroyOnLoadList() { return s_State.dontDestroyOnLoad; }

CallbackList& GetSceneUnloadedCallbacks() { return s_SceneUnloaded; }

int GetLevelCount() { return GetBuildLevelCount(); }

bool IsLevelStreamLoaded(const std::string& levelName)
{
    PersistentManager* manager = GetPersistentManager();
    return manager != nullptr && manager->IsStreamLoaded(FormatString("BuildPlayer-%s", levelName.c_str()));
}

bool IsLoadingLevel() { return GetPreloadManager().IsLoadingOrQueued(); }

bool ResolveLevelPaths(const std::string& levelName, int levelIndex, std::string& outLevelPath,
                       std::string& outSharedAssetsPath, int& outLevelIndex)
{
    outLevelPath.clear();
    outSharedAssetsPath.clear();
    outLevelIndex = -1;
    if (levelIndex == -1 && !levelName.empty() && IsLevelStreamLoaded(levelName))
    {
        outLevelPath = FormatString("BuildPlayer-%s", levelName.c_str());
        outSharedAssetsPath = FormatString("BuildPlayer-%s.sharedAssets", levelName.c_str());
        s_State.pendingLevelName = levelName;
        return true;
    }
    // An empty name names no level (a build without levels has one unnamed level, which is
    // reached by its index only).
    if (levelIndex == -1 && !levelName.empty())
        levelIndex = FindBuildLevelIndex(levelName);
    const BuildSettings* settings = GetBuildSettings();
    const std::string dataPath = settings != nullptr ? settings->GetLevelDataPath(levelIndex) : std::string();
    if (!dataPath.empty() && LevelFileExists(dataPath))
    {
        outLevelPath = dataPath;
        outSharedAssetsPath = FormatString("sharedassets%d.assets", levelIndex);
        outLevelIndex = levelIndex;
        return true;
    }
    ORVEL_ERROR(
        "Level '%s' (%d) couldn't be loaded because it has not been added to the build settings.\nTo add a level to the build settings use the menu File->Build Settings...",
        levelName.c_str(), levelIndex);
    return false;
}

// ---------------------------------------------------------------------------------------------
// The world

void DestroyWorld()
{
    const auto start = std::chrono::steady_clock::now();

    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    Object::FindAllDerivedObjectPtrs(GameObject::kClassID, &gameObjects, false);
    dynamic_array<int> roots(kMemTempAlloc);
    dynamic_array<int> others(kMemTempAlloc);
    for (Object* object : gameObjects)
    {
        if (object->IsPersistent() || (object->GetHideFlags() & kHideFlagDontSave) != 0)
            continue;
        GameObject& gameObject = static_cast<GameObject&>(*object);
        Transform* transform = gameObject.GetTransformPtr();
        (transform == nullptr || transform->GetParent() == nullptr ? roots : others).push_back(object->GetInstanceID());
    }
    // Destroying a root takes its hierarchy with it, so most of the others are gone by their turn:
    // every one is looked up again by id.
    for (const dynamic_array<int>* group : {&roots, &others})
    {
        for (int instanceID : *group)
        {
            if (Object* object = Object::IDToPointer(instanceID))
                DestroyObjectChecked(object);
        }
    }

    DestroyLevelGameManagers();
    s_SceneUnloaded.Invoke();
    // Global list 2: the modules' hooks for a scene that is gone (also run by the engine's
    // clean-up).
    GetGlobalCallbacks().engineCleanup().Invoke();
    PrintToConsole("UnloadTime: %f ms\n", MillisecondsSince(start));
}

// ---------------------------------------------------------------------------------------------
// Level steps

// The order matters to scripts: the kept objects are marked before the old level is destroyed and
// unmarked right after; the level state names the new level before its objects wake (so their
// Awake sees it); "OnLevelWasLoaded" goes out after every new object is awake and before the
// frame that runs their first Update (this step runs inside that frame's preloading step).
void PlayerSwitchLevel(int levelIndex, const std::string& levelPath, AwakeAfterLoadQueue& queue)
{
    if (s_Services.hideOnScreenKeyboard != nullptr)
        s_Services.hideOnScreenKeyboard();

    const std::vector<KeptObject> kept = MarkDontDestroyOnLoadObjects();
    // Video textures of the old level stop advancing while it is torn down.
    if (IAudio* audio = GetAudioModule())
        audio->PauseVideoTextures();
    DestroyWorld();
    RestoreHideFlags(kept);

    s_State.loadedLevelIndex = levelIndex;
    if (levelIndex >= 0)
        s_State.loadedLevelName = BuildLevelName(levelIndex);
    else
        s_State.loadedLevelName = !s_State.pendingLevelName.empty() ? s_State.pendingLevelName : levelPath;
    s_State.pendingLevelName.clear();

    RegisterQueuedLevelObjects(queue);
    CollectLevelGameManagers(queue);
    CloseLevelFileUnlessInMemory(levelPath);
    AwakeQueuedLevelObjects(queue);

    // The old level's assets that nothing in the new one uses.
    UnloadUnusedAssetsImmediate(true);
    if (s_Services.clearTextAndRenderTextureCaches != nullptr)
        s_Services.clearTextAndRenderTextureCaches();
    if (s_Services.invalidateGraphicsState != nullptr)
        s_Services.invalidateGraphicsState();
    if (s_Services.collectManagedGarbage != nullptr)
        s_Services.collectManagedGarbage();
    if (s_Services.runFrameStepsAfterLevelLoad != nullptr)
        s_Services.runFrameStepsAfterLevelLoad();
    if (s_Services.reapplyPhysicsManager != nullptr)
        s_Services.reapplyPhysicsManager();
    if (s_Services.runDelayedCalls != nullptr)
        s_Services.runDelayedCalls(kDelayedCallsAfterMainData);
    if (s_Services.reapplyQualityLevel != nullptr)
        s_Services.reapplyQualityLevel();

    MessageData data;
    data.SetInt(levelIndex);
    SendMessageToAllActiveGameObjects(kLevelWasLoaded, data);
    GetGlobalCallbacks().levelWasLoaded().Invoke();
    if (s_Services.timeManagerDidLoadLevel != nullptr)
        s_Services.timeManagerDidLoadLevel();
}

void PlayerLoadLevelAdditive(const std::string& levelPath, AwakeAfterLoadQueue& queue)
{
    RegisterQueuedLevelObjects(queue);
    CloseLevelFileUnlessInMemory(levelPath);
    AwakeQueuedLevelObjects(queue);

    // The loading thread reads no level manager of an additive level but its lightmap settings,
    // whose lightmaps join the scene's; the settings object itself is not kept.
    if (Object* loaded = FindQueuedLightmapSettings(queue))
    {
        MergeAdditiveLightmaps(*loaded, queue);
        DestroyObjectChecked(loaded);
    }
}

void PlayerLoadMainDataLevel(AwakeAfterLoadQueue& queue)
{
    // "mainData" is level 0: its scripts wake (below) with the level state already saying so.
    s_State.loadedLevelIndex = 0;
    s_State.loadedLevelName = BuildLevelName(0);
    s_State.pendingLevelName.clear();
    DestroyLevelGameManagers();
    RegisterQueuedLevelObjects(queue);
    CollectLevelGameManagers(queue);
    CloseLevelFileUnlessInMemory(kMainDataPath);
    AwakeQueuedLevelObjects(queue);
    if (s_Services.reapplyPhysicsManager != nullptr)
        s_Services.reapplyPhysicsManager();
    if (s_Services.runDelayedCalls != nullptr)
        s_Services.runDelayedCalls(kDelayedCallsAfterMainData);
    if (s_Services.reapplyQualityLevel != nullptr)
        s_Services.reapplyQualityLevel();
}
