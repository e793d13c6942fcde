#pragma once
// MemoryCacheReader: one byte array (owned by the caller, who keeps it alive and unchanged while
// reading) as a block source of 256-byte blocks.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Serialization/Transfer/CacheReaderBase.h"

template <class T>
class dynamic_array;

class MemoryCacheReader : public CacheReaderBase
{
public:
    static constexpr size_t kBlockSize = 256;

    explicit MemoryCacheReader(const dynamic_array<uint8_t>& buffer) : m_Buffer(&buffer) {}

    void DirectRead(void* destination, size_t position, size_t size) override;
    int LockCacheBlock(size_t block, unsigned char** start, unsigned char** end) override;
    void UnlockCacheBlock(size_t block) override { --m_LockCount; }
    size_t GetCacheSize() const override { return kBlockSize; }
    std::string GetPathName() const override { return "MemoryStream"; }
    size_t GetFileLength() const override;
    void* GetAddressOfMemory() override;
    const unsigned char* GetBlocksInOneArea() const override;

    int GetLockCount() const { return m_LockCount; }

private:
    const dynamic_array<uint8_t>* m_Buffer;
    int m_LockCount = 0;
};
