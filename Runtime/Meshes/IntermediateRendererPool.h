#pragma once
// The memory pool of one class of one-frame intermediate renderers. Each class keeps one of these
// as a file-level static; the pool itself is made on first use and handed to the static pool
// registry, which frees it at runtime shut-down, when every pool of this kind forgets it (so a
// later start makes a new one).

#include <cstddef>

class MemoryPool;

class IntermediateRendererPool
{
public:
    // Constant-initialisable: safe as a static whatever the order of static initialisation.
    constexpr IntermediateRendererPool(const char* name, int blockSize) : m_Name(name), m_BlockSize(blockSize) {}

    void* Allocate(size_t size);
    // Null and blocks after the pool was freed at shut-down are ignored.
    void Deallocate(void* block);
    // Blocks per allocated chunk; 0 before the first allocation.
    int GetBlocksPerBubble() const;
    // The runtime's clean-up: every pool made since the start forgets its freed pool.
    static void ForgetAllPools();

private:
    const char* m_Name;
    int m_BlockSize;
    MemoryPool* m_Pool = nullptr;
    IntermediateRendererPool* m_NextMade = nullptr;
};
