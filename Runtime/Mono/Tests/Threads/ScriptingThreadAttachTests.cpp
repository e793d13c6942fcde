/*
 * Runs attaching and detaching of threads to the scripting runtime on real threads and checks the
 * count kept for each of them. Attach, detach and the queries act on the calling thread, so a test
 * hands them as closures to Worker threads and reads the answer once the closure has finished. The
 * last test looks at the loading thread of PreloadManager instead, through an operation that
 * records its surroundings. The entries for attached threads are shared by the whole process and
 * few, so a test gives back the ones it took; otherwise a later test would run out early.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "Runtime/Core/Semaphore.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingThreadAttach.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialization/PreloadManager.h"

namespace
{
// A thread that runs the tasks the test hands it, one at a time, and waits for the next.
class Worker
{
public:
    Worker()
    {
        // Both semaphores must exist before the thread starts, because Entry waits on m_Go at
        // once.
        m_Go.Create();
        m_Done.Create();
        m_Thread.Run(&Entry, this);
    }
    ~Worker()
    {
        // An empty task tells Entry to end. It returns without signalling m_Done, so the
        // destructor waits for the thread itself, which must be gone before the semaphores and the
        // task are destroyed.
        m_Task = nullptr;
        m_Go.Signal();
        m_Thread.WaitForExit(false);
    }

    // Blocks until the task has run on the worker, so a task may capture the caller's locals by
    // reference. The two semaphores pass m_Task back and forth, which is why it needs no lock. The
    // task must not be empty: Entry would end the thread and this wait would never return.
    void Do(std::function<void()> task)
    {
        m_Task = std::move(task);
        m_Go.Signal();
        m_Done.WaitForSignal();
    }
    ThreadID Attach()
    {
        ThreadID id = 0;
        Do([&] { id = ScriptingThreadAttach(GetScriptingRootDomain()); });
        return id;
    }
    bool Detach()
    {
        bool found = false;
        Do([&] { found = ScriptingThreadDetach(); });
        return found;
    }
    bool IsAttached()
    {
        bool attached = false;
        Do([&] { attached = IsThreadAttachedToScriptingRuntime(); });
        return attached;
    }
    // Nested attachments of this worker's own thread, not the number of attached threads.
    int Count()
    {
        int count = 0;
        Do([&] { count = GetScriptingThreadAttachCount(); });
        return count;
    }
    ThreadID Id()
    {
        ThreadID id = 0;
        Do([&] { id = Thread::GetCurrentThreadID(); });
        return id;
    }

private:
    static void* Entry(void* self)
    {
        Worker& worker = *static_cast<Worker*>(self);
        for (;;)
        {
            worker.m_Go.WaitForSignal();
            if (!worker.m_Task)
                return nullptr;
            // The function stays in m_Task after its run, with references to locals that are soon
            // gone. It is not called again, because m_Go is signalled only after m_Task has been
            // replaced.
            worker.m_Task();
            worker.m_Done.Signal();
        }
    }

    Thread m_Thread;
    Semaphore m_Go;
    Semaphore m_Done;
    std::function<void()> m_Task;
};
} // namespace

// The count goes 1, 2 with the attaches and 1, 0 with the detaches; only the step to 0 detaches
// the thread, and a further detach finds nothing.
TEST(ScriptingThreadAttach, NestedAttachmentsDetachOnlyAtTheOutermostDetach)
{
    Worker worker;
    EXPECT_FALSE(worker.IsAttached());
    EXPECT_EQ(worker.Attach(), worker.Id());
    EXPECT_EQ(worker.Attach(), worker.Id());
    EXPECT_EQ(worker.Count(), 2);
    EXPECT_TRUE(worker.Detach());
    EXPECT_TRUE(worker.IsAttached()) << "the inner detach detached the thread";
    EXPECT_TRUE(worker.Detach());
    EXPECT_FALSE(worker.IsAttached());
    EXPECT_FALSE(worker.Detach()) << "no entry is left";
    // Attaching again after a full detach works.
    EXPECT_NE(worker.Attach(), ThreadID(0));
    EXPECT_TRUE(worker.IsAttached());
    EXPECT_TRUE(worker.Detach());
}

// A search that settled for the first free entry would give the second thread another entry with a
// count of 1, instead of raising its own to 2.
TEST(ScriptingThreadAttach, AThreadWhoseEntryLiesBehindAFreedOneKeepsItsEntry)
{
    Worker first;
    Worker second;
    ASSERT_NE(first.Attach(), ThreadID(0));
    ASSERT_NE(second.Attach(), ThreadID(0));
    ASSERT_TRUE(first.Detach());
    // The first entry is free now; the second thread's nested attach must count on its own entry.
    ASSERT_NE(second.Attach(), ThreadID(0));
    EXPECT_EQ(second.Count(), 2);
    EXPECT_TRUE(second.Detach());
    EXPECT_TRUE(second.IsAttached()) << "the inner detach detached the runtime under the outer scope";
    EXPECT_EQ(second.Count(), 1);
    EXPECT_TRUE(second.Detach());
    EXPECT_FALSE(second.IsAttached());
}

TEST(ScriptingThreadAttach, OneThreadMoreThanTheLimitGetsNoAttachment)
{
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < kMaxAttachedThreads; ++i)
    {
        workers.push_back(std::make_unique<Worker>());
        ASSERT_NE(workers.back()->Attach(), ThreadID(0));
    }
    Worker extra;
    {
        // The refused attach returns 0 and also reports the full table; the capture is limited to
        // this one call.
        CapturedReports reports;
        EXPECT_EQ(extra.Attach(), ThreadID(0));
        EXPECT_TRUE(reports.Contains("all 4 entries for attached threads are in use"));
    }
    EXPECT_FALSE(extra.IsAttached());
    EXPECT_FALSE(extra.Detach());

    // A freed entry serves the next thread.
    EXPECT_TRUE(workers[1]->Detach());
    EXPECT_NE(extra.Attach(), ThreadID(0));
    EXPECT_TRUE(extra.IsAttached());
    EXPECT_TRUE(extra.Detach());
    // Worker 1 has been detached already, so a second detach would return false and fail the
    // check.
    for (size_t i = 0; i < workers.size(); ++i)
    {
        if (i == 1)
            continue;
        EXPECT_TRUE(workers[i]->Detach());
    }
}

TEST(ScriptingThreadAttach, AThreadAttachedBeforeIsNeverDetachedAndScopesSkipTheMainThread)
{
    // The main thread must already be attached when the test starts; the attach below then
    // succeeds, but its detach must leave the thread attached.
    ASSERT_TRUE(IsThreadAttachedToScriptingRuntime());
    EXPECT_EQ(ScriptingThreadAttach(GetScriptingRootDomain()), Thread::GetCurrentThreadID());
    EXPECT_TRUE(ScriptingThreadDetach());
    EXPECT_TRUE(IsThreadAttachedToScriptingRuntime()) << "the main thread was detached from the runtime";
    {
        ScopedThreadAttach scope(GetScriptingRootDomain());
        EXPECT_TRUE(scope.IsAttached());
        // The scope counts as attached although it took no entry for the main thread.
        EXPECT_EQ(GetScriptingThreadAttachCount(), 0);
    }
    EXPECT_EQ(ScriptingThreadAttach(nullptr), ThreadID(0));

    Worker worker;
    // The scope ends with the task, so the query below, a later task on the same thread, already
    // sees it detached.
    worker.Do([] {
        ScopedThreadAttach scope(GetScriptingRootDomain());
        EXPECT_TRUE(scope.IsAttached());
        EXPECT_TRUE(IsThreadAttachedToScriptingRuntime());
    });
    EXPECT_FALSE(worker.IsAttached());
}

namespace
{
// Perform writes the flags on the loading thread and the test reads them on the main thread, hence
// the atomics. MarkDone comes last, so a finished probe has both flags set.
class AttachProbe : public PreloadManagerOperation
{
public:
    void Perform() override
    {
        m_Attached = IsThreadAttachedToScriptingRuntime();
        m_OffMainThread = !CurrentThreadIsMainThread();
        SetProgress(1.0f);
        MarkDone();
    }
    std::atomic<bool> m_Attached {false};
    std::atomic<bool> m_OffMainThread {false};
};

int s_TextureUploads = 0;
} // namespace

TEST(ScriptingThreadAttach, TheLoadingThreadRunsAttachedAndDetachesAtItsEnd)
{
    PreloadManagerHooks textures;
    textures.processTextureUploadQueue = [] { ++s_TextureUploads; };
    // The texture entry is set first, so that registering the attach hooks has to add to an
    // existing table rather than replace it.
    SetPreloadManagerHooks(&textures);
    RegisterPreloadThreadAttachHooks();
    ASSERT_NE(GetPreloadManagerHooks(), nullptr);
    EXPECT_NE(GetPreloadManagerHooks()->processTextureUploadQueue, nullptr) << "another subsystem's entry was dropped";

    {
        PreloadManager preload;
        auto* probe = new AttachProbe();
        preload.QueueOperation(probe);
        preload.WaitForAllOperations();
        EXPECT_TRUE(probe->IsDone());
        EXPECT_TRUE(probe->m_OffMainThread);
        EXPECT_TRUE(probe->m_Attached);
        preload.Stop();
        // The probe is released only after its flags have been read and the manager has stopped.
        probe->Release();
    }
    EXPECT_GT(s_TextureUploads, 0);
    SetPreloadManagerHooks(nullptr);

    // The loading thread gave its entry back when it ended: every entry serves a new thread.
    std::vector<std::unique_ptr<Worker>> workers;
    // Had the loading thread kept its entry, the last of these attaches would return 0.
    for (int i = 0; i < kMaxAttachedThreads; ++i)
    {
        workers.push_back(std::make_unique<Worker>());
        EXPECT_NE(workers.back()->Attach(), ThreadID(0));
    }
    for (auto& worker : workers)
        worker->Detach();
}
