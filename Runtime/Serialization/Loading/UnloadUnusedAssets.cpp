/*
 * Destroys loaded objects that nothing needs any more, by mark and sweep. The collector lists the
 * loaded objects as entries, drops scene GameObjects and Transforms, marks the roots, maps the
 * remaining instance ids to entry indices and then follows references from a mark stack until it
 * is empty. What is still unmarked is deleted by id. The phases must run in the order
 * UnloadUnusedAssetsImmediate calls them, because the map and the stack hold entry indices that
 * later removals would spoil. Scripting hooks, reference readers and the kept-object provider are
 * process-wide registrations that the marking consults.
 */
#include "Runtime/Serialization/Loading/UnloadUnusedAssets.h"

#include <cstdint>
#include <functional>

#include <sparsehash/dense_hash_map>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/LabelledAllocator.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/InstanceIDHash.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/Transfer/TicksToNanoseconds.h"
#include "Runtime/Objects/ScriptingBridge.h"

namespace
{
// Hide flag 4: the object is kept loaded (DontDestroyOnLoad, editor-owned objects); always a root.
constexpr int kHideFlagKeepLoaded = 4;
// Below this greatest unmarked positive instance id, candidates are found through a dense array
// (positive ids are the persistent manager's, handed out densely from 2 upwards).
constexpr int kDenseIDArrayLimit = 64000;
// Flags of the reference pass run over objects without a fast path.
constexpr uint32_t kReferencePassFlags = 0x2002000;
// Size of the reader table and exclusive upper bound of the class ids that can be registered in
// it.
constexpr int kClassIDLimit = Object::kClassIDCount;

// Classes whose objects are marked but never followed: they reference nothing that has to stay
// (textures, meshes, script assets) or they only index assets without owning them (the tag
// manager, script mapper, asset bundles, the resource manager, preload data). The test is on the
// exact class id.
bool IsLeafClass(int classID)
{
    switch (classID)
    {
    case kTextureClassID:
    case kTexture2DClassID:
    case kMeshClassID:
    case kTagManagerClassID:
    case kRenderTextureClassID:
    case kCubemapClassID:
    case kScriptMapperClassID:
    case kMonoScriptClassID:
    case kTexture3DClassID:
    case kAssetBundleClassID:
    case kResourceManagerClassID:
    case kPreloadDataClassID:
    case kWebCamTextureClassID:
        return true;
    // A class derived from a listed one but carrying its own id lands here and is followed.
    default:
        return false;
    }
}

// Tells a registered table whose members are all null from no table at all; the getter returns
// null only for the latter.
bool s_HasScriptingHooks = false;
UnloadUnusedAssetsScriptingHooks s_ScriptingHooks;
// Indexed by exact class id. A null slot sends the object through the generic reference pass.
UnusedAssetReferenceReader s_Readers[kClassIDLimit] = {};
DontDestroyOnLoadRootsProvider s_DontDestroyOnLoadProvider = nullptr;

using IDToEntryMap = google::dense_hash_map<int, int, InstanceIDHash, std::equal_to<int>,
                                            LabelledAllocator<std::pair<const int, int>, kMemTempAlloc>>;

float NanosecondsToMilliseconds(uint64_t nanoseconds)
{
    // Goes through seconds: 2,500,000 ns becomes 0.0025 s and then 2.5 ms.
    return static_cast<float>(nanoseconds) * 1e-9f * 1000.0f;
}

// Adds up finished intervals. Milliseconds leaves out an interval that is still running, so Stop
// has to come before the reading.
class StopWatch
{
public:
    void Start() { m_Start = GetMonotonicTicks(); }
    void Stop() { m_Elapsed += TicksToNanoseconds(GetMonotonicTicks() - m_Start); }
    float Milliseconds() const { return NanosecondsToMilliseconds(m_Elapsed); }

private:
    uint64_t m_Start = 0;
    uint64_t m_Elapsed = 0;
};

} // namespace

// The marking engine. Entries are the candidates; an entry is marked at most once, and only
// unmarked entries are mapped, so an id that finds no entry is either no candidate or marked
// already and is ignored either way.
class GenericSlowGarbageCollector : public GenerateIDFunctor
{
public:
    // The reference pass is given this collector as its id functor, so each reference it visits
    // arrives in RemapInstanceID.
    explicit GenericSlowGarbageCollector(bool includeManagedHeap)
        : m_IDArray(kMemTempAlloc), m_Entries(kMemTempAlloc), m_MarkStack(kMemTempAlloc),
          m_IncludeManagedHeap(includeManagedHeap), m_ReferencePass(kReferencePassFlags, this, false)
    {
        // dense_hash_map needs its empty key before the first insertion and its deleted key before
        // any erase. Neither value can then serve as an ordinary key, which is why MarkInstanceID
        // filters both out.
        m_IDMap.set_empty_key(Object::kInstanceIDEmptyKey);
        m_IDMap.set_deleted_key(Object::kInstanceIDDeletedKey);
    }

    // Uses a remapping pass purely as a visitor: the id is marked and handed back unchanged, so
    // the object's stored references keep their values.
    int RemapInstanceID(int instanceID, uint32_t /*metaFlags*/) override
    {
        MarkInstanceID(instanceID);
        return instanceID;
    }

    void ListObjects();
    void FindRoots();
    void BuildMapping();
    void MarkRoots();
    void BeginManagedWalk();
    void EndManagedWalk();
    void Propagate();
    void CollectUnmarked(dynamic_array<int>& outAll, dynamic_array<int>& outBehaviours) const;

private:
    // Packs the class id and two flags into one word so that marking need not touch the object. A
    // persistent, marked object of class 114 has the word 0x60000072: 0x72 for the class, bit 29
    // for marked and bit 30 for persistent.
    struct Entry
    {
        static constexpr uint32_t kClassIDMask = 0xFFFu;
        static constexpr uint32_t kMarkedBit = 1u << 29;
        static constexpr uint32_t kPersistentBit = 1u << 30;

        Object* m_Object;
        uint32_t m_Word;

        int GetClassID() const { return static_cast<int>(m_Word & kClassIDMask); }
        bool IsMarked() const { return (m_Word & kMarkedBit) != 0; }
        bool IsPersistent() const { return (m_Word & kPersistentBit) != 0; }
    };

    void MarkEntry(int index);
    void MarkInstanceID(int instanceID);
    void MarkObject(Object* object)
    {
        if (object != nullptr)
            MarkInstanceID(object->GetInstanceID());
    }
    void RemoveEntry(size_t index);
    void FollowReferences(int index);
    void FollowBehaviour(Object& behaviour);
    void MarkComponentGameObject(Object& object);

    static void OnManagedBatch(ManagedObjectPtr const* entries, int count, void* userData);
    static void WalkFromManagedRoot(ManagedObjectPtr root, void* context);

    IDToEntryMap m_IDMap;
    dynamic_array<int> m_IDArray;
    dynamic_array<Entry> m_Entries;
    dynamic_array<int> m_MarkStack;
    // Non-null only between BeginManagedWalk and EndManagedWalk. FollowReferences reads it to
    // choose between the managed path and the reference pass for behaviours.
    void* m_ManagedWalk = nullptr;
    bool m_IncludeManagedHeap;
    PPtrRemapTransfer m_ReferencePass;
};

void GenericSlowGarbageCollector::ListObjects()
{
    // Every registered class derives from the root (class 0), so this lists the whole map in map
    // order.
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindAllDerivedObjectPtrs(0, &objects, false);
    m_Entries.reserve(objects.size());
    for (Object* object : objects)
    {
        uint32_t word = static_cast<uint32_t>(object->GetClassID()) & Entry::kClassIDMask;
        if (object->IsPersistent())
            word |= Entry::kPersistentBit;
        m_Entries.push_back(Entry{object, word});
    }
}

void GenericSlowGarbageCollector::RemoveEntry(size_t index)
{
    // Constant-time removal that changes the order: the last entry takes the freed index. It is
    // usable only while no stored index refers to the last entry, hence before BuildMapping.
    m_Entries[index] = m_Entries.back();
    m_Entries.pop_back();
}

// Drops scene GameObjects and Transforms, so they are neither deleted nor followed here, and marks
// the entries that live in their own right. With entries A, scene GameObject, B, the step at index
// 1 moves B there and looks at index 1 again. Indices already on the mark stack stay valid, since
// they lie below the current one and a removal touches only the current and the last entry.
void GenericSlowGarbageCollector::FindRoots()
{
    size_t i = 0;
    while (i < m_Entries.size())
    {
        const Entry& entry = m_Entries[i];
        const int classID = entry.GetClassID();
        Object* object = entry.m_Object;
        if (!entry.IsPersistent() && (classID == kGameObjectClassID || classID == kTransformClassID))
        {
            // The examined index now holds what was last, which is examined next.
            RemoveEntry(i);
            continue;
        }
        bool root;
        // A scene behaviour without a GameObject is no root unless its hide flag says so; it
        // survives only when something marked refers to it. Other scene components are roots
        // unconditionally, while persistent components fall through to the hide flag test.
        if (!entry.IsPersistent() && classID == kMonoBehaviourClassID)
        {
            // The class test has to come first: it guards the cast to Component against an object
            // that has this id but another base.
            const bool attached = IsDerivedFrom(classID, kComponentClassID) &&
                                  static_cast<Component*>(object)->GetGameObjectPtr() != nullptr;
            root = attached || (object->GetHideFlags() & kHideFlagKeepLoaded) != 0;
        }
        else if (!entry.IsPersistent() && IsDerivedFrom(classID, kComponentClassID))
            root = true;
        else if (classID == kAssetBundleClassID)
            root = true;
        else
            root = (object->GetHideFlags() & kHideFlagKeepLoaded) != 0;
        if (root)
            MarkEntry(static_cast<int>(i));
        ++i;
    }
}

// Maps the unmarked entries in two passes, because the greatest positive id decides where the
// positive ids go. Ids of zero or below go straight into the hash map in the first pass.
void GenericSlowGarbageCollector::BuildMapping()
{
    int greatestPositive = 0;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].IsMarked())
            continue;
        const int instanceID = m_Entries[i].m_Object->GetInstanceID();
        if (instanceID <= 0)
            m_IDMap[instanceID] = static_cast<int>(i);
        else if (instanceID > greatestPositive)
            greatestPositive = instanceID;
    }
    // A greatest id of 500 gives an array of 501 slots, and 63999 still gets an array, but 64000
    // sends the positive ids to the hash map. Without any positive id the array has one slot, so
    // an empty array always means hash map mode once this has run.
    const bool useArray = greatestPositive < kDenseIDArrayLimit;
    // Slots of ids that belong to no unmarked entry keep -1, which MarkInstanceID takes as not
    // found.
    if (useArray)
        m_IDArray.resize_initialized(static_cast<size_t>(greatestPositive) + 1, -1);
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].IsMarked())
            continue;
        const int instanceID = m_Entries[i].m_Object->GetInstanceID();
        if (instanceID <= 0)
            continue;
        if (useArray)
            m_IDArray[static_cast<size_t>(instanceID)] = static_cast<int>(i);
        else
            m_IDMap[instanceID] = static_cast<int>(i);
    }
}

void GenericSlowGarbageCollector::MarkEntry(int index)
{
    Entry& entry = m_Entries[static_cast<size_t>(index)];
    if (entry.IsMarked())
        return;
    // The bit is set before the entry is followed, so a cycle such as A to B to A ends when A is
    // met again, and an index enters the stack at most once.
    entry.m_Word |= Entry::kMarkedBit;
    if (!IsLeafClass(entry.GetClassID()))
        m_MarkStack.push_back(index);
}

void GenericSlowGarbageCollector::MarkInstanceID(int instanceID)
{
    // Zero is the null reference.
    if (instanceID == 0)
        return;
    int index = -1;
    if (instanceID > 0 && !m_IDArray.empty())
    {
        // An id past the end is greater than any mapped candidate, so it is ignored without a look
        // in the hash map.
        if (static_cast<size_t>(instanceID) < m_IDArray.size())
            index = m_IDArray[static_cast<size_t>(instanceID)];
    }
    else if (instanceID != Object::kInstanceIDEmptyKey && instanceID != Object::kInstanceIDDeletedKey)
    {
        IDToEntryMap::const_iterator found = m_IDMap.find(instanceID);
        if (found != m_IDMap.end())
            index = found->second;
    }
    if (index >= 0)
        MarkEntry(index);
}

// Adds the roots known by pointer or id rather than by entry: the managers and whatever the
// provider reports. It needs the finished mapping, since both go through MarkInstanceID. Empty
// manager slots are skipped by MarkObject.
void GenericSlowGarbageCollector::MarkRoots()
{
    const ManagerContext& context = GetManagerContext();
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        MarkObject(context.m_Managers[slot]);
    if (s_DontDestroyOnLoadProvider != nullptr)
    {
        dynamic_array<int> kept(kMemTempAlloc);
        s_DontDestroyOnLoadProvider(kept);
        for (int instanceID : kept)
            MarkInstanceID(instanceID);
    }
}

void GenericSlowGarbageCollector::BeginManagedWalk()
{
    // When the walk is not wanted or not available the handle stays null, and behaviours are
    // followed through a registered reader or the reference pass instead.
    if (!m_IncludeManagedHeap || !s_HasScriptingHooks || s_ScriptingHooks.beginManagedWalk == nullptr)
        return;
    m_ManagedWalk = s_ScriptingHooks.beginManagedWalk(static_cast<int>(m_Entries.size()), &OnManagedBatch, this);
    // Objects marked during this call wait on the mark stack, so the statics have to be walked
    // before Propagate drains it.
    if (m_ManagedWalk != nullptr && s_ScriptingHooks.walkFromStatics != nullptr)
        s_ScriptingHooks.walkFromStatics(m_ManagedWalk);
}

// Has to follow Propagate, which starts further walks from behaviours with the same handle. Does
// nothing when no walk was begun.
void GenericSlowGarbageCollector::EndManagedWalk()
{
    if (m_ManagedWalk == nullptr)
        return;
    if (s_ScriptingHooks.endManagedWalk != nullptr)
        s_ScriptingHooks.endManagedWalk(m_ManagedWalk);
    m_ManagedWalk = nullptr;
}

void GenericSlowGarbageCollector::OnManagedBatch(ManagedObjectPtr const* entries, int count, void* userData)
{
    GenericSlowGarbageCollector& collector = *static_cast<GenericSlowGarbageCollector*>(userData);
    for (int i = 0; i < count; ++i)
    {
        // The lowest bit of an entry is a tag, not part of the address: 0x1001 stands for the
        // object at 0x1000. A tagged object has its references run through the reference pass; an
        // untagged one yields the instance id to mark.
        const uintptr_t word = reinterpret_cast<uintptr_t>(entries[i]);
        if ((word & 1u) != 0)
        {
            if (s_ScriptingHooks.transferReportedObjectReferences != nullptr)
                s_ScriptingHooks.transferReportedObjectReferences(reinterpret_cast<ManagedObjectPtr>(word & ~uintptr_t(1)),
                                                                  collector.m_ReferencePass);
        }
        else if (s_ScriptingHooks.getWrapperInstanceID != nullptr)
            collector.MarkInstanceID(s_ScriptingHooks.getWrapperInstanceID(entries[i]));
    }
}

void GenericSlowGarbageCollector::WalkFromManagedRoot(ManagedObjectPtr root, void* context)
{
    GenericSlowGarbageCollector& collector = *static_cast<GenericSlowGarbageCollector*>(context);
    if (root != nullptr && collector.m_ManagedWalk != nullptr && s_ScriptingHooks.walkFromRoot != nullptr)
        s_ScriptingHooks.walkFromRoot(root, collector.m_ManagedWalk);
}

// Depth-first with an explicit stack, so long reference chains do not deepen the call stack. It
// terminates because a marked entry is never pushed again.
void GenericSlowGarbageCollector::Propagate()
{
    while (!m_MarkStack.empty())
    {
        const int index = m_MarkStack.back();
        m_MarkStack.pop_back();
        FollowReferences(index);
    }
}

// Keeps the owner of a persistent component, whose other components are then marked when the
// GameObject is followed. For a scene component the GameObject has no entry and the call has no
// effect.
void GenericSlowGarbageCollector::MarkComponentGameObject(Object& object)
{
    if (IsDerivedFrom(object.GetClassID(), kComponentClassID))
        MarkObject(static_cast<Component&>(object).GetGameObjectPtr());
}

// Marks the owner and the script by id, then walks the managed heap from each root the hook
// reports. The reference pass is not run on the behaviour itself.
void GenericSlowGarbageCollector::FollowBehaviour(Object& behaviour)
{
    MarkComponentGameObject(behaviour);
    if (s_ScriptingHooks.getBehaviourScriptInstanceID != nullptr)
        MarkInstanceID(s_ScriptingHooks.getBehaviourScriptInstanceID(&behaviour));
    if (s_ScriptingHooks.forEachBehaviourManagedRoot != nullptr)
        s_ScriptingHooks.forEachBehaviourManagedRoot(&behaviour, &WalkFromManagedRoot, this);
}

void GenericSlowGarbageCollector::FollowReferences(int index)
{
    // A copy: marking appends to the mark stack, never to the entries, but the copy keeps that
    // independent of the container.
    const Entry entry = m_Entries[static_cast<size_t>(index)];
    Object& object = *entry.m_Object;
    const int classID = entry.GetClassID();
    // GameObjects and Transforms are read through their accessors and return early, so a reader
    // registered for either class id is not consulted.
    if (classID == kGameObjectClassID)
    {
        GameObject& gameObject = static_cast<GameObject&>(object);
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            MarkObject(gameObject.GetComponentAtIndex(i));
        return;
    }
    if (classID == kTransformClassID)
    {
        // Owner, children and parent are all marked, so reaching one persistent Transform keeps
        // its whole hierarchy.
        Transform& transform = static_cast<Transform&>(object);
        MarkObject(transform.GetGameObjectPtr());
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            MarkObject(transform.GetChild(i));
        MarkObject(transform.GetParent());
        return;
    }
    // A behaviour is followed through the managed heap only while a walk runs and the script
    // runtime can name its script; otherwise its reference pass holds the same references.
    if (classID == kMonoBehaviourClassID && m_ManagedWalk != nullptr && s_ScriptingHooks.getBehaviourScriptInstanceID != nullptr)
    {
        FollowBehaviour(object);
        return;
    }
    // A reader replaces the reference pass completely and must report each reference that should
    // keep an object. Only the owning GameObject is marked on its behalf.
    if (UnusedAssetReferenceReader reader = s_Readers[classID])
    {
        MarkComponentGameObject(object);
        reader(object, *this);
        return;
    }
    object.RunTransfer(m_ReferencePass);
}

// Hands out ids instead of pointers, because the disable callbacks run before the deletion and may
// destroy some of these objects. The behaviour list is a subset of the full list.
void GenericSlowGarbageCollector::CollectUnmarked(dynamic_array<int>& outAll, dynamic_array<int>& outBehaviours) const
{
    for (const Entry& entry : m_Entries)
    {
        if (entry.IsMarked())
            continue;
        const int instanceID = entry.m_Object->GetInstanceID();
        outAll.push_back(instanceID);
        if (entry.GetClassID() == kMonoBehaviourClassID)
            outBehaviours.push_back(instanceID);
    }
}

// ---------------------------------------------------------------------------------------------
// Registrations

void SetUnloadUnusedAssetsScriptingHooks(const UnloadUnusedAssetsScriptingHooks* hooks)
{
    s_HasScriptingHooks = hooks != nullptr;
    // Stores a copy, so the caller's table need not outlive the call. Null clears all hooks;
    // single members may also be null and are tested before use.
    s_ScriptingHooks = hooks != nullptr ? *hooks : UnloadUnusedAssetsScriptingHooks{};
}

const UnloadUnusedAssetsScriptingHooks* GetUnloadUnusedAssetsScriptingHooks()
{
    return s_HasScriptingHooks ? &s_ScriptingHooks : nullptr;
}

void RegisterUnusedAssetReferenceReader(int classID, UnusedAssetReferenceReader reader)
{
    if (classID < 0 || classID >= kClassIDLimit)
    {
        ORVEL_ERROR("RegisterUnusedAssetReferenceReader: class id %d lies outside [0, %d); the reader is ignored",
                    classID, kClassIDLimit);
        return;
    }
    // A later registration replaces the earlier one, and a null reader brings back the reference
    // pass.
    s_Readers[classID] = reader;
}

void SetDontDestroyOnLoadRootsProvider(DontDestroyOnLoadRootsProvider provider) { s_DontDestroyOnLoadProvider = provider; }

// ---------------------------------------------------------------------------------------------
// Deletion

void AllocateObjectList(ObjectList& list, int count)
{
    // The previous pointer is overwritten, not freed, so the list must own nothing on entry. With
    // a zero or negative count it is left empty.
    list.m_Count = 0;
    list.m_Objects = nullptr;
    if (count < 0)
    {
        ORVEL_ERROR("AllocateObjectList: negative count %d; the list stays empty", count);
        return;
    }
    if (count == 0)
        return;
    list.m_Objects = static_cast<Object**>(
        MallocWithLabel(sizeof(Object*) * static_cast<size_t>(count), kDefaultMemoryAlignment, kMemBaseObject, kAllocateOptionNone, __FILE__, __LINE__));
    // Slots start out null and DeleteObjectList skips null ones, so a partly filled list can be
    // deleted too.
    for (int i = 0; i < count; ++i)
        list.m_Objects[i] = nullptr;
    list.m_Count = count;
}

// Deletes the objects through their raw pointers and then frees the array. Without a look-up by
// id, an object may appear only once and must not be destroyed by the destructor of another one in
// the list.
void DeleteObjectList(ObjectList& list)
{
    Object::LockInstanceIDMap();
    for (int i = 0; i < list.m_Count; ++i)
    {
        Object* object = list.m_Objects[i];
        if (object == nullptr)
            continue;
        Object::UnregisterBeforeDelete(object);
        Object::DeleteWithoutUnregister(object);
    }
    Object::UnlockInstanceIDMap();
    if (list.m_Objects != nullptr)
        FreeWithLabel(list.m_Objects, kMemBaseObject);
    // Resetting both fields makes a second call find nothing to delete and lets the list be
    // allocated again.
    list.m_Objects = nullptr;
    list.m_Count = 0;
}

void DeleteObjectsByInstanceID(const int* instanceIDs, int count)
{
    // Tested before the pointer, so an empty list may come with null data without raising the
    // error.
    if (count <= 0)
        return;
    if (instanceIDs == nullptr)
    {
        ORVEL_ERROR("DeleteObjectsByInstanceID: null id list; nothing is deleted");
        return;
    }
    // The lock is recursive: a destructor that destroys another object takes it again safely, and
    // the look-up right before each deletion skips whatever such a destructor has already freed.
    Object::LockInstanceIDMap();
    for (int i = 0; i < count; ++i)
    {
        Object* object = Object::IDToPointerNoLock(instanceIDs[i]);
        if (object == nullptr)
            continue;
        Object::UnregisterBeforeDelete(object);
        Object::DeleteWithoutUnregister(object);
    }
    Object::UnlockInstanceIDMap();
}

// ---------------------------------------------------------------------------------------------
// The collection

int UnloadUnusedAssetsImmediate(bool includeManagedHeap)
{
    StopWatch total;
    StopWatch findLiveObjects;
    StopWatch createObjectMapping;
    StopWatch markObjects;
    StopWatch deleteObjects;

    total.Start();
    // Baseline both for the check that marking loaded nothing and for the number of destroyed
    // objects.
    const int objectsBefore = Object::GetLoadedObjectCount();
    int destroyed = 0;
    {
        // The scope releases the collector's temporary containers before the serialized files are
        // unloaded.
        GenericSlowGarbageCollector collector(includeManagedHeap);

        findLiveObjects.Start();
        collector.ListObjects();
        collector.FindRoots();
        findLiveObjects.Stop();

        createObjectMapping.Start();
        collector.BuildMapping();
        createObjectMapping.Stop();

        markObjects.Start();
        collector.MarkRoots();
        collector.BeginManagedWalk();
        collector.Propagate();
        collector.EndManagedWalk();
        markObjects.Stop();

        // An object loaded while marking has no entry, so it was neither marked nor followed. The
        // mismatch is only reported; the collection goes on.
        if (Object::GetLoadedObjectCount() != objectsBefore)
            ORVEL_ERROR(
                "UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");

        deleteObjects.Start();
        dynamic_array<int> unused(kMemTempAlloc);
        dynamic_array<int> behaviours(kMemTempAlloc);
        collector.CollectUnmarked(unused, behaviours);
        const UnloadUnusedAssetsScriptingHooks* hooks = GetUnloadUnusedAssetsScriptingHooks();
        if (hooks != nullptr && hooks->callDisableBeforeUnload != nullptr)
        {
            for (int instanceID : behaviours)
            {
                // An earlier behaviour's OnDisable may have destroyed this one.
                if (Object* behaviour = Object::IDToPointer(instanceID))
                    hooks->callDisableBeforeUnload(behaviour);
            }
        }
        DeleteObjectsByInstanceID(unused.data(), static_cast<int>(unused.size()));
        // Taken as a difference, so objects destroyed by a disable callback or by another object's
        // destructor count as well: 1000 before and 940 after gives 60.
        destroyed = objectsBefore - Object::GetLoadedObjectCount();
        deleteObjects.Stop();
    }

    // Runs after the deletion, so the manager decides with the unused objects already gone. This
    // time is part of the total but of none of the four phases, whose sum is therefore smaller.
    if (PersistentManager* persistentManager = GetPersistentManager())
        persistentManager->UnloadUnusedSerializedFiles();
    total.Stop();

    PrintToConsole("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", destroyed,
                   Object::GetLoadedObjectCount());
    PrintToConsole("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
                   total.Milliseconds(), findLiveObjects.Milliseconds(), createObjectMapping.Milliseconds(),
                   markObjects.Milliseconds(), deleteObjects.Milliseconds());
    return destroyed;
}
