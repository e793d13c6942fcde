#pragma once
// The start of the fuzz targets that make engine objects: the runtime started once per process,
// with the classes they need registered and initialised; and the stored-form round trip of the
// targets that fuzz one class's read pass.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"

// Registers each class (its RegisterClassID) on the first call only, after starting the runtime.
inline void StartRuntimeWithClassesForFuzzing(std::initializer_list<void (*)()> registerClassIDs)
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    StartRuntimeForFuzzing();
    for (void (*registerClassID)() : registerClassIDs)
        registerClassID();
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

// The object's read pass over the bytes.
inline void ReadObjectForFuzzing(Object& object, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.RunTransfer(transfer);
    transfer.GetCachedReader().End();
}

// The object's write pass into fresh bytes.
inline dynamic_array<uint8_t> WriteObjectForFuzzing(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    object.RunTransfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}

// The stored bytes a fuzz input stands for: with the first byte's top bit set, the real record
// overlaid with the rest of the input from the offset the first byte's low bits give; otherwise
// the rest of the input alone. The input holds at least one byte.
inline dynamic_array<uint8_t> StoredBytesFromFuzzInput(const uint8_t* data, size_t size, const dynamic_array<uint8_t>& realRecord)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    if ((data[0] & 0x80) != 0)
    {
        bytes = realRecord;
        const size_t at = std::min<size_t>(data[0] & 0x7F, bytes.size());
        for (size_t i = 1; i < size && at + i - 1 < bytes.size(); ++i)
            bytes[at + i - 1] = data[i];
    }
    else
        bytes.assign(data + 1, data + size);
    return bytes;
}

// Reads the bytes into a new object of the class and checks it, writes it, reads what it wrote
// into a second object and checks that, and requires the second write to equal the first.
template <class T, class Check>
void FuzzStoredFormRoundTrip(const dynamic_array<uint8_t>& bytes, Check check)
{
    auto produce = [] { return static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread)); };
    T* object = produce();
    ReadObjectForFuzzing(*object, bytes);
    check(*object);
    const dynamic_array<uint8_t> written = WriteObjectForFuzzing(*object);
    T* again = produce();
    ReadObjectForFuzzing(*again, written);
    check(*again);
    const dynamic_array<uint8_t> rewritten = WriteObjectForFuzzing(*again);
    FuzzCheck(rewritten.size() == written.size() && std::memcmp(rewritten.data(), written.data(), written.size()) == 0);
    Object::DestroySingleObject(again);
    Object::DestroySingleObject(object);
}
