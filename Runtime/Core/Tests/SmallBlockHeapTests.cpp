#include "Runtime/Core/SmallBlockHeap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <set>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace
{
TEST(SmallBlockHeap, EverySizeGetsTheSmallestClassThatHoldsIt)
{
    size_t previous = 0;
    for (size_t size = 0; size <= SmallBlockHeap::kMaxSize; ++size)
    {
        const size_t classSize = SmallBlockHeap::ClassSizeOf(size);
        ASSERT_GE(classSize, size == 0 ? 1 : size) << size;
        ASSERT_EQ(classSize % 16, 0u) << size;
        ASSERT_GE(classSize, previous) << size;
        previous = classSize;
    }
    EXPECT_EQ(SmallBlockHeap::ClassSizeOf(0), 16u);
    EXPECT_EQ(SmallBlockHeap::ClassSizeOf(129), 160u);
    EXPECT_EQ(SmallBlockHeap::ClassSizeOf(1024), 1024u);
}

TEST(SmallBlockHeap, BlocksAreDistinctAlignedAndKnowTheirSize)
{
    SmallBlockHeap heap(nullptr);
    std::vector<void*> blocks;
    for (size_t size : {size_t(0), size_t(1), size_t(16), size_t(17), size_t(300), size_t(1024)})
    {
        for (int i = 0; i < 3000; ++i) // more than one page of each class
        {
            void* p = heap.Allocate(size);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            ASSERT_TRUE(heap.Contains(p));
            ASSERT_EQ(heap.GetAskedSize(p), size);
            std::memset(p, static_cast<int>(i), size);
            blocks.push_back(p);
        }
    }
    const SmallBlockHeap::Totals totals = heap.GetTotals();
    EXPECT_EQ(totals.blocks, static_cast<int64_t>(blocks.size()));
    EXPECT_EQ(totals.bytes, 3000 * (0 + 1 + 16 + 17 + 300 + 1024));
    for (void* p : blocks)
    {
        size_t size = 0;
        ASSERT_TRUE(heap.Free(p, &size));
    }
    EXPECT_EQ(heap.GetTotals().blocks, 0);
    EXPECT_EQ(heap.GetTotals().bytes, 0);
    EXPECT_EQ(heap.GetPeak(), size_t(3000) * (0 + 1 + 16 + 17 + 300 + 1024));
}

TEST(SmallBlockHeap, RefusesDoubleFreesAndPointersThatAreNoBlockStart)
{
    SmallBlockHeap heap(nullptr);
    char* p = static_cast<char*>(heap.Allocate(64));
    void* keep = heap.Allocate(64);
    ASSERT_NE(p, nullptr);
    size_t size = 0;
    EXPECT_FALSE(heap.Contains(p + 16)) << "inside a block is not a block";
    EXPECT_FALSE(heap.Free(p + 16, &size));
    ASSERT_TRUE(heap.Free(p, &size));
    EXPECT_EQ(size, 64u);
    EXPECT_FALSE(heap.Contains(p));
    EXPECT_FALSE(heap.Free(p, &size)) << "a second free";
    // A page of the range that was never carved.
    const char* far = p + 64 * SmallBlockHeap::kPageSize;
    ASSERT_TRUE(heap.InRegion(far));
    EXPECT_FALSE(heap.Contains(far));
    EXPECT_EQ(heap.GetTotals().blocks, 1);
    ASSERT_TRUE(heap.Free(keep, &size));
}

// Blocks made on one thread and freed on another come back to their page's owner, and every
// thread's counts sum up to the truth; the pages of a thread that ended serve the next one.
TEST(SmallBlockHeap, RemoteFreesAndEndedThreadsKeepCountsExact)
{
    SmallBlockHeap heap(nullptr);
    constexpr int kThreads = 4;
    constexpr int kBlocks = 5000;
    std::vector<std::vector<void*>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kBlocks; ++i)
            {
                void* p = heap.Allocate(24 + (i % 5) * 16);
                ASSERT_NE(p, nullptr);
                made[t].push_back(p);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    threads.clear();
    EXPECT_EQ(heap.GetTotals().blocks, kThreads * kBlocks) << "counts of ended threads are kept";

    // Each thread frees another's blocks, while another thread allocates from the left pages
    // (and so may be handed a block freed a moment before).
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (void* p : made[(t + 1) % kThreads])
            {
                size_t size = 0;
                ASSERT_TRUE(heap.Free(p, &size));
            }
        });
    std::vector<void*> mine;
    std::thread mineThread([&] {
        for (int i = 0; i < kBlocks; ++i)
            mine.push_back(heap.Allocate(40));
    });
    mineThread.join();
    for (std::thread& thread : threads)
        thread.join();
    // A second free of a block nobody was handed again is refused. (A block the allocating
    // thread got back is live again: freeing it twice from here would be the test's own fault.)
    const std::set<void*> handedAgain(mine.begin(), mine.end());
    int doubleFreesSeen = 0;
    int freedOnce = 0;
    for (const std::vector<void*>& blocks : made)
        for (void* p : blocks)
        {
            if (handedAgain.count(p) != 0)
                continue;
            ++freedOnce;
            size_t size = 0;
            if (!heap.Free(p, &size))
                ++doubleFreesSeen;
        }
    EXPECT_EQ(doubleFreesSeen, freedOnce);
    EXPECT_EQ(heap.GetTotals().blocks, kBlocks);
    EXPECT_EQ(heap.GetTotals().bytes, kBlocks * 40);

    const size_t carved = heap.GetCarvedBytes();
    for (void* p : mine)
    {
        size_t size = 0;
        ASSERT_TRUE(heap.Free(p, &size));
    }
    // The remote frees went back to the pages: a second round needs no new ones.
    for (int round = 0; round < 2; ++round)
    {
        std::thread again([&] {
            std::vector<void*> blocks;
            for (int i = 0; i < kThreads * kBlocks; ++i)
                blocks.push_back(heap.Allocate(24 + (i % 5) * 16));
            for (void* p : blocks)
            {
                size_t size = 0;
                heap.Free(p, &size);
            }
        });
        again.join();
    }
    EXPECT_EQ(heap.GetCarvedBytes(), carved);
    EXPECT_EQ(heap.GetTotals().blocks, 0);
    EXPECT_EQ(heap.GetTotals().bytes, 0);
}

TEST(SmallBlockHeap, AUsedUpRangeLeavesTheRestToThePlatformHeap)
{
    SmallBlockHeap heap(nullptr, 2 * SmallBlockHeap::kPageSize);
    std::vector<void*> blocks;
    while (void* p = heap.Allocate(1024))
        blocks.push_back(p);
    EXPECT_GT(blocks.size(), 100u);
    EXPECT_LE(blocks.size(), 2 * SmallBlockHeap::kPageSize / 1024);
    EXPECT_EQ(heap.Allocate(16), nullptr) << "no page left for another class";
    for (void* p : blocks)
    {
        size_t size = 0;
        ASSERT_TRUE(heap.Free(p, &size));
    }
    EXPECT_NE(heap.Allocate(1024), nullptr) << "freed slots are used again";
}

// The manager's inline path: label counts, wrong-label frees and double frees as the full path.
TEST(SmallBlockHeap, ManagerPathCountsLabelsAndFindsOwners)
{
    MemoryManager& manager = GetMemoryManager();
    const MemoryManager::LabelStats before = manager.GetLabelStats(kMemAudio);
    BaseAllocator* gameObjects = manager.GetAllocator(kMemBaseObject);
    const size_t usedBefore = gameObjects->GetUsedBytes();
    std::vector<void*> blocks;
    for (int i = 0; i < 100; ++i)
        blocks.push_back(MallocWithLabel(10 + i, 16, kMemAudio));
    MemoryManager::LabelStats during = manager.GetLabelStats(kMemAudio);
    EXPECT_EQ(during.blocks - before.blocks, 100);
    EXPECT_EQ(during.bytes - before.bytes, 100 * 10 + 99 * 100 / 2);

    // Made on another thread, freed here.
    void* remote = nullptr;
    std::thread([&] { remote = MallocWithLabel(48, 16, kMemBaseObject); }).join();
    EXPECT_EQ(gameObjects->GetUsedBytes(), usedBefore + 48);
    FreeWithLabel(remote, kMemBaseObject);
    EXPECT_EQ(gameObjects->GetUsedBytes(), usedBefore);

    void* object = MallocWithLabel(32, 16, kMemBaseObject);
    FreeWithLabel(object, kMemAudio); // the wrong label: the owner is found
    EXPECT_FALSE(gameObjects->Contains(object));
    {
        CapturedReports reports;
        FreeWithLabel(object, kMemBaseObject);
        EXPECT_TRUE(reports.Contains("Freeing a pointer that no allocator owns")) << reports.Text();
    }
    for (void* p : blocks)
        FreeWithLabel(p, kMemAudio);
    // The wrong-label free counted 32 bytes off Audio, as the full path always has.
    EXPECT_EQ(manager.GetLabelStats(kMemAudio).blocks, before.blocks - 1);
}
} // namespace
