#pragma once
// LabelledAllocator: a standard-library allocator that takes its blocks from the memory manager
// under a fixed label and alignment, so that containers are accounted under
// the label their owner names. It also carries the member typedefs that older container libraries
// (sparsehash) still read from the allocator itself.

#include <cstddef>

#include "Runtime/Core/MemoryManager.h"

template <class T, MemoryLabel kLabel, int kAlign = kDefaultMemoryAlignment>
class LabelledAllocator
{
public:
    using value_type = T;
    using pointer = T*;
    using const_pointer = const T*;
    using reference = T&;
    using const_reference = const T&;
    using size_type = size_t;
    using difference_type = ptrdiff_t;

    template <class U>
    struct rebind
    {
        using other = LabelledAllocator<U, kLabel, kAlign>;
    };

    LabelledAllocator() = default;
    template <class U>
    LabelledAllocator(const LabelledAllocator<U, kLabel, kAlign>&)
    {
    }

    T* allocate(size_type count)
    {
        return static_cast<T*>(MallocWithLabel(count * sizeof(T), kAlign, kLabel, kAllocateOptionNone, __FILE__, __LINE__));
    }
    void deallocate(T* p, size_type) { FreeWithLabel(p, kLabel); }
    size_type max_size() const { return static_cast<size_type>(-1) / sizeof(T); }

    template <class U>
    bool operator==(const LabelledAllocator<U, kLabel, kAlign>&) const
    {
        return true;
    }
    template <class U>
    bool operator!=(const LabelledAllocator<U, kLabel, kAlign>&) const
    {
        return false;
    }
};
