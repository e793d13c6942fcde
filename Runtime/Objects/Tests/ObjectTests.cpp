// The object root: instance ids, the id map, references, destruction, events, the script bridge
// and the persistent-manager hooks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Services/PersistentManagerHooks.h"
#include "Runtime/Objects/ScriptingBridge.h"
#include "Runtime/Objects/Tests/TestClasses.h"

namespace
{
// Records what the persistent manager was asked; the test installs it and removes it again.
struct RecordingPersistentManager
{
    // The log is a function-local static because the hook functions below are static and get no
    // user pointer through which they could reach a particular recorder.
    static std::vector<std::string>& Calls()
    {
        static std::vector<std::string> s_Calls;
        return s_Calls;
    }
    // Returns a reference to the pointer, so a test plants an object by assigning to the call's
    // result. The recorder does not own that object: the test that plants one also destroys it.
    static Object*& Loadable()
    {
        static Object* s_Object = nullptr;
        return s_Object;
    }
    static Object* ReadObject(int id)
    {
        // The request is logged before it is answered, so a read that yields null still shows up.
        // With nothing planted, id 20000 logs "read 20000" and returns null.
        Calls().push_back("read " + std::to_string(id));
        return Loadable() != nullptr && Loadable()->GetInstanceID() == id ? Loadable() : nullptr;
    }
    static Object* ReadObjectThreaded(int id)
    {
        Calls().push_back("threaded " + std::to_string(id));
        // Unlike ReadObject, this hands back the planted object whatever id was asked for, so a
        // test can ask for 30000 and get an object whose own id is different.
        return Loadable();
    }
    static bool IsObjectAvailable(int id)
    {
        Calls().push_back("available " + std::to_string(id));
        // 4000 is the one id reported as available; a neighbour such as 4002 exercises the
        // negative answer.
        return id == 4000;
    }
    static void MakeObjectUnpersistent(int id, int mode)
    {
        Calls().push_back("unpersistent " + std::to_string(id) + " " + std::to_string(mode));
    }

    RecordingPersistentManager()
    {
        // Both statics outlive a single recorder, so they are reset here. Otherwise calls or a
        // planted pointer from an earlier test would leak into this one.
        Calls().clear();
        Loadable() = nullptr;
        PersistentManagerHooks hooks;
        hooks.readObject = &ReadObject;
        hooks.readObjectThreaded = &ReadObjectThreaded;
        hooks.isObjectAvailable = &IsObjectAvailable;
        hooks.makeObjectUnpersistent = &MakeObjectUnpersistent;
        SetPersistentManagerHooks(&hooks);
    }
    // Installs null rather than whatever hooks stood before, so two recorders must not be alive at
    // once. The test that runs without a persistent manager depends on this reset having happened.
    ~RecordingPersistentManager() { SetPersistentManagerHooks(nullptr); }
};

// Shared by the callbacks and outliving each test, so a test clears it before adding the events
// whose order it compares.
std::vector<std::string>& EventLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

// The user data is read as a null-terminated string, so a registration made with any other pointer
// has to be removed before the event fires.
void RecordEvent(void* userData, Object* sender, int kind)
{
    // Whether the sender is still in the map when the callback runs tells the destruction order.
    const bool inMap = Object::IDToPointer(sender->GetInstanceID()) == sender;
    EventLog().push_back(std::string(static_cast<const char*>(userData)) + " kind " + std::to_string(kind) +
                         (inMap ? " in map" : " not in map"));
}

void RemoveSelf(void* userData, Object* sender, int kind)
{
    EventLog().push_back("remove-self");
    // Removal matches on callback and user data together, so the same userData has to be passed
    // back. This unlinks the entry that is being run at this moment.
    sender->RemoveEvent(&RemoveSelf, userData);
}
} // namespace

namespace
{
// Runs in a fresh child process: exits 0 when the ids come out as the counter's rules say.
void CheckFreshRunTimeIDSequence()
{
    std::vector<int> ids;
    ids.push_back(NewTestObject<TestThing>()->GetInstanceID());
    ids.push_back(NewTestObject<TestThing>()->GetInstanceID());
    // Moves the counter to -10000, so the next object, one step of two further down, gets -10002
    // rather than -16.
    Object::ReserveInstanceIDRange();
    ids.push_back(NewTestObject<TestThing>()->GetInstanceID());
    Object::ReserveInstanceIDRange(); // already below -10000: left alone
    // Were the counter set to -10000 a second time, this object would get -10002 again and two
    // live objects would share an id. Stepping on from -10002 gives -10004.
    ids.push_back(NewTestObject<TestThing>()->GetInstanceID());
    const std::vector<int> expected = {-12, -14, -10002, -10004};
    if (ids != expected)
    {
        // The parent process checks the exit code, which cannot say which id was off, so the
        // actual sequence goes to stderr.
        std::fprintf(stderr, "ids %d %d %d %d\n", ids[0], ids[1], ids[2], ids[3]);
        std::exit(1);
    }
    // The death test counts a plain return as a failure, so the success path has to leave through
    // exit as well.
    std::exit(0);
}
} // namespace

TEST(InstanceIDs, RunTimeCounterStepsByTwoAndReservesTheRangeBelowMinus10000)
{
    // The counter is process-wide, so the exact sequence is checked in a fresh process: the
    // threadsafe death-test style runs this body in a child started anew, where nothing has made
    // an object yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckFreshRunTimeIDSequence(), ::testing::ExitedWithCode(0), "");
}

TEST(InstanceIDs, AreNeverReusedAndCarryTheClassID)
{
    TestThing* a = NewTestObject<TestThing>();
    const int firstID = a->GetInstanceID();
    Object::DestroySingleObject(a);
    TestLeaf* b = NewTestObject<TestLeaf>();
    // The id of the destroyed object is not handed out again: if it was -12, the next object gets
    // -14 although -12 has left the map.
    EXPECT_EQ(b->GetInstanceID(), firstID - 2);
    EXPECT_EQ(b->GetClassID(), TestLeaf::kClassID);
    // Ids have to be even because PointerOrID uses the lowest bit as its tag. The remainder test
    // also works below zero, where an odd id would give -1.
    EXPECT_EQ(b->GetInstanceID() % 2, 0);
    Object::DestroySingleObject(b);
}

TEST(InstanceIDs, ASecondAssignmentIsRefusedSoNoStaleEntryOutlivesTheObject)
{
    TestThing* thing = NewTestObject<TestThing>();
    const int id = thing->GetInstanceID();
    {
        CapturedReports reports;
        // The refused call still returns the object it was given, so callers that use the result
        // directly, as NewTestObject does, keep a valid pointer.
        EXPECT_EQ(Object::AllocateAndAssignInstanceID(thing), thing);
        EXPECT_NE(reports.Text().find("already has the instance id"), std::string::npos);
    }
    EXPECT_EQ(thing->GetInstanceID(), id);
    Object::DestroySingleObject(thing);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // id - 2 is what a second assignment would have drawn. Had it been entered, destroying the
    // object under its first id would have left that entry pointing at freed memory.
    EXPECT_EQ(Object::IDToPointer(id - 2), nullptr);
}

TEST(InstanceIDMap, StartsWithItsBucketCountAndItsMarkerKeys)
{
    InstanceIDMap* map = GetInstanceIDMap();
    ASSERT_NE(map, nullptr);
    // The table marks unused and erased buckets with these two keys, so neither can serve as a
    // real id. Run-time ids start at -12 and go down, and so do not reach them.
    EXPECT_EQ(map->empty_key(), -1);
    EXPECT_EQ(map->deleted_key(), -2);

    // A fresh map made the same way (the process-wide one shrinks once objects have been erased
    // from it): its first size, then insert, find, erase, and a re-insert into a deleted slot.
    const MemoryManager::LabelStats stlBefore = GetMemoryManager().GetLabelStats(kMemSTL);
    const MemoryManager::LabelStats objectBefore = GetMemoryManager().GetLabelStats(kMemBaseObject);
    InstanceIDMap* local = CreateInstanceIDMap();
    EXPECT_EQ(local->bucket_count(), static_cast<size_t>(Object::kInstanceIDMapInitialBuckets));
    // The buckets under STL, the map object under BaseObject.
    EXPECT_GE(GetMemoryManager().GetLabelStats(kMemSTL).bytes - stlBefore.bytes,
              static_cast<int64_t>(Object::kInstanceIDMapInitialBuckets * sizeof(InstanceIDMap::value_type)));
    EXPECT_EQ(GetMemoryManager().GetLabelStats(kMemBaseObject).blocks, objectBefore.blocks + 1);
    // The map stores the pointer without following it, so a made-up address will do, and erasing
    // an entry destroys no object.
    Object* fake = reinterpret_cast<Object*>(static_cast<uintptr_t>(0x1000));
    for (int id = 2; id <= 2000; id += 2)
        local->insert(InstanceIDMap::value_type(id, fake));
    EXPECT_EQ(local->size(), 1000u);
    // Steps of 4 from 2 hit 2, 6, 10 up to 1998, which is 500 of the 1000 keys. Id 2 is therefore
    // gone while 4 remains, as the two look-ups below check.
    for (int id = 2; id <= 2000; id += 4)
        local->erase(id);
    EXPECT_EQ(local->size(), 500u);
    EXPECT_EQ(local->find(2), local->end());
    EXPECT_NE(local->find(4), local->end());
    local->insert(InstanceIDMap::value_type(2, fake));
    EXPECT_NE(local->find(2), local->end());
    DestroyInstanceIDMap(local);
}

TEST(InstanceIDMap, MarkerKeysAndZeroAreNeverEntered)
{
    CapturedReports reports;
    // Each of these entry points has to turn the marker keys away before it reaches the table,
    // where they stand for bucket states and not for entries.
    for (int badID : {-1, -2})
    {
        EXPECT_EQ(Object::IDToPointer(badID), nullptr);
        EXPECT_EQ(Object::IDToPointerNoLock(badID), nullptr);
        EXPECT_EQ(PPtr<Object>::Dereference(badID), nullptr);
        EXPECT_FALSE(Object::IsInstanceIDAvailable(badID));
        Object::DestroyByInstanceID(badID); // nothing to destroy, and no erase of a marker
    }
    const int before = Object::GetLoadedObjectCount();
    // An object that still has id 0 is refused with an error and left out.
    Object* unregistered = ProduceObjectOfClass<TestThing>(kMemBaseObject, kCreationModeMainThread);
    Object::InsertInstanceID(unregistered);
    EXPECT_EQ(Object::GetLoadedObjectCount(), before);
    EXPECT_TRUE(reports.Contains("0 is not a valid instance id"));
    // Destruction has to cope with an object that was never entered in the map.
    Object::DestroySingleObject(unregistered);
}

TEST(InstanceIDMap, ADuplicateIDKeepsTheFirstObjectEvenWhenTheSecondIsDestroyed)
{
    EnsureTestClassesRegistered();
    Object* first = Object::Produce(TestThing::kClassID, 50000, kMemBaseObject, kCreationModeMainThread);
    Object* second = Object::Produce(TestThing::kClassID, 50000, kMemBaseObject, kCreationModeMainThread);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The second object keeps the id it was given although the map refused it, so an object's own
    // id does not prove that the map leads back to it.
    EXPECT_EQ(second->GetInstanceID(), 50000);
    EXPECT_EQ(Object::IDToPointer(50000), first);
    // Removal has to compare the stored pointer with the object being destroyed. Erasing by id
    // 50000 alone would take out the first object's entry while that object is still alive.
    Object::DestroySingleObject(second);
    EXPECT_EQ(Object::IDToPointer(50000), first);
    Object::DestroySingleObject(first);
    EXPECT_EQ(Object::IDToPointer(50000), nullptr);
}

TEST(PPtr, DereferencesLiveDestroyedAndZeroIDs)
{
    EnsureTestClassesRegistered(); // typed references test the class through the matrix
    RecordingPersistentManager manager;
    TestThing* thing = NewTestObject<TestThing>();
    const int id = thing->GetInstanceID();

    PPtr<TestThing> reference(thing);
    EXPECT_EQ(reference.GetInstanceID(), id);
    EXPECT_EQ(static_cast<TestThing*>(reference), thing);
    EXPECT_EQ(PPtr<Object>(id).Get(), thing);
    // An id of an object of another class gives null, not a mistyped pointer.
    EXPECT_EQ(PPtr<TestOther>(id).Get(), nullptr);

    Object::DestroySingleObject(thing);
    // The reference still holds the id, not a pointer, so it looks the id up again and finds
    // nothing instead of returning freed memory.
    EXPECT_EQ(reference.Get(), nullptr);
    EXPECT_EQ(PPtr<TestThing>().Get(), nullptr);
    // Neither the destroyed run-time id nor id 0 is asked of the persistent manager.
    EXPECT_TRUE(RecordingPersistentManager::Calls().empty());

    // A positive id that is not loaded is loaded through it.
    EXPECT_EQ(PPtr<Object>(20000).Get(), nullptr);
    // An assertion rather than an expectation, because the next line indexes the first element and
    // must not run on an empty log.
    ASSERT_EQ(RecordingPersistentManager::Calls().size(), 1u);
    EXPECT_EQ(RecordingPersistentManager::Calls()[0], "read 20000");
}

TEST(PPtr, WithoutAPersistentManagerFileIDsGiveNull)
{
    // Precondition of the whole test: no recorder from an earlier test may still be installed.
    ASSERT_EQ(GetPersistentManagerHooks(), nullptr);
    EXPECT_EQ(PPtr<Object>(20000).Get(), nullptr);
    EXPECT_EQ(ReadObjectFromPersistentManager(20000), nullptr);
    EXPECT_FALSE(Object::IsInstanceIDAvailable(20000));
    // Both start at -1 so that the zeros expected below show that the function wrote its outputs
    // and did not just leave them alone.
    int fileID = -1, pathID = -1;
    InstanceIDToFileIDAndPathID(20000, fileID, pathID);
    EXPECT_EQ(fileID, 0);
    EXPECT_EQ(pathID, 0);
    EXPECT_EQ(FileIDAndPathIDToInstanceID(1, 5), 0);
    Object::DestroyByInstanceID(20000);
}

TEST(PPtr, AvailabilityAndUnpersistingGoThroughThePersistentManager)
{
    RecordingPersistentManager manager;
    TestThing* thing = NewTestObject<TestThing>();
    EXPECT_TRUE(Object::IsInstanceIDAvailable(thing->GetInstanceID()));
    EXPECT_TRUE(Object::IsInstanceIDAvailable(4000));
    EXPECT_FALSE(Object::IsInstanceIDAvailable(4002));

    // The availability questions above were logged as well. They are dropped so that the
    // comparison at the end sees the destruction calls alone.
    RecordingPersistentManager::Calls().clear();
    thing->SetIsPersistent(true);
    const int id = thing->GetInstanceID();
    Object::DestroySingleObject(thing);
    // No object with this id is loaded, yet the persistent manager is still told, so that a stored
    // object can be dropped without loading it first.
    Object::DestroyByInstanceID(4002);
    // The second number is the mode: 1 where a loaded persistent object was destroyed, 0 where
    // only an id was given.
    const std::vector<std::string> expected = {"unpersistent " + std::to_string(id) + " 1", "unpersistent 4002 0"};
    EXPECT_EQ(RecordingPersistentManager::Calls(), expected);
}

TEST(PPtr, ThreadSafeLookUpFromAnotherThread)
{
    RecordingPersistentManager manager;
    TestThing* thing = NewTestObject<TestThing>();
    TestOther* loadable = NewTestObject<TestOther>();
    RecordingPersistentManager::Loadable() = loadable;

    struct Lookups
    {
        int liveID;
        Object* live = nullptr;
        Object* missing = nullptr;
        Object* deadRunTime = nullptr;
    } lookups;
    // Set before the worker starts, since the worker reads it without any lock.
    lookups.liveID = thing->GetInstanceID();
    Thread worker;
    worker.Run(
        [](void* data) -> void* {
            Lookups* l = static_cast<Lookups*>(data);
            l->live = Object::IDToPointerThreadSafe(l->liveID);
            l->missing = Object::IDToPointerThreadSafe(30000);
            // A negative id belongs to a run-time object, which cannot be loaded from storage. The
            // miss has to end in null without a request to the persistent manager.
            l->deadRunTime = Object::IDToPointerThreadSafe(-8);
            return nullptr;
        },
        &lookups);
    // The result fields are plain members of a struct on this stack, so they may be read, and the
    // struct may go out of scope, only after the worker has finished.
    worker.WaitForExit(false);
    EXPECT_EQ(lookups.live, thing);
    EXPECT_EQ(lookups.missing, loadable);
    EXPECT_EQ(lookups.deadRunTime, nullptr);
    // One entry is expected from three look-ups: the live id is answered by the map and the
    // negative one is not forwarded, which leaves 30000.
    EXPECT_EQ(RecordingPersistentManager::Calls(), std::vector<std::string>({"threaded 30000"}));
    // On the main thread the same call is the plain dereference.
    EXPECT_EQ(Object::IDToPointerThreadSafe(lookups.liveID), thing);
    Object::DestroySingleObject(thing);
    Object::DestroySingleObject(loadable);
}

TEST(PPtr, ReadersOnOtherThreadsSeeAConsistentMapWhileTheMainThreadGrowsAndShrinksIt)
{
    TestThing* watched = NewTestObject<TestThing>();
    struct Reader
    {
        int id;
        // The flag is the one member both threads use while the worker runs. The counters belong
        // to the worker until it has been waited for.
        std::atomic<bool> stop {false};
        int lookups = 0;
        int misses = 0;
    } reader;
    reader.id = watched->GetInstanceID();
    Thread worker;
    worker.Run(
        [](void* data) -> void* {
            Reader* r = static_cast<Reader*>(data);
            // Goes on until it is told to stop and has also done 1000 look-ups, so a worker that
            // starts late, after the main thread is finished, still does a meaningful number.
            while (!r->stop.load(std::memory_order_acquire) || r->lookups < 1000)
            {
                if (Object::IDToPointerThreadSafe(r->id) == nullptr)
                    ++r->misses;
                ++r->lookups;
            }
            return nullptr;
        },
        &reader);
    // Enough objects to make the map grow past its first size, then shrink again.
    std::vector<Object*> made;
    for (int i = 0; i < 70000; ++i)
        made.push_back(NewTestObject<TestThing>());
    for (Object* object : made)
        Object::DestroySingleObject(object);
    reader.stop.store(true, std::memory_order_release);
    worker.WaitForExit(false);
    // The watched object stays registered for the whole run, so a single null would mean that a
    // reader saw the table halfway through a resize.
    EXPECT_EQ(reader.misses, 0);
    EXPECT_GE(reader.lookups, 1000);
    // Destroyed only after the worker has ended; any earlier, its look-ups would count as misses.
    Object::DestroySingleObject(watched);
}

TEST(PointerOrID, ResolvesATaggedIDOnceAndKeepsTheStoredForm)
{
    EnsureTestClassesRegistered();
    TestThing* thing = NewTestObject<TestThing>();
    const int id = thing->GetInstanceID();

    PointerOrID<TestThing> link;
    EXPECT_TRUE(link.IsNull());
    EXPECT_EQ(link.GetStoredWord(), 0u);
    link.SetInstanceID(id);
    EXPECT_FALSE(link.IsResolved());
    EXPECT_EQ(link.GetInstanceID(), id);
    // The unresolved form is the id with its lowest bit set, which is free because ids are even.
    // For example -12 is 0xFFFFFFF4 and is stored as 0xFFFFFFF5.
    EXPECT_EQ(link.GetStoredWord(), static_cast<uint32_t>(id) | 1u);
    EXPECT_EQ(link.Get(), thing);
    EXPECT_TRUE(link.IsResolved());
    EXPECT_EQ(link.GetInstanceID(), id);
    // The stored word is the same before and after resolving, so what gets written out does not
    // depend on whether somebody has followed the link.
    EXPECT_EQ(link.GetStoredWord(), static_cast<uint32_t>(id) | 1u);

    PointerOrID<TestThing> fromFile;
    fromFile.SetStoredWord(static_cast<uint32_t>(id) | 1u);
    EXPECT_EQ(fromFile.Get(), thing);

    PointerOrID<TestThing> dangling;
    dangling.SetInstanceID(id);
    // link and fromFile are resolved by now and are not used after this point. dangling still
    // holds the tagged id, so its first Get looks up an id that has left the map and the link
    // turns null.
    Object::DestroySingleObject(thing);
    EXPECT_EQ(dangling.Get(), nullptr);
    EXPECT_TRUE(dangling.IsNull());

    CapturedReports reports;
    PointerOrID<TestThing> odd;
    // An odd id already has the tag bit set and could not be told from its even neighbour: -14
    // with the tag added is also -13. It is refused and the link stays null.
    odd.SetInstanceID(-13);
    EXPECT_TRUE(odd.IsNull());
    EXPECT_TRUE(reports.Contains("-13 is not an instance id"));
}

TEST(Destruction, RunsEventsThenRemovalThenDestructorThenFreeUnderTheObjectsLabel)
{
    // A label other than NewTestObject's default, so that the counts below follow this object's
    // block.
    const MemoryLabel label = kMemTerrain;
    const MemoryManager::LabelStats before = GetMemoryManager().GetLabelStats(label);
    TestThing* thing = NewTestObject<TestThing>(label);
    EXPECT_EQ(thing->GetMemoryLabel(), label);
    EXPECT_TRUE(thing->IsHeapBlock());
    EXPECT_EQ(GetMemoryManager().GetLabelStats(label).blocks, before.blocks + 1);

    std::vector<std::string> log;
    // The destructor writes through this pointer, so the log has to outlive the object.
    thing->m_Log = &log;
    EventLog().clear();
    thing->AddEvent(&RecordEvent, const_cast<char*>("first"));
    thing->AddEvent(&RecordEvent, const_cast<char*>("second"));
    const int id = thing->GetInstanceID();

    struct Probe
    {
        static void OnDestroyed(void* data, Object* sender, int kind)
        {
            // Still allocated while the callbacks run.
            *static_cast<int64_t*>(data) = GetMemoryManager().GetLabelStats(kMemTerrain).blocks;
        }
    };
    int64_t blocksDuringEvents = 0;
    // Added last and therefore run first, as callbacks run from the newest to the oldest. The
    // count it stores is taken before the two recorders log anything.
    thing->AddEvent(&Probe::OnDestroyed, &blocksDuringEvents);

    Object::DestroySingleObject(thing);
    // Kind 2 is the destruction event. "in map" shows that callbacks can still find the sender by
    // its id, because removal from the map comes after them.
    const std::vector<std::string> expectedEvents = {"second kind 2 in map", "first kind 2 in map"};
    EXPECT_EQ(EventLog(), expectedEvents);
    EXPECT_EQ(log, std::vector<std::string>({"destructor"}));
    EXPECT_EQ(blocksDuringEvents, before.blocks + 1);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // Blocks and bytes both return to their starting values, which requires the free to be booked
    // under the label that the allocation used.
    EXPECT_EQ(GetMemoryManager().GetLabelStats(label).blocks, before.blocks);
    EXPECT_EQ(GetMemoryManager().GetLabelStats(label).bytes, before.bytes);
}

TEST(Destruction, UnregisterClearsTheIDAndADestructorMayDestroyFurtherObjects)
{
    TestThing* parent = NewTestObject<TestThing>();
    TestThing* child = NewTestObject<TestThing>();
    const int childID = child->GetInstanceID();
    // TestThing's destructor destroys the object with this id, so deleting the parent starts a
    // second destruction inside the first.
    parent->m_DestroyOnDelete = childID;
    std::vector<std::string> log;
    child->m_Log = &log;

    // The destructor runs under the object mutex and takes it again: it is recursive.
    Object::DestroySingleObject(parent);
    EXPECT_EQ(log, std::vector<std::string>({"destructor"}));
    EXPECT_EQ(Object::IDToPointer(childID), nullptr);

    // Null is accepted by all three ways of destroying an object, so callers need no test of their
    // own.
    Object::DestroySingleObject(nullptr);
    Object::DeleteObjectNoLock(nullptr);
    Object::DeleteObjectLocked(nullptr);

    TestThing* kept = NewTestObject<TestThing>();
    const int keptID = kept->GetInstanceID();
    // The first half of a split destruction: the object leaves the map and its id becomes 0, but
    // its memory stays valid until DeleteWithoutUnregister. The id is saved beforehand because it
    // cannot be read back afterwards.
    Object::UnregisterBeforeDelete(kept);
    EXPECT_EQ(kept->GetInstanceID(), 0);
    EXPECT_EQ(Object::IDToPointer(keptID), nullptr);
    Object::DeleteWithoutUnregister(kept);
}

TEST(Events, RemovalMatchesCallbackAndUserDataAndMayHappenDuringTheWalk)
{
    TestThing* thing = NewTestObject<TestThing>();
    int a = 0, b = 0;
    thing->AddEvent(&RecordEvent, &a);
    // Same callback but different user data, so nothing matches and the registration with &a has
    // to survive.
    thing->RemoveEvent(&RecordEvent, &b);
    EXPECT_TRUE(thing->HasEvent(&RecordEvent, &a));
    thing->RemoveEvent(&RecordEvent, &a);
    EXPECT_FALSE(thing->HasEvent(&RecordEvent, &a));

    EventLog().clear();
    thing->AddEvent(&RecordEvent, const_cast<char*>("after"));
    // Sits between the two recorders, so the walk has to get past an entry that unlinks itself and
    // still reach "after", which was added first and runs last.
    thing->AddEvent(&RemoveSelf, nullptr);
    thing->AddEvent(&RecordEvent, const_cast<char*>("before"));
    thing->InvokeEvent(kEventBecameVisible);
    const std::vector<std::string> expected = {"before kind 0 in map", "remove-self", "after kind 0 in map"};
    EXPECT_EQ(EventLog(), expected);
    EXPECT_FALSE(thing->HasEvent(&RemoveSelf, nullptr));
    EXPECT_TRUE(thing->HasEvent(&RecordEvent, const_cast<char*>("after")));

    CapturedReports reports;
    thing->AddEvent(nullptr, nullptr);
    EXPECT_TRUE(reports.Contains("the callback is null"));
    // The recorders that are still registered run once more here, for the destruction event. Their
    // user data are string literals and so are still valid.
    Object::DestroySingleObject(thing);
}

TEST(ObjectHeader, HideFlagsAndPersistentBitLeaveTheOtherFieldsAlone)
{
    TestThing* thing = NewTestObject<TestThing>(kMemTerrain);
    thing->SetIsPersistent(true);
    // One bit more than the field holds: 0x1F is cut to 0xF, and the fifth bit must not spill into
    // a neighbouring field.
    thing->SetHideFlags(0x1F);
    EXPECT_EQ(thing->GetHideFlags(), 0xF);
    // The hide flags occupy bits 15 to 18 of the flag word, so all four set read as 0x78000.
    EXPECT_EQ(thing->GetFlagWord() & Object::kHideFlagsMask, 0xFu << 15);
    EXPECT_TRUE(thing->IsPersistent());
    EXPECT_EQ(thing->GetClassID(), TestThing::kClassID);
    EXPECT_EQ(thing->GetMemoryLabel(), kMemTerrain);
    EXPECT_EQ(thing->GetFlagWord() & (1u << 14), 0u);
    thing->SetIsPersistent(false);
    EXPECT_EQ(thing->GetHideFlags(), 0xF);
    EXPECT_FALSE(thing->IsPersistent());
    Object::DestroySingleObject(thing);

    // A label id wider than the header's 13 bits is reported and accounted under Default rather
    // than truncated into some other label.
    CapturedReports reports;
    // With 13 bits the largest id is 8191, so this one is 8196. Cut to 13 bits it would become 4
    // and the memory would be booked under an unrelated label.
    TestThing* wide = NewTestObject<TestThing>(static_cast<MemoryLabel>(Object::kMemLabelMask + 5));
    EXPECT_EQ(wide->GetMemoryLabel(), kMemDefault);
    EXPECT_TRUE(reports.Contains("does not fit the object header"));
    Object::DestroySingleObject(wide);
}

namespace
{
// The bridge lambdas capture nothing, so they reach their log through this function instead of
// through a local of the test.
std::vector<std::string>& BridgeLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}
} // namespace

TEST(ScriptingBridge, PinsTheWrapperAndClearsItBeforeFreeingThePin)
{
    ScriptingBridge bridge;
    bridge.gcHandleNewPinned = [](void* wrapper) -> uint32_t {
        BridgeLog().push_back("pin");
        // Any nonzero handle will do, as 0 is what an object without a pin reports. The same
        // number has to come back in the free call.
        return 77;
    };
    bridge.gcHandleFree = [](uint32_t handle) { BridgeLog().push_back("free " + std::to_string(handle)); };
    bridge.setWrapperNativeObject = [](void* wrapper, Object* object) {
        BridgeLog().push_back(object == nullptr ? "clear wrapper" : "set wrapper");
    };
    SetScriptingBridge(&bridge);
    BridgeLog().clear();

    // The hooks never look inside the wrapper, so the address of a local is enough to stand for
    // one.
    int wrapper = 0;
    TestThing* thing = NewTestObject<TestThing>();
    thing->SetCachedScriptingObject(&wrapper);
    EXPECT_EQ(thing->GetCachedScriptingObject(), &wrapper);
    EXPECT_EQ(thing->GetScriptingGCHandle(), 77u);
    Object::DestroySingleObject(thing); // the root's destructor drops the wrapper
    // The wrapper is cleared while its pin still holds it in place. Once the handle is freed the
    // collector may move or reclaim it, and the write could land in other memory.
    const std::vector<std::string> expected = {"pin", "clear wrapper", "free 77"};
    EXPECT_EQ(BridgeLog(), expected);
    // The bridge is taken out only after the object is gone, since the destructor needs it to
    // clear the wrapper and free the handle.
    SetScriptingBridge(nullptr);

    // Without a bridge the wrapper is cached unpinned and dropping it calls nothing.
    BridgeLog().clear();
    TestThing* other = NewTestObject<TestThing>();
    other->SetCachedScriptingObject(&wrapper);
    EXPECT_EQ(other->GetScriptingGCHandle(), 0u);
    other->SetCachedScriptingObject(nullptr);
    EXPECT_EQ(other->GetCachedScriptingObject(), nullptr);
    EXPECT_TRUE(BridgeLog().empty());
    Object::DestroySingleObject(other);
}

TEST(InstanceIDs, ZeroLoadedInstanceIDsClearsOnlyLoadedOnes)
{
    TestThing* thing = NewTestObject<TestThing>();
    // One of each case: a loaded id, an id with no object, the null id, and the map's marker for
    // deleted buckets.
    int ids[] = {thing->GetInstanceID(), 123456, 0, -2};
    // Works in place on the given number of elements. Only the loaded id becomes 0; 123456 and the
    // marker -2 are kept as they are.
    Object::ZeroLoadedInstanceIDs(ids, 4);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 123456);
    EXPECT_EQ(ids[3], -2);
    Object::DestroySingleObject(thing);
}
