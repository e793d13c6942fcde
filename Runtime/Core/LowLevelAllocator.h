#pragma once
// LowLevelAllocator: the thin layer over the platform heap that the heap allocators take as
// their template argument. Each block carries a 16-byte prefix holding its size, so blocks keep
// the platform's 16-byte alignment and their size can be read back.

#include <cstddef>

class LowLevelAllocator
{
public:
    static void* Malloc(size_t size);
    static void* Realloc(void* p, size_t size);
    static void* Calloc(size_t count, size_t elementSize);
    static void Free(void* p);
    // The size given to Malloc/Realloc/Calloc for a block of this allocator.
    static size_t GetSize(const void* p);

    static constexpr size_t kPrefixSize = 16;
};
