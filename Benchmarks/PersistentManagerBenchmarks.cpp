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

#include "Benchmarks/EngineObjectsForBenchmarks.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PersistentManagerHooks.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/TransferFlags.h"

namespace
{
constexpr int kGameObjects = 50000;
constexpr int kFanOut = 8;
constexpr int kObjectCount = 2 * kGameObjects;
const char* const kScenePath = "level0";

// Local ids of the file, by instance id of the live objects being written.
std::unordered_map<int, int>& WriteLocalIDs()
{
    static std::unordered_map<int, int> s_IDs;
    return s_IDs;
}
void WriterReference(int instanceID, int& outFileID, int& outPathID)
{
    const auto found = WriteLocalIDs().find(instanceID);
    outFileID = 0;
    outPathID = found != WriteLocalIDs().end() ? found->second : 0;
}

void PutLE32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutBE32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct Row
{
    int32_t localID;
    int16_t classID;
    uint32_t start;
    uint32_t size;
};

// A version-9 little-endian serialized file of the rows (sorted by local id) over the data.
std::vector<uint8_t> BuildFile(const std::vector<Row>& rows, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> metadata;
    const char version[] = "4.5.3f3";
    metadata.insert(metadata.end(), version, version + sizeof(version));
    PutLE32(metadata, 9); // build target
    PutLE32(metadata, 0); // no type trees
    PutLE32(metadata, 0); // 32-bit local ids
    PutLE32(metadata, static_cast<uint32_t>(rows.size()));
    for (const Row& row : rows)
    {
        PutLE32(metadata, static_cast<uint32_t>(row.localID));
        PutLE32(metadata, row.start);
        PutLE32(metadata, row.size);
        PutLE32(metadata, static_cast<uint32_t>(row.classID));
        metadata.push_back(static_cast<uint8_t>(row.classID));
        metadata.push_back(static_cast<uint8_t>(row.classID >> 8));
        metadata.push_back(0);
        metadata.push_back(0);
    }
    PutLE32(metadata, 0); // no externals
    metadata.push_back(0); // user information
    const size_t dataOffset = (20 + metadata.size() + 15) / 16 * 16;
    std::vector<uint8_t> file;
    PutBE32(file, static_cast<uint32_t>(metadata.size()));
    PutBE32(file, static_cast<uint32_t>(dataOffset + data.size()));
    PutBE32(file, 9);
    PutBE32(file, static_cast<uint32_t>(dataOffset));
    file.insert(file.end(), 4, 0);
    file.insert(file.end(), metadata.begin(), metadata.end());
    file.resize(dataOffset, 0);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

struct SceneFile
{
    std::string folder;

    SceneFile()
    {
        EnsureEngineObjectsStarted();

        // The live hierarchy, parents before children.
        std::vector<GameObject*> gameObjects;
        gameObjects.reserve(kGameObjects);
        for (int i = 0; i < kGameObjects; ++i)
        {
            GameObject* gameObject = CreateGameObjectWithComponents("Node", {});
            if (i > 0)
                gameObject->GetTransformPtr()->SetParent(gameObjects[(i - 1) / kFanOut]->GetTransformPtr());
            gameObjects.push_back(gameObject);
        }
        std::vector<Object*> objects;
        for (int i = 0; i < kGameObjects; ++i)
        {
            objects.push_back(gameObjects[i]);
            objects.push_back(gameObjects[i]->GetTransformPtr());
        }
        for (size_t i = 0; i < objects.size(); ++i)
            WriteLocalIDs()[objects[i]->GetInstanceID()] = static_cast<int>(i + 1);

        // Each object's bytes through its own write pass, references as (0, local id).
        PersistentManagerHooks hooks;
        hooks.instanceIDToFileIDAndPathID = &WriterReference;
        SetPersistentManagerHooks(&hooks);
        std::vector<uint8_t> data;
        std::vector<Row> rows;
        for (size_t i = 0; i < objects.size(); ++i)
        {
            while (data.size() % 8 != 0)
                data.push_back(0);
            dynamic_array<uint8_t> bytes;
            MemoryCacheWriter cacher(bytes);
            BinaryWriteTransfer transfer(kTransferFileLocalPointers);
            transfer.GetCachedWriter().InitWrite(cacher);
            objects[i]->RunTransfer(transfer);
            transfer.GetCachedWriter().CompleteWriting();
            rows.push_back({static_cast<int32_t>(i + 1), static_cast<int16_t>(objects[i]->GetClassID()),
                            static_cast<uint32_t>(data.size()), static_cast<uint32_t>(bytes.size())});
            data.insert(data.end(), bytes.begin(), bytes.end());
        }
        SetPersistentManagerHooks(nullptr);
        WriteLocalIDs().clear();
        DestroyObjectHighLevel(gameObjects[0]);

        char pattern[] = "/tmp/orvel-persistent-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        folder = made != nullptr ? made : "/tmp";
        const std::vector<uint8_t> file = BuildFile(rows, data);
        std::ofstream(folder + "/" + kScenePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    ~SceneFile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

SceneFile& Scene()
{
    static SceneFile s_Scene;
    return s_Scene;
}

void BM_PersistentManager_LoadSceneByDereference(benchmark::State& state)
{
    SceneFile& scene = Scene();
    std::vector<int> ids(kObjectCount);
    for (auto _ : state)
    {
        state.PauseTiming();
        InitPathNamePersistentManager();
        PersistentManager& manager = *GetPersistentManager();
        manager.RemapPath(kScenePath, scene.folder + "/" + kScenePath);
        for (int i = 0; i < kObjectCount; ++i)
            ids[i] = manager.GetInstanceIDFromPathAndFileID(kScenePath, i + 1);
        state.ResumeTiming();

        size_t loaded = 0;
        for (int id : ids)
            loaded += PPtr<Object>(id).Get() != nullptr ? 1 : 0;
        benchmark::DoNotOptimize(loaded);

        state.PauseTiming();
        if (loaded != static_cast<size_t>(kObjectCount))
            state.SkipWithError("not every object loaded");
        if (GameObject* root = PPtr<GameObject>(ids[0]).Get())
            DestroyObjectHighLevel(root);
        DeletePersistentManager();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_PersistentManager_LoadSceneByDereference)->Unit(benchmark::kMillisecond);

void BM_PersistentManager_RegisterIdsOnly(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        InitPathNamePersistentManager();
        PersistentManager& manager = *GetPersistentManager();
        state.ResumeTiming();
        int last = 0;
        for (int i = 0; i < kObjectCount; ++i)
            last = manager.GetInstanceIDFromPathAndFileID(kScenePath, i + 1);
        benchmark::DoNotOptimize(last);
        state.PauseTiming();
        DeletePersistentManager();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_PersistentManager_RegisterIdsOnly)->Unit(benchmark::kMillisecond);
} // namespace
