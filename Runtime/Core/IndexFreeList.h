#pragma once
// A free list of integer slot indices: fresh indices count up from 1 (0 is never handed out, so
// callers can use it as "none"), and released indices are reused last-released-first. The free
// chain is threaded through the array itself: element i of a free index holds the next free one.
// Not thread-safe.

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"

class IndexFreeList
{
public:
    IndexFreeList();

    uint32_t Allocate();
    // Returns an index for reuse. Index 0, an index never handed out (beyond the array) and an
    // immediate second release of the same index are reported and ignored: each would corrupt the
    // chain. Releasing an index that is further down the free chain is not detected.
    void Release(uint32_t index);

    // The array's length: one more than the highest index handed out so far.
    uint32_t GetCapacity() const { return static_cast<uint32_t>(m_Array.size()); }

private:
    dynamic_array<uint32_t> m_Array;
    uint32_t m_NextFree;
};
