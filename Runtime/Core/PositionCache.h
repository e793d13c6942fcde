#pragma once
// A cache from quantised positions and a facing direction to a small record, used by the particle
// collision module to remember collision results per cell. Positions fall into boxes of
// cell x 4*cell x cell (x, y, z); the direction contributes one of six faces (the axis of its
// largest component and its sign), so the same box seen from different sides keeps separate
// entries. The cache belongs to one owner and does not lock.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/MemoryLabels.h"

struct PositionCacheRecord
{
    float values[4];
};

class PositionCache
{
public:
    // The seed of the key hash: high word 0xdeadbeef, low word 409,413,374.
    static constexpr uint64_t kKeySeed = (uint64_t(0xdeadbeefu) << 32) | 409413374u;

    // The cache's own storage (not the hash table's buckets) is allocated under label.
    explicit PositionCache(MemoryLabel label = kMemDefault);
    ~PositionCache();
    PositionCache(const PositionCache&) = delete;
    PositionCache& operator=(const PositionCache&) = delete;

    // Drops every entry and starts again with 32 buckets.
    void Create();

    // Stores the record and the two integers for the cell and face of (position, direction);
    // an entry already there is replaced. position and direction are three floats each.
    // Returns false, after an error report, when cellSize is not a positive finite number.
    bool Insert(const float* position, const float* direction, const PositionCacheRecord& record, int32_t a,
                int32_t b, float cellSize);
    // Finds the entry for the cell and face of (position, direction); false when there is none or
    // when cellSize is invalid (reported as for Insert).
    bool Lookup(const float* position, const float* direction, PositionCacheRecord& outRecord, int32_t& outA,
                int32_t& outB, float cellSize) const;

    size_t size() const;
    size_t bucket_count() const;

    // The key of a position and direction: MurmurHash64 of the three cell numbers
    // (floor(x / cell), floor(y / (4 * cell)), floor(z / cell), as little-endian 32-bit integers,
    // saturated to the int32 range; NaN counts as 0) with its low word exclusive-ored with the
    // face (0/1 for +x/-x, 2/3 for +y/-y, 4/5 for +z/-z; ties go to x, then y).
    static uint64_t ComputeKey(const float* position, const float* direction, float cellSize);
    static uint32_t ComputeFace(const float* direction);
    // The keys the hash table reserves: the hash of three 2,147,483,647 and of three zeros.
    static uint64_t GetEmptyKey();
    static uint64_t GetDeletedKey();

private:
    struct Impl;
    Impl* m_Impl;
    MemoryLabel m_Label;
};
