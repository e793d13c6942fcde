#pragma once
// OrvelDefaultAllocator: the general allocator over the platform heap. Each block has a header
// word just below the user pointer (size << 1, bit 0 set when an alignment gap lies below the
// header, whose length the word below the header then holds); every live user pointer is marked
// in a page bitmap, which answers Contains for any address.

#include "Runtime/Core/AllocationPageBitmap.h"
#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/Mutex.h"

template <class LLAlloc>
class OrvelDefaultAllocator : public BaseAllocator
{
public:
    explicit OrvelDefaultAllocator(const char* name);
    ~OrvelDefaultAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p, size_t* outSize) override;
    bool Contains(const void* p) override;
    size_t GetBlockSize(const void* p) const override;
    const void* GetBlockRecord(const void* p) const override { return p; }

private:
    // Both run under m_Mutex. AddToAccounting marks p and fails (counting nothing) when the mark
    // cannot be made; RemoveFromAccounting clears it.
    bool AddToAccounting(void* p, size_t size);
    void RemoveFromAccounting(void* p, size_t size);
    // Carries the change in the bitmap's table bytes into the overhead bytes.
    void SyncTableBytes();
    void ReportNotOwned(const void* p, const char* operation) const;

    AllocationPageBitmap m_Bitmap;
    size_t m_CountedTableBytes = 0;
    mutable Mutex m_Mutex;
};

class LowLevelAllocator;
extern template class OrvelDefaultAllocator<LowLevelAllocator>;
