#include "Runtime/Core/StackAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace
{
bool IsAligned(const void* p, size_t align) { return (reinterpret_cast<uintptr_t>(p) & (align - 1)) == 0; }

void Fill(void* p, size_t size, uint8_t seed)
{
    for (size_t i = 0; i < size; ++i)
        static_cast<uint8_t*>(p)[i] = static_cast<uint8_t>(seed + i * 13);
}

bool Holds(const void* p, size_t size, uint8_t seed)
{
    for (size_t i = 0; i < size; ++i)
        if (static_cast<const uint8_t*>(p)[i] != static_cast<uint8_t>(seed + i * 13))
            return false;
    return true;
}

int64_t OverflowBlocks() { return GetMemoryManager().GetLabelStats(kMemTempOverflow).blocks; }

class StackAllocatorTest : public ::testing::Test
{
protected:
    static constexpr size_t kBlock = 64 * 1024;

    void TearDown() override
    {
        EXPECT_EQ(OverflowBlocks(), m_OverflowBefore) << "every overflow block went back to the heap";
    }

    // Fills the block with 4000-byte allocations (regions of 4016 bytes) until one goes to the heap.
    std::vector<void*> FillUntilOverflow()
    {
        std::vector<void*> blocks;
        for (;;)
        {
            void* p = m_Stack->Allocate(4000, 16);
            EXPECT_NE(p, nullptr);
            blocks.push_back(p);
            if (!m_Stack->InBlock(p))
                return blocks;
        }
    }

    void FreeAll(std::vector<void*>& blocks)
    {
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
            m_Stack->Deallocate(*it);
        blocks.clear();
        EXPECT_TRUE(m_Stack->IsEmpty());
    }

    int64_t m_OverflowBefore = OverflowBlocks();
    std::unique_ptr<StackAllocator> m_Stack = std::make_unique<StackAllocator>(kBlock, "TestStack");
};

TEST_F(StackAllocatorTest, ServesFromTheBlockUntilTheNextRegionDoesNotFit)
{
    std::vector<void*> blocks = FillUntilOverflow();
    // Region k starts at k * 4016 and fits while 4016 < 65536 - start: 16 of them.
    ASSERT_EQ(blocks.size(), 17u);
    for (size_t k = 1; k < 16; ++k)
        EXPECT_EQ(static_cast<char*>(blocks[k]) - static_cast<char*>(blocks[k - 1]), 4016);
    EXPECT_EQ(OverflowBlocks(), m_OverflowBefore + 1);

    // 1280 bytes are still free in the block, yet while a heap block is the top everything
    // after it goes to the heap too.
    void* small = m_Stack->Allocate(16, 16);
    ASSERT_NE(small, nullptr);
    EXPECT_FALSE(m_Stack->InBlock(small));
    EXPECT_EQ(OverflowBlocks(), m_OverflowBefore + 2);
    blocks.push_back(small);

    EXPECT_EQ(m_Stack->GetUsedBytes(), 17u * 4000 + 16);
    EXPECT_EQ(m_Stack->GetUsedBytesWithOverhead(), 17u * (4000 + StackAllocator::kHeaderSize) + 16 + 16);
    EXPECT_EQ(m_Stack->GetReservedBytes(), kBlock);
    FreeAll(blocks);
    EXPECT_EQ(m_Stack->GetUsedBytes(), 0u);

    // With the heap blocks gone the block serves again from its start.
    void* again = m_Stack->Allocate(16, 16);
    EXPECT_TRUE(m_Stack->InBlock(again));
    m_Stack->Deallocate(again);
}

// The inline bump and its undoing work on the same stack as the full path: each places blocks
// where the other would, frees the other's, and keeps the same counts.
TEST_F(StackAllocatorTest, InlineAndFullPathsShareTheStackAndItsCounts)
{
    char* a = static_cast<char*>(m_Stack->AllocateInline(100));
    char* b = static_cast<char*>(m_Stack->Allocate(100, 16));
    char* c = static_cast<char*>(m_Stack->Allocate(40, 64));
    char* d = static_cast<char*>(m_Stack->AllocateInline(0));
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr && d != nullptr);
    EXPECT_EQ(b - a, 128) << "100 bytes rounded to 112, then the next header";
    EXPECT_TRUE(IsAligned(c, 64));
    EXPECT_EQ(d - c, 64) << "40 bytes rounded to 48, then the next header";
    EXPECT_EQ(m_Stack->GetUsedBytes(), 240u);
    EXPECT_EQ(m_Stack->GetAllocationCount(), 4u);
    EXPECT_EQ(m_Stack->GetBlockSize(a), 100u);

    EXPECT_FALSE(m_Stack->FreeInline(c)) << "not the top";
    EXPECT_FALSE(m_Stack->FreeInline(nullptr));
    EXPECT_TRUE(m_Stack->FreeInline(d));
    EXPECT_TRUE(m_Stack->FreeInline(c)) << "a block the full path placed";
    char* e = static_cast<char*>(m_Stack->AllocateInline(8));
    EXPECT_EQ(e, b + 128) << "the room above b is free again";
    m_Stack->Deallocate(e);

    // Below a block freed out of order the inline free declines, touching nothing.
    m_Stack->Deallocate(a);
    EXPECT_FALSE(m_Stack->FreeInline(b));
    EXPECT_TRUE(m_Stack->IsTop(b));
    EXPECT_EQ(m_Stack->GetUsedBytes(), 100u);
    EXPECT_EQ(m_Stack->GetAllocationCount(), 1u);
    m_Stack->Deallocate(b);
    EXPECT_TRUE(m_Stack->IsEmpty());
    EXPECT_EQ(m_Stack->AllocateInline(16), a) << "the stack starts over at the bottom";
    EXPECT_TRUE(m_Stack->FreeInline(a));
    EXPECT_EQ(m_Stack->GetPeakUsedBytes(), 240u);

    // Once the top is on the heap nothing is placed inline, though the block has room, and the
    // heap top is freed by the full path.
    std::vector<void*> blocks = FillUntilOverflow();
    EXPECT_EQ(m_Stack->AllocateInline(16), nullptr);
    EXPECT_FALSE(m_Stack->FreeInline(blocks.back()));
    m_Stack->Deallocate(blocks.back());
    blocks.pop_back();
    // 16 regions of 4016 bytes end at 64256: inline regions must end before the block does, as
    // the full path's must.
    void* big = m_Stack->AllocateInline(1200);      // 64256 + 16 + 1200 = 65472
    EXPECT_NE(big, nullptr);
    EXPECT_EQ(m_Stack->AllocateInline(48), nullptr); // would end at 65536
    void* last = m_Stack->AllocateInline(32);
    EXPECT_TRUE(m_Stack->InBlock(last));
    EXPECT_EQ(m_Stack->GetAllocationCount(), 18u);
    EXPECT_EQ(m_Stack->GetUsedBytes(), 16u * 4000 + 1200 + 32);
    EXPECT_TRUE(m_Stack->FreeInline(last));
    EXPECT_TRUE(m_Stack->FreeInline(big));
    FreeAll(blocks);
}

// Freeing the top by moving the cursor back is right only while the top starts where the block
// below it ends and that one is live; after a shrink in place, or a free out of order under heap
// blocks, places and counts must still come out exact.
TEST_F(StackAllocatorTest, FreeingTheTopAfterTheBlockBelowChangedKeepsPlacesAndCounts)
{
    char* a = static_cast<char*>(m_Stack->AllocateInline(200));
    char* b = static_cast<char*>(m_Stack->AllocateInline(100));
    ASSERT_EQ(m_Stack->Reallocate(a, 40, 16), a) << "below the top: shrunk where it is";
    EXPECT_EQ(m_Stack->GetBlockSize(a), 40u);
    EXPECT_EQ(m_Stack->GetBlockSize(b), 100u);
    EXPECT_EQ(m_Stack->GetUsedBytes(), 140u);
    EXPECT_TRUE(m_Stack->FreeInline(b));
    char* c = static_cast<char*>(m_Stack->AllocateInline(8));
    EXPECT_EQ(c, a + 48 + 16) << "the room a gave up is used again";
    EXPECT_TRUE(m_Stack->FreeInline(c));

    std::vector<void*> blocks = FillUntilOverflow();
    m_Stack->Deallocate(a); // out of order, under heap blocks
    EXPECT_EQ(m_Stack->GetUsedBytes(), blocks.size() * 4000);
    EXPECT_EQ(m_Stack->GetAllocationCount(), blocks.size());
    EXPECT_EQ(m_Stack->GetBlockSize(blocks[0]), 4000u);
    FreeAll(blocks); // the last pop uncovers a and takes it
}

// Statistics read the counts from other threads while the owner bumps and frees: every value read
// is one the stack really had.
TEST_F(StackAllocatorTest, CountsReadFromAnotherThreadAreOnesTheStackHad)
{
    std::atomic<bool> done {false};
    std::atomic<int> strays {0};
    std::thread reader([&] {
        while (!done.load())
        {
            const size_t bytes = m_Stack->GetUsedBytes();
            const size_t count = m_Stack->GetAllocationCount();
            if ((bytes != 0 && bytes != 100 && bytes != 300 && bytes != 4100) || count > 2)
                strays.fetch_add(1);
        }
    });
    for (int i = 0; i < 200000; ++i)
    {
        void* p = m_Stack->AllocateInline(100);
        void* q = m_Stack->AllocateInline(200);
        m_Stack->FreeInline(q);
        // Over the words the reader may have just read through the old cursor.
        const size_t size = i % 2 == 0 ? 200 : 4000;
        void* r = m_Stack->AllocateInline(size);
        std::memset(r, 0x55, size);
        m_Stack->Deallocate(r);
        m_Stack->FreeInline(p);
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(strays.load(), 0);
    EXPECT_TRUE(m_Stack->IsEmpty());
}

TEST_F(StackAllocatorTest, AlignsEveryAllocation)
{
    std::vector<void*> blocks;
    for (int align : {16, 32, 64, 256, 16, 4096, 32})
    {
        void* p = m_Stack->Allocate(24, align);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsAligned(p, align)) << align;
        EXPECT_EQ(m_Stack->GetBlockSize(p), 24u);
        Fill(p, 24, static_cast<uint8_t>(align));
        blocks.push_back(p);
    }
    EXPECT_TRUE(Holds(blocks[0], 24, 16)) << "later headers never overwrite earlier data";
    FreeAll(blocks);
}

TEST_F(StackAllocatorTest, OutOfOrderFreesPopOnceUncovered)
{
    void* a = m_Stack->Allocate(100, 16);
    void* b = m_Stack->Allocate(100, 16);
    void* c = m_Stack->Allocate(100, 16);
    m_Stack->Deallocate(b);
    EXPECT_TRUE(m_Stack->IsTop(c));
    EXPECT_EQ(m_Stack->GetUsedBytes(), 200u) << "a block freed out of order no longer counts";
    m_Stack->Deallocate(c);
    EXPECT_TRUE(m_Stack->IsTop(a)) << "freeing c popped b as well";

    // Free B then A, A below B: A is only marked, B then pops both.
    void* b2 = m_Stack->Allocate(100, 16);
    EXPECT_EQ(b2, b) << "b's space is reused";
    m_Stack->Deallocate(a);
    EXPECT_FALSE(m_Stack->IsEmpty());
    EXPECT_TRUE(m_Stack->IsTop(b2));
    m_Stack->Deallocate(b2);
    EXPECT_TRUE(m_Stack->IsEmpty());
    EXPECT_EQ(m_Stack->Allocate(100, 16), a) << "the stack starts over at the bottom";
    m_Stack->Deallocate(a);
}

TEST_F(StackAllocatorTest, ReallocateInPlaceWherePossible)
{
    void* below = m_Stack->Allocate(200, 16);
    void* top = m_Stack->Allocate(100, 16);
    Fill(below, 200, 1);
    Fill(top, 100, 2);

    // The top grows where it is.
    EXPECT_EQ(m_Stack->Reallocate(top, 5000, 16), top);
    EXPECT_EQ(m_Stack->GetBlockSize(top), 5000u);
    EXPECT_TRUE(Holds(top, 100, 2));
    // A block below the top shrinks where it is.
    EXPECT_EQ(m_Stack->Reallocate(below, 50, 16), below);
    EXPECT_EQ(m_Stack->GetBlockSize(below), 50u);
    EXPECT_TRUE(Holds(below, 50, 1));
    EXPECT_EQ(m_Stack->GetUsedBytes(), 5050u);

    // Growing it has to move it above the top; the old place is freed out of order.
    void* moved = m_Stack->Reallocate(below, 300, 16);
    ASSERT_NE(moved, below);
    EXPECT_TRUE(m_Stack->IsTop(moved));
    EXPECT_TRUE(Holds(moved, 50, 1));
    EXPECT_EQ(m_Stack->GetUsedBytes(), 5300u);
    // A stricter alignment than the block has also moves it.
    void* realigned = m_Stack->Reallocate(top, 64, 4096);
    EXPECT_TRUE(IsAligned(realigned, 4096));
    EXPECT_TRUE(Holds(realigned, 64, 2));

    m_Stack->Deallocate(moved);
    m_Stack->Deallocate(realigned);
    EXPECT_TRUE(m_Stack->IsEmpty());
}

TEST_F(StackAllocatorTest, ReallocateTopBeyondTheBlockOverflows)
{
    void* p = m_Stack->Allocate(1000, 16);
    Fill(p, 1000, 7);
    void* q = m_Stack->Reallocate(p, kBlock, 16);
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(m_Stack->InBlock(q));
    EXPECT_TRUE(Holds(q, 1000, 7));
    m_Stack->Deallocate(q);
    EXPECT_TRUE(m_Stack->IsEmpty());
}

// Heap blocks are linked through their headers; resizing one moves it, and the allocation above
// it must be pointed at the new place or the chain breaks.
TEST_F(StackAllocatorTest, ReallocateOfOverflowBlocksKeepsTheChain)
{
    std::vector<void*> blocks = FillUntilOverflow();
    void* x1 = blocks.back();
    void* x2 = m_Stack->Allocate(64, 16);
    void* x3 = m_Stack->Allocate(64, 16);
    Fill(x1, 4000, 1);
    Fill(x2, 64, 2);
    Fill(x3, 64, 3);

    void* x2b = m_Stack->Reallocate(x2, 300000, 16); // the middle one, large enough to move
    ASSERT_NE(x2b, nullptr);
    EXPECT_TRUE(Holds(x2b, 64, 2));
    EXPECT_TRUE(m_Stack->Contains(x2b));
    void* x3b = m_Stack->Reallocate(x3, 1 << 20, 64); // the top, with a new alignment
    ASSERT_NE(x3b, nullptr);
    EXPECT_TRUE(m_Stack->IsTop(x3b));
    EXPECT_TRUE(IsAligned(x3b, 64));
    EXPECT_TRUE(Holds(x3b, 64, 3));
    void* x1b = m_Stack->Reallocate(x1, 8, 16); // the lowest heap block, shrunk
    ASSERT_NE(x1b, nullptr);
    EXPECT_TRUE(Holds(x1b, 8, 1));
    EXPECT_EQ(m_Stack->GetUsedBytes(), 16u * 4000 + 8 + 300000 + (1 << 20));

    // Free out of order; if a link still named an old address the pops would go astray.
    m_Stack->Deallocate(x1b);
    m_Stack->Deallocate(x2b);
    blocks.pop_back();
    m_Stack->Deallocate(x3b);
    EXPECT_EQ(blocks.size(), 16u);
    EXPECT_TRUE(m_Stack->IsTop(blocks.back())) << "the three heap blocks popped together";
    FreeAll(blocks);
}

TEST_F(StackAllocatorTest, ContainsItsBlockAndItsHeapBlocks)
{
    int onStack = 0;
    void* foreign = std::malloc(32);
    EXPECT_FALSE(m_Stack->Contains(nullptr));

    std::vector<void*> blocks = FillUntilOverflow();
    void* heapBlock = blocks.back();
    void* inBlock = blocks[3];
    EXPECT_TRUE(m_Stack->Contains(blocks[3]));
    EXPECT_TRUE(m_Stack->Contains(static_cast<char*>(blocks[3]) + 8)) << "the whole block is the stack's";
    EXPECT_TRUE(m_Stack->Contains(heapBlock));
    EXPECT_FALSE(m_Stack->Contains(static_cast<char*>(heapBlock) + 16));
    EXPECT_FALSE(m_Stack->Contains(&onStack));
    EXPECT_FALSE(m_Stack->Contains(foreign));
    FreeAll(blocks);
    EXPECT_FALSE(m_Stack->Contains(inBlock)) << "an empty stack holds nothing";
    std::free(foreign);
}

TEST_F(StackAllocatorTest, BadFreesAreReportedAndLeaveTheStackAlone)
{
    void* a = m_Stack->Allocate(64, 16);
    void* b = m_Stack->Allocate(64, 16);
    void* c = m_Stack->Allocate(64, 16);
    m_Stack->Deallocate(c);
    m_Stack->Deallocate(a); // out of order: marked
    alignas(16) char onStack[64] = {};
    void* foreign = std::malloc(64);

    CapturedReports reports;
    m_Stack->Deallocate(nullptr);
    EXPECT_TRUE(reports.Empty());
    m_Stack->Deallocate(c);       // popped already
    m_Stack->Deallocate(a);       // freed out of order already
    m_Stack->Deallocate(foreign); // never ours
    m_Stack->Deallocate(onStack + 16);
    EXPECT_EQ(m_Stack->Reallocate(c, 10, 16), nullptr);
    const std::string text = reports.Text();
    size_t count = 0;
    for (size_t at = text.find("is not a live block of TestStack"); at != std::string::npos;
         at = text.find("is not a live block of TestStack", at + 1))
        ++count;
    EXPECT_EQ(count, 5u) << text;

    EXPECT_TRUE(m_Stack->IsTop(b));
    EXPECT_EQ(m_Stack->GetUsedBytes(), 64u);
    m_Stack->Deallocate(b);
    EXPECT_TRUE(m_Stack->IsEmpty());
    std::free(foreign);
}

TEST_F(StackAllocatorTest, RefusesSizesBeyondItsSizeWord)
{
    EXPECT_EQ(m_Stack->Allocate(size_t(1) << 31, 16), nullptr);
    void* p = m_Stack->Allocate(16, 16);
    EXPECT_EQ(m_Stack->Reallocate(p, size_t(1) << 32, 16), nullptr);
    EXPECT_EQ(m_Stack->GetBlockSize(p), 16u);
    m_Stack->Deallocate(p);
    EXPECT_TRUE(m_Stack->IsEmpty());
}

TEST_F(StackAllocatorTest, DestructionReleasesLiveHeapBlocks)
{
    FillUntilOverflow();
    m_Stack->Allocate(100, 16);
    EXPECT_EQ(OverflowBlocks(), m_OverflowBefore + 2);
    m_Stack.reset();
    EXPECT_EQ(OverflowBlocks(), m_OverflowBefore);
}
} // namespace
