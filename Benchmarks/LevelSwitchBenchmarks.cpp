// A replacing level switch through the player's level steps: the scene holds 10,000 game objects
// (each with its Transform), 1,000 of them lone roots marked DontDestroyOnLoad and 9,000 in an
// 8-way hierarchy; the player loads level 1 of the build (the file "level0": 10,000 game objects
// with their transforms in an 8-way hierarchy) with LoadLevel, as a script's
// Application.LoadLevel does. The survivors are collected and marked, the rest of the scene and its
// level managers destroyed, the new level read on the preload thread, registered and awakened, and
// "OnLevelWasLoaded" sent.
//
// Time measured: from the load request to the end of the preloading step of the next player-loop
// frame, which is where the first frame of the new level goes on into its scripts (the frame's
// steps after preloading are not part of the switch, so the nearest measurable point is the
// return of that step; a load requested with LoadLevel must finish in it).
//
// Rows (items_per_second counts the new level's game objects):
// - BM_LevelSwitch_TimeToFirstFrame: the switch described above.
// - BM_LevelSwitch_IntoEmptyScene: the same level loaded by the same call into a scene with
//   nothing to keep or destroy: the reading and waking alone, the switch's peer.
// Counter kept: the game objects alive after the switch that were there before it (1,000).
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkSceneFile.h"
#include "Benchmarks/ScopedBenchmarkWorld.h"
#include "Benchmarks/ScriptWorldForBenchmarks.h"

#include <chrono>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLevels.h"
#include "Runtime/Serialization/Loading/LevelLoading.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Benchmarks/BenchmarkPersistentManager.h"
#include "Runtime/Serialization/PreloadManager.h"

namespace
{
constexpr int kLevelGameObjects = 10000;
constexpr int kSceneGameObjects = 10000;
constexpr int kSurvivors = 1000;
constexpr int kFanOut = 8;
// Level 1 of the build lies in the file "level0".
const char* const kLevelFile = "level0";
constexpr int kLevelIndex = 1;

BenchmarkSceneFile& Level()
{
    static BenchmarkSceneFile s_Level(kLevelFile, "Level Dancer", kLevelGameObjects, kFanOut);
    return s_Level;
}

// The build settings of context slot 10 with two levels, made for the row when none is there.
void EnsureBuildSettings()
{
    if (GetBuildSettings() != nullptr)
        return;
    auto* settings =
        static_cast<BuildSettings*>(Object::Produce(BuildSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    settings->Reset();
    settings->SetLevels({"Lobby", "Stage"});
    settings->AwakeAfterLoad(kAwakeMadeFromCode);
    SetManagerInContext(ManagerContext::kBuildSettings, settings);
}

// The scene before the switch: the survivors (lone roots, listed) and the rest in a hierarchy.
// Returns the survivors' instance ids.
std::vector<int> MakeScene(int sceneGameObjects, int survivors)
{
    std::vector<int> kept;
    kept.reserve(survivors);
    for (int i = 0; i < survivors; ++i)
    {
        GameObject* keeper = CreateGameObjectWithComponentIDs("Keeper", {});
        DontDestroyOnLoad(keeper);
        kept.push_back(keeper->GetInstanceID());
    }
    std::vector<GameObject*> made;
    made.reserve(sceneGameObjects - survivors);
    for (int i = 0; i < sceneGameObjects - survivors; ++i)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Old", {});
        if (i > 0)
            gameObject->GetTransformPtr()->SetParent(made[(i - 1) / kFanOut]->GetTransformPtr());
        made.push_back(gameObject);
    }
    return kept;
}


int CountActiveGameObjectsNamed(const char* name)
{
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    Object::FindAllDerivedObjectPtrs(GameObject::kClassID, &gameObjects, false);
    int count = 0;
    for (Object* object : gameObjects)
    {
        auto* gameObject = static_cast<GameObject*>(object);
        if (gameObject->IsActiveInHierarchy() && std::string(gameObject->GetName()) == name)
            ++count;
    }
    return count;
}

// The new level's game objects, by their roots.
void DestroyDancers()
{
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    Object::FindAllDerivedObjectPtrs(GameObject::kClassID, &gameObjects, false);
    std::vector<int> roots;
    for (Object* object : gameObjects)
    {
        Transform* transform = static_cast<GameObject*>(object)->GetTransformPtr();
        if (std::string(static_cast<GameObject*>(object)->GetName()) == "Level Dancer" && (transform == nullptr || transform->GetParent() == nullptr))
            roots.push_back(object->GetInstanceID());
    }
    for (int instanceID : roots)
        DestroyObjectChecked(Object::IDToPointer(instanceID));
}

void RunLevelSwitch(benchmark::State& state, int sceneGameObjects, int survivors)
{
    // Its iterations make and delete managers of their own: a script world's is set aside meanwhile.
    const OwnPersistentManagersScope ownManagers;
    BenchmarkSceneFile& level = Level();
    // The global managers a player has before any level: a switch fills every slot, and a script
    // manager it had to make from code would reload the script modules inside the switch.
    EnsureScriptWorldForBenchmarks();
    // The switch's managers and objects go with the row; the slots hold what they held.
    const ScopedBenchmarkWorld world;
    EnsureBuildSettings();
    PreloadManager& preload = GetPreloadManager();
    // What other rows keep across level loads (the GL rows' scenes, kept with their device): the
    // level state made anew for each switch forgets the marks, and the switch would destroy them.
    const std::vector<int> keptByOthers = GetDontDestroyOnLoadList();
    auto markKeptByOthers = [&] {
        for (int instanceID : keptByOthers)
            if (Object* object = Object::IDToPointer(instanceID))
                DontDestroyOnLoad(object);
    };
    double keptTotal = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        InitPathNamePersistentManager();
        ownManagers.ReserveIDs();
        GetPersistentManager()->RemapPath(kLevelFile, level.folder + "/" + kLevelFile);
        CleanupPlayerLevels();
        InitializePlayerLevels();
        markKeptByOthers();
        const std::vector<int> kept = MakeScene(sceneGameObjects, survivors);
        state.ResumeTiming();

        const bool queued = LoadLevel(kLevelIndex, false);
        // The next player-loop frame's preloading step, which must finish the load.
        preload.UpdatePreloading();

        state.PauseTiming();
        int alive = 0;
        for (int instanceID : kept)
            alive += Object::IDToPointer(instanceID) != nullptr ? 1 : 0;
        keptTotal += alive;
        if (!queued || GetLoadedLevelIndex() != kLevelIndex || alive != survivors ||
            CountActiveGameObjectsNamed("Level Dancer") != kLevelGameObjects || CountActiveGameObjectsNamed("Old") != 0)
            state.SkipWithError("the switch did not leave the survivors and the whole new level");
        for (int instanceID : kept)
            DestroyObjectChecked(Object::IDToPointer(instanceID));
        DestroyDancers();
        CleanupPlayerLevels();
        markKeptByOthers();
        DeletePersistentManager();
        // A skipped row's timer may not be touched again: it leaves the loop with the clean-up done.
        if (state.error_occurred())
            break;
        state.ResumeTiming();
    }
    StopPreloadManager();
    state.counters["kept"] = state.iterations() > 0 ? keptTotal / static_cast<double>(state.iterations()) : 0;
    state.SetItemsProcessed(state.iterations() * kLevelGameObjects);
}

void BM_LevelSwitch_TimeToFirstFrame(benchmark::State& state) { RunLevelSwitch(state, kSceneGameObjects, kSurvivors); }
BENCHMARK(BM_LevelSwitch_TimeToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LevelSwitch_IntoEmptyScene(benchmark::State& state) { RunLevelSwitch(state, 0, 0); }
BENCHMARK(BM_LevelSwitch_IntoEmptyScene)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
