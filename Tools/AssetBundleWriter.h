#pragma once
// AssetBundleWriter: writes live objects as an asset bundle: one web file holding one serialized
// file (written with SerializedFileWriter) whose local ID 1 is the AssetBundle object describing
// the named assets, followed by every object the assets need.
//
// For each named asset the writer follows the asset's references (the remap pass) through every
// live object they reach; those objects are written into the bundle too, and recorded as the
// asset's preload range, so that fetching the asset loads everything it needs. The bundle records
// the serialization hash of every engine class it writes (ComputeClassSerializationHash), which a
// player compares with the hashes its build settings list.
//
//     AssetBundleWriter writer("CAB-dancers");
//     writer.AddAsset("Dancer", dancerGameObject);
//     writer.SetMainAsset(dancerGameObject);
//     writer.WriteToFile(WebFileWriter::kRaw, "Content/dancers.bundle");
//
// kRaw writes the uncompressed bundle the runtime opens from disk; kCompressed one LZMA stream, as
// downloads carry it. The writer does not own the objects; they must stay alive until the write.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Tools/WebFileWriter.h"

class Object;
class TypeTree;
template <class T>
class dynamic_array;

class AssetBundleWriter
{
public:
    static constexpr const char* kDefaultFileName = "CAB-bundle";

    // The contained file's name must begin with "CAB", "BuildPlayer-" or "CustomAssetBundle", as
    // the loader requires; another name is reported and replaced by kDefaultFileName.
    explicit AssetBundleWriter(std::string_view containedFileName = kDefaultFileName);

    // The bundle object's own name.
    void SetBundleName(std::string_view name) { m_BundleName.assign(name.data(), name.size()); }
    // Adds a named asset (the name is stored in lower case; several assets may share a name and
    // are fetched in the order added). Reported and false for a null object or an empty name.
    bool AddAsset(std::string_view name, Object* asset);
    // The main asset; added under its own name when it is not an asset yet. Null clears it.
    bool SetMainAsset(Object* asset);
    // Records a hash for a class in place of the computed one (tests write mismatching bundles).
    void OverrideClassHash(int classID, uint32_t hash);
    // The engine version written into the contained file (tests write other versions).
    void SetEngineVersion(std::string_view version) { m_EngineVersion.assign(version.data(), version.size()); }
    // Header texts of the web file (the loader reads the level table after them, whatever their length).
    void SetHeaderTexts(std::string_view text1, std::string_view text2);

    // Builds the bundle. False (reported) when an object could not be written or nothing was added.
    bool WriteToMemory(WebFileWriter::Format format, dynamic_array<uint8_t>& out) const;
    // Builds the bundle and writes it to path through the atomic writer, as
    // SerializedFileWriter::WriteToFile does.
    bool WriteToFile(WebFileWriter::Format format, std::string_view path) const;

    const std::string& GetContainedFileName() const { return m_FileName; }

private:
    struct NamedAsset
    {
        std::string key;
        Object* asset;
    };

    std::string m_FileName;
    std::string m_BundleName;
    std::string m_EngineVersion;
    std::string m_HeaderText1 = WebFileWriter::kDefaultHeaderText1;
    std::string m_HeaderText2 = WebFileWriter::kDefaultHeaderText2;
    std::vector<NamedAsset> m_Assets;
    Object* m_MainAsset = nullptr;
    std::vector<std::pair<int, uint32_t>> m_ClassHashOverrides;
};

// A class's serialization hash: the CRC-32 over its type tree as the object's type-tree pass
// describes it (every node's type name, field name, byte size, version and align flag, depth
// first). Two builds that store a class the same way give the same hash.
uint32_t ComputeClassSerializationHash(Object& object);
uint32_t ComputeTypeTreeHash(const TypeTree& tree);
