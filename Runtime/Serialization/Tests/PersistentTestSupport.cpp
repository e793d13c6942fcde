#include "Runtime/Serialization/Tests/PersistentTestSupport.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"

template <class TransferFunction>
void PersistentTestAsset::Transfer(TransferFunction& transfer)
{
    EditorExtension::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Ref, "m_Ref");
}
IMPLEMENT_OBJECT_SERIALIZE(PersistentTestAsset)

template <class TransferFunction>
void PersistentTestPair::Transfer(TransferFunction& transfer)
{
    EditorExtension::Transfer(transfer);
    transfer.Transfer(m_First, "m_First");
    transfer.Transfer(m_Second, "m_Second");
}
IMPLEMENT_OBJECT_SERIALIZE(PersistentTestPair)

namespace
{
void RegisterPersistentTestClasses()
{
    if (Object::ClassIDToClassRecord(EditorExtension::kClassID) == nullptr)
        EditorExtension::RegisterClass();
    Object::RegisterClassInfo(PersistentTestAsset::kClassID, EditorExtension::kClassID, PersistentTestAsset::kClassName,
                              sizeof(PersistentTestAsset), &ProduceObjectOfClass<PersistentTestAsset>, false);
    Object::RegisterClassInfo(PersistentTestAbstract::kClassID, EditorExtension::kClassID, "PersistentTestAbstract",
                              sizeof(PersistentTestAbstract), &ProduceNothing, true);
    Object::RegisterClassInfo(PersistentTestPair::kClassID, EditorExtension::kClassID, PersistentTestPair::kClassName,
                              sizeof(PersistentTestPair), &ProduceObjectOfClass<PersistentTestPair>, false);
}

void PutLE32(std::vector<uint8_t>& out, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutLE16(std::vector<uint8_t>& out, int16_t value)
{
    const uint16_t v = static_cast<uint16_t>(value);
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutBE32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutString(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}
} // namespace

void EnsurePersistentTestClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    RegisterClassCallbacks(PersistentTestAsset::kClassID, &RegisterPersistentTestClasses, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

std::vector<uint8_t> AssetBytes(int32_t value, int32_t refFileID, int32_t refPathID)
{
    std::vector<uint8_t> bytes;
    PutLE32(bytes, value);
    PutLE32(bytes, refFileID);
    PutLE32(bytes, refPathID);
    return bytes;
}

std::vector<uint8_t> PairBytes(int32_t firstFileID, int32_t firstPathID, int32_t secondFileID, int32_t secondPathID)
{
    std::vector<uint8_t> bytes;
    PutLE32(bytes, firstFileID);
    PutLE32(bytes, firstPathID);
    PutLE32(bytes, secondFileID);
    PutLE32(bytes, secondPathID);
    return bytes;
}

std::vector<uint8_t> BuildSerializedFile(const std::vector<TestFileObject>& objects, const std::vector<std::string>& externals)
{
    // Object data first, to know each row's position (relative to the data offset).
    std::vector<uint8_t> data;
    std::vector<int32_t> starts;
    for (const TestFileObject& object : objects)
    {
        while (data.size() % 8 != 0)
            data.push_back(0);
        starts.push_back(static_cast<int32_t>(data.size()));
        data.insert(data.end(), object.bytes.begin(), object.bytes.end());
    }

    std::vector<uint8_t> metadata;
    PutString(metadata, "4.5.3f3");
    PutLE32(metadata, 9); // build target
    PutLE32(metadata, 0); // no type trees
    PutLE32(metadata, 0); // 32-bit local ids
    PutLE32(metadata, static_cast<int32_t>(objects.size()));
    for (size_t i = 0; i < objects.size(); ++i)
    {
        PutLE32(metadata, objects[i].localID);
        PutLE32(metadata, starts[i]);
        PutLE32(metadata, static_cast<int32_t>(objects[i].bytes.size()));
        PutLE32(metadata, objects[i].classID);
        PutLE16(metadata, objects[i].classID);
        PutLE16(metadata, objects[i].isDestroyed);
    }
    PutLE32(metadata, static_cast<int32_t>(externals.size()));
    for (const std::string& path : externals)
    {
        PutString(metadata, "");
        for (int word = 0; word < 4; ++word)
            PutLE32(metadata, 0);
        PutLE32(metadata, 0);
        PutString(metadata, path);
    }
    PutString(metadata, "");

    size_t dataOffset = 20 + metadata.size();
    dataOffset = (dataOffset + 15) / 16 * 16;
    std::vector<uint8_t> file;
    PutBE32(file, static_cast<uint32_t>(metadata.size()));
    PutBE32(file, static_cast<uint32_t>(dataOffset + data.size()));
    PutBE32(file, 9);
    PutBE32(file, static_cast<uint32_t>(dataOffset));
    file.push_back(0); // little-endian
    file.push_back(0);
    file.push_back(0);
    file.push_back(0);
    file.insert(file.end(), metadata.begin(), metadata.end());
    file.resize(dataOffset, 0);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

void WriteSerializedFile(const std::string& path, const std::vector<TestFileObject>& objects,
                         const std::vector<std::string>& externals)
{
    const std::vector<uint8_t> bytes = BuildSerializedFile(objects, externals);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
