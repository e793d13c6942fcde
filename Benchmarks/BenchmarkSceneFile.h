#pragma once
// A scene file for the loading benchmarks: a hierarchy of game objects with their transforms,
// written once through the classes' own write pass into a version-9 serialized file in a
// temporary folder, removed again with the object. The benchmarks link engine libraries only, so
// the few lines of the file layout live here rather than in the data builder.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Services/PersistentManagerHooks.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

namespace BenchmarkScene
{
inline std::unordered_map<int, int>& WriteLocalIDs()
{
    static std::unordered_map<int, int> s_IDs;
    return s_IDs;
}
inline void WriterReference(int instanceID, int& outFileID, int& outPathID)
{
    const auto found = WriteLocalIDs().find(instanceID);
    outFileID = 0;
    outPathID = found != WriteLocalIDs().end() ? found->second : 0;
}

inline void PutLE32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutBE32(std::vector<uint8_t>& out, uint32_t v)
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
inline std::vector<uint8_t> BuildFile(const std::vector<Row>& rows, const std::vector<uint8_t>& data)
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

struct BenchmarkSceneFile
{
    std::string folder;

    // Writes fileName into a fresh temporary folder: gameObjects game objects named nodeName, each
    // with its Transform, every one after the first a child of ((i - 1) / fanOut).
    BenchmarkSceneFile(const char* fileName, const char* nodeName, int gameObjects, int fanOut)
    {
        EnsureEngineObjectsStarted();

        // The live hierarchy, parents before children.
        std::vector<GameObject*> made;
        made.reserve(gameObjects);
        for (int i = 0; i < gameObjects; ++i)
        {
            GameObject* gameObject = CreateGameObjectWithComponentIDs(nodeName, {});
            if (i > 0)
                gameObject->GetTransformPtr()->SetParent(made[(i - 1) / fanOut]->GetTransformPtr());
            made.push_back(gameObject);
        }
        std::vector<Object*> objects;
        for (int i = 0; i < gameObjects; ++i)
        {
            objects.push_back(made[i]);
            objects.push_back(made[i]->GetTransformPtr());
        }
        for (size_t i = 0; i < objects.size(); ++i)
            WriteLocalIDs()[objects[i]->GetInstanceID()] = static_cast<int>(i + 1);

        // Each object's bytes through its own write pass, references as (0, local id). The hooks of
        // a persistent manager another row keeps (a script world's, with its packages loaded) come
        // back after: without them its bundles' objects no longer resolve.
        const PersistentManagerHooks* registered = GetPersistentManagerHooks();
        const bool hadHooks = registered != nullptr;
        const PersistentManagerHooks savedHooks = hadHooks ? *registered : PersistentManagerHooks();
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
        SetPersistentManagerHooks(hadHooks ? &savedHooks : nullptr);
        WriteLocalIDs().clear();
        if (!made.empty())
            DestroyObjectChecked(made[0]);

        folder = MakeTemporaryFolder("orvel-scene-bench");
        if (folder.empty())
            folder = TemporaryFolderBase();
        const std::vector<uint8_t> file = BuildFile(rows, data);
        std::ofstream(folder + "/" + fileName, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    ~BenchmarkSceneFile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

} // namespace BenchmarkScene

using BenchmarkScene::BenchmarkSceneFile;
