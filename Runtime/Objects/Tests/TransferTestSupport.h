#pragma once
// Byte round trips for the tests: an object through its own write and read passes, or any record
// through its Transfer, into and out of a memory stream (no flags); and a patch of stored bytes
// for damaged-form tests.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"

inline dynamic_array<uint8_t> WriteObjectBytes(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    object.RunTransfer(transfer);
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

template <class Record>
dynamic_array<uint8_t> WriteRecordBytes(Record& record)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    record.Transfer(transfer);
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

// Returns how many bytes the read consumed.
inline size_t ReadObjectBytes(Object& object, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.RunTransfer(transfer);
    return transfer.GetCachedReader().End();
}

template <class Record>
void ReadRecordBytes(Record& record, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    record.Transfer(transfer);
    transfer.GetCachedReader().End();
}

// Replaces the 32-bit value at offset at of stored bytes, after checking what it held (so that a
// changed layout fails here instead of patching the wrong field).
inline void PatchStoredWord(dynamic_array<uint8_t>& bytes, size_t at, int32_t expected, int32_t value)
{
    int32_t held = 0;
    std::memcpy(&held, bytes.data() + at, 4);
    ASSERT_EQ(held, expected) << "offset " << at;
    std::memcpy(bytes.data() + at, &value, 4);
}
