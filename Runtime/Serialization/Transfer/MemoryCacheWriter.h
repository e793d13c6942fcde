#pragma once
// MemoryCacheWriter: one growable byte array (owned by the caller) as a sink of 256-byte blocks.
// Locking a block grows the array to cover it; CompleteWriting cuts it to the final length and
// gives back the spare capacity.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Serialization/Transfer/CacheWriterBase.h"

template <class T>
class dynamic_array;

class MemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr size_t kBlockSize = 256;

    explicit MemoryCacheWriter(dynamic_array<uint8_t>& buffer) : m_Buffer(&buffer) {}

    bool CompleteWriting(size_t size) override;
    int LockCacheBlock(size_t block, unsigned char** start, unsigned char** end) override;
    void UnlockCacheBlock(size_t block) override { --m_LockCount; }
    size_t GetCacheSize() const override { return kBlockSize; }
    std::string GetPathName() const override { return "MemoryStream"; }
    size_t GetFileLength() const override;

    int GetLockCount() const { return m_LockCount; }

private:
    dynamic_array<uint8_t>* m_Buffer;
    int m_LockCount = 0;
};
