#include "Runtime/Core/IphoneNewLabelAllocator.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>
#include <malloc.h>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/SmallBlockHeap.h"

namespace
{
void ReportNotOwned(const void* p, const char* allocatorName, const char* operation)
{
    ORVEL_ERROR("IphoneNewLabelAllocator: pointer %p is not a live block of %s (double free?) in %s", p, allocatorName,
                operation);
}
} // namespace

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name) : BaseAllocator(name)
{
    static_assert(sizeof(SmallBlockHeap) <= kSmallHeapStorage, "the small-block heap fits its storage");
    m_Small = new (m_SmallStorage) SmallBlockHeap(nullptr, SmallBlockHeap::kAllocatorRegionSize);
}

IphoneNewLabelAllocator::~IphoneNewLabelAllocator()
{
    m_Small->~SmallBlockHeap();
}

namespace
{
// The platform heap aligns every block to 16; over-aligned requests (types declared with a larger
// alignment and created with new) ask it for their alignment explicitly.
void* PlatformAllocate(size_t size, int align)
{
    if (align <= 16)
        return std::malloc(size);
    void* p = nullptr;
    return posix_memalign(&p, static_cast<size_t>(align), size != 0 ? size : 1) == 0 ? p : nullptr;
}
} // namespace

void* IphoneNewLabelAllocator::Allocate(size_t size, int align)
{
    if (SmallBlockHeap::Serves(size, align))
    {
        if (void* p = m_Small->Allocate(size))
            return p;
    }
    void* p = PlatformAllocate(size, align);
    if (p == nullptr)
        return nullptr;
    bool marked;
    {
        Mutex::AutoLock lock(m_Mutex);
        marked = m_Bitmap.Mark(p);
    }
    if (!marked)
    {
        // An unmarked block could never be recognised or freed through this allocator.
        std::free(p);
        return nullptr;
    }
    return p;
}

void* IphoneNewLabelAllocator::Reallocate(void* p, size_t size, int align)
{
    if (p == nullptr)
        return Allocate(size, align);
    if (m_Small->InRegion(p))
        return ReallocateSmall(p, size, align);

    void* result = nullptr;
    bool owned = false;
    {
        // Held across the platform resize: once the old address is released another thread may
        // be handed it by malloc and mark it, and a late clear of our mark would erase theirs.
        Mutex::AutoLock lock(m_Mutex);
        if (m_Bitmap.IsMarked(p))
        {
            owned = true;
            // Only the address of the old block is needed after the resize, to clear its mark.
            const uintptr_t oldAddress = reinterpret_cast<uintptr_t>(p);
            void* moved;
            if (align <= 16)
            {
                // realloc(p, 0) may free p and answer null, which would read as a failure.
                moved = std::realloc(p, size != 0 ? size : 1);
            }
            else
            {
                // realloc keeps only the platform's 16-byte alignment: move by hand.
                moved = PlatformAllocate(size, align);
                if (moved == nullptr)
                    return nullptr;
                const size_t oldSize = malloc_usable_size(p);
                std::memcpy(moved, p, oldSize < size ? oldSize : size);
                std::free(p);
            }
            if (moved == nullptr || reinterpret_cast<uintptr_t>(moved) == oldAddress)
                return moved;
            const bool marked = m_Bitmap.Mark(moved);
            m_Bitmap.Clear(reinterpret_cast<const void*>(oldAddress));
            if (marked)
            {
                result = moved;
            }
            else
            {
                std::free(moved);
                ORVEL_FATAL_ERROR(
                    "IphoneNewLabelAllocator: out of memory for the page bitmap; a reallocated block was lost");
            }
        }
    }
    if (!owned)
        ReportNotOwned(p, m_Name, "Reallocate");
    return result;
}

void* IphoneNewLabelAllocator::ReallocateSmall(void* p, size_t size, int align)
{
    if (!m_Small->Contains(p))
    {
        ReportNotOwned(p, m_Name, "Reallocate");
        return nullptr;
    }
    const size_t classSize = m_Small->GetClassSize(p);
    if (SmallBlockHeap::Serves(size, align) && size <= classSize)
    {
        m_Small->Resize(p, size);
        return p;
    }
    void* moved = Allocate(size, align);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, p, std::min(classSize, size));
    size_t ignored;
    m_Small->Free(p, &ignored);
    return moved;
}

bool IphoneNewLabelAllocator::TryDeallocate(void* p, size_t* outSize)
{
    if (p == nullptr)
        return false;
    if (m_Small->InRegion(p))
    {
        const size_t classSize = m_Small->GetClassSize(p);
        size_t ignored;
        if (!m_Small->Free(p, &ignored))
            return false;
        if (outSize != nullptr)
            *outSize = classSize;
        return true;
    }
    {
        // The mark is cleared before the block goes back to the platform, so an address that
        // malloc hands out again is never found still marked.
        Mutex::AutoLock lock(m_Mutex);
        if (!m_Bitmap.IsMarked(p))
            return false;
        m_Bitmap.Clear(p);
    }
    if (outSize != nullptr)
        *outSize = malloc_usable_size(p);
    std::free(p);
    return true;
}

void IphoneNewLabelAllocator::Deallocate(void* p)
{
    if (p != nullptr && !TryDeallocate(p, nullptr))
        ReportNotOwned(p, m_Name, "Deallocate");
}

bool IphoneNewLabelAllocator::Contains(const void* p)
{
    if (m_Small->InRegion(p))
        return m_Small->Contains(p);
    Mutex::AutoLock lock(m_Mutex);
    return m_Bitmap.IsMarked(p);
}

size_t IphoneNewLabelAllocator::GetUsableSize(const void* p)
{
    if (m_Small->InRegion(p))
        return m_Small->Contains(p) ? m_Small->GetClassSize(p) : 0;
    Mutex::AutoLock lock(m_Mutex);
    if (!m_Bitmap.IsMarked(p))
        return 0;
    return malloc_usable_size(const_cast<void*>(p));
}

size_t IphoneNewLabelAllocator::GetBlockSize(const void* p) const
{
    // Only asked for blocks known to be this allocator's, so no bitmap lookup is needed.
    if (m_Small->InRegion(p))
        return m_Small->GetClassSize(p);
    return p != nullptr ? malloc_usable_size(const_cast<void*>(p)) : 0;
}
