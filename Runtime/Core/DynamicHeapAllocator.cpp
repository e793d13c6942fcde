/*
 * Serves a request from a TLSF pool when one can take it and straight from LLAlloc otherwise, and
 * checks a pointer before releasing or moving its block. The rounded size picks one of two pool
 * lists; on release the owner is found by address, first among the pools and then in the list of
 * large blocks. The methods ending in Locked expect LockIfLocking to have been called, and list
 * changes inside them take m_Mutex again, so the mutex must allow the same thread to lock it
 * twice. The counters of the base class move with every block, and CheckIntegrity recomputes them
 * from the lists.
 */
#include "Runtime/Core/DynamicHeapAllocator.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/HeapBlockHeader.h"
#include "Runtime/Core/LowLevelAllocator.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/tlsf.h"

namespace
{
// Heap user pointers are aligned to at least 16 bytes, so one bit per 16 bytes of pool memory
// marks each live block's user pointer without ambiguity.
constexpr size_t kLiveGranule = 16;
constexpr int kMinAlignment = 16;
// The smallest pool worth making holds TLSF's own overhead and one minimal block; the constructor
// clamps the pool size to the upper bound.
constexpr size_t kMinPoolBytes = kTlsfPoolOverhead + kTlsfMinBlockSize;
constexpr size_t kMaxPoolBytes = kTlsfPoolOverhead + kTlsfMaxBlockSize;
// A pointer that no pool of this allocator holds is reported on a fixed line.
constexpr long kNotOwnedLine = 307;

// Rounds a raw size up to the step of its TLSF size class, so that the pool's search (which rounds
// up to the next list) finds a list of exactly this size and no space is lost to a coarser list.
size_t RoundToPoolStep(size_t raw)
{
    // From 32 up, k below is at least 0; for a smaller raw size it would be negative and the shift
    // undefined.
    if (raw <= 32)
        return raw;
    // Each power-of-two range is split into 32 steps. For raw = 1000 the bit width is 10, so k = 4
    // and the step is 16, which gives 1008.
    const int k = static_cast<int>(std::bit_width(raw)) - 1 - 5;
    const size_t step = size_t(1) << k;
    return (raw + step - 1) & ~(step - 1);
}

size_t LiveMapWords(size_t poolBytes)
{
    // The extra cell covers a last granule that is only partly inside the pool. 1024 bytes give 65
    // cells and so 3 words.
    const size_t cells = poolBytes / kLiveGranule + 1;
    return (cells + 31) / 32;
}

// Carries the output array and the filter through the untyped user pointer of tlsf_walk.
struct BlockHistogram
{
    uint32_t* counts;
    int n;
    int wantUsed;
};

void CountBlock(void* /*ptr*/, size_t size, int used, void* user)
{
    BlockHistogram& histogram = *static_cast<BlockHistogram*>(user);
    // A size of zero has bit width 0 and would index bucket -1. The used flag is compared exactly,
    // so wantUsed has to be 0 or 1 like the value the walk passes.
    if (used != histogram.wantUsed || size == 0)
        return;
    // The bucket is the floor of log2 of the size, and the last bucket collects all larger blocks:
    // size 100 goes to bucket 6, or to bucket 3 when n is 4.
    const int bucket = std::min(static_cast<int>(std::bit_width(size)) - 1, histogram.n - 1);
    ++histogram.counts[bucket];
}

void CountUsedBlock(void* /*ptr*/, size_t /*size*/, int used, void* user)
{
    if (used)
        ++*static_cast<size_t*>(user);
}

// Visits every pool of a circular list; the visitor must not unlink the pool it is given.
template <class Record, class Visit>
void ForEachPool(Record* head, Visit&& visit)
{
    // The loop below visits before it tests, so an empty list has to leave here.
    if (head == nullptr)
        return;
    Record* pool = head;
    do
    {
        visit(pool);
        pool = pool->next;
    } while (pool != head);
}
} // namespace

// Bookkeeping of one pool, kept in an allocation of its own outside the pool's memory. While it is
// linked, allocationCount equals both the number of set bits in liveMap and the number of used
// TLSF blocks.
template <class LLAlloc>
struct DynamicHeapAllocator<LLAlloc>::PoolRecord
{
    PoolRecord* next;
    PoolRecord* prev;
    tlsf_t tlsf;
    char* memory;
    size_t size;
    size_t allocationCount;
    // Sum of the sizes callers asked for, without headers, gaps or rounding.
    size_t requestedBytes;
    // The list that holds this pool, so that ReleasePool can unlink it without being told which
    // one.
    PoolList* list;
    uint32_t* liveMap; // follows the record in the same allocation

    // The pointer must lie inside the pool, since nothing here bounds the index. An offset of 560
    // gives index 35, which is bit 3 of word 1.
    size_t LiveIndex(const void* user) const
    {
        return static_cast<size_t>(static_cast<const char*>(user) - memory) / kLiveGranule;
    }
    bool IsLive(const void* user) const
    {
        const size_t index = LiveIndex(user);
        return (liveMap[index / 32] >> (index % 32) & 1u) != 0;
    }
    void SetLive(const void* user, bool live)
    {
        const size_t index = LiveIndex(user);
        if (live)
            liveMap[index / 32] |= 1u << (index % 32);
        else
            liveMap[index / 32] &= ~(1u << (index % 32));
    }
    size_t LiveCount() const
    {
        size_t count = 0;
        for (size_t i = 0, words = LiveMapWords(size); i < words; ++i)
            count += static_cast<size_t>(std::popcount(liveMap[i]));
        return count;
    }
    bool Holds(const void* p) const
    {
        const char* c = static_cast<const char*>(p);
        return c >= memory && c < memory + size;
    }
};

// Record of a block that came straight from LLAlloc. It is allocated apart from the block: raw is
// what must be freed, user is what callers hold and what lookups compare.
template <class LLAlloc>
struct DynamicHeapAllocator<LLAlloc>::LargeBlock
{
    LargeBlock* next;
    void* raw;
    void* user;
    size_t size;
};

// A pool size below kMinPoolBytes is accepted here, but MakePool then refuses each time and every
// request ends up as a large block.
template <class LLAlloc>
DynamicHeapAllocator<LLAlloc>::DynamicHeapAllocator(size_t poolSize, size_t largePoolThreshold, bool useLocking,
                                                    const char* name)
    : BaseAllocator(name), m_LargePoolThreshold(largePoolThreshold), m_UseLocking(useLocking),
      m_PoolSize(std::min(poolSize, kMaxPoolBytes))
{
}

// Releases everything still held, including blocks callers never freed, so user pointers from this
// heap are invalid afterwards. ReleasePool unlinks the pool it gets, which is what moves the head
// on and ends both pool loops.
template <class LLAlloc>
DynamicHeapAllocator<LLAlloc>::~DynamicHeapAllocator()
{
    Mutex::AutoLock lock(m_Mutex);
    while (m_SmallPools.head != nullptr)
        ReleasePool(m_SmallPools.head);
    while (m_LargePools.head != nullptr)
        ReleasePool(m_LargePools.head);
    // Large blocks are taken straight from LLAlloc; leaving them would leak them for good.
    while (m_LargeBlocks != nullptr)
    {
        LargeBlock* block = m_LargeBlocks;
        // The successor is read before the record is freed.
        m_LargeBlocks = block->next;
        m_ReservedBytes -= block->size;
        LLAlloc::Free(block->raw);
        LLAlloc::Free(block);
    }
    m_LargeBlockCount = 0;
}

// With locking off, the heap's calls do not exclude each other, but list changes still take
// m_Mutex by themselves so that Contains can be asked from another thread.
template <class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::LockIfLocking() const
{
    if (m_UseLocking)
        m_Mutex.Lock();
}

template <class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::UnlockIfLocking() const
{
    if (m_UseLocking)
        m_Mutex.Unlock();
}

// Inserts between the tail and the old head, then moves the head. The pool must not be linked
// anywhere at this point.
template <class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::LinkFront(PoolList& list, PoolRecord* pool)
{
    if (list.head == nullptr)
    {
        pool->next = pool;
        pool->prev = pool;
    }
    else
    {
        pool->next = list.head;
        pool->prev = list.head->prev;
        // Must come before the next line, which overwrites the only way to reach the old tail.
        // With a single pool in the list, the tail is the head itself and the same steps hold.
        list.head->prev->next = pool;
        list.head->prev = pool;
    }
    list.head = pool;
}

// Takes the pool out without freeing it. A pool whose next is itself is the only one, so the list
// becomes empty.
template <class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::Unlink(PoolList& list, PoolRecord* pool)
{
    if (pool->next == pool)
    {
        list.head = nullptr;
    }
    else
    {
        pool->prev->next = pool->next;
        pool->next->prev = pool->prev;
        if (list.head == pool)
            list.head = pool->next;
    }
    pool->next = nullptr;
    pool->prev = nullptr;
}

// Matches any address inside a pool, not just the start of a block; ValidateLive makes that finer
// distinction. The visitor cannot stop the walk, so it keeps the first match and ignores the rest.
template <class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::PoolRecord* DynamicHeapAllocator<LLAlloc>::FindPool(const void* p) const
{
    PoolRecord* found = nullptr;
    for (const PoolList* list : {&m_SmallPools, &m_LargePools})
        ForEachPool(list->head, [&](PoolRecord* pool) {
            if (found == nullptr && pool->Holds(p))
                found = pool;
        });
    return found;
}

// Walks the list and compares exact user pointers, so an address inside a large block is not
// found. On success *previous is the record before the match, or null when the match is the head;
// without a match it is left unchanged.
template <class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::LargeBlock*
DynamicHeapAllocator<LLAlloc>::FindLargeBlock(const void* user, LargeBlock** previous) const
{
    LargeBlock* before = nullptr;
    for (LargeBlock* block = m_LargeBlocks; block != nullptr; before = block, block = block->next)
    {
        if (block->user == user)
        {
            if (previous != nullptr)
                *previous = before;
            return block;
        }
    }
    return nullptr;
}

// A pointer inside a pool is released only when it is the user pointer of a live block and its
// header still describes a block the pool considers used; anything else would corrupt the pool.
template <class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::BadPointer
DynamicHeapAllocator<LLAlloc>::ValidateLive(const PoolRecord* pool, const void* user) const
{
    // The live map has one bit per 16 bytes, so a pointer 8 bytes past a live block's start could
    // share its bit; the alignment test rejects it. The header is read only after both tests,
    // because a freed block's header bytes may have been reused.
    if ((reinterpret_cast<uintptr_t>(user) & (kMinAlignment - 1)) != 0 || !pool->IsLive(user))
        return BadPointer::kNotAllocated;
    const size_t gap = HeapBlockHeader::GetGap(user);
    const size_t size = HeapBlockHeader::GetSize(user);
    // The layout is raw start, gap, 4 header bytes, user data. The address is computed as an
    // integer because a damaged gap may lead outside the pool.
    const uintptr_t raw = reinterpret_cast<uintptr_t>(user) - 4 - gap;
    // The order matters: the bounds come first, so TLSF is not asked about an address below the
    // pool. A gap of 12 and a size of 100 need a block of at least 116 bytes.
    if (gap >= pool->size || raw < reinterpret_cast<uintptr_t>(pool->memory) ||
        !tlsf_block_is_used(pool->tlsf, reinterpret_cast<const void*>(raw)) ||
        tlsf_block_size(reinterpret_cast<const void*>(raw)) < gap + 4 + size)
        return BadPointer::kDamagedHeader;
    return BadPointer::kNone;
}

template <class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::ReportBadPointer(BadPointer problem, bool reallocating)
{
    switch (problem)
    {
    case BadPointer::kNone:
        break;
    case BadPointer::kNotOwned:
        ORVEL_ERROR_AT_LINE(kNotOwnedLine, "Could not find reallocpointer in LargeAllocationlist");
        break;
    case BadPointer::kNotAllocated:
        ORVEL_ERROR("%s", reallocating
                              ? "DynamicHeapAllocator: reallocating a block that is not allocated (freed already?)"
                              : "DynamicHeapAllocator: freeing a block that is not allocated (double free?)");
        break;
    case BadPointer::kDamagedHeader:
        ORVEL_ERROR(
            "DynamicHeapAllocator: the header of a block is damaged (written below its start?); the block is left in place");
        break;
    }
}

// Takes memory from LLAlloc, builds a TLSF pool in it and links it at the front of the list. It
// returns null with nothing left allocated on failure. The new pool is empty, so the caller must
// place a block in it at once or release it.
template <class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::PoolRecord* DynamicHeapAllocator<LLAlloc>::MakePool(PoolList& list,
                                                                                             size_t size)
{
    if (m_PoolSize < kMinPoolBytes)
        return nullptr;
    // Halve the request while the platform refuses, as long as the pool would still hold more
    // than twice the block it is made for.
    size_t amount = m_PoolSize;
    void* memory = nullptr;
    while ((memory = LLAlloc::Malloc(amount)) == nullptr)
    {
        // With a pool size of 1024 KiB and a request of 100 KiB, 1024, 512 and 256 KiB are tried;
        // 128 is not more than 200, so the attempt ends there.
        amount /= 2;
        if (amount <= 2 * size || amount < kMinPoolBytes)
            return nullptr;
    }

    // The zeroed memory is relied on: the counters start at 0 and the live map starts with no bit
    // set.
    auto* pool = static_cast<PoolRecord*>(LLAlloc::Calloc(1, sizeof(PoolRecord) + LiveMapWords(amount) * 4));
    if (pool == nullptr)
    {
        LLAlloc::Free(memory);
        return nullptr;
    }
    pool->tlsf = tlsf_create(memory, amount);
    if (pool->tlsf == nullptr)
    {
        LLAlloc::Free(pool);
        LLAlloc::Free(memory);
        return nullptr;
    }
    pool->memory = static_cast<char*>(memory);
    pool->size = amount;
    pool->list = &list;
    pool->liveMap = reinterpret_cast<uint32_t*>(pool + 1);
    m_ReservedBytes += amount;

    // Linked last, once each field is filled in, so another thread walking the list under the
    // mutex does not meet a half-built record.
    Mutex::AutoLock lock(m_Mutex);
    LinkFront(list, pool);
    return pool;
}

// Unlinks under the mutex before anything is freed, so a walk that holds the mutex cannot step
// onto the freed record. The record goes last, as its fields are needed until then.
template <class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::ReleasePool(PoolRecord* pool)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        Unlink(*pool->list, pool);
    }
    tlsf_destroy(pool->tlsf);
    m_ReservedBytes -= pool->size;
    LLAlloc::Free(pool->memory);
    LLAlloc::Free(pool);
}

namespace
{
// Block layouts need a power of two; below the minimum the minimum is used.
bool AcceptAlignment(int& align)
{
    // Rejects zero, negative values and others such as 24, and reports them. 8 is raised to 16,
    // and 64 stays as it is.
    if (align <= 0 || !std::has_single_bit(static_cast<unsigned>(align)))
    {
        ORVEL_ERROR("DynamicHeapAllocator: alignment must be a power of two");
        return false;
    }
    align = std::max(align, kMinAlignment);
    return true;
}
} // namespace

// Returns null for a size at or above the header's limit and for a bad alignment. The alignment
// error is reported before the lock is taken.
template <class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::Allocate(size_t size, int align)
{
    if (size >= HeapBlockHeader::kMaxBlockSize)
        return nullptr;
    if (!AcceptAlignment(align))
        return nullptr;
    LockIfLocking();
    void* p = AllocateLocked(size, align);
    UnlockIfLocking();
    return p;
}

// Tries the front pool, then the other pools, then a new pool, and last a large block. Requests of
// a quarter of the pool size or more skip the middle steps: with 1024 KiB pools, a 256 KiB request
// that the front pool cannot serve goes straight to AllocateLarge.
template <class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::AllocateLocked(size_t size, int align)
{
    const size_t rawSize = RoundToPoolStep(HeapBlockHeader::RawSize(size, align));
    PoolList& list = rawSize < m_LargePoolThreshold ? m_SmallPools : m_LargePools;

    PoolRecord* pool = list.head;
    void* raw = pool != nullptr ? tlsf_allocate(pool->tlsf, rawSize) : nullptr;
    if (raw == nullptr && size < m_PoolSize / 4)
    {
        pool = nullptr;
        // The front pool could not serve; try the others from the least recently used up, and
        // bring the one that serves to the front.
        if (list.head != nullptr)
        {
            // In the circular list the head's prev is the tail, the pool unused for longest. The
            // walk stops at the head, which has already failed.
            for (PoolRecord* candidate = list.head->prev; candidate != list.head; candidate = candidate->prev)
            {
                raw = tlsf_allocate(candidate->tlsf, rawSize);
                if (raw != nullptr)
                {
                    pool = candidate;
                    Mutex::AutoLock lock(m_Mutex);
                    Unlink(list, pool);
                    LinkFront(list, pool);
                    break;
                }
            }
        }
        if (raw == nullptr && (pool = MakePool(list, size)) != nullptr)
        {
            raw = tlsf_allocate(pool->tlsf, rawSize);
            if (raw == nullptr)
            {
                // A pool halved below the request would stay empty for good.
                ReleasePool(pool);
                pool = nullptr;
            }
        }
    }
    if (raw == nullptr)
        return AllocateLarge(size, rawSize, align);

    // Count, requested bytes and live bit are set together; DeallocateLocked undoes all three, and
    // the count decides when the pool is released.
    ++pool->allocationCount;
    pool->requestedBytes += size;
    void* user = HeapBlockHeader::Write(raw, size, align);
    pool->SetLive(user, true);
    AddAllocationAccounting(size, HeapBlockHeader::kOverhead);
    return user;
}

// Takes the record first and the block second, so a failure of either leaves the lists and
// counters unchanged.
template <class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::AllocateLarge(size_t size, size_t rawSize, int align)
{
    auto* block = static_cast<LargeBlock*>(LLAlloc::Malloc(sizeof(LargeBlock)));
    void* raw = block != nullptr ? LLAlloc::Malloc(rawSize) : nullptr;
    if (raw == nullptr)
    {
        LLAlloc::Free(block);
        PrintToConsole("%s\n", "DynamicHeapAllocator out of memory - Could not get memory for large allocation");
        return nullptr;
    }
    // Reserved bytes grow by the requested size, not by rawSize. Release and CheckIntegrity use
    // block->size too, so the three must stay in step.
    m_ReservedBytes += size;
    block->raw = raw;
    block->user = HeapBlockHeader::Write(raw, size, align);
    block->size = size;
    {
        Mutex::AutoLock lock(m_Mutex);
        block->next = m_LargeBlocks;
        m_LargeBlocks = block;
        ++m_LargeBlockCount;
    }
    AddAllocationAccounting(size, HeapBlockHeader::kOverhead);
    return block->user;
}

template <class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::Deallocate(void* p)
{
    // Freeing null does nothing.
    if (p == nullptr)
        return;
    LockIfLocking();
    const BadPointer problem = DeallocateLocked(p);
    UnlockIfLocking();
    // Reported once the heap is unlocked and whole: the report may allocate from this very heap.
    ReportBadPointer(problem, false);
}

// Returns the problem instead of reporting it, as the heap may be locked here. Nothing is changed
// unless the pointer passes its checks.
template <class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::BadPointer DynamicHeapAllocator<LLAlloc>::DeallocateLocked(void* p)
{
    if (PoolRecord* pool = FindPool(p))
    {
        const BadPointer problem = ValidateLive(pool, p);
        if (problem != BadPointer::kNone)
            return problem;
        // Size and raw start are read from the header now, because the header belongs to the pool
        // again after tlsf_release.
        const size_t size = HeapBlockHeader::GetSize(p);
        void* raw = HeapBlockHeader::GetRaw(p);
        RemoveAllocationAccounting(size, HeapBlockHeader::kOverhead);
        pool->SetLive(p, false);
        --pool->allocationCount;
        pool->requestedBytes -= size;
        tlsf_release(pool->tlsf, raw);
        if (pool->allocationCount == 0)
            ReleasePool(pool);
        return BadPointer::kNone;
    }

    // No pool holds the address, so only the start of a large block is still acceptable.
    LargeBlock* previous = nullptr;
    LargeBlock* block = FindLargeBlock(p, &previous);
    if (block == nullptr)
        return BadPointer::kNotOwned;
    RemoveAllocationAccounting(block->size, HeapBlockHeader::kOverhead);
    m_ReservedBytes -= block->size;
    {
        // A null previous means the block is the head, so the head pointer itself is redirected.
        Mutex::AutoLock lock(m_Mutex);
        (previous != nullptr ? previous->next : m_LargeBlocks) = block->next;
        --m_LargeBlockCount;
    }
    LLAlloc::Free(block->raw);
    LLAlloc::Free(block);
    return BadPointer::kNone;
}

// Null p acts as Allocate. A size of zero is not treated as a free: it yields a block of size 0.
// When the result is null, the old block still belongs to the caller.
template <class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::Reallocate(void* p, size_t size, int align)
{
    if (p == nullptr)
        return Allocate(size, align);
    if (size >= HeapBlockHeader::kMaxBlockSize)
        return nullptr;
    if (!AcceptAlignment(align))
        return nullptr;

    // Search, check and move happen under one lock, so with locking on no other thread can free
    // the block between the check and its use.
    LockIfLocking();
    BadPointer problem = BadPointer::kNone;
    PoolRecord* pool = FindPool(p);
    if (pool != nullptr)
        problem = ValidateLive(pool, p);
    else if (FindLargeBlock(p, nullptr) == nullptr)
        problem = BadPointer::kNotOwned;
    void* result = problem == BadPointer::kNone ? ReallocateLocked(pool, p, size, align) : nullptr;
    UnlockIfLocking();
    ReportBadPointer(problem, true);
    return result;
}

// Pool blocks are first resized within their own pool. If that fails, and for large blocks in
// every case, a new block is allocated, the kept bytes are copied and the old block is released.
template <class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::ReallocateLocked(PoolRecord* pool, void* p, size_t size, int align)
{
    const size_t oldSize = HeapBlockHeader::GetSize(p);
    const size_t keep = std::min(oldSize, size);
    if (pool != nullptr)
    {
        // With an old gap of 60 and 100 kept bytes, the request below is at least 60 + 4 + 100 =
        // 164 bytes.
        const size_t oldGap = HeapBlockHeader::GetGap(p);
        void* raw = HeapBlockHeader::GetRaw(p);
        // The block must still hold the kept bytes where they lie now (at the old gap), even when
        // the new alignment would need less room.
        const size_t request = std::max(HeapBlockHeader::RawSize(size, align), oldGap + 4 + keep);
        // The old size leaves the counters here and either the new or the old size is added back
        // below, so each path ends with the block counted once. The fallback needs the old entry,
        // since DeallocateLocked removes it.
        RemoveAllocationAccounting(oldSize, HeapBlockHeader::kOverhead);
        auto* newRaw = static_cast<char*>(tlsf_reallocate(pool->tlsf, raw, request));
        if (newRaw != nullptr)
        {
            // The old bit is cleared before the new one is set: the user pointer may be unchanged,
            // and the other order would then mark the live block as free.
            pool->SetLive(p, false);
            // TLSF keeps the bytes at the same offset from the raw start, but a new start or
            // alignment can need another gap. The data may overlap its new place, hence memmove,
            // and it moves before Write puts the new header down.
            const size_t newGap = HeapBlockHeader::GapFor(newRaw, align);
            if (newGap != oldGap)
                std::memmove(newRaw + newGap + 4, newRaw + oldGap + 4, keep);
            void* user = HeapBlockHeader::Write(newRaw, size, align);
            pool->SetLive(user, true);
            pool->requestedBytes = pool->requestedBytes - oldSize + size;
            AddAllocationAccounting(size, HeapBlockHeader::kOverhead);
            return user;
        }
        AddAllocationAccounting(oldSize, HeapBlockHeader::kOverhead);
    }

    // The copy comes before the release, which may free the whole pool holding p. If no new block
    // can be had, p stays as it was.
    void* moved = AllocateLocked(size, align);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, p, keep);
    DeallocateLocked(p);
    return moved;
}

// True for any address inside a pool, but for a large block only at its user pointer.
template <class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::Contains(const void* p)
{
    // Other threads ask while the owner may be changing the lists.
    const bool lock = m_UseLocking || !Thread::CurrentThreadIsMainThread();
    if (lock)
        m_Mutex.Lock();
    const bool found = FindPool(p) != nullptr || FindLargeBlock(p, nullptr) != nullptr;
    if (lock)
        m_Mutex.Unlock();
    return found;
}

template <class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::CheckIntegrity()
{
    LockIfLocking();
    bool healthy = true;
    size_t blocks = 0;
    size_t bytes = 0;
    size_t reserved = 0;
    for (PoolList* list : {&m_SmallPools, &m_LargePools})
        ForEachPool(list->head, [&](PoolRecord* pool) {
            size_t usedBlocks = 0;
            tlsf_walk(pool->tlsf, CountUsedBlock, &usedBlocks);
            // A pool that fails a test does not stop the walk, but later pools then skip their own
            // tests. An empty pool counts as a fault, since the last release should have removed
            // it.
            healthy = healthy && tlsf_check(pool->tlsf) == 0 && pool->list == list && pool->allocationCount != 0 &&
                      usedBlocks == pool->allocationCount && pool->LiveCount() == pool->allocationCount;
            blocks += pool->allocationCount;
            bytes += pool->requestedBytes;
            reserved += pool->size;
        });
    size_t largeBlocks = 0;
    for (const LargeBlock* block = m_LargeBlocks; block != nullptr; block = block->next)
    {
        ++largeBlocks;
        bytes += block->size;
        reserved += block->size;
    }
    // The sums must match the running counters exactly; used bytes are the requested sizes, while
    // overhead is a fixed amount per allocation.
    healthy = healthy && largeBlocks == m_LargeBlockCount && blocks + largeBlocks == m_AllocationCount &&
              bytes == m_UsedBytes && reserved == m_ReservedBytes &&
              m_OverheadBytes == m_AllocationCount * HeapBlockHeader::kOverhead;
    UnlockIfLocking();
    return healthy;
}

// Clears the buckets and then adds up the free blocks of both pool lists, so counts must have room
// for n entries. The mutex is taken even when locking is off.
template <class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::CountFreeBlocksBySize(uint32_t* counts, int n)
{
    if (counts == nullptr || n <= 0)
        return;
    Mutex::AutoLock lock(m_Mutex);
    std::fill(counts, counts + n, 0u);
    BlockHistogram histogram {counts, n, 0};
    for (PoolList* list : {&m_SmallPools, &m_LargePools})
        ForEachPool(list->head, [&](PoolRecord* pool) { tlsf_walk(pool->tlsf, CountBlock, &histogram); });
}

template <class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::CountUsedBlocksBySize(uint32_t* counts, int n)
{
    if (counts == nullptr || n <= 0)
        return;
    Mutex::AutoLock lock(m_Mutex);
    // The 1 selects used blocks; large blocks are outside the pools and so are not visited.
    BlockHistogram histogram {counts, n, 1};
    for (PoolList* list : {&m_SmallPools, &m_LargePools})
        ForEachPool(list->head, [&](PoolRecord* pool) { tlsf_walk(pool->tlsf, CountBlock, &histogram); });
}

// Gives the size the caller asked for, as written in the header. Nothing checks the pointer, so
// apart from null it must be a live user pointer of this heap.
template <class LLAlloc>
size_t DynamicHeapAllocator<LLAlloc>::GetBlockSize(const void* p) const
{
    return p != nullptr ? HeapBlockHeader::GetSize(p) : 0;
}

// Walks both lists on each call, since no running count of pools is kept.
template <class LLAlloc>
size_t DynamicHeapAllocator<LLAlloc>::GetPoolCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    size_t count = 0;
    for (const PoolList* list : {&m_SmallPools, &m_LargePools})
        ForEachPool(list->head, [&](const PoolRecord*) { ++count; });
    return count;
}

template <class LLAlloc>
size_t DynamicHeapAllocator<LLAlloc>::GetLargeBlockCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_LargeBlockCount;
}

// The member definitions are visible only in this source file, so a heap over another LLAlloc
// needs its own instantiation here.
template class DynamicHeapAllocator<LowLevelAllocator>;
