#pragma once
// The animator runtime's memory: a two-operation allocator interface, an allocator that forwards
// to the labelled memory manager, a chained block allocator, and the relative pointer that links
// the parts of every animator blob.
//
// Blobs are trees of plain structures whose links are OffsetPtrs: each stores the distance from
// its own address to its target, so a blob whose parts lie in one contiguous range stays valid
// when that range is copied byte for byte to another address of the same 16-byte alignment.
// OffsetPtr (Runtime/Serialization/Transfer/OffsetPtr.h) holds the full 64-bit distance: separate
// allocations (two blocks of a chain, or blocks of the labelled heap) can lie further apart than
// 32 bits reach. There is no cached address beside it; resolving writes nothing, so readers on
// any thread share a blob freely.

#include <cstddef>
#include <cstdint>
#include <new>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"

namespace tarvok::memory
{
// Allocators are held by value in their owners and never destroyed through this interface, which
// therefore has no virtual destructor (its destructor is protected).
class Allocator
{
public:
    // size bytes aligned to alignment (a power of two), or null.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    // Gives a block back; null is allowed.
    virtual void Deallocate(void* pointer) = 0;

protected:
    Allocator() = default;
    ~Allocator() = default;
    Allocator(const Allocator&) = default;
    Allocator& operator=(const Allocator&) = default;

public:
    // Typed helpers over Allocate.
    template <class T>
    T* Construct(size_t alignment = alignof(T))
    {
        void* p = Allocate(sizeof(T), alignment < alignof(T) ? alignof(T) : alignment);
        return p != nullptr ? new (p) T() : nullptr;
    }
    template <class T>
    T* ConstructArray(size_t count, size_t alignment = alignof(T))
    {
        if (count == 0)
            return nullptr;
        void* p = Allocate(count * sizeof(T), alignment < alignof(T) ? alignof(T) : alignment);
        if (p == nullptr)
            return nullptr;
        T* items = static_cast<T*>(p);
        for (size_t i = 0; i < count; ++i)
            new (items + i) T();
        return items;
    }
};

// Forwards to MallocWithLabel / FreeWithLabel with its label and no options, so a request that
// cannot be served ends in the memory manager's out-of-memory report rather than in null.
class TarvokAllocator : public Allocator
{
public:
    explicit TarvokAllocator(MemoryLabel label) : m_Label(label) {}
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    MemoryLabel GetLabel() const { return m_Label; }

private:
    MemoryLabel m_Label;
};

// A chain of blocks served by bumping one position; nothing is given back before Reset. Each block
// is one allocation (alignment 16, label Animation) of capacity + kBlockOverhead bytes: the header
// below, then the data area, which starts at the first multiple of 16 after the header.
class ChainedAllocator : public Allocator
{
public:
    struct Block
    {
        Block* next;        // null for the last block
        uint8_t* dataStart; // header address + sizeof(Block), rounded up to 16
        size_t capacity;    // bytes of the data area
    };
    // The header plus the worst-case rounding of the data start.
    static constexpr size_t kBlockOverhead = sizeof(Block) + 15;

    explicit ChainedAllocator(size_t blockSize) : m_BlockSize(blockSize) {}
    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;
    // Owners reset before they go; a chain that is still holding blocks frees them here.
    ~ChainedAllocator() { Reset(); }

    // On an empty chain a first block of the block size comes first, even for a larger request.
    // A request that does not fit the current block goes to a new block of the larger of the
    // block size and the request (with room for an alignment above 16). Null only when a block
    // cannot be had; the chain is then unchanged.
    void* Allocate(size_t size, size_t alignment) override;
    // Nothing: memory comes back only through Reset.
    void Deallocate(void*) override {}

    // Starts a new block of exactly size bytes (after the current one, or as the first), so that
    // a blob of known size lands in one block; the room left in the previous block is abandoned.
    // Size 0 does nothing.
    void Reserve(size_t size);
    // Frees every block; the next Allocate starts a new chain. The block size stays.
    void Reset();

    const Block* HeadBlock() const { return m_Head; }
    const Block* CurrentBlock() const { return m_Current; }
    const uint8_t* Position() const { return m_Position; }
    size_t BlockSize() const { return m_BlockSize; }

private:
    Block* NewBlock(size_t capacity);

    Block* m_Head = nullptr;
    Block* m_Current = nullptr;
    uint8_t* m_Position = nullptr;
    size_t m_BlockSize;
};
} // namespace tarvok::memory
