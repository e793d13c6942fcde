#include "Runtime/Core/TLSAllocator.h"

#include <atomic>
#include <new>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/StackAllocator.h"

thread_local constinit void* t_TLSAllocatorCurrentStack = nullptr;

namespace
{
// A second instance is reported on a fixed line.
constexpr long kSecondInstanceLine = 18;

std::atomic<int> s_InstanceCount {0};

// Guards the slot table: threads set themselves up and tear down concurrently, and statistics
// read other threads' stacks, which must not be destroyed meanwhile. Built on first use and never
// destroyed, so threads that end during static destruction still find it.
Mutex& SlotMutex()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}
} // namespace

template <class UnderlyingAllocator>
TLSAllocator<UnderlyingAllocator>::TLSAllocator(const char* name) : BaseAllocator(name), m_ThreadTempAllocators {}
{
    if (s_InstanceCount.fetch_add(1) > 0)
        ORVEL_ERROR_AT_LINE(kSecondInstanceLine,
                            "Only one instance of the TLS allocator is allowed because of TLS implementation");
}

template <class UnderlyingAllocator>
TLSAllocator<UnderlyingAllocator>::~TLSAllocator()
{
    s_InstanceCount.fetch_sub(1);
}

template <class UnderlyingAllocator>
void TLSAllocator<UnderlyingAllocator>::ThreadInitialize(StackAllocator* stack)
{
    if (stack == nullptr)
        return;
    UnderlyingAllocator* current = GetCurrentAllocator();
    if (current == stack)
        return;
    if (current != nullptr)
    {
        // Replacing the bound stack would strand the blocks that are still live in it; the new
        // stack was handed over to be owned here, so it is released instead.
        ORVEL_ERROR("TLSAllocator: this thread already has a scratch stack; the new one is released");
        stack->~StackAllocator();
        FreeWithLabel(stack, kMemManager);
        return;
    }

    t_TLSAllocatorCurrentStack = stack;
    Mutex::AutoLock lock(SlotMutex());
    // With every slot taken the stack still serves its thread through the out-of-line path; only
    // the statistics miss it. The inline path needs the slot: that is how the memory manager's
    // clean-up stops it.
    for (UnderlyingAllocator*& slot : m_ThreadTempAllocators)
    {
        if (slot == nullptr)
        {
            slot = static_cast<UnderlyingAllocator*>(stack);
            t_ScratchCursor = stack; // the memory manager's inline scratch path
            break;
        }
    }
}

template <class UnderlyingAllocator>
void TLSAllocator<UnderlyingAllocator>::StopServingInline()
{
    Mutex::AutoLock lock(SlotMutex());
    for (UnderlyingAllocator* stack : m_ThreadTempAllocators)
        if (stack != nullptr)
            stack->StopServingInline();
}

template <class UnderlyingAllocator>
void TLSAllocator<UnderlyingAllocator>::ThreadCleanup()
{
    UnderlyingAllocator* stack = GetCurrentAllocator();
    if (stack == nullptr)
        return;
    t_TLSAllocatorCurrentStack = nullptr;
    t_ScratchCursor = &g_NoScratchCursor;
    {
        Mutex::AutoLock lock(SlotMutex());
        for (UnderlyingAllocator*& slot : m_ThreadTempAllocators)
        {
            if (slot == stack)
            {
                slot = nullptr;
                break;
            }
        }
    }
    stack->~UnderlyingAllocator();
    FreeWithLabel(stack, kMemManager);
}

template <class UnderlyingAllocator>
void* TLSAllocator<UnderlyingAllocator>::Allocate(size_t size, int align)
{
    UnderlyingAllocator* stack = GetCurrentAllocator();
    return stack != nullptr ? stack->Allocate(size, align) : nullptr;
}

template <class UnderlyingAllocator>
void* TLSAllocator<UnderlyingAllocator>::Reallocate(void* p, size_t size, int align)
{
    UnderlyingAllocator* stack = GetCurrentAllocator();
    if (stack == nullptr)
        return nullptr;
    // Null answers "not mine" for a block of another allocator, which the memory manager then
    // moves across allocators.
    if (p != nullptr && !stack->IsTop(p) && !stack->Contains(p))
        return nullptr;
    return stack->Reallocate(p, size, align);
}

template <class UnderlyingAllocator>
void TLSAllocator<UnderlyingAllocator>::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    UnderlyingAllocator* stack = GetCurrentAllocator();
    if (stack == nullptr)
    {
        ORVEL_ERROR("TLSAllocator: no scratch stack on this thread to free %p", p);
        return;
    }
    stack->Deallocate(p);
}

template <class UnderlyingAllocator>
bool TLSAllocator<UnderlyingAllocator>::Contains(const void* p)
{
    UnderlyingAllocator* stack = GetCurrentAllocator();
    return stack != nullptr && stack->Contains(p);
}

template <class UnderlyingAllocator>
bool TLSAllocator<UnderlyingAllocator>::IsUsableOnThisThread() const
{
    return t_TLSAllocatorCurrentStack != nullptr;
}

template <class UnderlyingAllocator>
size_t TLSAllocator<UnderlyingAllocator>::GetBlockSize(const void* p) const
{
    UnderlyingAllocator* stack = GetCurrentAllocator();
    return stack != nullptr ? stack->GetBlockSize(p) : 0;
}

template <class UnderlyingAllocator>
size_t TLSAllocator<UnderlyingAllocator>::GetUsedBytes() const
{
    Mutex::AutoLock lock(SlotMutex());
    size_t total = 0;
    for (UnderlyingAllocator* stack : m_ThreadTempAllocators)
        if (stack != nullptr)
            total += stack->GetUsedBytes();
    return total;
}

template <class UnderlyingAllocator>
size_t TLSAllocator<UnderlyingAllocator>::GetUsedBytesWithOverhead() const
{
    Mutex::AutoLock lock(SlotMutex());
    size_t total = 0;
    for (UnderlyingAllocator* stack : m_ThreadTempAllocators)
        if (stack != nullptr)
            total += stack->GetUsedBytesWithOverhead();
    return total;
}

template <class UnderlyingAllocator>
size_t TLSAllocator<UnderlyingAllocator>::GetReservedBytes() const
{
    Mutex::AutoLock lock(SlotMutex());
    size_t total = 0;
    for (UnderlyingAllocator* stack : m_ThreadTempAllocators)
        if (stack != nullptr)
            total += stack->GetReservedBytes();
    return total;
}

template <class UnderlyingAllocator>
size_t TLSAllocator<UnderlyingAllocator>::GetAllocationCount() const
{
    Mutex::AutoLock lock(SlotMutex());
    size_t total = 0;
    for (UnderlyingAllocator* stack : m_ThreadTempAllocators)
        if (stack != nullptr)
            total += stack->GetAllocationCount();
    return total;
}

template class TLSAllocator<StackAllocator>;
