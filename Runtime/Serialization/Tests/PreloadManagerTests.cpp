/*
 * Drives a PreloadManager with scripted operations and checks order, threads, reference counts and
 * shutdown. Operations run Perform on the loading thread and write what happened into a Journal;
 * the test thread plays the main thread by stepping the manager, which integrates operations and
 * delivers their completion callbacks. The fixture owns the operations and stops the manager
 * before letting go of them. A second fixture adds a persistent manager and a fake clock, to
 * follow a real file being integrated frame by frame.
 */
#include "Runtime/Serialization/PreloadManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/Tests/PersistentTestSupport.h"

namespace
{
// What the operations of a test did, in order, from either thread.
struct Journal
{
    // Guards performed, which the loading thread appends to. The resumed list has no lock because
    // its callback is expected on the main thread, where the tests also read it.
    Mutex mutex;
    std::vector<int> performed;
    std::vector<int> resumed;
    // The three flags start true and are only ever cleared, so one breach by one operation stays
    // visible at the end of the test.
    std::atomic<bool> performedOffMainThread {true};
    std::atomic<bool> integratedOnMainThread {true};
    std::atomic<bool> resumedOnMainThreadWhenDone {true};
    // Posted at the end of every Perform.
    Semaphore performedSignal;
    Journal() { performedSignal.Create(); }

    std::vector<int> Performed()
    {
        // Returns a copy made under the lock, because the loading thread may append while the
        // caller compares.
        Mutex::AutoLock lock(mutex);
        return performed;
    }
};

class ScriptedOperation : public PreloadManagerOperation
{
public:
    ScriptedOperation(Journal& journal, int tag, int priority = 0, bool needsMainThread = false)
        : m_Journal(journal), m_Tag(tag), m_NeedsMainThread(needsMainThread)
    {
        SetPriority(priority);
    }

    void Perform() override
    {
        {
            // The inner block gives the mutex back before m_Work runs. That work may wait for the
            // main thread, which would block in Performed() if the lock were still held.
            Mutex::AutoLock lock(m_Journal.mutex);
            m_Journal.performed.push_back(m_Tag);
        }
        if (CurrentThreadIsMainThread())
            m_Journal.performedOffMainThread = false;
        if (m_Work != nullptr)
            m_Work();
        // Without a main-thread step the operation is complete here. Otherwise it stays
        // unfinished, and the base IntegrateMainThread completes it later.
        if (!m_NeedsMainThread)
        {
            SetProgress(1.0f);
            MarkDone();
        }
        // Signalled last, so a test that wakes from performedSignal knows that the tag is recorded
        // and that the work has returned.
        m_Journal.performedSignal.Signal();
    }
    void IntegrateMainThread() override
    {
        if (!CurrentThreadIsMainThread())
            m_Journal.integratedOnMainThread = false;
        // The hook comes before the base call, so a two-part operation is still unfinished while
        // m_Integrate runs.
        if (m_Integrate)
            m_Integrate();
        PreloadManagerOperation::IntegrateMainThread();
    }
    bool NeedsMainThreadStep() override { return m_NeedsMainThread; }
    bool MustFinishThisFrame() override { return m_MustFinish; }
    bool GetActivationAllowed() override { return m_ActivationAllowed.load(); }
    void SetActivationAllowed(bool allowed) override { m_ActivationAllowed = allowed; }

    // The completion callback records the tag; it must come on the main thread once the
    // operation is done.
    void WaitFromCoroutine(Object* behaviour) { SetCoroutineCallback(&Resume, behaviour, this, &Cleanup); }
    // Counts Cleanup calls. The tests expect exactly one for a queued operation, whether it
    // completed or was abandoned.
    int m_Cleanups = 0;
    bool m_MustFinish = false;
    // Runs on whichever thread calls Perform, so it has to be set before the operation is queued.
    void (*m_Work)() = nullptr;
    // Run inside the main-thread half.
    std::function<void()> m_Integrate;

private:
    static void Resume(Object*, void* self)
    {
        // The callback is a plain function, so the operation travels as the untyped pointer that
        // WaitFromCoroutine passed.
        auto* operation = static_cast<ScriptedOperation*>(self);
        if (!CurrentThreadIsMainThread() || !operation->IsDone())
            operation->m_Journal.resumedOnMainThreadWhenDone = false;
        operation->m_Journal.resumed.push_back(operation->m_Tag);
    }
    static void Cleanup(void* self) { ++static_cast<ScriptedOperation*>(self)->m_Cleanups; }

    Journal& m_Journal;
    int m_Tag;
    bool m_NeedsMainThread;
    // Atomic because a test changes it while the loading thread is already running.
    std::atomic<bool> m_ActivationAllowed {true};
};

class PreloadManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsurePersistentTestClassesRegistered(); }

    void SetUp() override
    {
        // Serves as the behaviour the completion callbacks are tied to; its fields play no part in
        // these tests.
        m_Behaviour = Object::Produce(PersistentTestAsset::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
        ASSERT_NE(m_Behaviour, nullptr);
    }
    void TearDown() override
    {
        // Stopping comes first, so the loading thread no longer uses the operations when their
        // last references go. The behaviour is destroyed after them because callbacks refer to it.
        m_Preload.Stop();
        for (ScriptedOperation* operation : m_Operations)
            operation->Release();
        Object::DestroySingleObject(m_Behaviour);
    }

    // The test keeps the creator's reference until TearDown.
    ScriptedOperation* Make(int tag, int priority = 0, bool needsMainThread = false)
    {
        auto* operation = new ScriptedOperation(m_Journal, tag, priority, needsMainThread);
        m_Operations.push_back(operation);
        return operation;
    }
    // Frames of the player loop until the operation is done (bounded).
    void PumpUntilDone(ScriptedOperation* operation)
    {
        // The limit of 5000 frames turns a stuck operation into a failed IsDone check in the
        // caller instead of a hang.
        for (int frame = 0; frame < 5000 && !operation->IsDone(); ++frame)
            m_Preload.UpdatePreloading();
    }

    // Declared before m_Preload and therefore destroyed after it, so the journal outlives the
    // manager whose operations write to it.
    Journal m_Journal;
    PreloadManager m_Preload;
    Object* m_Behaviour = nullptr;
    std::vector<ScriptedOperation*> m_Operations;
};
} // namespace

TEST_F(PreloadManagerTest, HigherPriorityRunsFirstAndEqualOnesInQueueOrder)
{
    // Tags 1 and 2 share priority 1 and tag 3 has priority 2, so the last one queued must run
    // first: 3, 1, 2.
    ScriptedOperation* a = Make(1, 1);
    ScriptedOperation* b = Make(2, 1);
    ScriptedOperation* c = Make(3, 2);
    for (ScriptedOperation* operation : {a, b, c})
    {
        operation->WaitFromCoroutine(m_Behaviour);
        m_Preload.QueueOperation(operation);
        EXPECT_EQ(operation->GetRetainCount(), 2) << "the queue holds a reference of its own";
    }
    EXPECT_FALSE(m_Preload.IsThreadRunning()) << "the thread starts at the first main-thread step";
    EXPECT_TRUE(m_Preload.IsLoadingOrQueued());

    m_Preload.WaitForAllOperations();
    // Gives completion callbacks that are still pending a main-thread turn before the resumed list
    // is compared.
    m_Preload.StepMainThread(false);
    EXPECT_EQ(m_Journal.Performed(), (std::vector<int> {3, 1, 2}));
    EXPECT_TRUE(m_Journal.performedOffMainThread);
    EXPECT_EQ(m_Journal.resumed, (std::vector<int> {3, 1, 2}));
    EXPECT_TRUE(m_Journal.resumedOnMainThreadWhenDone);
    for (ScriptedOperation* operation : {a, b, c})
    {
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(operation->m_Cleanups, 1);
        EXPECT_EQ(operation->GetRetainCount(), 1) << "the queue's reference went with the callback";
    }
    EXPECT_FALSE(m_Preload.IsLoadingOrQueued());
}

TEST_F(PreloadManagerTest, DisallowedActivationHoldsTheOperationUntilAllowed)
{
    ScriptedOperation* operation = Make(1, 0, true);
    operation->SetActivationAllowed(false);
    m_Preload.QueueOperation(operation);
    // This step starts the loading thread. Waiting for the signal then makes sure that Perform has
    // ended, so the frames below test the held activation and not a slow start.
    m_Preload.StepMainThread(false);
    m_Journal.performedSignal.WaitForSignal();
    for (int frame = 0; frame < 5; ++frame)
        m_Preload.UpdatePreloading();
    EXPECT_FALSE(operation->IsDone());
    EXPECT_TRUE(m_Preload.IsLoadingOrQueued()) << "the loading thread waits for the main-thread half";

    operation->SetActivationAllowed(true);
    PumpUntilDone(operation);
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_TRUE(m_Journal.integratedOnMainThread);
}

TEST_F(PreloadManagerTest, WaitingForAllOperationsEndsEvenWhenActivationIsDisallowed)
{
    ScriptedOperation* held = Make(1, 0, true);
    held->SetActivationAllowed(false);
    // Queued behind the held operation, so its completion shows that the wait moved on past the
    // first.
    ScriptedOperation* after = Make(2);
    m_Preload.QueueOperation(held);
    m_Preload.QueueOperation(after);
    m_Preload.WaitForAllOperations();
    EXPECT_TRUE(held->IsDone());
    EXPECT_TRUE(after->IsDone());
    EXPECT_FALSE(m_Preload.IsLoadingOrQueued());
}

// A manager made from code while a level is integrated waits for every operation and stops the
// thread (the script manager's reload does): inside that half the calls return at once, and the
// operation and the one queued behind it finish afterwards.
TEST_F(PreloadManagerTest, WaitingOrStoppingInsideAnIntegrationReturnsAtOnce)
{
    ScriptedOperation* integrating = Make(1, 0, true);
    ScriptedOperation* queued = Make(2);
    bool returned = false;
    // Runs inside the first operation's main-thread half. A nested wait that really waited would
    // be waiting for the very operation it is called from, and returned would stay false.
    integrating->m_Integrate = [&] {
        m_Preload.WaitForAllOperations();
        m_Preload.Stop();
        returned = true;
    };
    m_Preload.QueueOperation(integrating);
    m_Preload.QueueOperation(queued);
    m_Preload.WaitForAllOperations();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(integrating->IsDone());
    EXPECT_TRUE(queued->IsDone());
    EXPECT_FALSE(m_Preload.IsLoadingOrQueued());
}

TEST_F(PreloadManagerTest, StopIntegratesAWaitingOperationRegardlessOfActivation)
{
    ScriptedOperation* operation = Make(1, 0, true);
    operation->SetActivationAllowed(false);
    m_Preload.QueueOperation(operation);
    m_Preload.StepMainThread(false);
    // Without this wait Stop could come before Perform; the case meant here is an operation that
    // has performed and awaits its main-thread half.
    m_Journal.performedSignal.WaitForSignal();
    m_Preload.Stop();
    EXPECT_FALSE(m_Preload.IsThreadRunning());
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->GetRetainCount(), 1);
}

TEST_F(PreloadManagerTest, StopBeforeTheThreadStartedAbandonsTheQueueAndALaterStepStartsAnew)
{
    ScriptedOperation* first = Make(1);
    ScriptedOperation* second = Make(2);
    for (ScriptedOperation* operation : {first, second})
    {
        operation->WaitFromCoroutine(m_Behaviour);
        m_Preload.QueueOperation(operation);
    }
    // No main-thread step has happened, so there is no thread to finish the work. The queue lets
    // go of both operations: cleanup runs, the resume callback does not, and the count falls from
    // 2 to 1.
    m_Preload.Stop();
    for (ScriptedOperation* operation : {first, second})
    {
        EXPECT_FALSE(operation->IsDone());
        EXPECT_EQ(operation->m_Cleanups, 1);
        EXPECT_EQ(operation->GetRetainCount(), 1);
    }
    EXPECT_TRUE(m_Journal.resumed.empty());
    EXPECT_EQ(m_Preload.GetQueuedOperationCount(), 0);
    EXPECT_FALSE(m_Preload.IsLoadingOrQueued());

    ScriptedOperation* third = Make(3);
    m_Preload.QueueOperation(third);
    m_Preload.WaitForAllOperations();
    EXPECT_TRUE(third->IsDone());
    // Only tag 3 is listed, which shows that the abandoned operations were not kept for the new
    // thread.
    EXPECT_EQ(m_Journal.Performed(), (std::vector<int> {3}));
}

TEST_F(PreloadManagerTest, AnOperationThatMustFinishThisFrameWaitsForEveryOperation)
{
    ScriptedOperation* earlier = Make(1, 0, true);
    ScriptedOperation* urgent = Make(2);
    urgent->m_MustFinish = true;
    m_Preload.QueueOperation(earlier);
    m_Preload.QueueOperation(urgent);
    // A single frame has to finish both: the urgent operation waits behind one that still needs
    // its main-thread half.
    m_Preload.UpdatePreloading();
    EXPECT_TRUE(earlier->IsDone());
    EXPECT_TRUE(urgent->IsDone());
}

TEST_F(PreloadManagerTest, HoldingTheLoadingThreadKeepsOperationsFromRunning)
{
    m_Preload.HoldLoadingThread();
    EXPECT_TRUE(m_Preload.IsLoadingOrQueued()) << "a held thread counts as loading";
    ScriptedOperation* operation = Make(1);
    m_Preload.QueueOperation(operation);
    // The steps start the thread, but the hold keeps it from taking the operation, so the thread
    // is running while the performed list stays empty.
    for (int frame = 0; frame < 3; ++frame)
        m_Preload.StepMainThread(false);
    EXPECT_TRUE(m_Preload.IsThreadRunning());
    EXPECT_TRUE(m_Journal.Performed().empty());

    m_Preload.ReleaseLoadingThread();
    m_Preload.WaitForAllOperations();
    EXPECT_TRUE(operation->IsDone());

    CapturedReports reports;
    // The one hold was matched by the release above, so this second release has no partner and is
    // reported.
    m_Preload.ReleaseLoadingThread();
    EXPECT_TRUE(reports.Contains("ReleaseLoadingThread called without a matching HoldLoadingThread"));
}

TEST_F(PreloadManagerTest, TheIdleThreadWakesForEveryLaterOperation)
{
    // Several posts before the thread starts, then idle periods between single operations: the
    // thread drains stale posts without remaking its semaphore, so no wake-up is lost and no
    // semaphore call fails.
    CapturedReports reports;
    for (int tag = 1; tag <= 5; ++tag)
        m_Preload.QueueOperation(Make(tag));
    m_Preload.WaitForAllOperations();
    // Each round queues one operation and waits for it, so the thread has gone idle before the
    // next one arrives. With the first five that makes eight.
    for (int tag = 6; tag <= 8; ++tag)
    {
        ScriptedOperation* operation = Make(tag);
        m_Preload.QueueOperation(operation);
        m_Preload.WaitForAllOperations();
        EXPECT_TRUE(operation->IsDone());
    }
    EXPECT_EQ(m_Journal.Performed().size(), 8u);
    EXPECT_FALSE(reports.Contains("semaphore"));
}

TEST_F(PreloadManagerTest, BadCallsAreReportedAndBudgetsFollowThePriority)
{
    CapturedReports reports;
    m_Preload.QueueOperation(nullptr);
    EXPECT_TRUE(reports.Contains("QueueOperation was given no operation"));
    EXPECT_FALSE(m_Preload.IsLoadingOrQueued());

    const struct
    {
        // Priorities 3 and -1 have no budget of their own and get the 4 ms that priority 1 has.
        int priority;
        float seconds;
    } budgets[] = {{0, 0.002f}, {1, 0.004f}, {2, 0.010f}, {4, 0.050f}, {3, 0.004f}, {-1, 0.004f}};
    for (const auto& row : budgets)
        EXPECT_FLOAT_EQ(PreloadManager::GetIntegrationTimeBudget(row.priority), row.seconds) << row.priority;
    EXPECT_EQ(m_Preload.GetLoadingThreadPriority(), Thread::kNormalPriority);
    m_Preload.SetLoadingThreadPriority(Thread::kLowPriority);
    EXPECT_EQ(m_Preload.GetLoadingThreadPriority(), Thread::kLowPriority);
}

TEST(PreloadManagerSingletonTest, IsMadeOnFirstUseAndDeletedOnce)
{
    DeletePreloadManager(); // whatever an earlier test left
    EXPECT_FALSE(HasPreloadManager());
    // Stopping with no manager present must not create one, which the next line checks.
    StopPreloadManager();
    EXPECT_FALSE(HasPreloadManager()) << "stopping makes nothing";
    PreloadManager& manager = GetPreloadManager();
    EXPECT_EQ(&GetPreloadManager(), &manager);
    EXPECT_TRUE(HasPreloadManager());
    DeletePreloadManager();
    EXPECT_FALSE(HasPreloadManager());
    // A second deletion finds nothing to delete and has to pass quietly.
    DeletePreloadManager();
}

namespace
{
std::atomic<double> s_Now {0.0};
// Every read of the clock passes a whole second: any budget allows exactly one object per step.
double SecondPerRead() { return s_Now.fetch_add(1.0); }

class PreloadIntegrationTest : public PreloadManagerTest
{
protected:
    void SetUp() override
    {
        PreloadManagerTest::SetUp();
        // The folder is set before the persistent manager is made, so the relative name in
        // LoadSharedAssets is looked up in this test's own folder.
        SetBaseFolder(m_Folder.Path());
        InitPathNamePersistentManager();
        SetLoadingClock(&SecondPerRead);
    }
    void TearDown() override
    {
        // The base part runs first because it stops the loading thread, which may still use the
        // clock and the persistent manager. The loaded assets are destroyed while that manager
        // still exists.
        PreloadManagerTest::TearDown();
        SetLoadingClock(nullptr);
        dynamic_array<Object*> objects;
        Object::FindAllDerivedObjectPtrs(PersistentTestAsset::kClassID, &objects, false);
        for (Object* object : objects)
            Object::DestroySingleObject(object);
        DeletePersistentManager();
    }
    TemporaryFolder m_Folder;
};

// The loading-thread half of a shared-assets load: read the file, then wait while the main thread
// integrates it frame by frame.
void LoadSharedAssets()
{
    GetPersistentManager()->LoadFileCompletelyThreaded("sharedassets0.assets", nullptr, nullptr, -1, false, nullptr);
    // Without this wait Perform would mark the operation done straight after the read, before the
    // main thread had integrated the objects.
    GetPersistentManager()->AllowIntegrationAndWait();
}
} // namespace

TEST_F(PreloadIntegrationTest, ThreadedReadsAreIntegratedAcrossFramesWithinTheBudget)
{
    std::vector<TestFileObject> objects;
    // Value and local ID are equal, so the check at the end can tell that local ID 4 led to the
    // right object.
    for (int local = 1; local <= 6; ++local)
        objects.push_back({local, PersistentTestAsset::kClassID, AssetBytes(local, 0, 0)});
    WriteSerializedFile(m_Folder / "sharedassets0.assets", objects);

    ScriptedOperation* operation = Make(1);
    operation->m_Work = &LoadSharedAssets;
    // Taken after SetUp, so the behaviour object is already counted and only loaded assets raise
    // the difference.
    const int baseline = Object::GetLoadedObjectCount();
    m_Preload.QueueOperation(operation);

    int frames = 0;
    int previous = 0;
    int mostInOneFrame = 0;
    while (!operation->IsDone() && frames < 5000)
    {
        m_Preload.UpdatePreloading();
        ++frames;
        const int loaded = Object::GetLoadedObjectCount() - baseline;
        // Keeps the largest growth seen in one frame. With six objects and a growth of at most
        // one, at least six frames are needed.
        mostInOneFrame = std::max(mostInOneFrame, loaded - previous);
        previous = loaded;
    }
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(previous, 6);
    EXPECT_EQ(mostInOneFrame, 1) << "one object per frame when the budget is spent at the first";
    EXPECT_GE(frames, 6);

    PersistentManager* manager = GetPersistentManager();
    auto* asset = dynamic_cast<PersistentTestAsset*>(Object::IDToPointer(manager->GetInstanceIDFromPathAndFileID("sharedassets0.assets", 4)));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->m_Value, 4);
    // AwakeAfterLoad recorded this mode, so the object went through the threaded path and not an
    // ordinary read.
    EXPECT_EQ(asset->m_LastAwakeMode, kAwakeIntegratedAfterThreadedRead);
}
