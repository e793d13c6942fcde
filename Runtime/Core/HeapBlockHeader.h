#pragma once
// The header of a block of the heap allocators (OrvelDefaultAllocator, DynamicHeapAllocator).
// The 32-bit word just below the user pointer holds size << 1, with bit 0 set when an alignment
// gap lies below the header; the word below the header then holds the gap's length in bytes. The
// raw block is size + align + 3 bytes; the user pointer is raw + gap + 4, where gap is the least
// value that makes it a multiple of align. Sizes are below 2^31 (kMaxHeapBlockSize).

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace HeapBlockHeader
{
inline constexpr size_t kMaxBlockSize = 0x7FFFFFFFu - 4096; // leaves room for align + 3 in the raw size
inline constexpr size_t kOverhead = 19;                      // bookkeeping counted per block

inline size_t RawSize(size_t size, int align) { return size + static_cast<size_t>(align) + 3; }

inline size_t GapFor(const void* raw, int align)
{
    const uintptr_t first = reinterpret_cast<uintptr_t>(raw) + 4;
    const uintptr_t mask = static_cast<uintptr_t>(align) - 1;
    return static_cast<size_t>(((first + mask) & ~mask) - first);
}

// Writes the header for a block of `size` bytes in raw with the given alignment; returns the user pointer.
inline void* Write(void* raw, size_t size, int align)
{
    const size_t gap = GapFor(raw, align);
    char* user = static_cast<char*>(raw) + gap + 4;
    const uint32_t word = static_cast<uint32_t>(size << 1) | (gap != 0 ? 1u : 0u);
    std::memcpy(user - 4, &word, 4);
    if (gap != 0)
    {
        const uint32_t gapWord = static_cast<uint32_t>(gap);
        std::memcpy(user - 8, &gapWord, 4);
    }
    return user;
}

inline size_t GetSize(const void* user)
{
    uint32_t word;
    std::memcpy(&word, static_cast<const char*>(user) - 4, 4);
    return word >> 1;
}

inline size_t GetGap(const void* user)
{
    uint32_t word;
    std::memcpy(&word, static_cast<const char*>(user) - 4, 4);
    if ((word & 1u) == 0)
        return 0;
    uint32_t gap;
    std::memcpy(&gap, static_cast<const char*>(user) - 8, 4);
    return gap;
}

inline void* GetRaw(void* user)
{
    return static_cast<char*>(user) - 4 - GetGap(user);
}
} // namespace HeapBlockHeader
