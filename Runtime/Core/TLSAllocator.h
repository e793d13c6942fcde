#pragma once
// TLSAllocator: the per-thread front of the scratch stacks. Each thread binds its own stack
// allocator to itself (ThreadInitialize) and releases it (ThreadCleanup); every request goes to the
// calling thread's stack. Only one instance may exist.

#include "Runtime/Core/BaseAllocator.h"

// The calling thread's stack. One variable for the whole process, not one per instance: that is
// why only one instance may exist. constinit: no per-access initialisation check.
extern thread_local constinit void* t_TLSAllocatorCurrentStack;

template <class UnderlyingAllocator>
class TLSAllocator : public BaseAllocator
{
public:
    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) override;
    bool IsUsableOnThisThread() const override;
    size_t GetUsedBytes() const override;
    size_t GetUsedBytesWithOverhead() const override;
    size_t GetReservedBytes() const override;
    size_t GetAllocationCount() const override;
    size_t GetBlockSize(const void* p) const override;
    void ThreadInitialize(StackAllocator* stack) override;
    void ThreadCleanup() override;
    // Every bound stack stops serving the inline path (the memory manager's clean-up: TempAlloc
    // then goes to the fallback heap on every thread). Callable from any thread.
    void StopServingInline();

    // The calling thread's stack, or null. Inline, so that the memory manager's scratch path
    // reaches the stack without a virtual call.
    UnderlyingAllocator* GetCurrentAllocator() const
    {
        return static_cast<UnderlyingAllocator*>(t_TLSAllocatorCurrentStack);
    }

    static constexpr int kMaxThreads = 128;

private:
    UnderlyingAllocator* m_ThreadTempAllocators[kMaxThreads];
};

class StackAllocator;
extern template class TLSAllocator<StackAllocator>;
