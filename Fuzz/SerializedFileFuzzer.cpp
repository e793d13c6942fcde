// Fuzzes the serialized-file reader: the header, the metadata in either byte order and the object
// table, then the read of every object the table names. The first four input bytes choose the read
// offset (the file may start inside a larger block array) and the open options; the rest is the
// file. Whatever the bytes say, the open must stay inside the source (the sanitizer watches),
// reserve nothing a corrupt count claims, and leave a table whose every row lies in the data area.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/SerializedFile.h"

namespace
{
// A stored class with a field of each kind the reader can be driven through.
class FuzzAsset : public EditorExtension
{
public:
    static constexpr int kClassID = 235;
    static constexpr const char* kClassName = "FuzzAsset";
    FuzzAsset(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        EditorExtension::Transfer(transfer);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Link, "m_Link");
        transfer.Transfer(m_Number, "m_Number");
    }
    void RunTransfer(BinaryReadTransfer& transfer) override { Transfer(transfer); }

    static void RegisterClass()
    {
        if (Object::ClassIDToClassRecord(EditorExtension::kClassID) == nullptr)
            EditorExtension::RegisterClass();
        Object::RegisterClassInfo(kClassID, EditorExtension::kClassID, kClassName, sizeof(FuzzAsset),
                                  &ProduceObjectOfClass<FuzzAsset>, false);
    }

    std::string m_Name;
    std::vector<int32_t> m_Values;
    PPtr<Object> m_Link;
    int32_t m_Number = 0;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartRuntimeForFuzzing();
    RegisterClassCallbacks(FuzzAsset::kClassID, &FuzzAsset::RegisterClass, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint32_t readOffset = data[0] % 64;
    uint32_t options = 0;
    if (data[1] & 1)
        options |= SerializedFile::kOptionBuiltinResourceFile;
    if (data[1] & 2)
        options |= SerializedFile::kOptionSwapEndian;
    data += 4;
    size -= 4;

    // The file lies in the memory blocks of a web file; inputs are far smaller than one block.
    const size_t blockSize = SerializedFile::kMemoryBlockSize;
    const size_t blockCount = size / blockSize + 1;
    std::vector<std::vector<unsigned char>> storage(blockCount, std::vector<unsigned char>(blockSize, 0));
    std::vector<unsigned char*> blocks;
    for (size_t i = 0; i < blockCount; ++i)
    {
        const size_t begin = i * blockSize;
        if (begin < size)
            std::memcpy(storage[i].data(), data + begin, std::min(blockSize, size - begin));
        blocks.push_back(storage[i].data());
    }

    SerializedFile file;
    if (!file.OpenFromMemoryBlocks("fuzz", blocks.data(), size, readOffset, options))
        return 0;

    FuzzCheck(file.GetDataEnd() <= size);
    // Every count the metadata gave was bounded by the bytes that carried it.
    FuzzCheck(file.GetObjectTable().size() <= size && file.GetExternalCount() <= size);
    for (const SerializedFile::ObjectTableRow& row : file.GetObjectTable())
    {
        FuzzCheck(row.entry.byteStart >= 0 && row.entry.byteSize >= 0);
        FuzzCheck(int64_t(row.entry.byteStart) + row.entry.byteSize <= int64_t(file.GetDataEnd()));
        FuzzCheck(int64_t(readOffset) + row.entry.byteStart + row.entry.byteSize <= int64_t(size));
    }
    for (size_t i = 0; i < file.GetExternalCount(); ++i)
        FuzzCheck(file.GetExternal(i).pathName.size() <= size);

    dynamic_array<int32_t> ids(kMemTempAlloc);
    file.GetAllFileIDs(ids);
    for (int32_t localID : ids)
    {
        FuzzCheck(file.IsAvailable(localID));
        Object* object = nullptr;
        bool changed = true;
        file.ReadObject(localID, 0, kCreationModeMainThread, true, nullptr, &changed, object);
        FuzzCheck(!changed);
        if (object != nullptr)
        {
            FuzzCheck(object->GetClassID() == file.GetClassIDOfObject(localID));
            if (file.GetOptions() & SerializedFile::kOptionBuiltinResourceFile)
                FuzzCheck(object->GetHideFlags() == 0xF);
            Object::DestroySingleObject(object);
        }
    }
    if (!file.GetObjectTable().empty())
    {
        const int32_t highest = file.GetHighestLocalID();
        FuzzCheck(file.MarkObjectDestroyed(highest) && !file.IsAvailable(highest));
    }
    return 0;
}
