/*
 * Exercises the reference count, the kept error and the one-shot coroutine slot of AsyncOperation
 * through a subclass that counts its own deletions. Operations are made with new and end through
 * Release, never delete, so the fixture's m_Deletions shows the moment an operation goes. The
 * coroutine tests store a callback pair, a behaviour object and a CoroutineRecord from the test's
 * stack in the slot, then call InvokeCoroutine or CleanupCoroutine. The record's static callbacks
 * note what reached them, and the tests compare those counts.
 */
#include "Runtime/Serialization/AsyncOperation.h"

#include <gtest/gtest.h>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/Tests/PersistentTestSupport.h"

namespace
{
// An operation that counts its deletions; it finishes never.
class CountedOperation : public AsyncOperation
{
public:
    explicit CountedOperation(int& deletions) : m_Deletions(deletions) {}
    ~CountedOperation() override { ++m_Deletions; }
    bool IsDone() override { return false; }
    float GetProgress() override { return 0.0f; }
    using AsyncOperation::SetFailed;

private:
    // A reference to the fixture's counter, because the tests read the count after the destructor
    // has run.
    int& m_Deletions;
};

// What the coroutine callbacks saw.
struct CoroutineRecord
{
    int resumes = 0;
    int cleanups = 0;
    Object* resumedWith = nullptr;
    // When set, Cleanup gives up one reference to this operation, as a coroutine holding its own
    // reference would. Null leaves the reference count alone.
    AsyncOperation* releaseOnCleanup = nullptr;

    static void Resume(Object* behaviour, void* self)
    {
        auto* record = static_cast<CoroutineRecord*>(self);
        ++record->resumes;
        record->resumedWith = behaviour;
    }
    static void Cleanup(void* self)
    {
        auto* record = static_cast<CoroutineRecord*>(self);
        ++record->cleanups;
        // Runs after the count is raised and may delete the operation. The record itself lives on
        // the test's stack, so it outlasts that deletion.
        if (record->releaseOnCleanup != nullptr)
            record->releaseOnCleanup->Release();
    }
};

class AsyncOperationTest : public ::testing::Test
{
protected:
    // MakeBehaviour produces its object by class id, so the class has to be registered before the
    // first test runs.
    static void SetUpTestSuite() { EnsurePersistentTestClassesRegistered(); }

    // A live script component stand-in for the coroutine's behaviour.
    static Object* MakeBehaviour()
    {
        // The caller owns the result and ends it with Object::DestroySingleObject.
        return Object::Produce(PersistentTestAsset::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
    }

    int m_Deletions = 0;
};
} // namespace

TEST_F(AsyncOperationTest, TheLastReleaseDeletesTheOperation)
{
    auto* operation = new CountedOperation(m_Deletions);
    // The creator already holds one reference. The count goes 1, 2, 1, 0 in this test, and only
    // the step to 0 deletes.
    EXPECT_EQ(operation->GetRetainCount(), 1);
    operation->Retain();
    EXPECT_EQ(operation->GetRetainCount(), 2);
    operation->Release();
    EXPECT_EQ(m_Deletions, 0);
    operation->Release();
    EXPECT_EQ(m_Deletions, 1);
}

TEST_F(AsyncOperationTest, ReferencesFromTwoThreadsBalance)
{
    auto* operation = new CountedOperation(m_Deletions);
    struct Job
    {
        static void* Entry(void* op)
        {
            // Each thread makes 20000 balanced pairs while the test keeps its own reference, so
            // the count moves between 1 and 3 and neither thread can delete. Updates lost between
            // the threads would leave a final count other than 1 or delete too early.
            for (int i = 0; i < 20000; ++i)
            {
                static_cast<AsyncOperation*>(op)->Retain();
                static_cast<AsyncOperation*>(op)->Release();
            }
            return nullptr;
        }
    };
    Thread first;
    Thread second;
    first.Run(&Job::Entry, operation);
    second.Run(&Job::Entry, operation);
    first.WaitForExit();
    second.WaitForExit();
    // Read only after both threads have exited, so the value is final.
    EXPECT_EQ(operation->GetRetainCount(), 1);
    EXPECT_EQ(m_Deletions, 0);
    operation->Release();
    EXPECT_EQ(m_Deletions, 1);
}

TEST_F(AsyncOperationTest, BaseHasNoPriorityAndAlwaysAllowsActivation)
{
    auto* operation = new CountedOperation(m_Deletions);
    // The base class accepts both settings and drops them: 7 goes in and 0 comes out, false goes
    // in and true comes out.
    operation->SetPriority(7);
    operation->SetActivationAllowed(false);
    EXPECT_EQ(operation->GetPriority(), 0);
    EXPECT_TRUE(operation->GetActivationAllowed());
    operation->Release();
}

TEST_F(AsyncOperationTest, FailureKeepsTheFirstError)
{
    auto* operation = new CountedOperation(m_Deletions);
    EXPECT_FALSE(operation->HasFailed());
    EXPECT_EQ(operation->GetError(), "");
    operation->SetFailed("the level file is missing");
    // The second failure is ignored, so the error names the first cause and not something that
    // followed from it.
    operation->SetFailed("a later fault");
    EXPECT_TRUE(operation->HasFailed());
    EXPECT_EQ(operation->GetError(), "the level file is missing");
    operation->Release();
}

TEST_F(AsyncOperationTest, InvokeResumesTheLiveBehaviourOnceThenCleansUp)
{
    Object* behaviour = MakeBehaviour();
    ASSERT_NE(behaviour, nullptr);
    auto* operation = new CountedOperation(m_Deletions);
    CoroutineRecord record;
    operation->SetCoroutineCallback(&CoroutineRecord::Resume, behaviour, &record, &CoroutineRecord::Cleanup);
    EXPECT_TRUE(operation->HasCoroutineCallback());

    // One call resumes, cleans up and empties the slot before it returns.
    operation->InvokeCoroutine();
    EXPECT_EQ(record.resumes, 1);
    EXPECT_EQ(record.resumedWith, behaviour);
    EXPECT_EQ(record.cleanups, 1);
    EXPECT_FALSE(operation->HasCoroutineCallback());

    // Both calls find the slot empty, so neither callback runs a second time on the same record.
    operation->InvokeCoroutine();
    operation->CleanupCoroutine();
    EXPECT_EQ(record.resumes, 1) << "a second completion does nothing";
    EXPECT_EQ(record.cleanups, 1);
    operation->Release();
    Object::DestroySingleObject(behaviour);
}

TEST_F(AsyncOperationTest, DestroyedBehaviourIsNotResumedButItsRecordIsCleanedUp)
{
    Object* behaviour = MakeBehaviour();
    auto* operation = new CountedOperation(m_Deletions);
    CoroutineRecord record;
    operation->SetCoroutineCallback(&CoroutineRecord::Resume, behaviour, &record, &CoroutineRecord::Cleanup);
    // The slot still names the behaviour at this point. Invoking must notice that it is gone and
    // skip the resume, yet still run the clean-up, which is where a coroutine's record is let go.
    Object::DestroySingleObject(behaviour);

    operation->InvokeCoroutine();
    EXPECT_EQ(record.resumes, 0);
    EXPECT_EQ(record.cleanups, 1);
    EXPECT_FALSE(operation->HasCoroutineCallback());
    operation->Release();
}

TEST_F(AsyncOperationTest, AbandonmentCleansUpWithoutResumingAndClearingTheSlotWorks)
{
    Object* behaviour = MakeBehaviour();
    auto* operation = new CountedOperation(m_Deletions);
    CoroutineRecord record;
    operation->SetCoroutineCallback(&CoroutineRecord::Resume, behaviour, &record, &CoroutineRecord::Cleanup);
    operation->CleanupCoroutine();
    EXPECT_EQ(record.resumes, 0);
    EXPECT_EQ(record.cleanups, 1);
    operation->InvokeCoroutine();
    EXPECT_EQ(record.resumes, 0);

    operation->SetCoroutineCallback(&CoroutineRecord::Resume, behaviour, &record, &CoroutineRecord::Cleanup);
    // Overwriting the slot with nulls does not run the stored clean-up: the count stays at the 1
    // left by CleanupCoroutine above. Whoever clears the slot this way keeps charge of the record.
    operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
    operation->InvokeCoroutine();
    EXPECT_EQ(record.cleanups, 1) << "nulls cleared the slot";
    operation->Release();
    Object::DestroySingleObject(behaviour);
}

TEST_F(AsyncOperationTest, CleanupMayDropTheLastReference)
{
    // The coroutine's own reference is released by its clean-up: the operation is deleted inside
    // InvokeCoroutine and must not be touched afterwards (the sanitizer build checks that).
    Object* behaviour = MakeBehaviour();
    auto* operation = new CountedOperation(m_Deletions);
    CoroutineRecord record;
    // The record takes over the only reference, so this test has no Release of its own. A further
    // one would act on a deleted operation.
    record.releaseOnCleanup = operation;
    operation->SetCoroutineCallback(&CoroutineRecord::Resume, behaviour, &record, &CoroutineRecord::Cleanup);
    operation->InvokeCoroutine();
    EXPECT_EQ(record.resumes, 1);
    EXPECT_EQ(m_Deletions, 1);
    Object::DestroySingleObject(behaviour);
}
