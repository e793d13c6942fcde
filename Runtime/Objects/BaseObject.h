#pragma once
// Object: the root of every engine class. It gives an object its identity (the instance id), one
// packed flag word (memory label, heap-owned bit, hide flags, persistent bit, class id), a list of
// event callbacks and the cached managed wrapper that scripts see.
//
// Every registered object is entered in one process-wide map from instance id to object, guarded by
// one recursive mutex. Writes to the map happen on the main thread; other threads only read it, and
// only under the mutex. Objects are destroyed only through the functions below: the event callbacks
// with kind kEventDestroyed, removal from the map, the destructor, then the free under the object's
// own label.
//
// Instance ids: objects made at run time take negative even ids from a counter that starts at -10
// and steps by -2 before each use (-12, -14, ...); once ReserveInstanceIDRange has run they
// continue below -10000. Positive ids belong to objects of serialized files and are handed out by
// the persistent manager. 0 means "no object"; -1 and -2 are the map's reserved keys and are never
// an object's id.

#include <cstddef>
#include <cstdint>
#include <new>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Serialization/Transfer/TransferDeclaration.h"

template <class T> class dynamic_array;
struct ClassInfo;

// An opaque managed object (a wrapper of the script runtime); only the script bridge looks inside.
using ScriptingObjectPtr = void*;
// A garbage-collector handle of the script runtime; 0 is none.
using ScriptingGCHandle = uint32_t;

// The argument of an object's after-load step: how the object came to be.
enum AwakeFromLoadMode : int
{
    kAwakeMadeFromCode = 0,
    kAwakeReadOnMainThread = 1,
    kAwakeIntegratedAfterThreadedRead = 3,
    kAwakeClonedOrAddedFromCode = 4,
    kAwakeActivated = 8,
};

// How Object::Produce registers what it makes.
enum ObjectCreationMode : int
{
    // On the main thread: registered in the id map under the object mutex.
    kCreationModeMainThread = 0,
    // On a loading thread: an object given an id is left out of the map until the main thread
    // integrates it.
    kCreationModeLoadingThread = 1,
    // By a caller that already holds the object mutex: registered without taking it.
    kCreationModeLockHeld = 2,
};

// Event kinds delivered to an object's event callbacks.
enum ObjectEventKind : int
{
    kEventBecameVisible = 0,
    kEventBecameInvisible = 1,
    kEventDestroyed = 2,
    kEventAnimatorDeactivated = 3,
};

// The members every engine class declares alike, from its name and its Super (the class whose
// registration and field transfer run before its own):
//     kClassID            its id, k<ClassName>ClassID of ClassIDs.h
//     kClassName          its registered name, the class's own name
//     Super
//     GetClassIDVirtual   the override that answers kClassID
//     RegisterClass       registers Super when needed, then the class (defined in the class's .cpp)
//     RegisterClassID     the registration stub that enters the class's set-up callbacks
// In the class:
//     DECLARE_OBJECT_CLASS(GameObject, EditorExtension)
// The macro opens with "public:" and leaves the access public, so it goes at the head of the
// class's public part. A class that has no set-up entry of its own (its first derived class
// registers it) declares the same without the stub: DECLARE_OBJECT_CLASS_WITHOUT_STUB.
#define DECLARE_OBJECT_CLASS_WITHOUT_STUB(ClassName, SuperName)                                                        \
public:                                                                                                                \
    static constexpr int kClassID = k##ClassName##ClassID;                                                             \
    static constexpr const char* kClassName = #ClassName;                                                              \
    using Super = SuperName;                                                                                           \
    int GetClassIDVirtual() const override { return kClassID; }                                                        \
    static void RegisterClass();

#define DECLARE_OBJECT_CLASS(ClassName, SuperName)                                                                     \
    DECLARE_OBJECT_CLASS_WITHOUT_STUB(ClassName, SuperName)                                                            \
    static void RegisterClassID();

class Object;
using ObjectEventCallback = void (*)(void* userData, Object* sender, int eventKind);
// A class factory: allocates the class's size under the label with 16-byte alignment and
// constructs the object with the label; abstract classes register one that gives null.
using ObjectFactory = Object* (*)(MemoryLabel label, ObjectCreationMode mode);
using ClassCallback = void (*)();

class Object
{
public:
    static constexpr const char* kClassName = "Object";
    static constexpr int kInstanceIDEmptyKey = -1;
    static constexpr int kInstanceIDDeletedKey = -2;
    static constexpr int kFirstRunTimeInstanceIDCounter = -10;
    static constexpr int kReservedRunTimeInstanceIDCounter = -10000;
    static constexpr int kInstanceIDMapInitialBuckets = 0x20000;

    // Flag-word layout.
    static constexpr uint32_t kMemLabelBits = 13;
    static constexpr uint32_t kMemLabelMask = (1u << kMemLabelBits) - 1;
    static constexpr uint32_t kIsHeapBlockBit = 1u << 13;
    static constexpr uint32_t kHideFlagsShift = 15;
    static constexpr uint32_t kHideFlagsMask = 0xFu << kHideFlagsShift;
    static constexpr uint32_t kPersistentBit = 1u << 19;
    static constexpr uint32_t kClassIDShift = 20;
    static constexpr uint32_t kClassIDMask = 0xFFFu << kClassIDShift;

    // The class count of the derived-from matrix: every class id lies in [0, kClassIDCount).
    static constexpr int kClassIDCount = 236;

    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // --- Virtual interface (order matters: subclasses append after the transfers) ---
    virtual ~Object();
    virtual bool ReleaseDeviceResources() { return false; }
    virtual void AwakeAfterLoad(AwakeFromLoadMode /*mode*/) {}
    virtual void AwakeAfterLoadThreaded() {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void ResetFittedToObject() {}
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* /*name*/) {}
    // True for texture classes, meshes, the tag manager, asset bundles, preload data, the resource
    // manager, script assets and the script mapper; nothing in this build consults it.
    virtual bool IsClassQueryFlagSet() const { return false; }
    // Stores the low 4 bits of flags as the hide flags.
    virtual void SetHideFlags(int flags);
    virtual int64_t GetMemoryUsage() const { return 0; }
    virtual int GetClassIDVirtual() const { return 0; }
    virtual bool IsScriptComponent() const { return false; }
    // The four transfer passes; each class runs its one field transfer (base class's first) in all.
    // The root's own runs describe no fields; its type-tree run opens the "Base" node named after
    // the object's class, so a class without fields of its own needs no overrides.
    virtual void RunTransfer(BinaryWriteTransfer& transfer);
    virtual void RunTransfer(BinaryReadTransfer& transfer);
    virtual void RunTransfer(PPtrRemapTransfer& transfer);
    virtual void RunTransfer(TypeTreeBuildTransfer& transfer);
    // The root's field transfer, which every class's transfer calls first: no fields.
    template <class TransferFunction>
    void Transfer(TransferFunction&)
    {
    }

    // --- Header ---
    int GetInstanceID() const { return m_InstanceID; }
    MemoryLabel GetMemoryLabel() const { return static_cast<MemoryLabel>(m_Flags & kMemLabelMask); }
    bool IsHeapBlock() const { return (m_Flags & kIsHeapBlockBit) != 0; }
    int GetClassID() const { return static_cast<int>((m_Flags & kClassIDMask) >> kClassIDShift); }
    int GetHideFlags() const { return static_cast<int>((m_Flags & kHideFlagsMask) >> kHideFlagsShift); }
    bool IsPersistent() const { return (m_Flags & kPersistentBit) != 0; }
    // Only the persistent manager calls this.
    void SetIsPersistent(bool persistent);
    uint32_t GetFlagWord() const { return m_Flags; }

    // With an object: pins it through the script bridge and caches it. With null: clears the
    // wrapper's pointer back to this object, frees the pin and forgets both. Without a registered
    // script bridge the object is cached unpinned (handle 0) and nothing is called.
    void SetCachedScriptingObject(ScriptingObjectPtr object);
    ScriptingObjectPtr GetCachedScriptingObject() const { return m_CachedScriptingObject; }
    ScriptingGCHandle GetScriptingGCHandle() const { return m_ScriptingGCHandle; }

    // --- Events (the object's own list; main thread, no locking) ---
    void AddEvent(ObjectEventCallback callback, void* userData);
    // Removes the first node whose callback and user data both match; no match does nothing.
    void RemoveEvent(ObjectEventCallback callback, void* userData);
    bool HasEvent(ObjectEventCallback callback, void* userData) const;
    // Calls every callback head first; the next node is read before each call, so a callback may
    // remove its own node.
    void InvokeEvent(int eventKind);

    // --- Registration ---
    // Under the object mutex: the next run-time id, the class id bits, and the map entry.
    static Object* AllocateAndAssignInstanceID(Object* object);
    // The caller holds the mutex. An id already in the map keeps its old entry; ids 0, -1 and -2
    // are refused with an error.
    static void InsertInstanceIDNoLock(Object* object);
    static void InsertInstanceID(Object* object);
    static void SetClassIDAndInsertInstanceID(Object* object);
    // Moves the run-time counter to -10000 unless it is already there or below.
    static void ReserveInstanceIDRange();
    static int GetRunTimeInstanceIDCounter();

    // --- Look-up ---
    static Object* IDToPointerNoLock(int instanceID);
    static Object* IDToPointer(int instanceID);
    // On the main thread the lock-free dereference; elsewhere the map under the mutex, then the
    // persistent manager's threaded read.
    static Object* IDToPointerThreadSafe(int instanceID);
    static bool IsInstanceIDAvailable(int instanceID);
    // Sets to 0 every id of the array that the map holds. Does not lock.
    static void ZeroLoadedInstanceIDs(int* ids, int count);
    // Walks the whole map (main thread, no lock). The out list may be null to count only; with sort
    // the result comes out by ascending instance id.
    static int FindAllDerivedObjects(int classID, dynamic_array<int>* outIDs, bool sort);
    static int FindAllDerivedObjectPtrs(int classID, dynamic_array<Object*>* outObjects, bool sort);
    static int GetLoadedObjectCount();

    // --- Destruction ---
    static void DestroySingleObject(Object* object);
    static void DestroyByInstanceID(int instanceID);
    static void DeleteObjectLocked(Object* object);
    static void DeleteObjectNoLock(Object* object);
    static void UnregisterBeforeDelete(Object* object);
    // Destructor and free only; the caller has already unregistered the object.
    static void DeleteWithoutUnregister(Object* object);

    static void SetDisableImmediateDestroy(bool disable);
    static bool GetDisableImmediateDestroy();

    static void LockInstanceIDMap();
    static void UnlockInstanceIDMap();

    // Process-wide set-up and tear-down of the map and the class registry (run as init and cleanup
    // callbacks at order 0).
    static void StaticInitialize();
    static void StaticDestroy();
    static bool IsStaticInitialized();

    // --- Class registry ---
    static void RegisterClass();
    // Does nothing for a class id that already has a record. A class id outside [0, 236) is refused
    // with an error.
    static void RegisterClassInfo(int classID, int baseClassID, const char* name, int size, ObjectFactory factory,
                                  bool isAbstract);
    static const ClassInfo* ClassIDToClassRecord(int classID);
    static const char* ClassIDToString(int classID);
    static int StringToClassID(const char* name, size_t length);
    static int CStringToClassID(const char* name);
    static const char* GetClassName(const Object* object);
    static int GetSuperClassID(int classID);
    // Appends in ascending id order every registered class id derived from the base (base included).
    static void FindAllDerivedClasses(int baseClassID, dynamic_array<int>& outClassIDs, bool onlyNonAbstract);
    static Object* Produce(int classID, int instanceID, MemoryLabel label, ObjectCreationMode mode);

    static void InitializeAllClasses();
    static void CallClassInitFunctions();
    static void CallClassPostInitFunctions();
    static void CallClassCleanupFunctions();

protected:
    explicit Object(MemoryLabel label, ObjectCreationMode mode = kCreationModeMainThread);

private:
    struct EventNode;
    static Object* AssignRunTimeIDAndInsertNoLock(Object* object);
    void StoreClassIDBits();

    int m_InstanceID = 0;
    uint32_t m_Flags = 0;
    EventNode* m_EventList = nullptr;
    ScriptingGCHandle m_ScriptingGCHandle = 0;
    ScriptingObjectPtr m_CachedScriptingObject = nullptr;
};

// One bit read of the derived-from matrix. Ids outside [0, 236) on either side are never derived.
bool IsDerivedFrom(int derivedClassID, int baseClassID);

// Allocates sizeof(T) under the label with 16-byte alignment and constructs T(label, mode): the
// factory of every non-abstract class.
template <class T>
Object* ProduceObjectOfClass(MemoryLabel label, ObjectCreationMode mode);

// The factory of abstract classes.
inline Object* ProduceNothing(MemoryLabel, ObjectCreationMode) { return nullptr; }

// Enters a class's four set-up callbacks at its id. An id entered twice is a fatal report, and the
// second set replaces the first; ids outside [0, 236) are refused with an error.
void RegisterClassCallbacks(int classID, ClassCallback registerClass, ClassCallback initClass,
                            ClassCallback postInitClass, ClassCallback cleanupClass);

// Ids at or below 0 give null (run-time objects cannot be loaded); a positive id is found or
// loaded by the persistent manager, or gives null while none is registered.
Object* ReadObjectFromPersistentManager(int instanceID);

// The persistent manager's id translation for the binary transfers of references.
void InstanceIDToFileIDAndPathID(int instanceID, int& outFileID, int& outPathID);
int FileIDAndPathIDToInstanceID(int fileID, int pathID);

// The memory of one object: size bytes under the label, 16-byte aligned.
void* AllocateObjectMemory(size_t size, MemoryLabel label);

template <class T>
Object* ProduceObjectOfClass(MemoryLabel label, ObjectCreationMode mode)
{
    void* memory = AllocateObjectMemory(sizeof(T), label);
    return memory != nullptr ? new (memory) T(label, mode) : nullptr;
}
