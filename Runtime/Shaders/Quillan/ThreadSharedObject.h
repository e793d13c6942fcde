#pragma once
// ThreadSharedObject: the reference-counted base of the objects that several holders share
// (programs, property sheets). The count starts at 1 (the creator's reference) and changes with
// atomic read-modify-write operations; releasing the last reference deletes the object.

#include <atomic>
#include <cstdint>

namespace Quillan
{
class ThreadSharedObject
{
public:
    ThreadSharedObject() = default;
    ThreadSharedObject(const ThreadSharedObject&) = delete;
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;

    void AddRef() const { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the object when this was the last reference.
    void Release() const
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

protected:
    virtual ~ThreadSharedObject() = default;

private:
    mutable std::atomic<int32_t> m_RefCount{1};
};
} // namespace Quillan
