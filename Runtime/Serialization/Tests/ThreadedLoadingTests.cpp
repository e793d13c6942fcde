/*
 * Tests how serialized objects are read on a loading thread, held in the persistent manager's
 * activation queue and later integrated on the main thread. A probe class counts its threaded and
 * main-thread awake steps, and small files written to a temporary folder supply the objects. The
 * fixture builds a fresh manager for a test and drains it afterwards. An object normally passes
 * from file to queue to id map, and the tests check its state at those stages, either from the
 * main thread alone or with a real loader that waits while the main thread integrates.
 */
#include "Runtime/Serialization/PersistentManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/Semaphore.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/InstanceIDRemapper.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Tests/PersistentTestSupport.h"

// An asset stored like PersistentTestAsset (an int and a reference) that also records its
// threaded after-load step and lets a test act inside it, on the reading thread, before its queue
// entry is complete.
class ThreadedProbeAsset : public EditorExtension
{
public:
    static constexpr int kClassID = 233;
    static constexpr const char* kClassName = "ThreadedProbeAsset";
    ThreadedProbeAsset(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoadThreaded() override
    {
        // The counters are plain ints without locking. That holds because the tests read them only
        // after the reading call has returned or the reading thread has signalled or exited.
        ++m_ThreadedAwakeCount;
        // The map alone, under its lock: a dereference would try to load the object.
        Object::LockInstanceIDMap();
        // Compares with this instead of testing for null, so another object registered under the
        // same id would not count as the probe being in the map.
        m_ThreadedAwakeInMap = Object::IDToPointerNoLock(GetInstanceID()) == this;
        Object::UnlockInstanceIDMap();
        // Runs after the map lock is released, so a hook can call manager functions that may need
        // that lock themselves.
        if (s_OnThreadedAwake != nullptr)
            s_OnThreadedAwake(*this);
    }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override
    {
        ++m_AwakeCount;
        m_LastAwakeMode = mode;
    }
    DECLARE_OBJECT_SERIALIZE()

    static inline void (*s_OnThreadedAwake)(ThreadedProbeAsset&) = nullptr;
    int32_t m_Value = 0;
    PPtr<Object> m_Ref;
    int m_ThreadedAwakeCount = 0;
    // Starts as true, the value the tests do not expect, so reading false proves that the threaded
    // step ran and did not find the object in the map.
    bool m_ThreadedAwakeInMap = true;
    int m_AwakeCount = 0;
    // -1 marks a probe that has not been woken on the main thread; AwakeAfterLoad overwrites it
    // with the mode it was given.
    int m_LastAwakeMode = -1;
};

template <class TransferFunction>
void ThreadedProbeAsset::Transfer(TransferFunction& transfer)
{
    // The order is base data, then the int, then the reference. It has to match the bytes that
    // AssetBytes produces, because the test files are written from those and not through this
    // function.
    EditorExtension::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Ref, "m_Ref");
}
IMPLEMENT_OBJECT_SERIALIZE(ThreadedProbeAsset)

namespace
{
void RegisterProbeClass()
{
    // Ties the class ID to its base class, its size and the function that produces an instance,
    // which is what lets a file entry stored with this ID come back as a ThreadedProbeAsset.
    Object::RegisterClassInfo(ThreadedProbeAsset::kClassID, EditorExtension::kClassID, ThreadedProbeAsset::kClassName,
                              sizeof(ThreadedProbeAsset), &ProduceObjectOfClass<ThreadedProbeAsset>, false);
}

constexpr int kProbe = ThreadedProbeAsset::kClassID;

// A clock that advances by a fixed step at every read, so the integration budget counts reads.
std::atomic<double> s_FakeNow {0.0};
std::atomic<double> s_FakeStep {0.0};
// fetch_add returns the value before the addition. From 0.0 with a step of 0.001, successive reads
// give 0.000, 0.001, 0.002 and so on, and no two readers can get the same tick.
double FakeClock() { return s_FakeNow.fetch_add(s_FakeStep.load()); }

class ThreadedLoadingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsurePersistentTestClassesRegistered();
        // Class registration is process-wide while suite setup can run again, for instance when
        // the test run is repeated, so the static flag keeps the probe class from being registered
        // twice.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            RegisterClassCallbacks(kProbe, &RegisterProbeClass, nullptr, nullptr, nullptr);
            Object::InitializeAllClasses();
            Object::CallClassCleanupFunctions();
        }
    }

    void SetUp() override
    {
        // The base folder is set before the manager exists, so that relative names such as
        // "assets" are looked up in this test's own temporary folder.
        SetBaseFolder(m_Folder.Path());
        InitPathNamePersistentManager();
        m_Manager = GetPersistentManager();
        ASSERT_NE(m_Manager, nullptr);
        ThreadedProbeAsset::s_OnThreadedAwake = nullptr;
    }

    void TearDown() override
    {
        // The hook and the clock are globals that outlive the test. They are cleared before the
        // remaining objects are integrated, so nothing set by this test acts during cleanup or in
        // the next one.
        ThreadedProbeAsset::s_OnThreadedAwake = nullptr;
        SetLoadingClock(nullptr);
        // Whatever a test left queued is integrated, so that the objects die through the object model.
        m_Manager->IntegrateAllThreadedObjects();
        for (int classID : {kProbe, PersistentTestAsset::kClassID})
        {
            // The objects are gathered into an array first and destroyed afterwards, so
            // destruction does not disturb the search. This happens while the manager still
            // exists.
            dynamic_array<Object*> objects;
            Object::FindAllDerivedObjectPtrs(classID, &objects, false);
            for (Object* object : objects)
                Object::DestroySingleObject(object);
        }
        DeletePersistentManager();
    }

    // "assets": n probes, local ids 1..n, probe i holding value 10 x i and no reference.
    void WriteAssets(int count, const char* name = "assets")
    {
        std::vector<TestFileObject> objects;
        // The arguments of AssetBytes are the value, then the file index and local id of the
        // reference; 0, 0 is the null reference. With count 3 the file holds values 10, 20 and 30
        // under local ids 1, 2 and 3.
        for (int i = 1; i <= count; ++i)
            objects.push_back({i, static_cast<int16_t>(kProbe), AssetBytes(10 * i, 0, 0)});
        WriteSerializedFile(m_Folder / name, objects);
    }
    // Asking for an id does not load the object. It also works for a file that does not exist,
    // which the tests for missing files rely on.
    int ID(const char* path, int32_t localID) { return m_Manager->GetInstanceIDFromPathAndFileID(path, localID); }
    // Gives null for a null object and for one of another class, so callers assert on the result
    // before using its fields.
    static ThreadedProbeAsset* Probe(Object* object) { return dynamic_cast<ThreadedProbeAsset*>(object); }

    TemporaryFolder m_Folder;
    PersistentManager* m_Manager = nullptr;
};

// A loading thread that reads a whole file, reports that it has, then lets the main thread
// integrate and waits for it.
struct LoadAndWaitJob
{
    // The job keeps only pointers, so the manager and the path must outlive the thread. The job
    // itself lives on the test's stack, which is why a test waits for the thread to exit before it
    // returns.
    LoadAndWaitJob(PersistentManager* loadingManager, const char* loadingPath) : manager(loadingManager), path(loadingPath)
    {
        loaded.Create();
    }
    PersistentManager* manager;
    const char* path;
    Semaphore loaded;
    // Loading returns false on success, so the initial true reads as a failure until the load has
    // really finished.
    bool result = true;

    static void* Entry(void* self)
    {
        auto* job = static_cast<LoadAndWaitJob*>(self);
        // No local id list and a count of -1 ask for the whole file; the ids are not wanted back,
        // no id range is preallocated and no progress is reported.
        job->result = job->manager->LoadFileCompletelyThreaded(job->path, nullptr, nullptr, -1, false, nullptr);
        // The signal comes after result is written, so the main thread can read it once its wait
        // returns. It must also come before the next call, which blocks until the main thread has
        // integrated the queue.
        job->loaded.Signal();
        job->manager->AllowIntegrationAndWait();
        return nullptr;
    }
};
} // namespace

TEST(LoadProgressTest, StepsClampAtTheTotalAndScaleTheTarget)
{
    std::atomic<float> target {-1.0f};
    LoadProgress progress(&target, 0.9f, 4.0f);
    progress.Step(1.0f);
    progress.Step(1.0f);
    // Two steps out of a total of 4 with a scale of 0.9 give 2 / 4 x 0.9 = 0.45.
    EXPECT_FLOAT_EQ(target.load(), 0.45f);
    progress.Step(5.0f);
    EXPECT_FLOAT_EQ(progress.done, 4.0f) << "done never passes the total";
    EXPECT_FLOAT_EQ(target.load(), 0.9f);

    LoadProgress empty(&target, 0.5f, 0.0f);
    empty.Step(1.0f);
    // The target becomes 1.0, not the scale of 0.5: with nothing to count there is no fraction to
    // scale.
    EXPECT_FLOAT_EQ(target.load(), 1.0f) << "a total of 0 counts as finished";

    // Without a target, stepping still counts but has nowhere to publish the fraction.
    LoadProgress untargeted;
    untargeted.total = 2.0f;
    untargeted.Step(1.0f);
    EXPECT_FLOAT_EQ(untargeted.done, 1.0f);
}

TEST_F(ThreadedLoadingTest, WholeFileIsReadOutsideTheIdMapAndIntegratedOnDemand)
{
    WriteAssets(4);
    std::atomic<float> target {0.0f};
    LoadProgress progress(&target, 0.9f, 0.0f);
    EXPECT_FALSE(m_Manager->LoadFileCompletelyThreaded("assets", nullptr, nullptr, -1, false, &progress));
    // The total was passed in as 0; the load set it to the number of objects in the file, 4, and
    // stepped through them, which brings the target to the full 0.9.
    EXPECT_FLOAT_EQ(progress.total, 4.0f);
    EXPECT_FLOAT_EQ(target.load(), 0.9f);
    EXPECT_EQ(m_Manager->GetActivationQueueSize(), 4);
    EXPECT_TRUE(m_Manager->HasObjectsToIntegrate());

    const int first = ID("assets", 1);
    EXPECT_EQ(Object::IDToPointer(first), nullptr) << "a threaded read stays out of the id map";
    EXPECT_TRUE(m_Manager->IsQueuedOrLoading(first));
    EXPECT_TRUE(m_Manager->IsObjectAvailable(first));
    // Finding leaves the entry queued, so the same pointer can be compared with the integrated
    // object further down.
    ThreadedProbeAsset* queued = Probe(m_Manager->FindInActivationQueue(first));
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(queued->m_Value, 10);
    EXPECT_EQ(queued->m_ThreadedAwakeCount, 1);
    EXPECT_FALSE(queued->m_ThreadedAwakeInMap);
    EXPECT_EQ(queued->m_AwakeCount, 0);
    EXPECT_TRUE(queued->IsPersistent());

    // A main-thread dereference takes the completed entry instead of reading the file again.
    Object* integrated = PPtr<Object>(first).Get();
    EXPECT_EQ(integrated, queued);
    EXPECT_EQ(Object::IDToPointer(first), queued);
    EXPECT_EQ(queued->m_AwakeCount, 1);
    EXPECT_EQ(queued->m_LastAwakeMode, kAwakeIntegratedAfterThreadedRead);
    // Only the dereferenced object left the queue; the other three stay until something asks for
    // them.
    EXPECT_EQ(m_Manager->GetActivationQueueSize(), 3);
    EXPECT_FALSE(m_Manager->IsQueuedOrLoading(first));

    // Reading the file again skips what is loaded or queued.
    int32_t ids[4] = {};
    const int32_t locals[4] = {1, 2, 3, 4};
    // Object 1 is now loaded and 2 to 4 are queued, so both reasons for skipping are covered. A
    // skipped object leaves 0 in its id slot, and the call still reports success.
    EXPECT_FALSE(m_Manager->LoadFileCompletelyThreaded("assets", locals, ids, 4, false, nullptr));
    for (int32_t id : ids)
        EXPECT_EQ(id, 0);
    EXPECT_EQ(m_Manager->GetActivationQueueSize(), 3);
}

TEST_F(ThreadedLoadingTest, FilesThatCannotBeOpenedReadNothing)
{
    // True means failure here. A missing file and an empty path both fail without queueing
    // anything.
    EXPECT_TRUE(m_Manager->LoadFileCompletelyThreaded("missing", nullptr, nullptr, -1, false, nullptr));
    EXPECT_TRUE(m_Manager->LoadFileCompletelyThreaded("", nullptr, nullptr, -1, false, nullptr));
    EXPECT_EQ(m_Manager->GetActivationQueueSize(), 0);
    EXPECT_EQ(m_Manager->ReadObjectThreaded(ID("missing", 1)), nullptr);
    // An id that was never handed out for a file also gives null instead of an error.
    EXPECT_EQ(m_Manager->ReadObjectThreaded(12345), nullptr);
    EXPECT_FALSE(m_Manager->IsQueuedOrLoading(ID("missing", 1)));
}

TEST_F(ThreadedLoadingTest, LoadObjectsSkipsLoadedAndQueuedIdsButCountsEveryPosition)
{
    WriteAssets(4);
    const int loaded = ID("assets", 1);
    const int queued = ID("assets", 2);
    ASSERT_NE(PPtr<Object>(loaded).Get(), nullptr);
    Object* early = m_Manager->ReadObjectThreaded(queued);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(m_Manager->ReadObjectThreaded(queued), early) << "a queued id answers its queued object";

    LoadProgress progress(nullptr, 1.0f, 6.0f);
    // One position for each case: loaded, already queued, two new objects, a duplicate and an
    // object whose file is missing. Progress counts positions, not reads, so it reaches 6 although
    // only two objects are read.
    const int32_t ids[6] = {loaded, queued, ID("assets", 3), ID("assets", 4), ID("assets", 4), ID("missing", 1)};
    m_Manager->LoadObjectsThreaded(ids, 6, &progress);
    EXPECT_FLOAT_EQ(progress.done, 6.0f);
    EXPECT_EQ(m_Manager->GetActivationQueueSize(), 3) << "2 from before, 3 and 4 read once each";
    EXPECT_NE(m_Manager->FindInActivationQueue(ID("assets", 3)), nullptr);
    EXPECT_NE(m_Manager->FindInActivationQueue(ID("assets", 4)), nullptr);
    EXPECT_EQ(m_Manager->FindInActivationQueue(loaded), nullptr);
    EXPECT_FALSE(m_Manager->IsQueuedOrLoading(ID("missing", 1))) << "the batch's being-loaded set is emptied";

    // Dropping overwrites entries with 0 in place and keeps the array's length and order. 999
    // survives because it is neither loaded nor queued.
    int32_t drop[4] = {loaded, queued, ID("assets", 3), 999};
    m_Manager->DropLoadedOrQueuedIDs(drop, 4);
    EXPECT_EQ(drop[0], 0);
    EXPECT_EQ(drop[1], 0);
    EXPECT_EQ(drop[2], 0);
    EXPECT_EQ(drop[3], 999);
}

TEST_F(ThreadedLoadingTest, PreallocatedLevelObjectsAreNotPersistentAndForgottenAfterwards)
{
    WriteAssets(1, "shared");
    // Level object 1 refers to object 1 of "shared" (file ID 1), object 3 to object 1 of its own file.
    WriteSerializedFile(m_Folder / "level0",
                        {{1, static_cast<int16_t>(kProbe), AssetBytes(1, 1, 1)}, {3, static_cast<int16_t>(kProbe), AssetBytes(3, 0, 1)}},
                        {"shared"});
    int32_t ids[2] = {};
    const int32_t locals[2] = {1, 3};
    EXPECT_FALSE(m_Manager->LoadFileCompletelyThreaded("level0", locals, ids, 2, true, nullptr));
    // Local ids 1 and 3 become base + 2 and base + 6, hence the difference of 4.
    EXPECT_EQ(ids[1] - ids[0], 4) << "ids are base + 2 x local id";

    auto* levelObject = Probe(m_Manager->FindInActivationQueue(ids[0]));
    auto* other = Probe(m_Manager->FindInActivationQueue(ids[1]));
    ASSERT_NE(levelObject, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(levelObject->IsPersistent());
    EXPECT_EQ(other->m_Ref.GetInstanceID(), ids[0]) << "references inside the level use the range";
    int32_t fileIndex = 0;
    // The range exists only during the load, so the ids can no longer be mapped back to a file.
    // The references were already resolved to instance ids while reading and stay valid.
    int32_t localID = 0;
    EXPECT_FALSE(m_Manager->InstanceIDToSerializedObjectIdentifier(ids[0], fileIndex, localID))
        << "the range is gone after the call";

    // The shared asset is an ordinary, persistent file object.
    const int sharedID = levelObject->m_Ref.GetInstanceID();
    EXPECT_EQ(sharedID, ID("shared", 1));
    Object* shared = PPtr<Object>(sharedID).Get();
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared->IsPersistent());
}

TEST_F(ThreadedLoadingTest, MovingTheQueueLeavesRegistrationAndWakingToTheAwakeQueue)
{
    WriteAssets(3);
    m_Manager->LoadFileCompletelyThreaded("assets", nullptr, nullptr, -1, false, nullptr);
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    m_Manager->MoveActivationQueueToAwakeQueue(queue);
    EXPECT_FALSE(m_Manager->HasObjectsToIntegrate());
    size_t queued = 0;
    // Sums over all the awake queues, so the test does not depend on which of them an object is
    // sorted into.
    for (int index = 0; index < AwakeAfterLoadQueue::kQueueCount; ++index)
        queued += queue.GetQueueSize(index);
    EXPECT_EQ(queued, 3u);
    EXPECT_EQ(Object::IDToPointer(ID("assets", 2)), nullptr);

    // Moving the entries did not put them in the id map, as the null lookup above shows.
    // Registering them and waking them are separate steps left to the caller, in this order.
    queue.RegisterObjectInstanceIDs();
    m_Manager->AwakeQueue(queue);
    auto* probe = Probe(Object::IDToPointer(ID("assets", 2)));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->m_AwakeCount, 1);
    EXPECT_EQ(probe->m_LastAwakeMode, kAwakeIntegratedAfterThreadedRead);
}

TEST_F(ThreadedLoadingTest, NothingIsIntegratedPerFrameOutsideTheLoadingThreadsWait)
{
    WriteAssets(2);
    m_Manager->LoadFileCompletelyThreaded("assets", nullptr, nullptr, -1, false, nullptr);
    // Even a budget of 100 seconds integrates nothing, because no loading thread is waiting in
    // AllowIntegrationAndWait. The objects stay queued until teardown integrates them.
    m_Manager->IntegrateThreadedObjects(100.0f);
    EXPECT_EQ(m_Manager->GetActivationQueueSize(), 2);
    EXPECT_EQ(Object::IDToPointer(ID("assets", 1)), nullptr);
}

TEST_F(ThreadedLoadingTest, IntegrationWaitsForTheLoadingThreadAndKeepsToTheBudget)
{
    WriteAssets(10);
    s_FakeNow = 0.0;
    s_FakeStep = 0.001;
    SetLoadingClock(&FakeClock);

    LoadAndWaitJob job(m_Manager, "assets");
    Thread loader;
    loader.SetName("TestLoader");
    loader.Run(&LoadAndWaitJob::Entry, &job);
    job.loaded.WaitForSignal();
    EXPECT_FALSE(job.result);
    // The flag is set right after the signal; nothing else is waited for.
    while (!m_Manager->IsIntegrationAllowed())
        std::this_thread::yield();

    // Each read of the clock advances it 1 ms: with 2.5 ms, three objects fit in a call.
    std::vector<int> integratedPerCall;
    int remaining = m_Manager->GetActivationQueueSize();
    EXPECT_EQ(remaining, 10);
    // The bound of 20 calls ends the loop if integration stops making progress, so the comparison
    // below fails instead of the loop running forever.
    while (remaining > 0 && integratedPerCall.size() < 20)
    {
        // The result fits one clock read at the start and one after an object: 0, 1, 2 and 3 ms,
        // where 3 ms passes the 2.5 ms budget after the third object. Ten objects therefore take
        // calls of 3, 3, 3 and 1.
        m_Manager->IntegrateThreadedObjects(0.0025f);
        const int now = m_Manager->GetActivationQueueSize();
        integratedPerCall.push_back(remaining - now);
        remaining = now;
    }
    EXPECT_EQ(integratedPerCall, (std::vector<int> {3, 3, 3, 1}));
    // The loader's wait ends once the queue has been integrated, so joining it must come after the
    // loop. Joining earlier would leave the two threads waiting for each other.
    loader.WaitForExit();
    EXPECT_FALSE(m_Manager->IsIntegrationAllowed());

    auto* probe = Probe(Object::IDToPointer(ID("assets", 7)));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->m_LastAwakeMode, kAwakeIntegratedAfterThreadedRead);
    EXPECT_EQ(probe->m_Value, 70);
}

TEST_F(ThreadedLoadingTest, ZeroBudgetIntegratesOneObjectPerCall)
{
    WriteAssets(3);
    s_FakeNow = 0.0;
    s_FakeStep = 0.001;
    SetLoadingClock(&FakeClock);
    LoadAndWaitJob job(m_Manager, "assets");
    Thread loader;
    loader.Run(&LoadAndWaitJob::Entry, &job);
    job.loaded.WaitForSignal();
    while (!m_Manager->IsIntegrationAllowed())
        std::this_thread::yield();
    // The budget is checked after an object, not before it, so even a budget of 0 makes progress
    // and the waiting loader is eventually released.
    for (int expected : {2, 1, 0})
    {
        m_Manager->IntegrateThreadedObjects(0.0f);
        EXPECT_EQ(m_Manager->GetActivationQueueSize(), expected);
    }
    loader.WaitForExit();
}

TEST_F(ThreadedLoadingTest, DereferenceOffTheMainThreadReadsThroughTheQueue)
{
    WriteAssets(2);
    const int id = ID("assets", 2);
    struct Job
    {
        int id;
        Object* found = nullptr;
        static void* Entry(void* self)
        {
            auto* job = static_cast<Job*>(self);
            // Off the main thread the object is read and returned, but it stays in the queue; the
            // checks below show that it enters the id map only when the main thread dereferences
            // it.
            job->found = Object::IDToPointerThreadSafe(job->id);
            return nullptr;
        }
    } job {id};
    Thread reader;
    reader.Run(&Job::Entry, &job);
    reader.WaitForExit();
    ASSERT_NE(job.found, nullptr);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(m_Manager->FindInActivationQueue(id), job.found);
    // Only the requested object is read, not its whole file.
    EXPECT_FALSE(m_Manager->IsQueuedOrLoading(ID("assets", 1)));
    EXPECT_EQ(PPtr<Object>(id).Get(), job.found);
    EXPECT_EQ(Probe(job.found)->m_LastAwakeMode, kAwakeIntegratedAfterThreadedRead);
}

TEST_F(ThreadedLoadingTest, TakingAnIncompleteEntryIsReportedAndLeavesItQueued)
{
    WriteAssets(1);
    static int s_ID = 0;
    // Starts as a non-null dummy that is never dereferenced, so finding null later proves that the
    // hook ran and that the take was refused. Both variables are static because the captureless
    // lambda could not reach locals.
    static Object* s_Taken = reinterpret_cast<Object*>(1);
    s_ID = ID("assets", 1);
    // Inside its own threaded awake the object's entry is not complete yet.
    ThreadedProbeAsset::s_OnThreadedAwake = [](ThreadedProbeAsset&) { s_Taken = GetPersistentManager()->TakeFromActivationQueue(s_ID); };
    CapturedReports reports;
    // The read runs on the calling thread, so the hook fires inside this call and its result can
    // be checked right after it.
    m_Manager->LoadObjectsThreaded(&s_ID, 1, nullptr);
    EXPECT_EQ(s_Taken, nullptr);
    EXPECT_TRUE(reports.Contains("Internal thread activation error. Activating object that has not been fully thread loaded."));
    EXPECT_EQ(m_Manager->GetActivationQueueSize(), 1);
    EXPECT_NE(m_Manager->TakeFromActivationQueue(s_ID), nullptr) << "completed now";
}

TEST_F(ThreadedLoadingTest, DestroyingTheManagerDeletesObjectsNeverIntegrated)
{
    WriteAssets(2);
    m_Manager->LoadFileCompletelyThreaded("assets", nullptr, nullptr, -1, false, nullptr);
    CapturedReports reports;
    DeletePersistentManager();
    EXPECT_TRUE(reports.Contains("2 objects waiting for integration"));
    // A new manager is needed because teardown still uses m_Manager, and the old pointer is
    // dangling after the delete.
    InitPathNamePersistentManager();
    m_Manager = GetPersistentManager();
}

TEST_F(ThreadedLoadingTest, AQueuedTwinOfALoadedObjectIsDiscardedAtIntegration)
{
    WriteAssets(1);
    const int id = ID("assets", 1);
    Object* live = PPtr<Object>(id).Get();
    ASSERT_NE(live, nullptr);
    // A direct threaded read does not consult the id map (a dereference would), so it queues a twin.
    ASSERT_NE(m_Manager->ReadObjectThreaded(id), nullptr);
    CapturedReports reports;
    // Taking the entry returns the object already in the map, not the queued twin. The twin is
    // gone after this, so a pointer from the threaded read must not be used any more.
    EXPECT_EQ(m_Manager->TakeFromActivationQueue(id), live);
    EXPECT_TRUE(reports.Contains("the second copy is discarded"));
    EXPECT_EQ(Object::IDToPointer(id), live);
    EXPECT_EQ(m_Manager->GetActivationQueueSize(), 0);
}
