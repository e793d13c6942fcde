/*
 * Drives the per-thread scratch allocator, mostly through the memory manager's instance: one
 * shared object passes calls on to the StackAllocator bound to the calling thread. A worker binds
 * a stack with ThreadInitialize, allocates and frees, then calls ThreadCleanup, which gives back
 * the slot and the stack record. The main thread's stack is already bound and the totals cover all
 * threads, so the tests compare with values read at their start and must return what they take.
 */
#include "Runtime/Core/TLSAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <latch>
#include <new>
#include <thread>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StackAllocator.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace
{
using ThreadTemp = TLSAllocator<StackAllocator>;

// The memory manager owns the one instance; tests drive that one.
ThreadTemp& GlobalTemp()
{
    // The cast is unchecked: it holds only while the manager's scratch allocator is a TLSAllocator
    // over StackAllocator, and a null one must not get here.
    return *static_cast<ThreadTemp*>(GetMemoryManager().GetThreadTempAllocator());
}

// A stack record made the way the memory manager makes one, which ThreadCleanup frees.
StackAllocator* MakeStack(size_t size)
{
    void* memory = MallocWithLabel(sizeof(StackAllocator), 16, kMemManager, kAllocateOptionNone, "", __LINE__);
    return new (memory) StackAllocator(size, "TestThreadStack");
}

TEST(TLSAllocator, SecondInstanceReportsTheOneInstanceRule)
{
    // Without the manager's instance, second would be the first one and there would be nothing to
    // report.
    ASSERT_NE(GetMemoryManager().GetThreadTempAllocator(), nullptr);
    CapturedReports reports;
    {
        ThreadTemp second("second");
        EXPECT_TRUE(reports.Contains("Only one instance of the TLS allocator is allowed because of TLS implementation"))
            << reports.Text();
    }
    // Its destruction lowered the count back to the manager's one: still one too many for a new one.
    const size_t before = reports.Console().size();
    {
        ThreadTemp third("third");
    }
    // The capture still holds the message from second, so searching the text would prove nothing
    // about third; the growing count does.
    EXPECT_GT(reports.Console().size(), before);
}

TEST(TLSAllocator, ServesTheCallingThreadsStack)
{
    ThreadTemp& temp = GlobalTemp();
    ASSERT_TRUE(temp.IsUsableOnThisThread());
    StackAllocator* stack = temp.GetCurrentAllocator();
    ASSERT_NE(stack, nullptr);
    const size_t usedBefore = temp.GetUsedBytes();

    void* a = temp.Allocate(100, 16);
    void* b = temp.Allocate(40, 64);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(stack->InBlock(a));
    EXPECT_TRUE(temp.Contains(a));
    EXPECT_EQ(temp.GetBlockSize(b), 40u);
    // Used bytes are the requested sizes, 100 + 40, without the padding that the 64-byte alignment
    // of b may cost.
    EXPECT_EQ(temp.GetUsedBytes(), usedBefore + 140);
    // A lower bound, because the reserved total also includes the stacks of other bound threads.
    EXPECT_GE(temp.GetReservedBytes(), MemoryManager::kMainThreadTempSize);

    EXPECT_EQ(temp.Reallocate(b, 400, 16), b) << "the top grows in place";
    void* foreign = std::malloc(16);
    EXPECT_FALSE(temp.Contains(foreign));
    // The refused block still belongs to the caller, who frees it with the function that matches
    // malloc.
    EXPECT_EQ(temp.Reallocate(foreign, 64, 16), nullptr) << "not a block of this thread's stack";
    std::free(foreign);

    temp.Deallocate(b);
    temp.Deallocate(a);
    EXPECT_EQ(temp.GetUsedBytes(), usedBefore);
}

TEST(TLSAllocator, ThreadWithoutAStackIsNotServed)
{
    ThreadTemp& temp = GlobalTemp();
    void* mainBlock = temp.Allocate(32, 16);
    // A bare std::thread runs no engine start code, so no stack gets bound to it.
    std::thread foreign([&] {
        EXPECT_FALSE(temp.IsUsableOnThisThread());
        EXPECT_EQ(temp.GetCurrentAllocator(), nullptr);
        EXPECT_EQ(temp.Allocate(16, 16), nullptr);
        EXPECT_FALSE(temp.Contains(mainBlock)) << "another thread's stack is not this thread's";
        EXPECT_EQ(temp.Reallocate(mainBlock, 64, 16), nullptr);
        temp.ThreadCleanup(); // nothing bound: nothing happens
    });
    foreign.join();
    EXPECT_TRUE(temp.Contains(mainBlock));
    temp.Deallocate(mainBlock);
}

TEST(TLSAllocator, EachThreadHasItsOwnStackAndStatisticsSumThem)
{
    constexpr int kThreads = 4;
    constexpr size_t kStackSize = 16 * 1024;
    ThreadTemp& temp = GlobalTemp();
    const size_t reservedBefore = temp.GetReservedBytes();
    const size_t usedBefore = temp.GetUsedBytes();
    const int64_t managerBlocksBefore = GetMemoryManager().GetLabelStats(kMemManager).blocks;

    std::latch bound(kThreads);
    // Holds the workers with their blocks alive until the main thread has read the totals. The two
    // latches also order the use of firstBlocks: a worker fills its own element before counting
    // down bound and reads its neighbour's after checked opens.
    std::latch checked(1);
    std::vector<void*> firstBlocks(kThreads);
    std::atomic<int> failures {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            StackAllocator* stack = MakeStack(kStackSize);
            temp.ThreadInitialize(stack);
            if (temp.GetCurrentAllocator() != stack || !temp.IsUsableOnThisThread())
                ++failures;
            void* p = temp.Allocate(1000, 16);
            if (!stack->InBlock(p) || !temp.Contains(p))
                ++failures;
            firstBlocks[t] = p;
            bound.count_down();
            checked.wait();
            // Another thread's block is not in this thread's stack.
            if (temp.Contains(firstBlocks[(t + 1) % kThreads]))
                ++failures;
            temp.Deallocate(p);
            if (!stack->IsEmpty())
                ++failures;
            // This frees the stack record, so stack must not be used from here on.
            temp.ThreadCleanup();
            if (temp.IsUsableOnThisThread())
                ++failures;
        });
    }
    bound.wait();
    // With all four workers held at the latch this adds 4 * 16384 = 65536 reserved bytes, and 4 *
    // 1000 used ones.
    EXPECT_EQ(temp.GetReservedBytes(), reservedBefore + kThreads * kStackSize);
    EXPECT_EQ(temp.GetUsedBytes(), usedBefore + kThreads * 1000);
    // Must come before the joins, or the workers would wait forever and so would this thread.
    checked.count_down();
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(temp.GetReservedBytes(), reservedBefore) << "cleanup released every slot";
    EXPECT_EQ(GetMemoryManager().GetLabelStats(kMemManager).blocks, managerBlocksBefore)
        << "cleanup freed every stack record";
}

TEST(TLSAllocator, SecondStackForABoundThreadIsReleased)
{
    ThreadTemp& temp = GlobalTemp();
    const int64_t managerBlocksBefore = GetMemoryManager().GetLabelStats(kMemManager).blocks;
    std::thread worker([&] {
        StackAllocator* first = MakeStack(4096);
        temp.ThreadInitialize(first);
        {
            CapturedReports reports;
            // ThreadInitialize takes ownership even when it refuses: the new record is released
            // and the first stack stays bound. The block count after the join covers both records.
            temp.ThreadInitialize(MakeStack(4096));
            EXPECT_TRUE(reports.Contains("already has a scratch stack")) << reports.Text();
        }
        EXPECT_EQ(temp.GetCurrentAllocator(), first);
        temp.ThreadCleanup();
    });
    worker.join();
    EXPECT_EQ(GetMemoryManager().GetLabelStats(kMemManager).blocks, managerBlocksBefore);
}
} // namespace
