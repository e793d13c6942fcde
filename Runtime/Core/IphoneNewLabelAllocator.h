#pragma once
// IphoneNewLabelAllocator: the allocator of operator new and operator delete. Blocks of up to
// 1,024 bytes at 16-byte alignment come from its small-block heap (size classes in its own address
// range, per-thread caches, no lock; see SmallBlockHeap.h); a block's size there is its class
// size. Larger ones come straight from the platform's malloc (which aligns to 16; larger
// alignments are asked for explicitly). Its counters are never changed. The platform has no safe
// "is this a malloc block?" query, so every live platform block is marked in a page bitmap, which
// answers Contains.

#include "Runtime/Core/AllocationPageBitmap.h"
#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/Mutex.h"

class SmallBlockHeap;

class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name);
    ~IphoneNewLabelAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p, size_t* outSize) override;
    bool Contains(const void* p) override;
    // The platform's usable size of a block of this allocator, 0 for any other pointer.
    virtual size_t GetUsableSize(const void* p);
    // The platform's usable size (at least the size asked for) of a block of this allocator.
    size_t GetBlockSize(const void* p) const override;
    // The heap of the small blocks, for the memory manager's inline path.
    SmallBlockHeap* GetSmallBlockHeap() const { return m_Small; }

private:
    void* ReallocateSmall(void* p, size_t size, int align);

    AllocationPageBitmap m_Bitmap;
    mutable Mutex m_Mutex;
    static constexpr size_t kSmallHeapStorage = 512;
    alignas(64) unsigned char m_SmallStorage[kSmallHeapStorage];
    SmallBlockHeap* m_Small = nullptr;
};
