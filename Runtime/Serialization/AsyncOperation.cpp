#include "Runtime/Serialization/AsyncOperation.h"

#include <utility>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/BaseObject.h"

void* AsyncOperation::operator new(size_t size)
{
    return MallocWithLabel(size, kDefaultMemoryAlignment, kMemManager, kAllocateOptionNone, __FILE__, __LINE__);
}

void AsyncOperation::operator delete(void* p) { FreeWithLabel(p, kMemManager); }

void AsyncOperation::Retain() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }

void AsyncOperation::Release()
{
    const int previous = m_RefCount.fetch_sub(1, std::memory_order_seq_cst);
    if (previous == 1)
    {
        delete this;
        return;
    }
    if (previous <= 0)
    {
        // A release with no reference behind it: the count was already 0, so the operation is
        // being deleted (or was) by the release that reached 0. Undo the decrement rather than
        // let the count go negative, and say so: this is a holder's bookkeeping fault.
        m_RefCount.fetch_add(1, std::memory_order_seq_cst);
        ORVEL_ERROR("AsyncOperation released more often than it was retained; the release is ignored");
    }
}

const std::string& AsyncOperation::GetError() const
{
    static const std::string kNoError;
    return HasFailed() ? m_Error : kNoError;
}

void AsyncOperation::SetFailed(std::string error)
{
    // One thread works on an operation at a time (the loading thread in its Perform, the main
    // thread in its step), so only the flag needs publishing.
    if (HasFailed())
        return;
    m_Error = std::move(error);
    m_Failed.store(true, std::memory_order_release);
}

void AsyncOperation::SetCoroutineCallback(ResumeCallback resume, Object* behaviour, void* userData, CleanupCallback cleanup)
{
    m_Resume = resume;
    m_Cleanup = cleanup;
    m_UserData = userData;
    m_BehaviourInstanceID = behaviour != nullptr ? behaviour->GetInstanceID() : 0;
}

void AsyncOperation::InvokeCoroutine()
{
    if (m_Resume == nullptr)
        return;
    // Cleared before the calls: a resumed coroutine may yield this operation again or drop the
    // last reference to it through the clean-up.
    const ResumeCallback resume = m_Resume;
    const CleanupCallback cleanup = m_Cleanup;
    void* const userData = m_UserData;
    const int behaviourID = m_BehaviourInstanceID;
    m_Resume = nullptr;
    m_Cleanup = nullptr;
    m_UserData = nullptr;
    m_BehaviourInstanceID = 0;

    // The behaviour may have been destroyed while the operation ran: then its coroutine is gone
    // and only its record needs releasing.
    if (Object* behaviour = behaviourID != 0 ? Object::IDToPointer(behaviourID) : nullptr)
        resume(behaviour, userData);
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::CleanupCoroutine()
{
    if (m_Resume == nullptr)
        return;
    const CleanupCallback cleanup = m_Cleanup;
    void* const userData = m_UserData;
    m_Resume = nullptr;
    m_Cleanup = nullptr;
    m_UserData = nullptr;
    m_BehaviourInstanceID = 0;
    if (cleanup != nullptr)
        cleanup(userData);
}
