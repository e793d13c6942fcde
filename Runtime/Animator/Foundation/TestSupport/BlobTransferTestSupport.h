#pragma once
// Writing and reading one blob record through the binary passes with an allocator set, and
// building its type tree, for the tests of the animator's stored records.

#include <cstdint>
#include <cstring>

#include "Runtime/Animator/Foundation/TarvokTransfer.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

namespace blobtest
{
// The record's bytes; allocator (may be null) serves null OffsetPtrs on the way.
template <class T>
dynamic_array<uint8_t> WriteRecord(T& record, tarvok::memory::Allocator* allocator, const char* name = "Base")
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer;
    if (allocator != nullptr)
        transfer.SetUserData(allocator);
    transfer.GetCachedWriter().InitWrite(cacher);
    transfer.Transfer(record, name);
    transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}

// Reads the record; returns where the read pass stopped. outOfBounds tells whether it left the range.
template <class T>
size_t ReadRecord(const dynamic_array<uint8_t>& bytes, T& record, tarvok::memory::Allocator* allocator,
                  bool* outOfBounds = nullptr)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer;
    if (allocator != nullptr)
        transfer.SetUserData(allocator);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    transfer.Transfer(record, "Base");
    if (outOfBounds != nullptr)
        *outOfBounds = transfer.GetCachedReader().IsOutOfBounds();
    return transfer.GetCachedReader().End();
}

template <class T>
void BuildTree(T& record, TypeTree& tree, const char* name = "Base")
{
    TypeTreeBuildTransfer transfer(tree, 0);
    transfer.Transfer(record, name);
}

inline int32_t Int32At(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}
inline void SetInt32At(dynamic_array<uint8_t>& bytes, size_t offset, int32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}
inline float FloatAt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    float value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}
inline bool SameBytes(const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b)
{
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}
// Bytes with extra inserted at offset.
inline dynamic_array<uint8_t> InsertBytes(const dynamic_array<uint8_t>& bytes, size_t offset, const void* extra, size_t size)
{
    dynamic_array<uint8_t> out(kMemDynamicArray);
    out.resize_uninitialized(bytes.size() + size);
    std::memcpy(out.data(), bytes.data(), offset);
    std::memcpy(out.data() + offset, extra, size);
    std::memcpy(out.data() + offset + size, bytes.data() + offset, bytes.size() - offset);
    return out;
}
} // namespace blobtest
