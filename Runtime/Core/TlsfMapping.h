#pragma once
// The size classes of the TLSF pools, shared by tlsf.cpp and its tests.
//
// Class 0 holds the sizes below 128 in 32 lists of 4-byte steps; class i >= 1 holds the sizes
// 2^(i+6) .. 2^(i+7) - 1 in 32 equal steps. The insert mapping names the list a free block of a
// given size lives in; the search mapping names the first list whose every block is large enough
// for a request, so a search never has to look inside a list.

#include <bit>
#include <cstddef>
#include <cstdint>

namespace TlsfMapping
{
inline constexpr int kSecondLevelLog2 = 5;
inline constexpr int kSecondLevelCount = 1 << kSecondLevelLog2; // lists per class
inline constexpr int kFirstLevelCount = 24;                      // classes
inline constexpr int kFirstLevelShift = kSecondLevelLog2 + 2;    // class 0 ends at 2^7
inline constexpr size_t kSmallBlockLimit = size_t(1) << kFirstLevelShift;
inline constexpr size_t kMinBlockSize = 12;
inline constexpr size_t kMaxRequest = size_t(1) << 30;

struct Index
{
    int firstLevel;
    int secondLevel;
    bool operator==(const Index&) const = default;
};

inline int FloorLog2(size_t value) { return static_cast<int>(std::bit_width(value)) - 1; }

// The list a free block of `size` bytes is kept in. size must be at least 1.
inline Index MapInsert(size_t size)
{
    if (size < kSmallBlockLimit)
        return {0, static_cast<int>(size / 4)};
    const int f = FloorLog2(size);
    return {f - (kFirstLevelShift - 1), static_cast<int>(size >> (f - kSecondLevelLog2)) - kSecondLevelCount};
}

// The first list all of whose blocks hold at least `size` bytes. The class may lie beyond the last
// one (kFirstLevelCount or more): no block of the pool can then serve the request.
inline Index MapSearch(size_t size)
{
    if (size >= kSecondLevelCount)
        size += (size_t(1) << (FloorLog2(size) - kSecondLevelLog2)) - 1;
    return MapInsert(size);
}

// The block size a request takes: rounded up to 4 bytes, at least the smallest block. 0 (and
// anything from 2^30 up) gives 0, which is never served.
inline size_t AdjustRequest(size_t size)
{
    if (size == 0 || size >= kMaxRequest)
        return 0;
    const size_t rounded = (size + 3) & ~size_t(3);
    return rounded < kMinBlockSize ? kMinBlockSize : rounded;
}

// The smallest block size kept in a list (the inverse of MapInsert at the list's lower edge).
inline size_t ListLowerBound(Index index)
{
    if (index.firstLevel == 0)
        return static_cast<size_t>(index.secondLevel) * 4;
    const int f = index.firstLevel + kFirstLevelShift - 1;
    return (size_t(1) << f) + (static_cast<size_t>(index.secondLevel) << (f - kSecondLevelLog2));
}
} // namespace TlsfMapping
