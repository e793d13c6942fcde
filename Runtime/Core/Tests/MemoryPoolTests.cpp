/*
 * Checks a pool that cuts large bubbles into blocks of one size: how many fit, the order they are
 * handed out and reused in, and how the memory goes back. Bubbles are made when Allocate runs out
 * of free blocks, and they are released together by DeallocateAll or the destructor. Leaks are
 * looked for by comparing the counts of the pool's label before and after. The last test covers
 * the registry, which takes over the pools given to it and destroys them in one call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/MemoryPool.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace
{
MemoryManager::LabelStats PoolStats()
{
    return GetMemoryManager().GetLabelStats(kMemPoolAlloc);
}
} // namespace

TEST(MemoryPool, TwelveByteBlocksIn4096ByteBubbles)
{
    // 4096 / 12 gives 341 blocks with 4 bytes left over. No bubble exists until the first
    // Allocate.
    MemoryPool pool(true, "EventManager", 12, 4096, kMemPoolAlloc);
    EXPECT_EQ(pool.GetBlockSize(), 12);
    EXPECT_EQ(pool.GetBlocksPerBubble(), 341);
    EXPECT_EQ(pool.GetBubbleCount(), 0u);

    std::vector<char*> blocks;
    for (int i = 0; i < 341; ++i)
        blocks.push_back(static_cast<char*>(pool.Allocate()));
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
    // A fresh bubble is handed out in address order, packed at the block size.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[0]) % 16, 0u);
    // With a step of 12 bytes the blocks after the first need not be 16-byte aligned: the second
    // one lies 12 bytes past a multiple of 16.
    for (int i = 1; i < 341; ++i)
        ASSERT_EQ(blocks[i], blocks[i - 1] + 12) << i;

    // The 342nd request finds the first bubble used up and brings in a second.
    blocks.push_back(static_cast<char*>(pool.Allocate()));
    EXPECT_EQ(pool.GetBubbleCount(), 2u);
    EXPECT_EQ(std::set<char*>(blocks.begin(), blocks.end()).size(), 342u);

    // Every block is usable in full, whatever its alignment.
    for (char* block : blocks)
        memset(block, 0x5A, 12);
}

TEST(MemoryPool, RequestsLargerThanTheBlockAreReportedAndRefused)
{
    MemoryPool pool(false, "test", 12, 4096, kMemPoolAlloc);
    CapturedReports reports;
    // The size is checked before any bubble is made, so the refusal leaves the pool empty.
    EXPECT_EQ(pool.Allocate(16), nullptr);
    EXPECT_TRUE(reports.Contains("requested larger amount than block size! requested: 16, blocksize: 12"));
    // This names the source line of the report, so moving that code in MemoryPool.cpp means
    // changing the number here.
    EXPECT_TRUE(reports.Contains("(Filename: Runtime/Core/MemoryPool.cpp Line: 144)"));
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
    EXPECT_NE(pool.Allocate(12), nullptr);
    // A smaller request is served too and takes up a whole block.
    EXPECT_NE(pool.Allocate(1), nullptr);
}

TEST(MemoryPool, SmallBlockSizesAreRaisedToHoldALink)
{
    // A free block stores the link to the next one, so it is at least a pointer wide.
    MemoryPool pool(false, "test", 2, 64, kMemPoolAlloc);
    // With 8-byte pointers the requested 2 becomes 8, and a bubble of 64 bytes holds 8 blocks.
    EXPECT_EQ(pool.GetBlockSize(), static_cast<int>(sizeof(void*)));
    EXPECT_EQ(pool.GetBlocksPerBubble(), 64 / static_cast<int>(sizeof(void*)));
    char* a = static_cast<char*>(pool.Allocate());
    char* b = static_cast<char*>(pool.Allocate());
    EXPECT_EQ(b, a + sizeof(void*));
}

TEST(MemoryPool, BubblesSmallerThanABlockAreReportedAndRaised)
{
    CapturedReports reports;
    MemoryPool pool(false, "test", 32, 16, kMemPoolAlloc);
    EXPECT_TRUE(reports.Contains("bubble size 16 is smaller than the block size 32"));
    // The bubble is raised to hold exactly one block, so each of the two allocations below needs a
    // bubble of its own.
    EXPECT_EQ(pool.GetBlocksPerBubble(), 1);
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetBubbleCount(), 2u);
}

TEST(MemoryPool, ReleasedBlocksAreReusedLastInFirstOut)
{
    MemoryPool pool(false, "test", 16, 256, kMemPoolAlloc);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    void* c = pool.Allocate();
    // The free blocks form a stack. b goes back first and a lands on top of it, so a comes out
    // before b.
    pool.Deallocate(b);
    pool.Deallocate(a);
    pool.Deallocate(nullptr); // ignored
    EXPECT_EQ(pool.Allocate(), a);
    EXPECT_EQ(pool.Allocate(), b);
    // c is still in use, so the third request must get a fresh block. The bubble has room for 16,
    // which keeps the count at one.
    EXPECT_NE(pool.Allocate(), c);
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
}

TEST(MemoryPool, DeallocateAllAndTheDestructorFreeEveryBubble)
{
    const MemoryManager::LabelStats before = PoolStats();
    {
        MemoryPool pool(false, "test", 24, 1024, kMemPoolAlloc);
        for (int i = 0; i < 200; ++i)
            ASSERT_NE(pool.Allocate(), nullptr);
        // Four bubbles hold 168 blocks, too few for 200, and five hold 210.
        EXPECT_EQ(pool.GetBubbleCount(), 5u); // 42 blocks per bubble
        EXPECT_GT(PoolStats().blocks, before.blocks);

        pool.DeallocateAll();
        EXPECT_EQ(pool.GetBubbleCount(), 0u);
        // Measured while the pool object still exists, so DeallocateAll itself must have returned
        // all it took under this label.
        EXPECT_EQ(PoolStats().blocks, before.blocks);
        EXPECT_EQ(PoolStats().bytes, before.bytes);

        // The pool starts over after DeallocateAll.
        ASSERT_NE(pool.Allocate(), nullptr);
        EXPECT_EQ(pool.GetBubbleCount(), 1u);
    }
    // The pool went out of scope holding one bubble, so this checks the destructor and not
    // DeallocateAll.
    EXPECT_EQ(PoolStats().blocks, before.blocks);
    EXPECT_EQ(PoolStats().bytes, before.bytes);
}

TEST(MemoryPool, BubblesUseThePoolsLabel)
{
    const MemoryManager::LabelStats before = GetMemoryManager().GetLabelStats(kMemParticles);
    MemoryPool pool(false, "test", 16, 512, kMemParticles);
    pool.Allocate();
    // The blocks handed out are not counted one by one under the label; what matters is that the
    // bubble behind them is.
    EXPECT_GT(GetMemoryManager().GetLabelStats(kMemParticles).blocks, before.blocks);
    pool.DeallocateAll();
    EXPECT_EQ(GetMemoryManager().GetLabelStats(kMemParticles).blocks, before.blocks);
}

TEST(MemoryPool, StaticRegistryDestroysAndFreesItsPools)
{
    if (GetStaticMemoryPoolCount() != 0)
        GTEST_SKIP() << "other code registered static pools; destroying them here would break it";

    const MemoryManager::LabelStats before = PoolStats();
    for (int i = 0; i < 3; ++i)
    {
        // The pool object is allocated under the same label as its bubbles, so the count also
        // shows whether the object was freed. Registering hands over ownership, and the test must
        // not delete it.
        MemoryPool* pool = ORVEL_NEW(kMemPoolAlloc, MemoryPool)(false, "static", 12, 4096, kMemPoolAlloc);
        pool->Allocate();
        RegisterStaticMemoryPool(pool);
    }
    EXPECT_EQ(GetStaticMemoryPoolCount(), 3u);

    DestroyStaticMemoryPools();
    EXPECT_EQ(GetStaticMemoryPoolCount(), 0u);
    // The pools, their bubbles, their bubble arrays and the registry's own storage are all gone.
    EXPECT_LE(PoolStats().blocks, before.blocks);

    CapturedReports reports;
    // Null is reported and not stored, so a later destroy has no empty entry to deal with.
    RegisterStaticMemoryPool(nullptr);
    EXPECT_TRUE(reports.Contains("null pool ignored"));
    EXPECT_EQ(GetStaticMemoryPoolCount(), 0u);
}
