#pragma once
// AllocationPageBitmap: marks every live user pointer of an allocator at 16-byte granularity so
// that the allocator can answer "is this one of my blocks?" for any address, including ones it
// never handed out. Radix levels below 4 GiB: top table by address bits 25-31 (128 entries),
// second by bits 18-24 (128), third by bits 13-17 (32), a leaf of sixteen 32-bit words by bits
// 9-12 whose bit (address bits 4-8) is the mark. Above that, one top table per 4 GiB region of
// the 64-bit address space, so that the owner test never aliases across regions. Tables are made
// zeroed when first needed; a leaf is freed when its last mark is cleared (one emptied leaf is kept
// for reuse); the upper tables live
// as long as the bitmap. Not thread-safe: the owning allocator locks around it.

#include <cstddef>
#include <cstdint>

class AllocationPageBitmap
{
public:
    AllocationPageBitmap() = default;
    ~AllocationPageBitmap();
    AllocationPageBitmap(const AllocationPageBitmap&) = delete;
    AllocationPageBitmap& operator=(const AllocationPageBitmap&) = delete;

    // Marks p. Returns false when p is not 16-byte aligned or when a table could not be made (p
    // is then unmarked). Marking a marked pointer again changes nothing.
    bool Mark(const void* p);
    // Clears p's mark; a pointer that is not marked is left alone. Frees the leaf when it empties.
    void Clear(const void* p);
    // False for any pointer that was not marked, including addresses inside a marked block.
    bool IsMarked(const void* p) const;
    // The number of marked pointers.
    size_t GetMarkCount() const { return m_MarkCount; }
    // The bytes of all tables that exist now (the region array included).
    size_t GetTableBytes() const { return m_TableBytes; }

private:
    struct Region;
    Region* FindRegion(uint32_t high, bool create);
    const Region* FindRegion(uint32_t high) const;

    Region* m_Regions = nullptr;
    size_t m_RegionCount = 0;
    size_t m_RegionCapacity = 0;
    size_t m_TableBytes = 0;
    size_t m_MarkCount = 0;
    void* m_SpareLeaf = nullptr; // one emptied leaf kept for reuse
    // Index of the region found last: allocations cluster in one or two 4 GiB regions.
    mutable size_t m_LastRegion = 0;
};
