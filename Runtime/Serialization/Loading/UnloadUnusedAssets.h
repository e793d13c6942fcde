#pragma once
// Unloading unused assets: a stop-the-world mark and sweep over every engine object.
//
// The marking engine is GenericSlowGarbageCollector (private to the .cpp), a GenerateIDFunctor
// whose RemapInstanceID marks the object of the id it is given. Every object in the id map is a
// candidate except the scene's game objects and transforms, which are reached through their
// components. Scene components, objects with hide flag 4, asset bundles, the managers of the
// manager context and the DontDestroyOnLoad objects are the roots; references are followed from
// every marked object (class-specific fast paths, else the object's reference pass, plus a walk
// of the managed heap when the script runtime is present); every candidate left unmarked is
// destroyed. Main thread only; the loading thread must be parked (both callers hold it on the
// preload manager's integration semaphore), because the id map is read without its lock.
//
// Subsystems above or beside this one plug in through the registrations below; an entry left null
// is skipped:
// - the script runtime registers UnloadUnusedAssetsScriptingHooks. Without them the managed heap
//   is not walked and script behaviours are followed by their reference pass;
// - renderers, mesh filters and colliders register a reference reader for their class id (the
//   fast path); a class without one is followed by its reference pass, which visits the same
//   references and more;
// - the level state registers the provider of its DontDestroyOnLoad list, whose objects are kept
//   as roots together with everything they reach.

#include <cstdint>

#include "Runtime/Serialization/Transfer/GenerateIDFunctor.h"
#include "Runtime/Services/UnloadUnusedAssetsScriptingHooks.h"
#include "Runtime/Services/DontDestroyOnLoadRootsProvider.h"
#include "Runtime/Services/UnusedAssetReferenceReader.h"

class Object;
class PPtrRemapTransfer;
template <class T> class dynamic_array;

// An opaque managed object (the same representation as BaseObject.h's ScriptingObjectPtr).
using ManagedObjectPtr = void*;

// One batch of managed objects found by a heap walk (at most 64). An entry with bit 0 set is an
// object of a class registered for asset collection (its first field points at a native record
// that holds references); every other entry is an engine-object wrapper.
using ManagedWalkBatchCallback = void (*)(ManagedObjectPtr const* entries, int count, void* userData);

// The collection. Returns the number of objects it destroyed (the first count it prints).
// includeManagedHeap walks the managed heap from its static fields and from every followed script
// behaviour; it takes effect only while the scripting hooks provide a walk.
int UnloadUnusedAssetsImmediate(bool includeManagedHeap);

// Destroys the objects of these ids that are loaded (absent ids are skipped), in order, under the
// id-map lock: each is unregistered (its destroy events run) and deleted. Each id is looked up
// right before its deletion, so a destructor that destroys another listed object is safe.
void DeleteObjectsByInstanceID(const int* instanceIDs, int count);

// A list of objects to delete: a count and an array allocated for exactly that count (under the
// label BaseObject); null entries are allowed.
struct ObjectList
{
    int m_Count = 0;
    Object** m_Objects = nullptr;
};
// Allocates the array for count entries, all null. A negative count is reported and gives an
// empty list.
void AllocateObjectList(ObjectList& list, int count);
// Under the id-map lock, unregisters and deletes every non-null object in order, then frees the
// array and empties the list. The objects' destructors must not destroy one another.
void DeleteObjectList(ObjectList& list);
