/*
 * Serves a heap from two sources: a small-block heap for the sizes and alignments it accepts, and
 * the platform allocator LLAlloc for everything else. A pointer's address decides which side
 * handles it: inside the small heap's region that heap answers alone, elsewhere the page bitmap
 * tells whether the pointer is a live block. Platform blocks carry a header with size and gap,
 * which is read only after the bitmap check, except in GetBlockSize. m_Mutex guards the bitmap and
 * the platform figures, while small blocks are allocated and freed without it. The usage getters
 * add up both sides.
 */
#include "Runtime/Core/OrvelDefaultAllocator.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/HeapBlockHeader.h"
#include "Runtime/Core/LowLevelAllocator.h"
#include "Runtime/Core/SmallBlockHeap.h"

template <class LLAlloc>
OrvelDefaultAllocator<LLAlloc>::OrvelDefaultAllocator(const char* name) : BaseAllocator(name)
{
    static_assert(sizeof(SmallBlockHeap) <= kSmallHeapStorage, "the small-block heap fits its storage");
    m_Small = new (m_SmallStorage) SmallBlockHeap(&m_PlatformUsed, SmallBlockHeap::kAllocatorRegionSize);
}

template <class LLAlloc>
OrvelDefaultAllocator<LLAlloc>::~OrvelDefaultAllocator()
{
    // The heap was built by placement new in m_SmallStorage, so its destructor has to be called by
    // hand and there is no memory to free.
    m_Small->~SmallBlockHeap();
}

template <class LLAlloc>
void OrvelDefaultAllocator<LLAlloc>::NotePlatformUsage()
{
    // Callers hold m_Mutex. The platform figure is published through the atomic that the small
    // heap was given at construction, and the peak is raised to the sum of both sides: 5000
    // platform bytes and 300 small bytes give 5300.
    m_PlatformUsed.store(static_cast<int64_t>(m_UsedBytes), std::memory_order_relaxed);
    const int64_t small = m_Small->GetTotals().bytes;
    const int64_t total = static_cast<int64_t>(m_UsedBytes) + small;
    if (total > 0)
        m_Small->RaisePeak(static_cast<size_t>(total));
}

template <class LLAlloc>
size_t OrvelDefaultAllocator<LLAlloc>::GetUsedBytes() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_UsedBytes + static_cast<size_t>(m_Small->GetTotals().bytes);
}

template <class LLAlloc>
size_t OrvelDefaultAllocator<LLAlloc>::GetAllocationCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_AllocationCount + static_cast<size_t>(m_Small->GetTotals().blocks);
}

template <class LLAlloc>
size_t OrvelDefaultAllocator<LLAlloc>::GetOverheadBytes() const
{
    Mutex::AutoLock lock(m_Mutex);
    // Each live small block is charged the same fixed overhead as a platform block; the page
    // bitmap's tables are already part of m_OverheadBytes.
    return m_OverheadBytes + static_cast<size_t>(m_Small->GetTotals().blocks) * HeapBlockHeader::kOverhead;
}

template <class LLAlloc>
size_t OrvelDefaultAllocator<LLAlloc>::GetUsedBytesWithOverhead() const
{
    Mutex::AutoLock lock(m_Mutex);
    const SmallBlockHeap::Totals small = m_Small->GetTotals();
    return m_UsedBytes + m_OverheadBytes + static_cast<size_t>(small.bytes) +
           static_cast<size_t>(small.blocks) * HeapBlockHeader::kOverhead;
}

template <class LLAlloc>
size_t OrvelDefaultAllocator<LLAlloc>::GetReservedBytes() const
{
    Mutex::AutoLock lock(m_Mutex);
    const SmallBlockHeap::Totals small = m_Small->GetTotals();
    return m_ReservedBytes + static_cast<size_t>(small.bytes) +
           static_cast<size_t>(small.blocks) * HeapBlockHeader::kOverhead;
}

template <class LLAlloc>
size_t OrvelDefaultAllocator<LLAlloc>::GetPeakUsedBytes() const
{
    // One peak covers both sides and is kept in the small heap, so m_Mutex is not needed here.
    return m_Small->GetPeak();
}

template <class LLAlloc>
void OrvelDefaultAllocator<LLAlloc>::SyncTableBytes()
{
    const size_t now = m_Bitmap.GetTableBytes();
    // Replaces the table bytes counted last time with the current ones. Adding before subtracting
    // also works when the tables shrink: 1000 + 150 - 200 gives 950.
    m_OverheadBytes = m_OverheadBytes + now - m_CountedTableBytes;
    m_CountedTableBytes = now;
}

template <class LLAlloc>
bool OrvelDefaultAllocator<LLAlloc>::AddToAccounting(void* p, size_t size)
{
    // The caller holds m_Mutex. A block is counted only once it is marked, so a failed mark leaves
    // nothing to undo except the table bytes, which are synced either way.
    const bool marked = m_Bitmap.Mark(p);
    SyncTableBytes();
    if (!marked)
        return false;
    AddAllocationAccounting(size, HeapBlockHeader::kOverhead);
    m_ReservedBytes += size + HeapBlockHeader::kOverhead;
    NotePlatformUsage();
    return true;
}

template <class LLAlloc>
void OrvelDefaultAllocator<LLAlloc>::RemoveFromAccounting(void* p, size_t size)
{
    RemoveAllocationAccounting(size, HeapBlockHeader::kOverhead);
    m_ReservedBytes -= size + HeapBlockHeader::kOverhead;
    // Only the published figure is updated, since a release cannot raise the peak.
    m_PlatformUsed.store(static_cast<int64_t>(m_UsedBytes), std::memory_order_relaxed);
    m_Bitmap.Clear(p);
    SyncTableBytes();
}

template <class LLAlloc>
void OrvelDefaultAllocator<LLAlloc>::ReportNotOwned(const void* p, const char* operation) const
{
    ORVEL_ERROR("OrvelDefaultAllocator: pointer %p is not a live block of %s (double free?) in %s", p, m_Name,
                operation);
}

template <class LLAlloc>
void* OrvelDefaultAllocator<LLAlloc>::Allocate(size_t size, int align)
{
    if (SmallBlockHeap::Serves(size, align))
    {
        // A null from the small heap is not final: the request then goes on to the platform
        // allocator.
        if (void* p = m_Small->Allocate(size))
            return p;
    }
    // Refused before RawSize adds the header and alignment room to the size.
    if (size >= HeapBlockHeader::kMaxBlockSize)
        return nullptr;
    void* raw = LLAlloc::Malloc(HeapBlockHeader::RawSize(size, align));
    if (raw == nullptr)
        return nullptr;
    // The header is written before the block is marked, because any thread that finds the mark may
    // read the size and gap from it.
    void* user = HeapBlockHeader::Write(raw, size, align);

    bool accounted;
    {
        Mutex::AutoLock lock(m_Mutex);
        accounted = AddToAccounting(user, size);
    }
    if (!accounted)
    {
        // Without its mark the block could never be recognised or freed through this allocator.
        LLAlloc::Free(raw);
        return nullptr;
    }
    return user;
}

template <class LLAlloc>
bool OrvelDefaultAllocator<LLAlloc>::TryDeallocate(void* p, size_t* outSize)
{
    if (p == nullptr)
        return false;
    if (m_Small->InRegion(p))
    {
        // A region address is never looked up in the bitmap, so a refusal by the small heap is
        // final.
        size_t size = 0;
        if (!m_Small->Free(p, &size))
            return false;
        if (outSize != nullptr)
            *outSize = size;
        return true;
    }
    void* raw = nullptr;
    size_t size = 0;
    {
        // Test and clear happen under one lock, so when two threads free the same pointer only one
        // of them gets raw. The platform free comes after the mark is gone; otherwise the address
        // could be handed out and marked again, and this clear would erase the new mark.
        Mutex::AutoLock lock(m_Mutex);
        if (m_Bitmap.IsMarked(p))
        {
            size = HeapBlockHeader::GetSize(p);
            RemoveFromAccounting(p, size);
            raw = HeapBlockHeader::GetRaw(p);
        }
    }
    if (raw == nullptr)
        return false;
    if (outSize != nullptr)
        *outSize = size;
    LLAlloc::Free(raw);
    return true;
}

template <class LLAlloc>
void OrvelDefaultAllocator<LLAlloc>::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    if (!TryDeallocate(p, nullptr))
    {
        // Not one of ours (a double free or a foreign pointer): its header cannot be trusted, so
        // nothing is read or freed.
        ReportNotOwned(p, "Deallocate");
    }
}

template <class LLAlloc>
void* OrvelDefaultAllocator<LLAlloc>::Reallocate(void* p, size_t size, int align)
{
    if (p == nullptr)
        return Allocate(size, align);
    // A platform block stays with the platform even when it shrinks to a few bytes, while a small
    // block may move there through ReallocateSmall.
    if (m_Small->InRegion(p))
        return ReallocateSmall(p, size, align);
    // The old block is left untouched and still belongs to the caller.
    if (size >= HeapBlockHeader::kMaxBlockSize)
        return nullptr;

    void* result = nullptr;
    bool owned = false;
    {
        // The lock is held across the platform resize: once the old address is released another
        // thread may be handed the same user pointer and mark it, and a late clear of our mark
        // would then erase theirs.
        Mutex::AutoLock lock(m_Mutex);
        if (m_Bitmap.IsMarked(p))
        {
            owned = true;
            const size_t oldSize = HeapBlockHeader::GetSize(p);
            // The user pointer lies at raw + gap + 4. With an old gap of 60 the data starts at raw
            // + 64, so keeping 100 bytes needs at least 164 raw bytes until they are moved, even
            // if the new alignment needs less.
            const size_t oldGap = HeapBlockHeader::GetGap(p);
            const size_t kept = std::min(oldSize, size);
            // A block made with a larger alignment can have a gap wider than the new alignment
            // allows for; the raw block must still reach the end of the kept bytes at the old offset
            // until they are moved.
            const size_t rawSize = std::max(HeapBlockHeader::RawSize(size, align), oldGap + 4 + kept);

            // The mark stays until the resize has succeeded, so the failure path has nothing
            // that can fail.
            RemoveAllocationAccounting(oldSize, HeapBlockHeader::kOverhead);
            m_ReservedBytes -= oldSize + HeapBlockHeader::kOverhead;
            void* oldRaw = static_cast<char*>(p) - 4 - oldGap;
            void* raw = LLAlloc::Realloc(oldRaw, rawSize);
            if (raw == nullptr)
            {
                // The caller keeps p, which is still marked, so only the figures have to be put
                // back.
                AddAllocationAccounting(oldSize, HeapBlockHeader::kOverhead);
                m_ReservedBytes += oldSize + HeapBlockHeader::kOverhead;
                NotePlatformUsage();
                return nullptr;
            }
            // The new raw address can need another gap, while the resized block still has its data
            // at the old offset. The two ranges may overlap, hence memmove. The header is written
            // after the move: if the gap grows from 12 to 60, the bytes in front of the new user
            // pointer still hold block data, which starts at raw + 16.
            const size_t newGap = HeapBlockHeader::GapFor(raw, align);
            if (newGap != oldGap)
                std::memmove(static_cast<char*>(raw) + newGap + 4, static_cast<char*>(raw) + oldGap + 4, kept);
            void* user = HeapBlockHeader::Write(raw, size, align);
            // The bitmap records only the user address, so an unchanged address keeps its mark and
            // only the figures change.
            if (user == p)
            {
                AddAllocationAccounting(size, HeapBlockHeader::kOverhead);
                m_ReservedBytes += size + HeapBlockHeader::kOverhead;
                NotePlatformUsage();
                return user;
            }
            // Marking the new address before clearing the old one keeps a shared leaf alive.
            const bool marked = m_Bitmap.Mark(user);
            m_Bitmap.Clear(p);
            SyncTableBytes();
            if (marked)
            {
                AddAllocationAccounting(size, HeapBlockHeader::kOverhead);
                m_ReservedBytes += size + HeapBlockHeader::kOverhead;
                NotePlatformUsage();
                result = user;
            }
            else
            {
                // The moved block cannot be recorded (no memory even for a bitmap table): it could
                // never be recognised or freed through this allocator again, so it is released.
                LLAlloc::Free(raw);
                ORVEL_FATAL_ERROR(
                    "OrvelDefaultAllocator: out of memory for the page bitmap; a reallocated block was lost");
            }
        }
    }
    if (!owned)
        ReportNotOwned(p, "Reallocate");
    return result;
}

template <class LLAlloc>
void* OrvelDefaultAllocator<LLAlloc>::ReallocateSmall(void* p, size_t size, int align)
{
    if (!m_Small->Contains(p))
    {
        ReportNotOwned(p, "Reallocate");
        return nullptr;
    }
    // The block stays in place while the new size fits its class, whether it grows or shrinks:
    // with a class size of 128, going from 100 to 120 bytes only updates the recorded size.
    if (SmallBlockHeap::Serves(size, align) && size <= m_Small->GetClassSize(p))
    {
        m_Small->Resize(p, size);
        return p;
    }
    // The asked size limits the copy: growing from 100 to 2000 bytes copies 100. The old block is
    // freed only after the copy, so a failed allocation leaves it valid for the caller.
    const size_t oldSize = m_Small->GetAskedSize(p);
    void* moved = Allocate(size, align);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, p, std::min(oldSize, size));
    size_t ignored;
    m_Small->Free(p, &ignored);
    return moved;
}

template <class LLAlloc>
bool OrvelDefaultAllocator<LLAlloc>::Contains(const void* p)
{
    if (m_Small->InRegion(p))
        return m_Small->Contains(p);
    Mutex::AutoLock lock(m_Mutex);
    return m_Bitmap.IsMarked(p);
}

template <class LLAlloc>
size_t OrvelDefaultAllocator<LLAlloc>::GetBlockSize(const void* p) const
{
    // For a platform pointer the header is read without a bitmap check, so p must be a live block
    // of this allocator.
    if (m_Small->InRegion(p))
        return m_Small->GetAskedSize(p);
    return HeapBlockHeader::GetSize(p);
}

// The member bodies are defined in this source, so another low-level allocator type needs its own
// instantiation here.
template class OrvelDefaultAllocator<LowLevelAllocator>;
