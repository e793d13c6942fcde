#pragma once
// Fixtures for the persistent-manager tests: a tiny writer of version-9 little-endian serialized
// files built from raw object bytes (so a test states exactly which (file ID, path ID) pairs a file
// stores), and the test classes. Class ids must lie below 236 (the derived-from matrix has no room
// beyond), so they take ids no engine class and no other test uses:
//   217 PersistentTestAsset     an int and a reference; records its after-load steps
//   218 PersistentTestAbstract  abstract (never produced)
//   219 PersistentTestPair      two references, to build chains across files
//   7                           never registered (no engine class has it), for rows whose class
//                               cannot be produced

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/PPtr.h"

class PersistentTestAsset : public EditorExtension
{
public:
    static constexpr int kClassID = 217;
    static constexpr const char* kClassName = "PersistentTestAsset";
    PersistentTestAsset(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override
    {
        ++m_AwakeCount;
        m_LastAwakeMode = mode;
    }
    DECLARE_OBJECT_SERIALIZE()

    int32_t m_Value = 0;
    PPtr<Object> m_Ref;
    int m_AwakeCount = 0;
    int m_LastAwakeMode = -1;
};

class PersistentTestAbstract : public EditorExtension
{
public:
    static constexpr int kClassID = 218;
    PersistentTestAbstract(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
};

class PersistentTestPair : public EditorExtension
{
public:
    static constexpr int kClassID = 219;
    static constexpr const char* kClassName = "PersistentTestPair";
    PersistentTestPair(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()

    PPtr<Object> m_First;
    PPtr<Object> m_Second;
};

inline constexpr int kPersistentUnregisteredClassID = 7;

// Registers 217-219 once per process.
void EnsurePersistentTestClassesRegistered();

// The stored bytes of the test classes' fields.
std::vector<uint8_t> AssetBytes(int32_t value, int32_t refFileID, int32_t refPathID);
std::vector<uint8_t> PairBytes(int32_t firstFileID, int32_t firstPathID, int32_t secondFileID, int32_t secondPathID);

struct TestFileObject
{
    int32_t localID;
    int16_t classID;
    std::vector<uint8_t> bytes;
    int16_t isDestroyed = 0;
};

// A version-9 little-endian file: header, metadata (engine version "4.5.3f3", build target 9, no
// type trees, the rows in the order given, the externals as paths), then the object bytes.
std::vector<uint8_t> BuildSerializedFile(const std::vector<TestFileObject>& objects, const std::vector<std::string>& externals);
// Writes it to path (folders on the way are made).
void WriteSerializedFile(const std::string& path, const std::vector<TestFileObject>& objects,
                         const std::vector<std::string>& externals = {});
