/*
 * Supplies the classes and input files that the persistent-manager tests load. The two Transfer
 * bodies fix the field order, and AssetBytes and PairBytes spell out the same order by hand, so a
 * field added to one side has to be added to the other. Objects and externals are copied into a
 * TestFileLayout, BuildTestFile turns that into bytes, and WriteSerializedFile stores them.
 * EnsurePersistentTestClassesRegistered has to run before objects of these classes are produced.
 */
#include "Runtime/Serialization/Tests/PersistentTestSupport.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/Tests/SerializedFileTestWriter.h"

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
    // The three records below name EditorExtension as their base, so it is registered first,
    // unless another test or the engine has already done it.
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
    // Shifting an unsigned copy gives the same bytes on any host: 0x01020304 becomes 04 03 02 01,
    // and -1 becomes four FF bytes.
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
} // namespace

void EnsurePersistentTestClassesRegistered()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    // The callback must be in place before InitializeAllClasses, since that pass is what gets
    // RegisterPersistentTestClasses run.
    RegisterClassCallbacks(PersistentTestAsset::kClassID, &RegisterPersistentTestClasses, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

std::vector<uint8_t> AssetBytes(int32_t value, int32_t refFileID, int32_t refPathID)
{
    // Twelve bytes: AssetBytes(4, 0, 0) gives 04 00 00 00 and then eight zero bytes, a reference
    // to nothing.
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
    TestFileLayout layout;
    for (const TestFileObject& object : objects)
    {
        // typeID keeps its default of -1, for which the writer stores the class ID as the type.
        TestFileRow row;
        row.localID = object.localID;
        row.classID = object.classID;
        row.bytes = object.bytes;
        row.isDestroyed = object.isDestroyed;
        layout.rows.push_back(std::move(row));
    }
    for (const std::string& path : externals)
    {
        TestFileExternal external;
        external.path = path;
        layout.externals.push_back(external);
    }
    return BuildTestFile(layout);
}

void WriteSerializedFile(const std::string& path, const std::vector<TestFileObject>& objects,
                         const std::vector<std::string>& externals)
{
    const std::vector<uint8_t> bytes = BuildSerializedFile(objects, externals);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, so the file is flushed and closed when this statement ends and
    // can be opened right after the return.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
