#pragma once
// For the tests of the controller constant's records: an allocator that tracks what is still
// allocated (so a destroy that leaks or frees twice shows), byte round trips through the write and
// read passes with the constant's allocator set, a type tree of a record, and word search and
// surgery on stored bytes for damaged-form tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "Runtime/Animator/ConstantRecordTransfer.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

namespace constant_test
{
class TrackingAllocator : public tarvok::memory::Allocator
{
public:
    TrackingAllocator() = default;
    ~TrackingAllocator()
    {
        for (void* p : m_Live)
            std::free(p);
    }
    void* Allocate(size_t size, size_t alignment) override
    {
        void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
        m_Live.insert(p);
        return p;
    }
    void Deallocate(void* pointer) override
    {
        if (pointer == nullptr)
            return;
        EXPECT_EQ(m_Live.erase(pointer), 1u) << "freed twice or never allocated";
        std::free(pointer);
    }
    size_t LiveCount() const { return m_Live.size(); }

private:
    std::set<void*> m_Live;
};

template <class Record>
dynamic_array<uint8_t> WriteConstantBytes(Record& record)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    MemoryCacheWriter cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    record.Transfer(transfer);
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

// Returns the bytes the read consumed.
template <class Record>
size_t ReadConstantBytes(Record& record, const dynamic_array<uint8_t>& bytes, tarvok::memory::Allocator* allocator)
{
    MemoryCacheReader cacher(bytes);
    BinaryReadTransfer transfer(0);
    if (allocator != nullptr)
        tarvok::SetConstantTransferAllocator(transfer, *allocator);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    record.Transfer(transfer);
    return transfer.GetCachedReader().End();
}

template <class Record>
void BuildRecordTypeTree(Record& record, const char* name, TypeTree& tree)
{
    TypeTreeBuildTransfer transfer(tree, 0);
    transfer.Transfer(record, name);
}

inline int32_t ConstantWord(const dynamic_array<uint8_t>& bytes, size_t at)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

inline void SetConstantWord(dynamic_array<uint8_t>& bytes, size_t at, int32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

// The offset of the first 4-aligned word holding value; fails the test when there is none.
inline size_t FindConstantWord(const dynamic_array<uint8_t>& bytes, uint32_t value)
{
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
    {
        if (static_cast<uint32_t>(ConstantWord(bytes, at)) == value)
            return at;
    }
    ADD_FAILURE() << "word " << value << " not in the stored bytes";
    return 0;
}

// Inserts (or, with a negative count, removes) whole words at offset at.
inline dynamic_array<uint8_t> SpliceConstantWords(const dynamic_array<uint8_t>& bytes, size_t at, int words, int32_t fill)
{
    dynamic_array<uint8_t> out(kMemDynamicArray);
    for (size_t i = 0; i < at; ++i)
        out.push_back(bytes[i]);
    size_t resume = at;
    if (words < 0)
    {
        resume = at + static_cast<size_t>(-words) * 4;
    }
    else
    {
        for (int w = 0; w < words; ++w)
            for (int b = 0; b < 4; ++b)
                out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(fill) >> (8 * b)));
    }
    for (size_t i = resume; i < bytes.size(); ++i)
        out.push_back(bytes[i]);
    return out;
}
} // namespace constant_test
