#include "Classes/LevelSelfCheck.h"

#include "Classes/SelfCheckSupport.h"

#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Player/PlayerLevels.h"
#include "Runtime/Serialization/Loading/AssetBundle.h"
#include "Runtime/Serialization/Loading/LevelLoading.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Serialization/Loading/UnloadUnusedAssets.h"

namespace
{
// Queues the level on the preload thread and runs frames (the per-frame preloading step) until it
// is active. False when it could not be queued or did not finish.
bool LoadLevelThroughPreloadThread(int levelIndex, bool additive)
{
    PreloadLevelOperation* operation = LoadLevelAsync(levelIndex, additive, false);
    if (operation == nullptr)
        return false;
    constexpr int kMaxFrames = 100000;
    int frames = 0;
    while (!operation->IsDone() && frames < kMaxFrames)
    {
        GetPreloadManager().UpdatePreloading();
        ++frames;
    }
    // A load that failed (its file missing or corrupt) is done too, and reported by the operation.
    const bool loaded = operation->IsDone() && !operation->HasFailed();
    operation->Release();
    return loaded;
}

bool LevelCheckFailed(const char* what)
{
    ORVEL_ERROR("Level self-check: %s", what);
    return false;
}
} // namespace

bool RunLevelSelfCheck(const std::string& dataFolder)
{
    InitializePlayerLevels();
    bool passed = true;

    // Level 1 (the file "level0", the stage) replacing the scene, then level 2 (the file "level1",
    // the props) added to it.
    constexpr int kFirstLevel = 1;
    constexpr int kAddedLevel = 2;
    const int objectsBefore = Object::GetLoadedObjectCount();
    if (!LoadLevelThroughPreloadThread(kFirstLevel, false))
        passed = LevelCheckFailed("level 1 did not load");
    const int afterFirst = Object::GetLoadedObjectCount();
    PrintToConsole("Level %d '%s' loaded on the preload thread: %d objects, %d active game objects\n", GetLoadedLevelIndex(),
                   GetLoadedLevelName().c_str(), afterFirst - objectsBefore, CountActiveGameObjects());

    if (!LoadLevelThroughPreloadThread(kAddedLevel, true))
        passed = LevelCheckFailed("level 2 did not load additively");
    const int afterSecond = Object::GetLoadedObjectCount();
    PrintToConsole("Level %d loaded additively: %d more objects, %d active game objects\n", kAddedLevel,
                   afterSecond - afterFirst, CountActiveGameObjects());

    // A bundle opened from disk, its prefab fetched by name, then the bundle unloaded without its
    // loaded objects, which stay alive on their own.
    const std::string bundlePath = JoinPath(dataFolder, "dancers.bundle");
    AssetBundle* bundle = LoadAssetBundleFromFile(bundlePath);
    if (bundle == nullptr)
    {
        passed = LevelCheckFailed("the bundle did not open");
    }
    else
    {
        Object* dancer = bundle->LoadAsset("Dancer", GameObject::kClassID);
        if (dancer == nullptr)
            passed = LevelCheckFailed("the bundle's \"Dancer\" could not be fetched");
        else
            PrintToConsole("Bundle \"%s\": fetched \"%s\" (%s)\n", bundle->GetName(), dancer->GetName(),
                           Object::GetClassName(dancer));
        UnloadAssetBundle(bundle, false);
    }
    const int afterBundle = Object::GetLoadedObjectCount();

    const int freed = UnloadUnusedAssetsImmediate(false);
    const int afterUnload = Object::GetLoadedObjectCount();
    PrintToConsole("Unused assets unloaded: %d objects freed (%d loaded before, %d after)\n", freed, afterBundle,
                   afterUnload);

    CleanupPlayerLevels();
    return passed;
}
