#pragma once
// IphoneNewLabelAllocator: the allocator of operator new and operator delete. Blocks come straight
// from the platform's malloc (which aligns to 16; larger alignments are asked for explicitly). Its counters are never
// changed. The platform has no safe "is this a malloc block?" query, so every live block is marked
// in a page bitmap, which answers Contains.

#include "Runtime/Core/AllocationPageBitmap.h"
#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/Mutex.h"

class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name);
    ~IphoneNewLabelAllocator() override = default;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p, size_t* outSize) override;
    bool Contains(const void* p) override;
    // The platform's usable size of a block of this allocator, 0 for any other pointer.
    virtual size_t GetUsableSize(const void* p);
    // The platform's usable size (at least the size asked for) of a block of this allocator.
    size_t GetBlockSize(const void* p) const override;

private:
    AllocationPageBitmap m_Bitmap;
    mutable Mutex m_Mutex;
};
