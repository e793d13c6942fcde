#pragma once
// The avatar tests' shared pieces: the Avatar class registered once, avatars made and destroyed by
// instance id, byte round trips of constant records through the blob transfer helpers, and splicing stored
// bytes for damaged-form tests.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/AvatarBuilder.h"
#include "Runtime/Animator/Foundation/TarvokTransfer.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"

inline void EnsureAvatarClassRegistered()
{
    if (Object::ClassIDToClassRecord(Avatar::kClassID) != nullptr)
        return;
    RegisterClassCallbacks(Avatar::kClassID, &Avatar::RegisterClass, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    Object::CallClassCleanupFunctions();
}

// Made avatars are destroyed by instance id when the holder goes.
class AvatarHolder
{
public:
    AvatarHolder() = default;
    AvatarHolder(const AvatarHolder&) = delete;
    AvatarHolder& operator=(const AvatarHolder&) = delete;
    ~AvatarHolder()
    {
        for (int id : m_IDs)
            if (Object* object = Object::IDToPointer(id))
                Object::DestroySingleObject(object);
    }
    Avatar* Make(const char* name = "")
    {
        EnsureAvatarClassRegistered();
        auto* avatar = static_cast<Avatar*>(Object::Produce(Avatar::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        avatar->SetName(name);
        m_IDs.push_back(avatar->GetInstanceID());
        return avatar;
    }

private:
    std::vector<int> m_IDs;
};

template <class T>
dynamic_array<uint8_t> WriteConstantRecord(T& record, tarvok::memory::Allocator& allocator)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    tarvok::TransferAllocatorScope scope(transfer, allocator);
    transfer.Transfer(record, "Base");
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

// Returns the bytes the read consumed.
template <class T>
size_t ReadConstantRecord(T& record, const dynamic_array<uint8_t>& bytes, tarvok::memory::Allocator& allocator)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    tarvok::TransferAllocatorScope scope(transfer, allocator);
    transfer.Transfer(record, "Base");
    return transfer.GetCachedReader().End();
}

inline int32_t StoredWord(const dynamic_array<uint8_t>& bytes, size_t at)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The bytes with [at, at + count) removed, or with the words inserted at at.
inline dynamic_array<uint8_t> EraseStoredBytes(const dynamic_array<uint8_t>& bytes, size_t at, size_t count)
{
    dynamic_array<uint8_t> out(kMemDynamicArray);
    for (size_t i = 0; i < bytes.size(); ++i)
        if (i < at || i >= at + count)
            out.push_back(bytes[i]);
    return out;
}
inline dynamic_array<uint8_t> InsertStoredWords(const dynamic_array<uint8_t>& bytes, size_t at, const std::vector<int32_t>& words)
{
    dynamic_array<uint8_t> out(kMemDynamicArray);
    for (size_t i = 0; i <= bytes.size(); ++i)
    {
        if (i == at)
            for (int32_t word : words)
                for (size_t b = 0; b < 4; ++b)
                    out.push_back(reinterpret_cast<const uint8_t*>(&word)[b]);
        if (i < bytes.size())
            out.push_back(bytes[i]);
    }
    return out;
}

// The dancer stand-in's four bones as a generic hierarchy, for fixtures.
inline std::vector<tarvok::animation::BoneDescription> SmallGenericHierarchy()
{
    auto at = [](float x, float y, float z) {
        tarvok::math::xform local;
        local.t = {x, y, z, 0.0f};
        return local;
    };
    return {{"Hips", -1, at(0, 0.22f, 0)}, {"Head", 0, at(0, 0.25f, 0)}, {"Left Arm", 0, at(-0.13f, 0.24f, 0)},
            {"Right Arm", 0, at(0.13f, 0.24f, 0)}};
}
