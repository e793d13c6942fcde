#include "Runtime/Core/tlsf.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/TlsfMapping.h"

// Pool layout (every word 32 bits, every link an offset from the pool's start):
//
//   0      control: null block (16) | first-level bitmap (4) | 24 second-level bitmaps (96)
//                   | 24 x 32 list heads (3072)                                  = 3188 bytes
//   3184   header of the first block; its previous-block word overlaps the last list head, which
//          is harmless because the first block never has a free block below it
//   3192   data of the first block ... the last word of a block's data doubles as the
//          previous-block word of the block above, so a used block costs only its size word
//   end    the sentinel's size word (size 0, never free): pool cost 3188 + 4 + 4 = 3196 bytes
//
// Offsets instead of pointers keep the layout, and so the sizes, identical on 64-bit processors.
// Offset 0 is the null block: the end marker of every free list.

namespace
{
using Offset = uint32_t;
using namespace TlsfMapping;

constexpr uint32_t kFreeBit = 1;      // this block is free
constexpr uint32_t kPrevFreeBit = 2;  // the block just below is free
constexpr uint32_t kFlagMask = kFreeBit | kPrevFreeBit;
constexpr size_t kBlockStartOffset = 8; // data starts after the previous-block and size words
constexpr size_t kSizeWordCost = 4;     // what a block costs beyond its data
constexpr size_t kSplitMinimum = kMinBlockSize + kSizeWordCost; // a tail this large becomes a block

struct BlockHeader
{
    Offset prevPhysical; // valid only while the block below is free
    uint32_t size;       // data bytes | kFreeBit | kPrevFreeBit
    Offset nextFree;     // free-list links, valid only while this block is free
    Offset prevFree;
};

struct Control
{
    // The null block's links stay 0 (itself); its previous-block word, which no block ever reads,
    // records the pool's block space so that walks and checks can be bounded.
    BlockHeader nullBlock;
    uint32_t firstLevelBitmap;
    uint32_t secondLevelBitmaps[kFirstLevelCount];
    Offset heads[kFirstLevelCount][kSecondLevelCount];
};
static_assert(sizeof(BlockHeader) == 16, "block header is four 32-bit words");
static_assert(sizeof(Control) == 3188, "control structure size is part of the pool cost");

constexpr size_t kControlSize = sizeof(Control);
constexpr Offset kFirstBlockOffset = kControlSize - sizeof(Offset);
static_assert(kControlSize + 2 * kSizeWordCost == kTlsfPoolOverhead, "pool cost");

// Clamped so that the largest block still maps to the last class.
constexpr size_t kMaxPoolSpace = kTlsfMaxBlockSize - 4;

class Pool
{
public:
    explicit Pool(tlsf_t handle) : m_Base(static_cast<char*>(handle)) {}

    Control& control() const { return *reinterpret_cast<Control*>(m_Base); }
    BlockHeader* At(Offset offset) const { return reinterpret_cast<BlockHeader*>(m_Base + offset); }
    Offset OffsetOf(const BlockHeader* block) const
    {
        return static_cast<Offset>(reinterpret_cast<const char*>(block) - m_Base);
    }
    size_t Space() const { return control().nullBlock.prevPhysical; }
    BlockHeader* First() const { return At(kFirstBlockOffset); }
    Offset SentinelOffset() const { return static_cast<Offset>(kFirstBlockOffset + kSizeWordCost + Space()); }
    const char* DataBegin() const { return m_Base + kFirstBlockOffset + kBlockStartOffset; }
    const char* DataEnd() const { return DataBegin() + Space(); }

    void Insert(BlockHeader* block);
    void Remove(BlockHeader* block);
    BlockHeader* TakeBlockFor(size_t adjusted);
    void MarkUsed(BlockHeader* block);
    void SplitOffTail(BlockHeader* block, size_t keep);
    BlockHeader* AbsorbNext(BlockHeader* block);
    void* Allocate(size_t size);
    void Release(void* p);
    void* Reallocate(void* p, size_t size);

private:
    char* m_Base;
};

inline size_t BlockSize(const BlockHeader* block) { return block->size & ~kFlagMask; }
inline bool IsFree(const BlockHeader* block) { return (block->size & kFreeBit) != 0; }
inline bool IsPrevFree(const BlockHeader* block) { return (block->size & kPrevFreeBit) != 0; }
inline void SetSize(BlockHeader* block, size_t size)
{
    block->size = static_cast<uint32_t>(size) | (block->size & kFlagMask);
}
inline char* DataOf(BlockHeader* block) { return reinterpret_cast<char*>(block) + kBlockStartOffset; }
inline BlockHeader* HeaderOf(const void* data)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(data)) - kBlockStartOffset);
}
// The header of the block above shares the last data word of this one.
inline BlockHeader* NextPhysical(BlockHeader* block)
{
    return reinterpret_cast<BlockHeader*>(DataOf(block) + BlockSize(block) - sizeof(Offset));
}

void Pool::Insert(BlockHeader* block)
{
    const Index index = MapInsert(BlockSize(block));
    Control& c = control();
    const Offset head = c.heads[index.firstLevel][index.secondLevel];
    const Offset self = OffsetOf(block);
    block->nextFree = head;
    block->prevFree = 0;
    if (head != 0)
        At(head)->prevFree = self;
    c.heads[index.firstLevel][index.secondLevel] = self;
    c.secondLevelBitmaps[index.firstLevel] |= 1u << index.secondLevel;
    c.firstLevelBitmap |= 1u << index.firstLevel;
}

void Pool::Remove(BlockHeader* block)
{
    const Index index = MapInsert(BlockSize(block));
    Control& c = control();
    const Offset next = block->nextFree;
    const Offset prev = block->prevFree;
    // The null block's links are never written, so it keeps pointing at itself.
    if (next != 0)
        At(next)->prevFree = prev;
    if (prev != 0)
        At(prev)->nextFree = next;
    Offset& head = c.heads[index.firstLevel][index.secondLevel];
    if (head == OffsetOf(block))
    {
        head = next;
        if (next == 0)
        {
            c.secondLevelBitmaps[index.firstLevel] &= ~(1u << index.secondLevel);
            if (c.secondLevelBitmaps[index.firstLevel] == 0)
                c.firstLevelBitmap &= ~(1u << index.firstLevel);
        }
    }
}

// Finds a free block of at least `adjusted` bytes and takes it off its list; null when none.
BlockHeader* Pool::TakeBlockFor(size_t adjusted)
{
    Index index = MapSearch(adjusted);
    if (index.firstLevel >= kFirstLevelCount)
        return nullptr;
    Control& c = control();
    uint32_t lists = c.secondLevelBitmaps[index.firstLevel] & (~0u << index.secondLevel);
    if (lists == 0)
    {
        const uint32_t classes = c.firstLevelBitmap & (~0u << (index.firstLevel + 1));
        if (classes == 0)
            return nullptr;
        index.firstLevel = std::countr_zero(classes);
        lists = c.secondLevelBitmaps[index.firstLevel];
    }
    index.secondLevel = std::countr_zero(lists);
    BlockHeader* block = At(c.heads[index.firstLevel][index.secondLevel]);
    Remove(block);
    return block;
}

void Pool::MarkUsed(BlockHeader* block)
{
    block->size &= ~kFreeBit;
    NextPhysical(block)->size &= ~kPrevFreeBit;
}

// Absorbs the free block above into block (which keeps its own flags); returns block.
BlockHeader* Pool::AbsorbNext(BlockHeader* block)
{
    BlockHeader* next = NextPhysical(block);
    Remove(next);
    SetSize(block, BlockSize(block) + BlockSize(next) + kSizeWordCost);
    NextPhysical(block)->prevPhysical = OffsetOf(block);
    return block;
}

// Cuts the used block down to `keep` bytes when the tail can stand as a block of its own; the tail
// is freed, merged with a free block above, and listed.
void Pool::SplitOffTail(BlockHeader* block, size_t keep)
{
    const size_t size = BlockSize(block);
    if (size < keep + kSplitMinimum)
        return;
    BlockHeader* tail = reinterpret_cast<BlockHeader*>(DataOf(block) + keep - sizeof(Offset));
    tail->size = static_cast<uint32_t>(size - keep - kSizeWordCost) | kFreeBit; // block below is used
    SetSize(block, keep);
    BlockHeader* above = NextPhysical(tail);
    above->prevPhysical = OffsetOf(tail);
    above->size |= kPrevFreeBit;
    if (IsFree(above))
        AbsorbNext(tail);
    Insert(tail);
}

void* Pool::Allocate(size_t size)
{
    const size_t adjusted = AdjustRequest(size);
    if (adjusted == 0)
        return nullptr;
    BlockHeader* block = TakeBlockFor(adjusted);
    if (block == nullptr)
        return nullptr;
    // A free block never has a free neighbour (release coalesces at once), so the tail cut off
    // here needs no merge; SplitOffTail checks anyway.
    SplitOffTail(block, adjusted);
    MarkUsed(block);
    return DataOf(block);
}

void Pool::Release(void* p)
{
    BlockHeader* block = HeaderOf(p);
    block->size |= kFreeBit;
    BlockHeader* next = NextPhysical(block);
    next->prevPhysical = OffsetOf(block);
    next->size |= kPrevFreeBit;

    if (IsPrevFree(block))
    {
        BlockHeader* prev = At(block->prevPhysical);
        Remove(prev);
        SetSize(prev, BlockSize(prev) + BlockSize(block) + kSizeWordCost);
        block = prev;
        next->prevPhysical = OffsetOf(block);
    }
    if (IsFree(next))
        AbsorbNext(block);
    Insert(block);
}

void* Pool::Reallocate(void* p, size_t size)
{
    BlockHeader* block = HeaderOf(p);
    const size_t current = BlockSize(block);
    const size_t adjusted = AdjustRequest(size);
    if (adjusted == 0)
        return nullptr;

    if (adjusted > current)
    {
        BlockHeader* next = NextPhysical(block);
        if (IsFree(next) && current + BlockSize(next) + kSizeWordCost >= adjusted)
        {
            AbsorbNext(block);
            MarkUsed(block);
        }
        else
        {
            void* moved = Allocate(size);
            if (moved == nullptr)
                return nullptr;
            std::memcpy(moved, p, std::min(current, size));
            Release(p);
            return moved;
        }
    }
    SplitOffTail(block, adjusted);
    return p;
}

// Bounds a walk by the pool's own block space, so that a damaged size word ends the walk instead
// of running through foreign memory.
template <class Visit>
int WalkBlocks(const Pool& pool, Visit&& visit)
{
    int failures = 0;
    const Offset sentinel = pool.SentinelOffset();
    BlockHeader* block = pool.First();
    while (true)
    {
        const Offset offset = pool.OffsetOf(block);
        if (offset == sentinel)
            break;
        const size_t size = BlockSize(block);
        if (offset > sentinel || size < kMinBlockSize || size > sentinel - offset - kSizeWordCost)
        {
            --failures; // the chain of sizes does not lead to the sentinel
            break;
        }
        visit(block);
        block = NextPhysical(block);
    }
    return failures;
}

void PrintBlock(void* ptr, size_t size, int used, void* /*user*/)
{
    printf("\t%p %s size: %x (%p)\n", ptr, used ? "used" : "free", static_cast<unsigned>(size),
           static_cast<void*>(HeaderOf(ptr)));
}
} // namespace

tlsf_t tlsf_create(void* memory, size_t bytes)
{
    if (memory == nullptr || (reinterpret_cast<uintptr_t>(memory) & 3) != 0)
        return nullptr;
    const size_t space = bytes > kTlsfPoolOverhead ? (bytes - kTlsfPoolOverhead) & ~size_t(3) : 0;
    if (space < kTlsfMinBlockSize || space > kTlsfMaxBlockSize)
    {
        printf("tlsf_create: Pool size must be between %u and %u bytes.\n",
               static_cast<unsigned>(kTlsfPoolOverhead + kTlsfMinBlockSize),
               static_cast<unsigned>(kTlsfPoolOverhead + kTlsfMaxBlockSize));
        return nullptr;
    }

    Pool pool(memory);
    Control& c = pool.control();
    std::memset(&c, 0, sizeof(Control)); // null links, empty bitmaps, every head at the null block
    c.nullBlock.prevPhysical = static_cast<uint32_t>(std::min(space, kMaxPoolSpace));

    BlockHeader* first = pool.First();
    first->size = static_cast<uint32_t>(pool.Space()) | kFreeBit; // nothing below it
    pool.Insert(first);

    BlockHeader* sentinel = NextPhysical(first);
    sentinel->prevPhysical = kFirstBlockOffset;
    sentinel->size = kPrevFreeBit;
    return memory;
}

void tlsf_destroy(tlsf_t /*pool*/)
{
    // The pool keeps nothing outside the caller's memory.
}

void* tlsf_allocate(tlsf_t pool, size_t size)
{
    if (pool == nullptr)
        return nullptr;
    return Pool(pool).Allocate(size);
}

void tlsf_release(tlsf_t pool, void* p)
{
    if (pool == nullptr || p == nullptr)
        return;
    Pool(pool).Release(p);
}

void* tlsf_reallocate(tlsf_t pool, void* p, size_t size)
{
    if (pool == nullptr)
        return nullptr;
    if (p != nullptr && size == 0)
    {
        Pool(pool).Release(p);
        return nullptr;
    }
    if (p == nullptr)
        return Pool(pool).Allocate(size);
    return Pool(pool).Reallocate(p, size);
}

int tlsf_check(tlsf_t handle)
{
    if (handle == nullptr)
        return -1;
    const Pool pool(handle);
    const Control& c = pool.control();
    int status = 0;

    if (c.nullBlock.nextFree != 0 || c.nullBlock.prevFree != 0 || c.nullBlock.size != 0)
        --status;
    if ((c.firstLevelBitmap >> kFirstLevelCount) != 0)
        --status;

    // Physical chain: every block's "below is free" bit tells the truth, no two free blocks touch,
    // and a free block is where the block above believes it is.
    bool belowFree = false;
    size_t freeBlocks = 0;
    const int chainFailures = WalkBlocks(pool, [&](BlockHeader* block) {
        if (IsPrevFree(block) != belowFree)
            --status;
        if (IsFree(block))
        {
            ++freeBlocks;
            if (belowFree)
                --status;
            if (NextPhysical(block)->prevPhysical != pool.OffsetOf(block))
                --status;
        }
        belowFree = IsFree(block);
    });
    status += chainFailures;
    const BlockHeader* sentinel = pool.At(pool.SentinelOffset());
    if (BlockSize(sentinel) != 0 || IsFree(sentinel) || IsPrevFree(sentinel) != belowFree)
        --status;

    // Free lists: bitmaps agree with the heads, and each listed block belongs where it is listed.
    const size_t maxListLength = pool.Space() / (kMinBlockSize + kSizeWordCost) + 1;
    size_t listedBlocks = 0;
    for (int fl = 0; fl < kFirstLevelCount; ++fl)
    {
        const bool classBit = ((c.firstLevelBitmap >> fl) & 1u) != 0;
        if (classBit != (c.secondLevelBitmaps[fl] != 0))
            --status;
        for (int sl = 0; sl < kSecondLevelCount; ++sl)
        {
            const bool listBit = ((c.secondLevelBitmaps[fl] >> sl) & 1u) != 0;
            Offset offset = c.heads[fl][sl];
            if (listBit != (offset != 0))
                --status;
            Offset previous = 0;
            for (size_t length = 0; offset != 0; ++length)
            {
                if (length > maxListLength || offset < kFirstBlockOffset || offset >= pool.SentinelOffset() ||
                    (offset & 3) != 0)
                {
                    --status; // a link leads outside the pool or the list loops
                    break;
                }
                const BlockHeader* block = pool.At(offset);
                ++listedBlocks;
                if (!IsFree(block))
                    --status;
                if (IsPrevFree(block))
                    --status;
                if (BlockSize(block) < kMinBlockSize)
                    --status;
                else if (!(MapInsert(BlockSize(block)) == Index {fl, sl}))
                    --status;
                if (block->prevFree != previous)
                    --status;
                previous = offset;
                offset = block->nextFree;
            }
        }
    }
    if (listedBlocks != freeBlocks)
        --status;
    return status;
}

void tlsf_walk(tlsf_t handle, tlsf_walker walker, void* user)
{
    if (handle == nullptr)
        return;
    if (walker == nullptr)
        walker = PrintBlock;
    WalkBlocks(Pool(handle), [&](BlockHeader* block) {
        walker(DataOf(block), BlockSize(block), IsFree(block) ? 0 : 1, user);
    });
}

size_t tlsf_block_size(const void* p)
{
    return p == nullptr ? 0 : BlockSize(HeaderOf(p));
}

int tlsf_block_is_used(tlsf_t handle, const void* p)
{
    if (handle == nullptr || p == nullptr)
        return 0;
    const Pool pool(handle);
    const char* data = static_cast<const char*>(p);
    if (data < pool.DataBegin() || data >= pool.DataEnd() || ((data - pool.DataBegin()) & 3) != 0)
        return 0;
    BlockHeader* block = HeaderOf(p);
    const size_t size = BlockSize(block);
    if (IsFree(block) || size < kMinBlockSize || size > static_cast<size_t>(pool.DataEnd() - data))
        return 0;
    return IsPrevFree(NextPhysical(block)) ? 0 : 1;
}
