#include "Runtime/Player/Behaviours/CallDelayed.h"

#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/MemoryPool.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
struct DelayedCall
{
    float time = 0.0F;
    // The call may not run before this frame count of the time manager; -1 for no limit.
    int frame = -1;
    float repeatRate = 0.0F;
    bool repeat = false;
    void* userData = nullptr;
    DelayedCallFunction callback = nullptr;
    DelayedCallCleanupFunction cleanup = nullptr;
    int object = 0;
    int mode = 0;
    // The manager's time stamp when queued; a pass skips the calls queued during it.
    int timeStamp = 0;
};

void RunCleanup(const DelayedCall& call)
{
    if (call.cleanup != nullptr && call.userData != nullptr)
        call.cleanup(call.userData);
}

// Queue nodes come from one pool of node-sized blocks in 32768-byte bubbles, made on first use
// and handed to the static pool registry, which frees it at runtime shut-down.
constexpr int kPoolBubbleSize = 32768;
MemoryPool* s_NodePool = nullptr;

void ForgetNodePool() { s_NodePool = nullptr; }
void NoPoolInit() {}
RegisterRuntimeInitializeAndCleanup s_NodePoolCallbacks(&NoPoolInit, &ForgetNodePool);

void* AllocateQueueNode(size_t bytes)
{
    if (s_NodePool == nullptr)
    {
        // The queue allocates nothing but its nodes, so the first request gives the block size.
        s_NodePool = ORVEL_NEW(kMemPoolAlloc, MemoryPool)(true, "mempoolalloc", static_cast<int>(bytes), kPoolBubbleSize,
                                                          kMemPoolAlloc);
        RegisterStaticMemoryPool(s_NodePool);
    }
    if (bytes <= static_cast<size_t>(s_NodePool->GetBlockSize()))
    {
        void* block = s_NodePool->Allocate();
        if (block == nullptr)
            throw std::bad_alloc();
        return block;
    }
    return ORVEL_MALLOC(kMemPoolAlloc, bytes);
}

void FreeQueueNode(void* p, size_t bytes)
{
    // The same size test as the allocation, so a block always goes back where it came from.
    if (s_NodePool != nullptr && bytes <= static_cast<size_t>(s_NodePool->GetBlockSize()))
        s_NodePool->Deallocate(p);
    else
        ORVEL_FREE(kMemPoolAlloc, p);
}

template <class T>
class QueueNodeAllocator
{
public:
    using value_type = T;
    QueueNodeAllocator() = default;
    template <class U>
    QueueNodeAllocator(const QueueNodeAllocator<U>&)
    {
    }
    T* allocate(size_t count) { return static_cast<T*>(AllocateQueueNode(count * sizeof(T))); }
    void deallocate(T* p, size_t count) { FreeQueueNode(p, count * sizeof(T)); }
    template <class U>
    bool operator==(const QueueNodeAllocator<U>&) const
    {
        return true;
    }
};

using CallMap = std::multimap<float, DelayedCall, std::less<float>, QueueNodeAllocator<std::pair<const float, DelayedCall>>>;

float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0F; }

void DestroyDelayedObject(Object* object, void*) { DestroyObjectChecked(object); }
} // namespace

struct DelayedCallQueue
{
    CallMap calls;
    // Where the running pass looks next; every removal moves it past the node removed.
    CallMap::iterator next = calls.end();
    // Where the passes that a callback's own pass interrupted look next (a callback may run a pass
    // of its own, as a level integration does); removals move these on too, so the outer pass
    // goes on from where it was once the inner one ends.
    std::vector<CallMap::iterator*> suspended;

    void Remove(CallMap::iterator it)
    {
        if (next == it)
            ++next;
        for (CallMap::iterator* outer : suspended)
            if (*outer == it)
                ++*outer;
        calls.erase(it);
    }

    // Removes every call the predicate selects and then runs their cleanups, so a cleanup that
    // queues or cancels calls never meets a walk in progress.
    template <class Predicate>
    void RemoveAndCleanup(Predicate selects)
    {
        std::vector<DelayedCall> removed;
        for (CallMap::iterator it = calls.begin(); it != calls.end();)
        {
            const CallMap::iterator current = it++;
            if (selects(current->second))
            {
                removed.push_back(current->second);
                Remove(current);
            }
        }
        for (const DelayedCall& call : removed)
            RunCleanup(call);
    }
};

DelayedCallManager::DelayedCallManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Queue(ORVEL_NEW(kMemManager, DelayedCallQueue)())
{
}

DelayedCallManager::~DelayedCallManager()
{
    ClearAll();
    ORVEL_DELETE(m_Queue, kMemManager);
}

void DelayedCallManager::Queue(DelayedCallFunction callback, PPtr<Object> object, float delay, void* userData,
                               float repeatRate, DelayedCallCleanupFunction cleanup, int mode)
{
    if (callback == nullptr)
    {
        ORVEL_ERROR("CallDelayed: a call without a callback is dropped.");
        if (cleanup != nullptr && userData != nullptr)
            cleanup(userData);
        return;
    }

    // A NaN due time would break the queue's order and hold back every call after it, so a delay
    // or rate that is not finite counts as 0 (due at once, a single run).
    if (!std::isfinite(delay) || !std::isfinite(repeatRate))
    {
        ORVEL_WARNING_OBJECT(object.GetInstanceID(),
                             "CallDelayed: a delay or repeat rate that is not a finite number counts as 0.");
        delay = FiniteOrZero(delay);
        repeatRate = FiniteOrZero(repeatRate);
    }

    const TimeManager* timeManager = GetTimeManager();
    const double now = timeManager != nullptr ? timeManager->GetActiveTime().curFrameTime : 0.0;
    const int frameCount = timeManager != nullptr ? timeManager->GetFrameCount() : 0;

    DelayedCall call;
    // A delay of exactly 0 is due at once, as any negative delay is. A repeating call starts at
    // the current time instead: its later runs are counted from its first, and a start a second
    // early would have it catch up ten calls of a 0.1-second rate in the frames that follow.
    const double d = delay == 0.0F ? (repeatRate != 0.0F ? 0.0 : -1.0) : static_cast<double>(delay);
    call.time = static_cast<float>(d + now);
    call.frame = (mode & kWaitForNextFrame) != 0 ? frameCount + 1 : -1;
    call.repeatRate = repeatRate;
    call.repeat = repeatRate != 0.0F;
    call.userData = userData;
    call.callback = callback;
    call.cleanup = cleanup;
    call.object = object.GetInstanceID();
    call.mode = mode;
    call.timeStamp = m_TimeStamp;
    // A multimap inserts after the calls with an equal key, so equal due times keep their order.
    m_Queue->calls.insert(std::make_pair(call.time, call));
}

void DelayedCallManager::Update(int mask)
{
    const TimeManager* timeManager = GetTimeManager();
    const float now = timeManager != nullptr ? static_cast<float>(timeManager->GetActiveTime().curFrameTime) : 0.0F;
    const int frameCount = timeManager != nullptr ? timeManager->GetFrameCount() : 0;
    ++m_TimeStamp;

    CallMap& calls = m_Queue->calls;
    // A pass run from inside another pass's callback keeps the outer pass's place.
    const bool nested = m_PassDepth++ > 0;
    CallMap::iterator outerNext = m_Queue->next;
    if (nested)
        m_Queue->suspended.push_back(&outerNext);
    CallMap::iterator it = calls.begin();
    // The walk stops at the first call not yet due (a due time that does not compare stops it too).
    while (it != calls.end() && it->first <= now)
    {
        m_Queue->next = std::next(it);
        const DelayedCall& queued = it->second;
        if ((queued.mode & mask) == 0 || queued.timeStamp == m_TimeStamp || frameCount < queued.frame)
        {
            it = m_Queue->next;
            continue;
        }

        DelayedCall call = queued;
        Object* object = Object::IDToPointer(call.object);
        if (object == nullptr)
        {
            // The object is gone: the call is dropped and only its cleanup runs.
            m_Queue->Remove(it);
            RunCleanup(call);
        }
        else if (call.repeat)
        {
            // The copy goes in at its next time before the callback runs; it keeps its time stamp
            // and its userData.
            DelayedCall again = call;
            again.time += again.repeatRate;
            if ((again.mode & kWaitForNextFrame) != 0)
                again.frame = frameCount + 1;
            calls.insert(std::make_pair(again.time, again));
            m_Queue->Remove(it);
            call.callback(object, call.userData);
        }
        else
        {
            m_Queue->Remove(it);
            call.callback(object, call.userData);
            RunCleanup(call);
        }
        it = m_Queue->next;
    }
    --m_PassDepth;
    if (nested)
    {
        m_Queue->suspended.pop_back();
        m_Queue->next = outerNext;
    }
    else
        m_Queue->next = calls.end();
}

void DelayedCallManager::CancelCallDelayed(PPtr<Object> object, DelayedCallFunction callback,
                                           DelayedCallCompareFunction compare, void* userData)
{
    const int instanceID = object.GetInstanceID();
    m_Queue->RemoveAndCleanup([&](const DelayedCall& call) {
        return call.object == instanceID && call.callback == callback &&
               (compare == nullptr || compare(call.userData, userData));
    });
}

void DelayedCallManager::CancelCallDelayedByCallbacks(PPtr<Object> object, DelayedCallFunction a, DelayedCallFunction b)
{
    const int instanceID = object.GetInstanceID();
    m_Queue->RemoveAndCleanup(
        [&](const DelayedCall& call) { return call.object == instanceID && (call.callback == a || call.callback == b); });
}

void DelayedCallManager::ClearAll()
{
    // The queue is emptied before any cleanup runs, so a cleanup that queues a call leaves that
    // call queued and a running pass stops.
    CallMap cleared;
    cleared.swap(m_Queue->calls);
    m_Queue->next = m_Queue->calls.end();
    for (const auto& entry : cleared)
        RunCleanup(entry.second);
}

int DelayedCallManager::GetQueuedCallCount() const { return static_cast<int>(m_Queue->calls.size()); }

bool DelayedCallManager::HasDelayedCall(PPtr<Object> object, DelayedCallFunction callback) const
{
    for (const auto& entry : m_Queue->calls)
        if (entry.second.object == object.GetInstanceID() && entry.second.callback == callback)
            return true;
    return false;
}

void DelayedCallManager::RegisterClass()
{
    if (Object::ClassIDToClassRecord(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClass();
    Object::RegisterClassInfo(kClassID, GlobalGameManager::kClassID, kClassName, sizeof(DelayedCallManager),
                              &ProduceObjectOfClass<DelayedCallManager>, false);
}

void DelayedCallManager::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &DelayedCallManager::RegisterClass, nullptr, nullptr, nullptr);
}

DelayedCallManager* GetDelayedCallManager()
{
    return dynamic_cast<DelayedCallManager*>(GetManagerFromContext(ManagerContext::kDelayedCallManager));
}

void CallDelayed(DelayedCallFunction callback, PPtr<Object> object, float delay, void* userData, float repeatRate,
                 DelayedCallCleanupFunction cleanup, int mode)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
    {
        ORVEL_ERROR("CallDelayed: there is no DelayedCallManager; the call is dropped.");
        if (cleanup != nullptr && userData != nullptr)
            cleanup(userData);
        return;
    }
    manager->Queue(callback, object, delay, userData, repeatRate, cleanup, mode);
}

void DestroyObjectDelayed(Object* object, float delay)
{
    CallDelayed(&DestroyDelayedObject, PPtr<Object>(object), delay, nullptr, 0.0F, nullptr,
                kRunFixedFrameRate | kRunDynamicFrameRate);
}

void RunDelayedCalls(int mask)
{
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->Update(mask);
}
