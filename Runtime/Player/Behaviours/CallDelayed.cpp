#include "Runtime/Player/Behaviours/CallDelayed.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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
    // The manager's count of queued calls when this one was queued: the order among equal times.
    uint64_t sequence = 0;
};

// The order of the walk: due time, then queue order.
bool RunsBefore(float time, uint64_t sequence, float otherTime, uint64_t otherSequence)
{
    return time < otherTime || (time == otherTime && sequence < otherSequence);
}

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
    // Calls due at once (a delay of 0, no repeat: a coroutine's next-frame continuation, a Start)
    // in queue order. Their due times are the queueing frame's time minus one, which never falls
    // while the clock runs forward, so appending keeps them sorted; a call that would not (the
    // clock went back) goes into the map instead. Calls leave the bucket as tombstones (a null
    // callback) so that the indices of running passes stay valid; the outermost pass drops them.
    std::vector<DelayedCall> bucket;
    size_t bucketTombstones = 0;
    uint64_t nextSequence = 0;
    // Changes with every ClearAll, so that the passes running then stop.
    uint64_t generation = 0;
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

    void RemoveFromBucket(size_t index)
    {
        bucket[index].callback = nullptr;
        bucket[index].userData = nullptr;
        ++bucketTombstones;
    }

    void Insert(const DelayedCall& call, bool dueAtOnce)
    {
        if (dueAtOnce && (bucket.empty() || bucket.back().time <= call.time))
            bucket.push_back(call);
        else
            // A multimap inserts after the calls with an equal key, so equal due times keep their
            // order.
            calls.insert(std::make_pair(call.time, call));
    }

    int BucketCount() const { return static_cast<int>(bucket.size() - bucketTombstones); }

    // Drops the bucket's tombstones (only while no pass runs).
    void CompactBucket()
    {
        if (bucketTombstones == 0)
            return;
        bucket.erase(std::remove_if(bucket.begin(), bucket.end(),
                                    [](const DelayedCall& call) { return call.callback == nullptr; }),
                     bucket.end());
        bucketTombstones = 0;
    }

    // Removes every call the predicate selects and then runs their cleanups, so a cleanup that
    // queues or cancels calls never meets a walk in progress.
    template <class Predicate>
    void RemoveAndCleanup(Predicate selects, bool passRunning)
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
        for (size_t i = 0; i < bucket.size(); ++i)
        {
            if (bucket[i].callback != nullptr && selects(bucket[i]))
            {
                removed.push_back(bucket[i]);
                RemoveFromBucket(i);
            }
        }
        if (!passRunning)
            CompactBucket();
        // The cleanups in queue order.
        std::stable_sort(removed.begin(), removed.end(), [](const DelayedCall& a, const DelayedCall& b) {
            return RunsBefore(a.time, a.sequence, b.time, b.sequence);
        });
        for (const DelayedCall& call : removed)
            RunCleanup(call);
    }
};

namespace
{
// The slot's manager found last. Only a live manager is kept (its destructor forgets itself), so
// an address that another object takes later is never taken for it.
DelayedCallManager* s_CachedManager = nullptr;
} // namespace

DelayedCallManager::DelayedCallManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Queue(ORVEL_NEW(kMemManager, DelayedCallQueue)())
{
}

DelayedCallManager::~DelayedCallManager()
{
    if (s_CachedManager == this)
        s_CachedManager = nullptr;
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
    call.sequence = m_Queue->nextSequence++;
    // Due at once and single: the bucket never holds a repeating call.
    m_Queue->Insert(call, !call.repeat && d == -1.0);
}

void DelayedCallManager::Update(int mask)
{
    const TimeManager* timeManager = GetTimeManager();
    const float now = timeManager != nullptr ? static_cast<float>(timeManager->GetActiveTime().curFrameTime) : 0.0F;
    const int frameCount = timeManager != nullptr ? timeManager->GetFrameCount() : 0;
    ++m_TimeStamp;

    DelayedCallQueue& queue = *m_Queue;
    CallMap& calls = queue.calls;
    // A pass run from inside another pass's callback keeps the outer pass's place.
    const bool nested = m_PassDepth++ > 0;
    CallMap::iterator outerNext = queue.next;
    if (nested)
        queue.suspended.push_back(&outerNext);
    const uint64_t generation = queue.generation;

    // One walk in due-time order over the map and the bucket together, as if they were one sorted
    // queue: each step takes the earlier of the two next calls. The walk stops where neither has
    // a due call (a due time that does not compare stops it too). A call queued during the pass
    // that sorts before the place the walk has reached is not visited, as in one sorted queue.
    CallMap::iterator it = calls.begin();
    // Kept equal to it between steps, so that removals by callbacks move both.
    queue.next = it;
    size_t bucketIndex = 0;
    bool visited = false;
    float lastTime = 0.0F;
    uint64_t lastSequence = 0;
    for (;;)
    {
        while (bucketIndex < queue.bucket.size() &&
               (queue.bucket[bucketIndex].callback == nullptr ||
                (visited && !RunsBefore(lastTime, lastSequence, queue.bucket[bucketIndex].time,
                                        queue.bucket[bucketIndex].sequence))))
            ++bucketIndex;
        const bool treeDue = it != calls.end() && it->first <= now;
        const bool bucketDue = bucketIndex < queue.bucket.size() && queue.bucket[bucketIndex].time <= now;
        if (!treeDue && !bucketDue)
            break;
        const bool fromBucket =
            bucketDue && (!treeDue || RunsBefore(queue.bucket[bucketIndex].time, queue.bucket[bucketIndex].sequence,
                                                 it->first, it->second.sequence));
        if (fromBucket)
        {
            const DelayedCall& queued = queue.bucket[bucketIndex];
            visited = true;
            lastTime = queued.time;
            lastSequence = queued.sequence;
            if ((queued.mode & mask) == 0 || queued.timeStamp == m_TimeStamp || frameCount < queued.frame)
            {
                ++bucketIndex;
                continue;
            }
            // Copied first: a callback may queue calls, which may move the bucket.
            const DelayedCall call = queued;
            queue.RemoveFromBucket(bucketIndex);
            ++bucketIndex;
            // The bucket never holds a repeating call.
            if (Object* object = Object::IDToPointer(call.object))
                call.callback(object, call.userData);
            RunCleanup(call);
        }
        else
        {
            queue.next = std::next(it);
            const DelayedCall& queued = it->second;
            visited = true;
            lastTime = queued.time;
            lastSequence = queued.sequence;
            if ((queued.mode & mask) == 0 || queued.timeStamp == m_TimeStamp || frameCount < queued.frame)
            {
                it = queue.next;
                continue;
            }

            DelayedCall call = queued;
            Object* object = Object::IDToPointer(call.object);
            if (object == nullptr)
            {
                // The object is gone: the call is dropped and only its cleanup runs.
                queue.Remove(it);
                RunCleanup(call);
            }
            else if (call.repeat)
            {
                // The copy goes in at its next time before the callback runs; it keeps its time
                // stamp and its userData, and sorts after the calls of an equal time.
                DelayedCall again = call;
                again.time += again.repeatRate;
                again.sequence = queue.nextSequence++;
                if ((again.mode & kWaitForNextFrame) != 0)
                    again.frame = frameCount + 1;
                calls.insert(std::make_pair(again.time, again));
                queue.Remove(it);
                call.callback(object, call.userData);
            }
            else
            {
                queue.Remove(it);
                call.callback(object, call.userData);
                RunCleanup(call);
            }
        }
        if (queue.generation != generation)
            break; // ClearAll ran: every pass stops
        it = queue.next;
    }
    --m_PassDepth;
    if (nested)
    {
        queue.suspended.pop_back();
        queue.next = outerNext;
    }
    else
    {
        queue.next = calls.end();
        queue.CompactBucket();
    }
}

void DelayedCallManager::CancelCallDelayed(PPtr<Object> object, DelayedCallFunction callback,
                                           DelayedCallCompareFunction compare, void* userData)
{
    const int instanceID = object.GetInstanceID();
    m_Queue->RemoveAndCleanup(
        [&](const DelayedCall& call) {
            return call.object == instanceID && call.callback == callback &&
                   (compare == nullptr || compare(call.userData, userData));
        },
        m_PassDepth > 0);
}

void DelayedCallManager::CancelCallDelayedByCallbacks(PPtr<Object> object, DelayedCallFunction a, DelayedCallFunction b)
{
    const int instanceID = object.GetInstanceID();
    m_Queue->RemoveAndCleanup(
        [&](const DelayedCall& call) { return call.object == instanceID && (call.callback == a || call.callback == b); },
        m_PassDepth > 0);
}

void DelayedCallManager::ClearAll()
{
    // The queue is emptied before any cleanup runs, so a cleanup that queues a call leaves that
    // call queued, and every running pass stops.
    CallMap cleared;
    cleared.swap(m_Queue->calls);
    std::vector<DelayedCall> clearedBucket;
    clearedBucket.swap(m_Queue->bucket);
    m_Queue->bucketTombstones = 0;
    m_Queue->next = m_Queue->calls.end();
    ++m_Queue->generation;
    // The cleanups in queue order.
    std::vector<DelayedCall> all;
    all.reserve(cleared.size() + clearedBucket.size());
    for (const auto& entry : cleared)
        all.push_back(entry.second);
    for (const DelayedCall& call : clearedBucket)
        if (call.callback != nullptr)
            all.push_back(call);
    std::stable_sort(all.begin(), all.end(), [](const DelayedCall& a, const DelayedCall& b) {
        return RunsBefore(a.time, a.sequence, b.time, b.sequence);
    });
    for (const DelayedCall& call : all)
        RunCleanup(call);
}

int DelayedCallManager::GetQueuedCallCount() const
{
    return static_cast<int>(m_Queue->calls.size()) + m_Queue->BucketCount();
}

bool DelayedCallManager::HasDelayedCall(PPtr<Object> object, DelayedCallFunction callback) const
{
    for (const auto& entry : m_Queue->calls)
        if (entry.second.object == object.GetInstanceID() && entry.second.callback == callback)
            return true;
    for (const DelayedCall& call : m_Queue->bucket)
        if (call.callback != nullptr && call.object == object.GetInstanceID() && call.callback == callback)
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
    GameManager* slot = GetManagerFromContext(ManagerContext::kDelayedCallManager);
    if (slot != nullptr && slot == s_CachedManager)
        return s_CachedManager;
    // By type, not by class id: test programs may hold a stand-in under the same id.
    auto* manager = dynamic_cast<DelayedCallManager*>(slot);
    if (manager != nullptr)
        s_CachedManager = manager;
    return manager;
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
