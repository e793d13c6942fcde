#include "Runtime/Core/LowLevelAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Every block is [size_t size | padding to 16 | user data]. The platform's blocks are 16-byte
// aligned, and so the user pointer 16 bytes in is too.
static_assert(LowLevelAllocator::kPrefixSize >= sizeof(size_t), "prefix holds the size");

namespace
{
constexpr size_t kMaxUserSize = SIZE_MAX - LowLevelAllocator::kPrefixSize;

inline void* ToUser(void* block, size_t size)
{
    std::memcpy(block, &size, sizeof(size));
    return static_cast<char*>(block) + LowLevelAllocator::kPrefixSize;
}

inline void* ToBlock(const void* user)
{
    return const_cast<char*>(static_cast<const char*>(user)) - LowLevelAllocator::kPrefixSize;
}
} // namespace

void* LowLevelAllocator::Malloc(size_t size)
{
    if (size > kMaxUserSize)
        return nullptr;
    void* block = std::malloc(size + kPrefixSize);
    return block != nullptr ? ToUser(block, size) : nullptr;
}

void* LowLevelAllocator::Realloc(void* p, size_t size)
{
    if (p == nullptr)
        return Malloc(size);
    if (size > kMaxUserSize)
        return nullptr;
    // On failure the platform leaves the old block as it was, and so is p.
    void* block = std::realloc(ToBlock(p), size + kPrefixSize);
    return block != nullptr ? ToUser(block, size) : nullptr;
}

void* LowLevelAllocator::Calloc(size_t count, size_t elementSize)
{
    if (elementSize != 0 && count > kMaxUserSize / elementSize)
        return nullptr;
    const size_t size = count * elementSize;
    void* block = std::calloc(1, size + kPrefixSize);
    return block != nullptr ? ToUser(block, size) : nullptr;
}

void LowLevelAllocator::Free(void* p)
{
    if (p != nullptr)
        std::free(ToBlock(p));
}

size_t LowLevelAllocator::GetSize(const void* p)
{
    if (p == nullptr)
        return 0;
    size_t size;
    std::memcpy(&size, ToBlock(p), sizeof(size));
    return size;
}
