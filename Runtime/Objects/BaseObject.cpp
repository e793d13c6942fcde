/*
 * Gives engine objects their identity and lifetime: it packs label, flags and class bits into a
 * header word, hands out run-time instance ids, and finds, lists and deletes objects through one
 * map from id to pointer. An object is constructed, then registered under an id, and on deletion
 * it notifies its event callbacks, leaves the map, is destructed and has its memory freed under
 * the label in its header. The map, the id counter and the event node pool are shared static
 * state, and StaticInitialize and the pool callback must run before objects are registered or
 * events added. One mutex guards registration and deletion, while functions ending in NoLock leave
 * the locking to the caller. Ids missing from the map may be resolved through the persistent
 * manager's hooks, each of which is optional.
 */
#include "Runtime/Objects/BaseObject.h"

#include <algorithm>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/MemoryPool.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Services/PersistentManagerHooks.h"
#include "Runtime/Objects/ScriptingBridge.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

// One link of an object's singly linked callback list. Nodes are raw pool blocks filled by
// assignment in AddEvent and returned without a destructor call, so the fields must stay trivial
// and together fit the block size given in CreateEventPool.
struct Object::EventNode
{
    ObjectEventCallback callback;
    EventNode* next;
    void* userData;
};

namespace
{
// Null before StaticInitialize and after StaticDestroy; the functions below test it for that
// reason. It stores plain pointers and does not own the objects.
InstanceIDMap* s_InstanceIDMap = nullptr;
// Holds the last run-time id handed out, not the next one: it is lowered first and then used.
int s_RunTimeInstanceIDCounter = Object::kFirstRunTimeInstanceIDCounter;
bool s_DisableImmediateDestroy = false;
MemoryPool* s_EventPool = nullptr;

// Made on first use rather than as a plain static: static initialisers of other translation units
// may lock it before this one's would have run.
Mutex& GetObjectMutex()
{
    static Mutex s_ObjectMutex;
    return s_ObjectMutex;
}

// The pool of event nodes: one node is three pointers, so the blocks are 24 bytes here (the nodes
// of a 32-bit build are 12).
void CreateEventPool()
{
    if (s_EventPool == nullptr)
        s_EventPool = ORVEL_NEW(kMemManager, MemoryPool)(true, "EventManager", static_cast<int>(3 * sizeof(void*)), 4096,
                                                         kMemPoolAlloc);
}

void DestroyEventPool()
{
    // The null left behind is what AddEvent, RemoveEvent and UnregisterBeforeDelete test before
    // they touch the pool.
    ORVEL_DELETE(s_EventPool, kMemManager);
    s_EventPool = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_EventPoolCallbacks(CreateEventPool, DestroyEventPool, 0);
RegisterRuntimeInitializeAndCleanup s_ObjectStaticCallbacks(Object::StaticInitialize, Object::StaticDestroy, 0);

// Used on the insert path, where a missing map is reported as an error; look-ups through FindInMap
// treat the same state as a plain miss.
bool MapReady(const char* operation)
{
    if (s_InstanceIDMap != nullptr)
        return true;
    ORVEL_ERROR("%s: the object statics are not initialised", operation);
    return false;
}

// Takes no lock itself. Zero means no object, and the reserved keys mark free and erased buckets
// in the map, so neither is looked up.
Object* FindInMap(int instanceID)
{
    if (s_InstanceIDMap == nullptr || instanceID == 0 || IsReservedInstanceIDMapKey(instanceID))
        return nullptr;
    InstanceIDMap::const_iterator found = s_InstanceIDMap->find(instanceID);
    return found != s_InstanceIDMap->end() ? found->second : nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The map

InstanceIDMap* CreateInstanceIDMap()
{
    // dense_hash_map sizes itself for an expected element count, keeping the load below one half;
    // one element fewer than half the buckets asks for exactly kInstanceIDMapInitialBuckets.
    InstanceIDMap* map = ORVEL_NEW(kMemBaseObject, InstanceIDMap)(Object::kInstanceIDMapInitialBuckets / 2 - 1);
    // dense_hash_map needs its empty key before the first insertion and its deleted key before the
    // first erase. Neither value can then serve as an instance id, which is why callers screen ids
    // with IsReservedInstanceIDMapKey.
    map->set_empty_key(Object::kInstanceIDEmptyKey);
    map->set_deleted_key(Object::kInstanceIDDeletedKey);
    return map;
}

void DestroyInstanceIDMap(InstanceIDMap* map) { ORVEL_DELETE(map, kMemBaseObject); }

InstanceIDMap* GetInstanceIDMap() { return s_InstanceIDMap; }

// A second call does nothing, so the live map is not replaced. The class registry is created
// before the map and, in StaticDestroy, destroyed after it.
void Object::StaticInitialize()
{
    if (s_InstanceIDMap != nullptr)
        return;
    CreateClassRegistry();
    s_InstanceIDMap = CreateInstanceIDMap();
}

// Frees the map only; objects still entered in it are not deleted.
void Object::StaticDestroy()
{
    DestroyInstanceIDMap(s_InstanceIDMap);
    s_InstanceIDMap = nullptr;
    DestroyClassRegistry();
}

bool Object::IsStaticInitialized() { return s_InstanceIDMap != nullptr; }

// Exposes the mutex so that a caller can hold it across several NoLock calls.
void Object::LockInstanceIDMap() { GetObjectMutex().Lock(); }
void Object::UnlockInstanceIDMap() { GetObjectMutex().Unlock(); }

// ---------------------------------------------------------------------------------------------
// Header

void* AllocateObjectMemory(size_t size, MemoryLabel label)
{
    return MallocWithLabel(size, kDefaultMemoryAlignment, label, kAllocateOptionNone, __FILE__, __LINE__);
}

// Fills in the header word but does not register the object; an id and the class bits come later.
// With 13 label bits the largest label is 8191, and 8192 would be masked to 0, hence the range
// check.
Object::Object(MemoryLabel label, ObjectCreationMode mode)
{
    // A label id that does not fit the header's 13 bits would be freed under a truncated label;
    // such an object is accounted under Default instead (the free still finds its owner).
    if (label < 0 || static_cast<uint32_t>(label) > kMemLabelMask)
    {
        ORVEL_ERROR("Object: memory label %d does not fit the object header; the object is accounted under Default",
                    label);
        label = kMemDefault;
    }
    // A plain assignment, so all other header bits start at zero; the heap-owned bit has to be
    // added after it.
    m_Flags = static_cast<uint32_t>(label) & kMemLabelMask;
    // The heap-owned bit: the label's allocator knows this address as one of its blocks. The
    // allocators' block record alone answers for any address, so ownership is checked as well, to
    // keep objects built in place elsewhere (in a test's stack frame, inside another block) out.
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(label);
    if (allocator != nullptr && allocator->GetBlockRecord(this) != nullptr && allocator->Contains(this))
        m_Flags |= kIsHeapBlockBit;
}

// Cuts the tie to the scripting wrapper so that it does not keep a pointer to a dead object. The
// map entry and the event list are not handled here: UnregisterBeforeDelete must have run first.
Object::~Object()
{
    if (m_CachedScriptingObject != nullptr)
        SetCachedScriptingObject(nullptr);
}

void Object::SetHideFlags(int flags)
{
    // Keeps four bits of the argument and leaves the rest of the header alone: flags 0x13 stores
    // 3.
    m_Flags = (m_Flags & ~kHideFlagsMask) | ((static_cast<uint32_t>(flags) & 0xFu) << kHideFlagsShift);
}

void Object::SetIsPersistent(bool persistent)
{
    if (persistent)
        m_Flags |= kPersistentBit;
    else
        m_Flags &= ~kPersistentBit;
}

// Called when the object is registered rather than from the constructor. Class ids wider than the
// field are cut by the mask, so they cannot spill into neighbouring bits.
void Object::StoreClassIDBits()
{
    const uint32_t classID = static_cast<uint32_t>(GetClassIDVirtual());
    m_Flags = (m_Flags & ~kClassIDMask) | ((classID << kClassIDShift) & kClassIDMask);
}

// Caches the wrapper together with a pinned GC handle; null clears both. The raw pointer is usable
// only while the pin keeps the collector from moving or freeing the wrapper.
void Object::SetCachedScriptingObject(ScriptingObjectPtr object)
{
    const ScriptingBridge* bridge = GetScriptingBridge();
    if (object != nullptr)
    {
        // Setting the same wrapper again must not take a second pin, as only one handle is stored
        // and the first could then not be freed.
        if (m_CachedScriptingObject == object)
            return;
        // A different wrapper replaces the old one, whose pin must not outlive the cache entry.
        if (m_CachedScriptingObject != nullptr)
            SetCachedScriptingObject(nullptr);
        // Without a bridge or its pin function the wrapper is still cached, with handle 0 meaning
        // that there is no pin to free.
        m_ScriptingGCHandle = bridge != nullptr && bridge->gcHandleNewPinned != nullptr ? bridge->gcHandleNewPinned(object) : 0;
        m_CachedScriptingObject = object;
        return;
    }
    if (m_CachedScriptingObject == nullptr)
        return;
    // The wrapper's back pointer is cleared while the pin still holds; once the handle is freed,
    // the cached address may go stale.
    if (bridge != nullptr && bridge->setWrapperNativeObject != nullptr)
        bridge->setWrapperNativeObject(m_CachedScriptingObject, nullptr);
    if (bridge != nullptr && bridge->gcHandleFree != nullptr && m_ScriptingGCHandle != 0)
        bridge->gcHandleFree(m_ScriptingGCHandle);
    m_ScriptingGCHandle = 0;
    m_CachedScriptingObject = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Events

void Object::AddEvent(ObjectEventCallback callback, void* userData)
{
    if (callback == nullptr)
    {
        ORVEL_ERROR_OBJECT(m_InstanceID, "Object::AddEvent: the callback is null");
        return;
    }
    if (s_EventPool == nullptr)
    {
        ORVEL_ERROR_OBJECT(m_InstanceID, "Object::AddEvent: the event pool is not initialised");
        return;
    }
    // The block comes back without a constructor call, so all three fields have to be set below.
    EventNode* node = static_cast<EventNode*>(s_EventPool->Allocate());
    if (node == nullptr)
        return;
    node->callback = callback;
    node->userData = userData;
    // Added at the head, so the newest callback runs first: adding A, B, C invokes C, B, A.
    // Duplicates are not checked; a pair added twice is called twice and needs two removals.
    node->next = m_EventList;
    m_EventList = node;
}

void Object::RemoveEvent(ObjectEventCallback callback, void* userData)
{
    // link addresses the pointer that leads to the current node, either m_EventList or the
    // previous node's next, so removing the head needs no special case. Only the newest match is
    // removed, and no match is not an error.
    for (EventNode** link = &m_EventList; *link != nullptr; link = &(*link)->next)
    {
        EventNode* node = *link;
        if (node->callback == callback && node->userData == userData)
        {
            *link = node->next;
            if (s_EventPool != nullptr)
                s_EventPool->Deallocate(node);
            return;
        }
    }
}

bool Object::HasEvent(ObjectEventCallback callback, void* userData) const
{
    for (const EventNode* node = m_EventList; node != nullptr; node = node->next)
        if (node->callback == callback && node->userData == userData)
            return true;
    return false;
}

void Object::InvokeEvent(int eventKind)
{
    EventNode* node = m_EventList;
    while (node != nullptr)
    {
        // Read before the call because the callback may remove its own registration, which returns
        // this node to the pool. Callbacks added during the walk go to the head and are not
        // visited in this pass.
        EventNode* next = node->next;
        node->callback(node->userData, this, eventKind);
        node = next;
    }
}

// ---------------------------------------------------------------------------------------------
// Registration

Object* Object::AssignRunTimeIDAndInsertNoLock(Object* object)
{
    // Steps of two keep the parity of the starting value: from -10 the next ids would be -12 and
    // -14. Odd values are not instance ids, as ReportOddLinkInstanceID states. The caller must
    // hold the object mutex, since the counter is shared.
    s_RunTimeInstanceIDCounter -= 2;
    object->m_InstanceID = s_RunTimeInstanceIDCounter;
    // The class bits are set before the object can be found through the map.
    object->StoreClassIDBits();
    InsertInstanceIDNoLock(object);
    return object;
}

// Returns the object it was given, also when it already had an id. An object whose id is not
// entered in the map for it, for instance because another object holds that id, gets a fresh one.
Object* Object::AllocateAndAssignInstanceID(Object* object)
{
    if (object == nullptr)
    {
        ORVEL_ERROR("Object::AllocateAndAssignInstanceID: the object is null");
        return nullptr;
    }
    Mutex::AutoLock lock(GetObjectMutex());
    // An object already entered under its id keeps it: a second id would leave the first entry
    // pointing at the object after it is destroyed.
    if (object->m_InstanceID != 0 && IDToPointerNoLock(object->m_InstanceID) == object)
    {
        ORVEL_ERROR("Object::AllocateAndAssignInstanceID: the object already has the instance id %d",
                    object->m_InstanceID);
        return object;
    }
    return AssignRunTimeIDAndInsertNoLock(object);
}

void Object::InsertInstanceIDNoLock(Object* object)
{
    if (object == nullptr || !MapReady("Object::InsertInstanceID"))
        return;
    const int instanceID = object->m_InstanceID;
    if (instanceID == 0 || IsReservedInstanceIDMapKey(instanceID))
    {
        ORVEL_ERROR("Object::InsertInstanceID: %d is not a valid instance id", instanceID);
        return;
    }
    // insert leaves an existing entry in place, so when the id is taken the first object keeps it
    // and this one stays out of the map while still carrying the number. UnregisterBeforeDelete
    // allows for that case.
    s_InstanceIDMap->insert(InstanceIDMap::value_type(instanceID, object));
}

void Object::InsertInstanceID(Object* object)
{
    Mutex::AutoLock lock(GetObjectMutex());
    InsertInstanceIDNoLock(object);
}

// The object must already carry its id. No lock is taken here, although the name lacks the NoLock
// suffix.
void Object::SetClassIDAndInsertInstanceID(Object* object)
{
    if (object == nullptr)
        return;
    object->StoreClassIDBits();
    InsertInstanceIDNoLock(object);
}

void Object::ReserveInstanceIDRange()
{
    Mutex::AutoLock lock(GetObjectMutex());
    // The counter may only move down; raising it would hand out ids already in use. If the
    // reserved mark were -1000, a counter at -50 would jump to -1000 and give -1002 next, while
    // one at -1200 would stay.
    if (s_RunTimeInstanceIDCounter > kReservedRunTimeInstanceIDCounter)
        s_RunTimeInstanceIDCounter = kReservedRunTimeInstanceIDCounter;
}

int Object::GetRunTimeInstanceIDCounter() { return s_RunTimeInstanceIDCounter; }

// ---------------------------------------------------------------------------------------------
// Look-up

Object* Object::IDToPointerNoLock(int instanceID) { return FindInMap(instanceID); }

Object* Object::IDToPointer(int instanceID)
{
    Mutex::AutoLock lock(GetObjectMutex());
    return FindInMap(instanceID);
}

// Ids of zero or below are not passed to the hook; for them, or without a hook, the result is
// null.
Object* ReadObjectFromPersistentManager(int instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    const PersistentManagerHooks* hooks = GetPersistentManagerHooks();
    return hooks != nullptr && hooks->readObject != nullptr ? hooks->readObject(instanceID) : nullptr;
}

// Looks in the map first and then asks the persistent manager to read the object. The main thread
// searches without the mutex and uses readObject; other threads search under it and use
// readObjectThreaded, after the mutex has been released. A negative id that is not in the map
// gives null on both paths.
Object* Object::IDToPointerThreadSafe(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Thread::CurrentThreadIsMainThread())
    {
        Object* object = FindInMap(instanceID);
        return object != nullptr ? object : ReadObjectFromPersistentManager(instanceID);
    }
    Object* object = IDToPointer(instanceID);
    if (object != nullptr || instanceID < 0)
        return object;
    const PersistentManagerHooks* hooks = GetPersistentManagerHooks();
    return hooks != nullptr && hooks->readObjectThreaded != nullptr ? hooks->readObjectThreaded(instanceID) : nullptr;
}

// True for an object in the map and also for one that the persistent manager reports as available,
// so a true result does not mean that the pointer look-up will hit the map.
bool Object::IsInstanceIDAvailable(int instanceID)
{
    if (FindInMap(instanceID) != nullptr)
        return true;
    const PersistentManagerHooks* hooks = GetPersistentManagerHooks();
    return hooks != nullptr && hooks->isObjectAvailable != nullptr && hooks->isObjectAvailable(instanceID);
}

// Blanks the ids that are in the map and leaves the others at their positions: with only 8 loaded,
// {4, 8, 10} becomes {4, 0, 10}.
void Object::ZeroLoadedInstanceIDs(int* ids, int count)
{
    if (ids == nullptr || count <= 0 || s_InstanceIDMap == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        if (ids[i] != 0 && !IsReservedInstanceIDMapKey(ids[i]) && s_InstanceIDMap->find(ids[i]) != s_InstanceIDMap->end())
            ids[i] = 0;
}

void InstanceIDToFileIDAndPathID(int instanceID, int& outFileID, int& outPathID)
{
    // Cleared first so that the caller gets 0 and 0, not stale values, when no hook is installed.
    outFileID = 0;
    outPathID = 0;
    const PersistentManagerHooks* hooks = GetPersistentManagerHooks();
    if (hooks != nullptr && hooks->instanceIDToFileIDAndPathID != nullptr)
        hooks->instanceIDToFileIDAndPathID(instanceID, outFileID, outPathID);
}

int FileIDAndPathIDToInstanceID(int fileID, int pathID)
{
    const PersistentManagerHooks* hooks = GetPersistentManagerHooks();
    return hooks != nullptr && hooks->fileIDAndPathIDToInstanceID != nullptr ? hooks->fileIDAndPathIDToInstanceID(fileID, pathID) : 0;
}

// Scans the whole map, appends matching ids and returns how many matched; with a null outIDs it
// only counts. No lock is taken here.
int Object::FindAllDerivedObjects(int classID, dynamic_array<int>* outIDs, bool sort)
{
    if (s_InstanceIDMap == nullptr)
        return 0;
    const size_t firstNew = outIDs != nullptr ? outIDs->size() : 0;
    int count = 0;
    for (InstanceIDMap::const_iterator it = s_InstanceIDMap->begin(); it != s_InstanceIDMap->end(); ++it)
    {
        if (it->second == nullptr || !IsDerivedFrom(it->second->GetClassID(), classID))
            continue;
        ++count;
        if (outIDs != nullptr)
            outIDs->push_back(it->first);
    }
    // Only the appended part is sorted, so earlier contents keep their place: an array of 3 ids
    // with 2 matches grows to 5, and just the last two are ordered. Unsorted results come in hash
    // order.
    if (outIDs != nullptr && sort && count > 0)
        std::sort(outIDs->begin() + firstNew, outIDs->end());
    return count;
}

int Object::FindAllDerivedObjectPtrs(int classID, dynamic_array<Object*>* outObjects, bool sort)
{
    if (s_InstanceIDMap == nullptr)
        return 0;
    const size_t firstNew = outObjects != nullptr ? outObjects->size() : 0;
    int count = 0;
    for (InstanceIDMap::const_iterator it = s_InstanceIDMap->begin(); it != s_InstanceIDMap->end(); ++it)
    {
        if (it->second == nullptr || !IsDerivedFrom(it->second->GetClassID(), classID))
            continue;
        ++count;
        if (outObjects != nullptr)
            outObjects->push_back(it->second);
    }
    // Ordered by instance id, not by address, so the order does not depend on where the objects
    // were allocated.
    if (outObjects != nullptr && sort && count > 0)
        std::sort(outObjects->begin() + firstNew, outObjects->end(),
                  [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    return count;
}

int Object::GetLoadedObjectCount() { return s_InstanceIDMap != nullptr ? static_cast<int>(s_InstanceIDMap->size()) : 0; }

// ---------------------------------------------------------------------------------------------
// Destruction

void Object::DestroySingleObject(Object* object)
{
    if (object == nullptr)
        return;
    // This has to precede the deletion, which clears the instance id that the hook needs. It also
    // runs before the mutex is taken.
    if (object->IsPersistent())
    {
        const PersistentManagerHooks* hooks = GetPersistentManagerHooks();
        if (hooks != nullptr && hooks->makeObjectUnpersistent != nullptr)
            hooks->makeObjectUnpersistent(object->m_InstanceID, 1);
    }
    Mutex::AutoLock lock(GetObjectMutex());
    DeleteObjectNoLock(object);
}

void Object::DestroyByInstanceID(int instanceID)
{
    const PersistentManagerHooks* hooks = GetPersistentManagerHooks();
    // Called whether or not the object is loaded, as only the id is known here. If the map then
    // has no entry, the null pointer makes the deletion a no-op.
    if (hooks != nullptr && hooks->makeObjectUnpersistent != nullptr)
        hooks->makeObjectUnpersistent(instanceID, 0);
    DeleteObjectLocked(IDToPointer(instanceID));
}

void Object::DeleteObjectLocked(Object* object)
{
    if (object == nullptr)
        return;
    Mutex::AutoLock lock(GetObjectMutex());
    DeleteObjectNoLock(object);
}

// The caller holds the object mutex, so destruction callbacks run with it held. The object must be
// a heap block, because its memory is freed at the end.
void Object::DeleteObjectNoLock(Object* object)
{
    if (object == nullptr)
        return;
    UnregisterBeforeDelete(object);
    DeleteWithoutUnregister(object);
}

void Object::UnregisterBeforeDelete(Object* object)
{
    if (object == nullptr)
        return;
    if (object->m_EventList != nullptr)
    {
        // Callbacks run while the object is still whole, has its id and is in the map.
        object->InvokeEvent(kEventDestroyed);
        // The head is read again after the callbacks, since they may have added or removed nodes.
        EventNode* node = object->m_EventList;
        while (node != nullptr && s_EventPool != nullptr)
        {
            EventNode* next = node->next;
            s_EventPool->Deallocate(node);
            node = next;
        }
        object->m_EventList = nullptr;
    }
    // Only the object's own entry goes: an object that was refused a duplicate id must not take the
    // entry of the object that holds the id.
    const int instanceID = object->m_InstanceID;
    if (s_InstanceIDMap != nullptr && instanceID != 0 && !IsReservedInstanceIDMapKey(instanceID))
    {
        InstanceIDMap::iterator found = s_InstanceIDMap->find(instanceID);
        if (found != s_InstanceIDMap->end() && found->second == object)
            s_InstanceIDMap->erase(found);
    }
    object->m_InstanceID = 0;
}

// Expects UnregisterBeforeDelete to have run; otherwise the map would keep a pointer to freed
// memory.
void Object::DeleteWithoutUnregister(Object* object)
{
    if (object == nullptr)
        return;
    // The label is read first: the destructor may leave the header in any state.
    const MemoryLabel label = object->GetMemoryLabel();
    object->~Object();
    FreeWithLabel(object, label);
}

void Object::SetDisableImmediateDestroy(bool disable) { s_DisableImmediateDestroy = disable; }
bool Object::GetDisableImmediateDestroy() { return s_DisableImmediateDestroy; }

// ---------------------------------------------------------------------------------------------
// References

Object* DereferenceInstanceID(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // Same order as the main-thread path of IDToPointerThreadSafe: the map without a lock, then a
    // read for positive ids.
    Object* object = FindInMap(instanceID);
    return object != nullptr ? object : ReadObjectFromPersistentManager(instanceID);
}

// Only logs; it is given the number and not the link itself.
void ReportOddLinkInstanceID(int instanceID)
{
    ORVEL_ERROR("PointerOrID: %d is not an instance id (instance ids are even); the link is cleared", instanceID);
}

// The base class transfers no fields of its own, so writing, reading and reference remapping have
// nothing to do here.
void Object::RunTransfer(BinaryWriteTransfer&) {}
void Object::RunTransfer(BinaryReadTransfer&) {}
void Object::RunTransfer(PPtrRemapTransfer&) {}
void Object::RunTransfer(TypeTreeBuildTransfer& transfer)
{
    // A type tree needs a root even without fields, so one "Base" entry is opened under the
    // object's class name and closed again. The two calls must stay paired.
    transfer.BeginField("Base", GetClassName(this), this, 0);
    transfer.EndField();
}
