#include "Runtime/Serialization/AwakeFromLoadQueue.h"

#include <algorithm>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Services/AwakeFromLoadQueueHooks.h"
#include "Runtime/Objects/ScriptingBridge.h"

namespace
{
constexpr size_t kMaxReserveCount = size_t(1) << 24;

// Waking dereferences ids without the id map's lock, which only the main thread may do.
bool CheckMainThread(const char* operation)
{
    if (Thread::CurrentThreadIsMainThread())
        return true;
    ORVEL_ERROR("%s: objects can only be registered and awakened on the main thread; nothing was done", operation);
    return false;
}

// The order a script-queue entry sorts by: its script's execution order when the id still resolves
// to a script component, else 0.
int ScriptExecutionOrder(int instanceID)
{
    Object* object = PPtr<Object>::Dereference(instanceID);
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), kMonoBehaviourClassID))
        return 0;
    const AwakeFromLoadQueueHooks* hooks = GetAwakeFromLoadQueueHooks();
    if (hooks == nullptr || hooks->getScriptExecutionOrder == nullptr)
        return 0;
    return hooks->getScriptExecutionOrder(object);
}

class InstanceIDMapLock
{
public:
    InstanceIDMapLock() { Object::LockInstanceIDMap(); }
    ~InstanceIDMapLock() { Object::UnlockInstanceIDMap(); }
    InstanceIDMapLock(const InstanceIDMapLock&) = delete;
    InstanceIDMapLock& operator=(const InstanceIDMapLock&) = delete;
};
} // namespace

AwakeAfterLoadQueue::AwakeAfterLoadQueue(MemoryLabel label)
{
    for (dynamic_array<AwakeAfterLoadQueueEntry>& queue : m_Queues)
        queue.set_label(label);
}

int AwakeAfterLoadQueue::GetQueueForClassID(int classID)
{
    if (classID == kAnimatorClassID)
        return kAnimatorsQueue;
    if (classID == kMonoBehaviourClassID)
        return kScriptComponentsQueue;
    if (classID == kTerrainDataClassID)
        return kTerrainDataQueue;
    if (classID == kRigidbody2DClassID || classID == kRigidbodyClassID)
        return kPhysicsBodiesQueue;
    if (classID == kGameObjectClassID)
        return kGameObjectsAndComponentsQueue;
    if (classID == kCanvasClassID)
        return kCanvasesQueue;
    if (IsDerivedFrom(classID, kComponentClassID))
        return kGameObjectsAndComponentsQueue;
    if (IsDerivedFrom(classID, kGameManagerClassID))
        return kManagersQueue;
    return kAssetsQueue;
}

bool AwakeAfterLoadQueue::CheckQueueIndex(const char* operation, int queue) const
{
    if (queue >= 0 && queue < kQueueCount)
        return true;
    ORVEL_ERROR("%s: %d is not a queue number (queues are 0 to %d)", operation, queue, kQueueCount - 1);
    return false;
}

void AwakeAfterLoadQueue::Reserve(size_t count)
{
    // Reserving is only a hint (Add grows a queue on its own), so a count no load could carry,
    // which would overflow the allocation size, is refused rather than attempted.
    if (count > kMaxReserveCount)
    {
        ORVEL_ERROR(
            "AwakeAfterLoadQueue::Reserve: %zu entries is more than a queue can reserve (at most %zu); nothing was reserved",
            count, kMaxReserveCount);
        return;
    }
    for (int queue = kAssetsQueue; queue < kQueueCount; ++queue)
        m_Queues[queue].reserve(count);
}

void AwakeAfterLoadQueue::Add(Object* object)
{
    if (object == nullptr)
    {
        ORVEL_ERROR("AwakeAfterLoadQueue::Add: the object is null; nothing was queued");
        return;
    }
    const int classID = object->GetClassID();
    m_Queues[GetQueueForClassID(classID)].push_back(AwakeAfterLoadQueueEntry {object, object->GetInstanceID(), classID});
}

void AwakeAfterLoadQueue::RegisterObjectInstanceIDs()
{
    if (!CheckMainThread("AwakeAfterLoadQueue::RegisterObjectInstanceIDs"))
        return;
    int discarded = 0;
    {
        InstanceIDMapLock lock;
        for (dynamic_array<AwakeAfterLoadQueueEntry>& queue : m_Queues)
        {
            for (AwakeAfterLoadQueueEntry& entry : queue)
            {
                Object::SetClassIDAndInsertInstanceID(entry.object);
                entry.classID = entry.object->GetClassID();
                // An id the main thread read meanwhile (a reference followed during the load)
                // keeps that object, which is awake already; the queued twin could never be
                // reached and would only leak. Its entry no longer names anything, so it never
                // wakes.
                if (entry.instanceID != 0 && Object::IDToPointerNoLock(entry.instanceID) != entry.object)
                {
                    Object::DeleteObjectNoLock(entry.object);
                    entry.object = nullptr;
                    entry.instanceID = 0;
                    ++discarded;
                }
            }
        }
    }
    if (discarded > 0)
        ORVEL_ERROR("AwakeAfterLoadQueue::RegisterObjectInstanceIDs: %d object(s) read on the loading thread were "
                    "loaded again on the main thread; the second copies are discarded",
                    discarded);
}

void AwakeAfterLoadQueue::CheckConsistencyOfSceneObjects()
{
    if (!CheckMainThread("AwakeAfterLoadQueue::CheckConsistencyOfSceneObjects"))
        return;
    // The ids are copied out first: a repair may create objects (a missing Transform, a game object
    // for a second Transform), and those wake on their own, outside the queues.
    dynamic_array<int> components(kMemTempAlloc);
    dynamic_array<int> gameObjects(kMemTempAlloc);
    for (const dynamic_array<AwakeAfterLoadQueueEntry>& queue : m_Queues)
    {
        for (const AwakeAfterLoadQueueEntry& entry : queue)
        {
            if (IsDerivedFrom(entry.classID, kComponentClassID))
                components.push_back(entry.instanceID);
            else if (IsDerivedFrom(entry.classID, kGameObjectClassID))
                gameObjects.push_back(entry.instanceID);
        }
    }
    // Looked up anew for each: a repair never destroys an object, but an id that names nothing
    // any more is skipped rather than trusted.
    for (int instanceID : components)
        if (Object* object = Object::IDToPointer(instanceID))
            object->CheckConsistency();
    for (int instanceID : gameObjects)
        if (Object* object = Object::IDToPointer(instanceID))
            object->CheckConsistency();
}

void AwakeAfterLoadQueue::CheckConsistencyOfSceneObject(Object& object)
{
    const int classID = object.GetClassID();
    if (IsDerivedFrom(classID, kComponentClassID) || IsDerivedFrom(classID, kGameObjectClassID))
        object.CheckConsistency();
}

void AwakeAfterLoadQueue::WakeInStoredOrder(int queue, AwakeFromLoadMode mode)
{
    // By index, re-reading the size: an after-load step may add to this queue (moving its storage)
    // or clear it. The id is copied out before the call for the same reason.
    dynamic_array<AwakeAfterLoadQueueEntry>& entries = m_Queues[queue];
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const int instanceID = entries[i].instanceID;
        Object* object = PPtr<Object>::Dereference(instanceID);
        if (object != nullptr)
            object->AwakeAfterLoad(mode);
    }
}

void AwakeAfterLoadQueue::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    if (!CheckMainThread("AwakeAfterLoadQueue::AwakeAfterLoad"))
        return;
    for (int queue = 0; queue < kQueueCount; ++queue)
        AwakeAfterLoadQueueIndex(queue, mode);
}

void AwakeAfterLoadQueue::AwakeAfterLoadQueueIndex(int queue, AwakeFromLoadMode mode)
{
    if (!CheckQueueIndex("AwakeAfterLoadQueue::AwakeAfterLoadQueueIndex", queue) ||
        !CheckMainThread("AwakeAfterLoadQueue::AwakeAfterLoadQueueIndex"))
        return;
    dynamic_array<AwakeAfterLoadQueueEntry>& entries = m_Queues[queue];
    std::sort(entries.begin(), entries.end(),
              [](const AwakeAfterLoadQueueEntry& a, const AwakeAfterLoadQueueEntry& b) { return a.instanceID < b.instanceID; });
    WakeInStoredOrder(queue, mode);
}

void AwakeAfterLoadQueue::SortScriptsByExecutionOrder()
{
    dynamic_array<AwakeAfterLoadQueueEntry>& entries = m_Queues[kScriptComponentsQueue];
    if (entries.size() < 2)
        return;

    // Each entry's order is looked up once, before sorting: a look-up resolves the id (and may load
    // the object), which a comparison called n log n times should not repeat.
    struct Keyed
    {
        int order;
        AwakeAfterLoadQueueEntry entry;
    };
    dynamic_array<Keyed> keyed(kMemTempAlloc);
    keyed.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const AwakeAfterLoadQueueEntry entry = entries[i];
        keyed.push_back(Keyed {ScriptExecutionOrder(entry.instanceID), entry});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.order != b.order)
            return a.order < b.order;
        return a.entry.instanceID > b.entry.instanceID;
    });
    // A look-up that added scripts to this queue leaves them after the sorted ones; one that
    // emptied it leaves nothing to write back to.
    if (entries.size() < keyed.size())
        return;
    for (size_t i = 0; i < keyed.size(); ++i)
        entries[i] = keyed[i].entry;
}

void AwakeAfterLoadQueue::AwakeInQueueOrder(AwakeFromLoadMode mode)
{
    if (!CheckMainThread("AwakeAfterLoadQueue::AwakeInQueueOrder"))
        return;
    for (int queue = 0; queue < kQueueCount; ++queue)
    {
        if (queue == kScriptComponentsQueue)
            SortScriptsByExecutionOrder();
        WakeInStoredOrder(queue, mode);
    }
}

void AwakeAfterLoadQueue::Clear(int queue)
{
    if (!CheckQueueIndex("AwakeAfterLoadQueue::Clear", queue))
        return;
    m_Queues[queue].clear();
}

void AwakeAfterLoadQueue::ClearAll()
{
    for (dynamic_array<AwakeAfterLoadQueueEntry>& queue : m_Queues)
        queue.clear();
}

size_t AwakeAfterLoadQueue::GetQueueSize(int queue) const
{
    return queue >= 0 && queue < kQueueCount ? m_Queues[queue].size() : 0;
}

const AwakeAfterLoadQueueEntry* AwakeAfterLoadQueue::GetQueueEntries(int queue) const
{
    return queue >= 0 && queue < kQueueCount ? m_Queues[queue].data() : nullptr;
}

size_t AwakeAfterLoadQueue::GetQueueCapacity(int queue) const
{
    return queue >= 0 && queue < kQueueCount ? m_Queues[queue].capacity() : 0;
}

bool AwakeAfterLoadQueue::IsEmpty() const
{
    for (const dynamic_array<AwakeAfterLoadQueueEntry>& queue : m_Queues)
        if (!queue.empty())
            return false;
    return true;
}
