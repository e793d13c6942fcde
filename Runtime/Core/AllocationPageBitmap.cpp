#include "Runtime/Core/AllocationPageBitmap.h"

#include "Runtime/Core/LowLevelAllocator.h"

// The tables come from LowLevelAllocator, never from the memory manager: the bitmap is updated
// in the middle of an allocation, and asking the manager for memory there would recurse.

namespace
{
// Address bits of each level (bits 0-3 are below the 16-byte granularity).
constexpr unsigned kTopShift = 25, kTopEntries = 128;    // bits 25-31
constexpr unsigned kSecondShift = 18, kSecondEntries = 128; // bits 18-24
constexpr unsigned kThirdShift = 13, kThirdEntries = 32;    // bits 13-17
constexpr unsigned kWordShift = 9, kLeafWords = 16;         // bits 9-12
constexpr unsigned kBitShift = 4;                           // bits 4-8

// Every table counts the marks beneath it, so a leaf knows when it has emptied.
struct Leaf
{
    uint32_t count;
    uint32_t words[kLeafWords];
};

struct Third
{
    size_t count;
    Leaf* leaves[kThirdEntries];
};

struct Second
{
    size_t count;
    Third* thirds[kSecondEntries];
};

struct Top
{
    size_t count;
    Second* seconds[kTopEntries];
};

struct Index
{
    uint32_t high; // address bits 32-63: the 4 GiB region
    unsigned top, second, third, word, bit;
};

Index Split(const void* p)
{
    const uint64_t a = reinterpret_cast<uintptr_t>(p);
    Index i;
    i.high = static_cast<uint32_t>(a >> 32);
    i.top = static_cast<unsigned>(a >> kTopShift) & (kTopEntries - 1);
    i.second = static_cast<unsigned>(a >> kSecondShift) & (kSecondEntries - 1);
    i.third = static_cast<unsigned>(a >> kThirdShift) & (kThirdEntries - 1);
    i.word = static_cast<unsigned>(a >> kWordShift) & (kLeafWords - 1);
    i.bit = static_cast<unsigned>(a >> kBitShift) & 31u;
    return i;
}

bool IsGranular(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15u) == 0; }

template <class T>
T* MakeTable(size_t& tableBytes)
{
    T* table = static_cast<T*>(LowLevelAllocator::Calloc(1, sizeof(T)));
    if (table != nullptr)
        tableBytes += sizeof(T);
    return table;
}

template <class T>
void FreeTable(T* table, size_t& tableBytes)
{
    LowLevelAllocator::Free(table);
    tableBytes -= sizeof(T);
}
} // namespace

struct AllocationPageBitmap::Region
{
    uint32_t high;
    Top* top;
};

AllocationPageBitmap::~AllocationPageBitmap()
{
    for (size_t r = 0; r < m_RegionCount; ++r)
    {
        Top* top = m_Regions[r].top;
        for (Second* second : top->seconds)
        {
            if (second == nullptr)
                continue;
            for (Third* third : second->thirds)
            {
                if (third == nullptr)
                    continue;
                for (Leaf* leaf : third->leaves)
                    if (leaf != nullptr)
                        FreeTable(leaf, m_TableBytes);
                FreeTable(third, m_TableBytes);
            }
            FreeTable(second, m_TableBytes);
        }
        FreeTable(top, m_TableBytes);
    }
    LowLevelAllocator::Free(m_Regions);
    if (m_SpareLeaf != nullptr)
        FreeTable(static_cast<Leaf*>(m_SpareLeaf), m_TableBytes);
}

const AllocationPageBitmap::Region* AllocationPageBitmap::FindRegion(uint32_t high) const
{
    if (m_LastRegion < m_RegionCount && m_Regions[m_LastRegion].high == high)
        return &m_Regions[m_LastRegion];
    for (size_t r = 0; r < m_RegionCount; ++r)
    {
        if (m_Regions[r].high == high)
        {
            m_LastRegion = r;
            return &m_Regions[r];
        }
    }
    return nullptr;
}

AllocationPageBitmap::Region* AllocationPageBitmap::FindRegion(uint32_t high, bool create)
{
    if (const Region* found = static_cast<const AllocationPageBitmap*>(this)->FindRegion(high))
        return const_cast<Region*>(found);
    if (!create)
        return nullptr;

    if (m_RegionCount == m_RegionCapacity)
    {
        const size_t capacity = m_RegionCapacity == 0 ? 4 : m_RegionCapacity * 2;
        Region* grown = static_cast<Region*>(LowLevelAllocator::Realloc(m_Regions, capacity * sizeof(Region)));
        if (grown == nullptr)
            return nullptr;
        m_TableBytes += (capacity - m_RegionCapacity) * sizeof(Region);
        m_Regions = grown;
        m_RegionCapacity = capacity;
    }
    Top* top = MakeTable<Top>(m_TableBytes);
    if (top == nullptr)
        return nullptr;
    m_Regions[m_RegionCount] = Region {high, top};
    m_LastRegion = m_RegionCount;
    return &m_Regions[m_RegionCount++];
}

bool AllocationPageBitmap::Mark(const void* p)
{
    if (!IsGranular(p))
        return false;
    const Index i = Split(p);
    Region* region = FindRegion(i.high, true);
    if (region == nullptr)
        return false;

    // Make the missing tables first and count only once the mark is certain, so a failure in the
    // middle leaves every count true. Upper tables made before a failure stay: they live as long
    // as the bitmap anyway, and the leaf is the last table made, so no empty leaf is left behind.
    Top* top = region->top;
    Second*& second = top->seconds[i.top];
    if (second == nullptr && (second = MakeTable<Second>(m_TableBytes)) == nullptr)
        return false;
    Third*& third = second->thirds[i.second];
    if (third == nullptr && (third = MakeTable<Third>(m_TableBytes)) == nullptr)
        return false;
    Leaf*& leaf = third->leaves[i.third];
    if (leaf == nullptr)
    {
        if (m_SpareLeaf != nullptr)
        {
            leaf = static_cast<Leaf*>(m_SpareLeaf); // empty, so all zero
            m_SpareLeaf = nullptr;
        }
        else if ((leaf = MakeTable<Leaf>(m_TableBytes)) == nullptr)
        {
            return false;
        }
    }

    const uint32_t bit = 1u << i.bit;
    if ((leaf->words[i.word] & bit) != 0)
        return true;
    leaf->words[i.word] |= bit;
    ++leaf->count;
    ++third->count;
    ++second->count;
    ++top->count;
    ++m_MarkCount;
    return true;
}

void AllocationPageBitmap::Clear(const void* p)
{
    if (!IsGranular(p))
        return;
    const Index i = Split(p);
    Region* region = FindRegion(i.high, false);
    if (region == nullptr)
        return;
    Top* top = region->top;
    Second* second = top->seconds[i.top];
    if (second == nullptr)
        return;
    Third* third = second->thirds[i.second];
    if (third == nullptr)
        return;
    Leaf* leaf = third->leaves[i.third];
    if (leaf == nullptr)
        return;

    const uint32_t bit = 1u << i.bit;
    if ((leaf->words[i.word] & bit) == 0)
        return;
    leaf->words[i.word] &= ~bit;
    --third->count;
    --second->count;
    --top->count;
    --m_MarkCount;
    if (--leaf->count == 0)
    {
        // One emptied leaf is kept for the next one needed: a region whose only block is freed and
        // allocated again, over and over, would otherwise make and free a leaf each time.
        third->leaves[i.third] = nullptr;
        if (m_SpareLeaf == nullptr)
            m_SpareLeaf = leaf;
        else
            FreeTable(leaf, m_TableBytes);
    }
}

bool AllocationPageBitmap::IsMarked(const void* p) const
{
    if (!IsGranular(p))
        return false;
    const Index i = Split(p);
    const Region* region = FindRegion(i.high);
    if (region == nullptr)
        return false;
    const Second* second = region->top->seconds[i.top];
    if (second == nullptr)
        return false;
    const Third* third = second->thirds[i.second];
    if (third == nullptr)
        return false;
    const Leaf* leaf = third->leaves[i.third];
    if (leaf == nullptr)
        return false;
    return (leaf->words[i.word] & (1u << i.bit)) != 0;
}
