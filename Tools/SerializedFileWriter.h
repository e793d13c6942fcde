#pragma once
// SerializedFileWriter: writes live objects as a serialized asset file in the layout the engine's
// reader takes (version 9, little-endian): the 20-byte big-endian header, the metadata (engine
// version, build target, object table, externals) right behind it, then each object's bytes as its
// class's own write pass produces them, every object starting 8-byte aligned after a 16-byte
// aligned data offset.
//
// References are written as the file's local pairs (kTransferFileLocalPointers): an object added
// to this writer is (0, its local ID); an object declared with AddExternalObject is (the external's
// file ID, its local ID there); instance ID 0 is (0, 0). A reference to anything else is reported
// and written as null, so a file never names an object it cannot deliver. The conversion goes
// through the object root's persistent-manager hooks, which the writer replaces while it runs the
// write passes and restores afterwards (the data builder runs without a persistent manager).
//
//     SerializedFileWriter writer;
//     writer.AddObject(gameObject, 1);
//     writer.AddObject(transform, 2);
//     const int shared = writer.AddExternal("sharedassets0.assets");
//     writer.AddExternalObject(material->GetInstanceID(), shared, 7);
//     writer.WriteToFile("Data/level0");
//
// The writer does not own the objects; they must stay alive until the write. Main thread only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Runtime/Core/GUID.h"

class Object;
template <class T>
class dynamic_array;

class SerializedFileWriter
{
public:
    static constexpr int32_t kFileVersion = 9;
    static constexpr int32_t kBuildTarget = 9;
    static constexpr const char* kEngineVersion = "4.5.3f3";
    static constexpr size_t kDataAlignment = 16;
    static constexpr size_t kObjectAlignment = 8;

    SerializedFileWriter() = default;

    // Adds object under localID (positive, not used yet in this file). Reported and false for a
    // null object, a non-positive or repeated local ID, or an object added twice.
    bool AddObject(Object* object, int32_t localID);
    // Adds a referenced file and returns its local file ID (from 1, in the order added); a path
    // added before returns its existing ID. An empty path is reported and gives 0.
    int AddExternal(std::string_view pathName, const OrvelGUID& guid = OrvelGUID(), int32_t type = 0);
    // Declares that the object of instanceID lives in external fileID under localID, so that
    // references to it are written as (fileID, localID). Reported and false for instance ID 0, an
    // unknown file ID, a non-positive local ID, or an instance ID already placed.
    bool AddExternalObject(int instanceID, int fileID, int32_t localID);

    // Replaces the engine version string written into the metadata (tests write other versions).
    void SetEngineVersion(std::string_view version) { m_EngineVersion.assign(version.data(), version.size()); }

    // Builds the whole file in memory. False (reported) when an object's write failed; out then
    // holds nothing.
    bool WriteToMemory(dynamic_array<uint8_t>& out) const;
    // Builds the file and writes it to path (created or replaced) through the atomic writer
    // (AtomicFileWriter.h): a link or FIFO at path is replaced, never written through or waited
    // on, and a write that fails or is killed leaves the earlier file whole. False (reported) on
    // failure.
    bool WriteToFile(std::string_view path) const;

    size_t GetObjectCount() const { return m_Objects.size(); }
    size_t GetExternalCount() const { return m_Externals.size(); }
    // The pair a reference to instanceID is written as; false (and (0, 0)) when the writer cannot
    // place it. Instance ID 0 gives (0, 0) and true.
    bool ResolveReference(int instanceID, int& outFileID, int& outPathID) const;

private:
    struct ObjectToWrite
    {
        int32_t localID;
        Object* object;
    };
    struct External
    {
        std::string pathName;
        OrvelGUID guid;
        int32_t type;
    };

    std::vector<ObjectToWrite> m_Objects;                  // sorted by local ID
    std::vector<External> m_Externals;                     // file ID - 1
    std::map<int, std::pair<int, int32_t>> m_Placements;   // instance ID -> (file ID, local ID)
    std::string m_EngineVersion = kEngineVersion;
};
