#pragma once
// An allocator type for the standard containers of peer rows: blocks come from the process's
// malloc and free (glibc's; PeerAllocators checks that), not from the engine's replacement of the
// global operator new, so that a peer measures what a plain program pays.

#include <cstddef>
#include <cstdlib>
#include <new>

template <class T>
struct GlibcAllocator
{
    using value_type = T;
    GlibcAllocator() = default;
    template <class U>
    GlibcAllocator(const GlibcAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t count)
    {
        if (void* p = std::malloc(count * sizeof(T)))
            return static_cast<T*>(p);
        std::abort(); // a benchmark that cannot allocate has no result to give
    }
    void deallocate(T* p, size_t) noexcept { std::free(p); }
    template <class U>
    bool operator==(const GlibcAllocator<U>&) const noexcept
    {
        return true;
    }
};
