#pragma once
// AwakeAfterLoadQueue: collects objects that were just read, cloned or activated and runs their
// after-load step (Object::AwakeAfterLoad) queue by queue, so that each object wakes after the ones
// it depends on: managers, then assets, physics bodies, canvases, game objects and other
// components, animators, terrain data, and script components last.
//
// Entries keep the object's pointer only for RegisterObjectInstanceIDs, whose objects are not in
// the id map yet and so cannot have been destroyed through it. Waking always goes through the
// instance id taken when the entry was added: an object destroyed in the meantime resolves to
// nothing and is skipped, and a positive id whose object was unloaded is loaded again through the
// persistent manager. The stored pointer is never used to wake an object.
//
// Main thread only (waking dereferences ids without the map's lock); RegisterObjectInstanceIDs is
// the one step that locks, holding the id map's lock across every queue. Nothing removes
// duplicates: an object added twice is woken twice.

#include <cstddef>

#include "Runtime/Core/dynamic_array.h"

class Object;
enum AwakeFromLoadMode : int;

struct AwakeAfterLoadQueueEntry
{
    // Not owned; used only to enter the object in the id map.
    Object* object;
    // Taken when the entry is added; 0 when the object had none (such an entry never wakes).
    int instanceID;
    // The class id bits of the object's flag word when it was added.
    int classID;
};

class AwakeAfterLoadQueue
{
public:
    // Queue numbers, in waking order.
    enum QueueIndex : int
    {
        kManagersQueue = 0,
        kAssetsQueue = 1,
        kPhysicsBodiesQueue = 2,
        kCanvasesQueue = 3,
        kGameObjectsAndComponentsQueue = 4,
        kAnimatorsQueue = 5,
        kTerrainDataQueue = 6,
        kScriptComponentsQueue = 7,
        kQueueCount = 8,
    };

    // Eight empty queues whose storage is allocated under the label (callers give TempAlloc).
    explicit AwakeAfterLoadQueue(MemoryLabel label);
    AwakeAfterLoadQueue(const AwakeAfterLoadQueue&) = delete;
    AwakeAfterLoadQueue& operator=(const AwakeAfterLoadQueue&) = delete;

    // The queue an object of the class goes to. The exact-id tests come first, so a class that is
    // both, say, a physics body and a component goes to the physics queue.
    static int GetQueueForClassID(int classID);

    // Room for count entries in each of queues 1 to 7: the managers' queue is left alone, since a
    // load seldom carries managers. A count above 16,777,216 is reported and nothing is reserved.
    void Reserve(size_t count);
    // Appends (object, its instance id, its class id) to its queue. Null is reported and ignored.
    void Add(Object* object);

    // Under the id map's lock: refreshes every entry's class-id bits from its class and enters its
    // id in the map. An id already there keeps its first object: the entry's own object, a twin
    // nothing could reach, is deleted (reported) and the entry names nothing from then on. The
    // objects must still be alive, which holds for freshly loaded objects: nothing can destroy them
    // before they are in the map.
    void RegisterObjectInstanceIDs();

    // The consistency repair of freshly loaded scene objects, run after the read and before the
    // wake: every component of the queues (Transforms included), then every game object, through
    // their CheckConsistency, each repair reported with the object's id. The components go first,
    // so that a game object counts the components that name it before it adds a missing Transform.
    void CheckConsistencyOfSceneObjects();
    // The same for one object read on its own: a game object or component is repaired, anything
    // else is left alone.
    static void CheckConsistencyOfSceneObject(Object& object);

    // Queue 0 to 7 in turn, each through AwakeAfterLoadQueueIndex.
    void AwakeAfterLoad(AwakeFromLoadMode mode);
    // Sorts the queue by ascending instance id, then wakes each entry whose id still resolves to an
    // object. An object's after-load step may add to the queue being run: the new entries wake at
    // its end. A queue number outside [0, 8) is reported and nothing is woken.
    void AwakeAfterLoadQueueIndex(int queue, AwakeFromLoadMode mode);
    // Queue 0 to 7 in turn, in the order the entries were added, except that the script queue is
    // first sorted by ascending script execution order, ties by descending instance id.
    void AwakeInQueueOrder(AwakeFromLoadMode mode);

    // Frees a queue's storage (or every queue's) and empties it. A queue number outside [0, 8) is
    // reported.
    void Clear(int queue);
    void ClearAll();

    // Inspection: an empty view for a queue number outside [0, 8).
    size_t GetQueueSize(int queue) const;
    const AwakeAfterLoadQueueEntry* GetQueueEntries(int queue) const;
    size_t GetQueueCapacity(int queue) const;
    bool IsEmpty() const;

private:
    bool CheckQueueIndex(const char* operation, int queue) const;
    void WakeInStoredOrder(int queue, AwakeFromLoadMode mode);
    void SortScriptsByExecutionOrder();

    dynamic_array<AwakeAfterLoadQueueEntry> m_Queues[kQueueCount];
};
