// A level load of 100,000 objects through the preload thread: 50,000 game objects, each with its
// Transform, in an 8-way hierarchy, written once in the set-up with the classes' own write pass.
// Each iteration queues a single-level load and pumps the main thread's per-frame preloading step
// until the level is active: the loading thread reads every object (preallocated instance ids,
// outside the id map), then the main-thread step registers them and wakes them in class order, and
// the game objects activate their hierarchy.
//
// Rows (items_per_second counts objects):
// - BM_LevelLoad_TimeToActiveLevel: from the queued load to the frame in which the level is
//   active. Counters: read_ms (until the loading thread has read every object) and activate_ms
//   (the rest: waiting for the main-thread step, registration, waking, activation), per load.
// - BM_LevelLoad_PlainFread: the peer bound, the same file read whole with fread into a malloc'd
//   buffer (from the page cache, as the load reads it), with no object made.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkSceneFile.h"
#include "Benchmarks/ScopedBenchmarkWorld.h"
#include "Benchmarks/ScriptWorldForBenchmarks.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Services/PersistentManagerHooks.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Loading/LevelLoading.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Benchmarks/BenchmarkPersistentManager.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

namespace
{
constexpr int kLoadedGameObjects = 50000;
constexpr int kLoadedFanOut = 8;
constexpr int kLoadedObjectCount = 2 * kLoadedGameObjects;
const char* const kLevelPath = "level0";

BenchmarkSceneFile& LoadedLevel()
{
    static BenchmarkSceneFile s_Level(kLevelPath, "Level Dancer", kLoadedGameObjects, kLoadedFanOut);
    return s_Level;
}

std::unordered_set<Object*> LiveGameObjects()
{
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    Object::FindAllDerivedObjectPtrs(GameObject::kClassID, &gameObjects, false);
    return std::unordered_set<Object*>(gameObjects.begin(), gameObjects.end());
}

double Milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

void BM_LevelLoad_TimeToActiveLevel(benchmark::State& state)
{
    // Its iterations make and delete managers of their own: a script world's is set aside meanwhile.
    const OwnPersistentManagersScope ownManagers;
    BenchmarkSceneFile& level = LoadedLevel();
    // The global managers a player has before any level (see the level switch's row), and the
    // managers and objects of the load gone with the row.
    EnsureScriptWorldForBenchmarks();
    const ScopedBenchmarkWorld world;
    // No player level steps are registered here: the operation's own main-thread part registers
    // and wakes the level, which is the whole of the switch that this measures. The steps a row
    // before registered come back at the end.
    const LevelLoadingHooks* registered = GetLevelLoadingHooks();
    const LevelLoadingHooks savedHooks = registered != nullptr ? *registered : LevelLoadingHooks();
    SetLevelLoadingHooks(nullptr);
    PreloadManager& preload = GetPreloadManager();
    double readMilliseconds = 0;
    double activateMilliseconds = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        InitPathNamePersistentManager();
        ownManagers.ReserveIDs();
        GetPersistentManager()->RemapPath(kLevelPath, level.folder + "/" + kLevelPath);
        // Game objects other benchmarks of this process left alive are not the level's.
        const std::unordered_set<Object*> before = LiveGameObjects();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        PreloadLevelOperation* operation = PreloadLevelOperation::LoadLevel(kLevelPath, "", -1, kLoadLevelSingle, false);
        auto read = start;
        bool readDone = false;
        // One player-loop frame per pass: the per-frame preloading step.
        while (!operation->IsDone())
        {
            preload.UpdatePreloading();
            if (!readDone && operation->GetProgress() >= 0.9f)
            {
                readDone = true;
                read = std::chrono::steady_clock::now();
            }
        }
        const auto active = std::chrono::steady_clock::now();

        state.PauseTiming();
        readMilliseconds += Milliseconds(read - start);
        activateMilliseconds += Milliseconds(active - read);
        int loaded = 0;
        std::vector<Object*> roots;
        for (Object* object : LiveGameObjects())
        {
            if (before.count(object) != 0)
                continue;
            GameObject* gameObject = static_cast<GameObject*>(object);
            loaded += gameObject->IsActiveInHierarchy() ? 2 : 0;
            Transform* transform = gameObject->GetTransformPtr();
            if (transform != nullptr && transform->GetParent() == nullptr)
                roots.push_back(object);
        }
        for (Object* root : roots)
            DestroyObjectChecked(root);
        operation->Release();
        // Runs the completion callback that releases the queue's reference.
        preload.StepMainThread(false);
        DeletePersistentManager();
        state.ResumeTiming();
        if (loaded != kLoadedObjectCount)
        {
            state.SkipWithError("the level did not become active whole");
            break;
        }
    }
    StopPreloadManager();
    SetLevelLoadingHooks(registered != nullptr ? &savedHooks : nullptr);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["read_ms"] = iterations > 0 ? readMilliseconds / iterations : 0;
    state.counters["activate_ms"] = iterations > 0 ? activateMilliseconds / iterations : 0;
    state.SetItemsProcessed(state.iterations() * kLoadedObjectCount);
}
BENCHMARK(BM_LevelLoad_TimeToActiveLevel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LevelLoad_PlainFread(benchmark::State& state)
{
    const std::string path = LoadedLevel().folder + "/" + kLevelPath;
    std::error_code error;
    const size_t size = static_cast<size_t>(std::filesystem::file_size(path, error));
    if (error || size == 0)
    {
        state.SkipWithError("the level file could not be measured");
        return;
    }
    void* buffer = std::malloc(size);
    for (auto _ : state)
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        const size_t read = file != nullptr ? std::fread(buffer, 1, size, file) : 0;
        if (file != nullptr)
            std::fclose(file);
        if (read != size)
        {
            state.SkipWithError("the level file could not be read whole");
            break;
        }
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
    std::free(buffer);
    state.SetItemsProcessed(state.iterations() * kLoadedObjectCount);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_LevelLoad_PlainFread)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
