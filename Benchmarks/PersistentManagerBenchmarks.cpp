// Loading a scene file of 100,000 small objects through the persistent manager: 50,000 game
// objects, each with its Transform, in an 8-way hierarchy, written once in the set-up with the
// classes' own write pass and then read back object by object the way reference dereference does
// it (PPtr -> ReadObject: file opened on first use, object produced, its fields read, references
// converted to instance ids, its after-load step run).
//
// Rows (items_per_second counts objects):
// - BM_PersistentManager_LoadSceneByDereference: a fresh manager each iteration, every object's id dereferenced in file
//   order; a game object's after-load step resolves its Transform, so half the reads happen nested.
// - BM_PersistentManager_RegisterIdsOnly: only the id registrations of the same 100,000 objects (the Remapper's share
//   of the first row).
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkSceneFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Services/PersistentManagerHooks.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Benchmarks/BenchmarkPersistentManager.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

namespace
{
constexpr int kFileGameObjects = 50000;
constexpr int kFileFanOut = 8;
constexpr int kFileObjectCount = 2 * kFileGameObjects;
const char* const kScenePath = "level0";

// Local ids of the file, by instance id of the live objects being written.
BenchmarkSceneFile& SceneFile()
{
    static BenchmarkSceneFile s_Scene(kScenePath, "Node", kFileGameObjects, kFileFanOut);
    return s_Scene;
}

void BM_PersistentManager_LoadSceneByDereference(benchmark::State& state)
{
    // Its iterations make and delete managers of their own: a script world's is set aside meanwhile.
    const OwnPersistentManagersScope ownManagers;
    BenchmarkSceneFile& scene = SceneFile();
    std::vector<int> ids(kFileObjectCount);
    for (auto _ : state)
    {
        state.PauseTiming();
        InitPathNamePersistentManager();
        ownManagers.ReserveIDs();
        PersistentManager& manager = *GetPersistentManager();
        manager.RemapPath(kScenePath, scene.folder + "/" + kScenePath);
        for (int i = 0; i < kFileObjectCount; ++i)
            ids[i] = manager.GetInstanceIDFromPathAndFileID(kScenePath, i + 1);
        state.ResumeTiming();

        size_t loaded = 0;
        for (int id : ids)
            loaded += PPtr<Object>(id).Get() != nullptr ? 1 : 0;
        benchmark::DoNotOptimize(loaded);

        state.PauseTiming();
        if (loaded != static_cast<size_t>(kFileObjectCount))
            state.SkipWithError("not every object loaded");
        if (GameObject* root = PPtr<GameObject>(ids[0]).Get())
            DestroyObjectChecked(root);
        DeletePersistentManager();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFileObjectCount);
}
BENCHMARK(BM_PersistentManager_LoadSceneByDereference)->Unit(benchmark::kMillisecond);

void BM_PersistentManager_RegisterIdsOnly(benchmark::State& state)
{
    // Its iterations make and delete managers of their own: a script world's is set aside meanwhile.
    const OwnPersistentManagersScope ownManagers;
    for (auto _ : state)
    {
        state.PauseTiming();
        InitPathNamePersistentManager();
        ownManagers.ReserveIDs();
        PersistentManager& manager = *GetPersistentManager();
        state.ResumeTiming();
        int last = 0;
        for (int i = 0; i < kFileObjectCount; ++i)
            last = manager.GetInstanceIDFromPathAndFileID(kScenePath, i + 1);
        benchmark::DoNotOptimize(last);
        state.PauseTiming();
        DeletePersistentManager();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFileObjectCount);
}
BENCHMARK(BM_PersistentManager_RegisterIdsOnly)->Unit(benchmark::kMillisecond);
} // namespace
