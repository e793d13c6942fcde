/*
 * Checks two heap allocators from the outside: one that puts a header in front of its blocks and
 * keeps byte counts, and one that hands out platform blocks and only marks them as its own. Blocks
 * are filled with a byte pattern that is compared again after a resize, so lost or shifted data
 * shows. Contains is asked before and after frees and moves, because it separates a live block
 * from a stale or foreign pointer. Misuse is provoked inside a CapturedReports scope, where the
 * error text can be searched.
 */
#include "Runtime/Core/OrvelDefaultAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/HeapBlockHeader.h"
#include "Runtime/Core/IphoneNewLabelAllocator.h"
#include "Runtime/Core/LowLevelAllocator.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace
{
using DefaultAllocator = OrvelDefaultAllocator<LowLevelAllocator>;

// Counts matches, so a test can tell one report from two. The search resumes one character after
// each hit, so overlapping matches count too: "aa" is found twice in "aaa".
size_t CountOf(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// Works only for a power of two, where align - 1 masks the low bits: for 64 the mask is 63, so an
// address ending in 0x40 passes and one ending in 0x50 fails.
bool IsAligned(const void* p, size_t align) { return (reinterpret_cast<uintptr_t>(p) & (align - 1)) == 0; }

// Byte i becomes seed + 7 * i modulo 256, so seed 3 gives 3, 10, 17. As 7 is odd, the values
// repeat only after 256 bytes, and data shifted by a smaller distance no longer matches.
void Fill(void* p, size_t size, uint8_t seed)
{
    for (size_t i = 0; i < size; ++i)
        static_cast<uint8_t*>(p)[i] = static_cast<uint8_t>(seed + i * 7);
}

// An expected byte depends only on its index and the seed, so a prefix of a larger filled block
// passes as well. The resize tests rely on this.
bool Holds(const void* p, size_t size, uint8_t seed)
{
    for (size_t i = 0; i < size; ++i)
        if (static_cast<const uint8_t*>(p)[i] != static_cast<uint8_t>(seed + i * 7))
            return false;
    return true;
}

class OrvelDefaultAllocatorTest : public ::testing::Test
{
protected:
    DefaultAllocator m_Alloc {"TestDefault"};
};

TEST_F(OrvelDefaultAllocatorTest, AlignsAndKnowsTheAskedSize)
{
    for (int align : {16, 32, 64, 4096})
    {
        // Size 0 still has to give a non-null block that can be looked up and freed. Sizes 1 and
        // 100 are not multiples of the alignments used, so a size rounded up for alignment would
        // show in GetBlockSize.
        for (size_t size : {size_t(0), size_t(1), size_t(100), size_t(5000)})
        {
            SCOPED_TRACE(testing::Message() << "align " << align << " size " << size);
            void* p = m_Alloc.Allocate(size, align);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(IsAligned(p, align));
            EXPECT_EQ(m_Alloc.GetBlockSize(p), size);
            EXPECT_TRUE(m_Alloc.Contains(p));
            Fill(p, size, 3);
            EXPECT_TRUE(Holds(p, size, 3));
            m_Alloc.Deallocate(p);
            EXPECT_FALSE(m_Alloc.Contains(p));
        }
    }
    EXPECT_EQ(m_Alloc.GetUsedBytes(), 0u);
    EXPECT_EQ(m_Alloc.GetAllocationCount(), 0u);
    EXPECT_EQ(m_Alloc.GetReservedBytes(), 0u);
}

TEST_F(OrvelDefaultAllocatorTest, AccountsBlocksAndBitmapTables)
{
    void* a = m_Alloc.Allocate(100, 16);
    void* b = m_Alloc.Allocate(50, 64);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(m_Alloc.GetUsedBytes(), 150u);
    EXPECT_EQ(m_Alloc.GetAllocationCount(), 2u);
    // Reserved bytes are the asked sizes plus one fixed overhead per block. The stricter 64-byte
    // alignment of the second block adds nothing here.
    EXPECT_EQ(m_Alloc.GetReservedBytes(), 150u + 2 * HeapBlockHeader::kOverhead);
    // Per-block bookkeeping plus the bitmap's tables.
    const size_t liveOverhead = m_Alloc.GetOverheadBytes();
    EXPECT_GT(liveOverhead, 2 * HeapBlockHeader::kOverhead);
    m_Alloc.Deallocate(a);
    EXPECT_EQ(m_Alloc.GetUsedBytes(), 50u);
    EXPECT_EQ(m_Alloc.GetPeakUsedBytes(), 150u);
    m_Alloc.Deallocate(b);
    EXPECT_EQ(m_Alloc.GetUsedBytes(), 0u);
    EXPECT_EQ(m_Alloc.GetReservedBytes(), 0u);
    EXPECT_LE(m_Alloc.GetOverheadBytes(), liveOverhead - 2 * HeapBlockHeader::kOverhead);
    EXPECT_GT(m_Alloc.GetOverheadBytes(), 0u) << "the upper bitmap tables stay counted";
}

TEST_F(OrvelDefaultAllocatorTest, RejectsSizesBeyondTheHeaderWord)
{
    // The limit itself is already refused. SIZE_MAX - 8 is there for overflow: adding 16 bytes to
    // it wraps round to 7, so a size check made after such a sum would let it through.
    EXPECT_EQ(m_Alloc.Allocate(HeapBlockHeader::kMaxBlockSize, 16), nullptr);
    EXPECT_EQ(m_Alloc.Allocate(SIZE_MAX - 8, 16), nullptr);
    void* p = m_Alloc.Allocate(64, 16);
    ASSERT_NE(p, nullptr);
    Fill(p, 64, 9);
    EXPECT_EQ(m_Alloc.Reallocate(p, HeapBlockHeader::kMaxBlockSize, 16), nullptr);
    EXPECT_TRUE(m_Alloc.Contains(p)) << "a failed resize leaves the block as it was";
    EXPECT_TRUE(Holds(p, 64, 9));
    EXPECT_EQ(m_Alloc.GetUsedBytes(), 64u);
    m_Alloc.Deallocate(p);
}

// Growing and shrinking moves the platform block around, so the gap in front of the header keeps
// changing; the data has to follow it, including when the alignment itself changes.
TEST_F(OrvelDefaultAllocatorTest, ReallocateKeepsContentsAcrossGapChanges)
{
    struct Step
    {
        size_t size;
        int align;
    };
    const Step steps[] = {{100, 64}, {3000, 64}, {40, 64}, {200000, 4096}, {5000, 16}, {70, 4096}, {2000000, 32},
                          {10, 16}, {9000, 256}};
    void* p = m_Alloc.Reallocate(nullptr, 100, 64);
    ASSERT_NE(p, nullptr);
    size_t size = 100;
    Fill(p, size, 1);
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "to " << step.size << " align " << step.align);
        void* q = m_Alloc.Reallocate(p, step.size, step.align);
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(IsAligned(q, step.align));
        EXPECT_EQ(m_Alloc.GetBlockSize(q), step.size);
        // Only the bytes common to both sizes survive: going from 3000 to 40 compares 40, and so
        // does the following growth to 200000.
        EXPECT_TRUE(Holds(q, std::min(size, step.size), 1));
        EXPECT_TRUE(m_Alloc.Contains(q));
        // When the block stayed in place, p is the live block itself, so the old address can be
        // expected to be gone only after a move.
        if (q != p)
        {
            EXPECT_FALSE(m_Alloc.Contains(p));
        }
        EXPECT_EQ(m_Alloc.GetUsedBytes(), step.size);
        EXPECT_EQ(m_Alloc.GetAllocationCount(), 1u);
        p = q;
        size = step.size;
        // Refill to the new size, since bytes past the old end have no known content and the next
        // step may compare them.
        Fill(p, size, 1);
    }
    m_Alloc.Deallocate(p);
    EXPECT_EQ(m_Alloc.GetUsedBytes(), 0u);
    EXPECT_EQ(m_Alloc.GetReservedBytes(), 0u);
}

TEST_F(OrvelDefaultAllocatorTest, ContainsOnlyItsOwnBlockStarts)
{
    int onStack = 0;
    void* fromMalloc = std::malloc(64);
    DefaultAllocator other("Other");
    void* otherBlock = other.Allocate(64, 16);
    void* mine = m_Alloc.Allocate(64, 16);

    EXPECT_TRUE(m_Alloc.Contains(mine));
    EXPECT_FALSE(m_Alloc.Contains(&onStack));
    EXPECT_FALSE(m_Alloc.Contains(fromMalloc));
    EXPECT_FALSE(m_Alloc.Contains(otherBlock));
    EXPECT_FALSE(m_Alloc.Contains(static_cast<char*>(mine) + 16)) << "inside a block is not a block";
    EXPECT_FALSE(m_Alloc.Contains(nullptr));
    // The same low 32 bits 4 GiB away: the address is never touched, only looked up.
    const uintptr_t far = reinterpret_cast<uintptr_t>(mine) + (uintptr_t(1) << 32);
    EXPECT_FALSE(m_Alloc.Contains(reinterpret_cast<void*>(far)));

    m_Alloc.Deallocate(mine);
    other.Deallocate(otherBlock);
    std::free(fromMalloc);
}

TEST_F(OrvelDefaultAllocatorTest, ReportsDoubleFreeAndForeignPointersWithoutTouchingThem)
{
    void* p = m_Alloc.Allocate(32, 16);
    void* keep = m_Alloc.Allocate(32, 16);
    m_Alloc.Deallocate(p);
    // The pointer used below lies 16 bytes into this array, so a write just in front of it would
    // land in the array and spoil the 0x5A fill.
    alignas(16) char onStack[64];
    std::memset(onStack, 0x5A, sizeof(onStack));
    {
        CapturedReports reports;
        // Nothing may be allocated between the two frees, or the heap could hand out the same
        // address again and make p live.
        m_Alloc.Deallocate(p);
        EXPECT_TRUE(reports.Contains("is not a live block of TestDefault (double free?)")) << reports.Text();
    }
    {
        CapturedReports reports;
        m_Alloc.Deallocate(onStack + 16);
        EXPECT_EQ(m_Alloc.Reallocate(onStack + 16, 128, 16), nullptr);
        EXPECT_EQ(CountOf(reports.Text(), "is not a live block of TestDefault"), 2u) << reports.Text();
    }
    for (char c : onStack)
        ASSERT_EQ(c, 0x5A) << "a foreign block's memory is never written";
    // Only keep is still live, so these totals show that the rejected calls left the counters
    // alone.
    EXPECT_EQ(m_Alloc.GetAllocationCount(), 1u);
    EXPECT_EQ(m_Alloc.GetUsedBytes(), 32u);
    m_Alloc.Deallocate(keep);
}

TEST_F(OrvelDefaultAllocatorTest, ThreadsAllocateAndFreeConcurrently)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([this, t] {
            std::vector<void*> live;
            for (int i = 0; i < kRounds; ++i)
            {
                void* p = m_Alloc.Allocate(16 + (i % 64) * 8, 16 << (i % 3));
                ASSERT_NE(p, nullptr);
                live.push_back(p);
                // Freeing the oldest block every third round mixes frees with allocations: 666
                // frees leave 1334 blocks per thread for the last loop.
                if (i % 3 == 2)
                {
                    ASSERT_TRUE(m_Alloc.Contains(live.front()));
                    m_Alloc.Deallocate(live.front());
                    live.erase(live.begin());
                }
            }
            for (void* p : live)
                m_Alloc.Deallocate(p);
            (void)t;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(m_Alloc.GetAllocationCount(), 0u);
    EXPECT_EQ(m_Alloc.GetUsedBytes(), 0u);
    EXPECT_EQ(m_Alloc.GetReservedBytes(), 0u);
}

// IphoneNewLabelAllocator: the platform heap with a bitmap to recognise its own blocks.
TEST(IphoneNewLabelAllocator, ServesPlatformBlocksAndRecognisesThem)
{
    IphoneNewLabelAllocator alloc("TestNew");
    int onStack = 0;
    void* foreign = std::malloc(40);
    void* p = alloc.Allocate(40, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(IsAligned(p, 16));
    EXPECT_TRUE(alloc.Contains(p));
    // At least 40, not exactly 40, because the platform may round a block up.
    EXPECT_GE(alloc.GetUsableSize(p), 40u);
    EXPECT_FALSE(alloc.Contains(foreign)) << "a platform block that this allocator did not hand out";
    EXPECT_FALSE(alloc.Contains(&onStack));
    EXPECT_EQ(alloc.GetUsableSize(foreign), 0u);
    EXPECT_EQ(alloc.GetUsedBytes(), 0u) << "its counters never change";
    EXPECT_EQ(alloc.GetAllocationCount(), 0u);
    alloc.Deallocate(p);
    EXPECT_FALSE(alloc.Contains(p));
    std::free(foreign);
}

TEST(IphoneNewLabelAllocator, ReallocateMovesTheMark)
{
    IphoneNewLabelAllocator alloc("TestNew");
    void* p = alloc.Allocate(32, 16);
    ASSERT_NE(p, nullptr);
    Fill(p, 32, 5);
    // Kept as a number because p must not be used as a pointer once Reallocate has released the
    // block.
    const uintptr_t oldAddress = reinterpret_cast<uintptr_t>(p);
    // Large enough that the platform has to move the block.
    void* q = alloc.Reallocate(p, 4 << 20, 16);
    ASSERT_NE(q, nullptr);
    ASSERT_NE(reinterpret_cast<uintptr_t>(q), oldAddress);
    EXPECT_TRUE(alloc.Contains(q));
    EXPECT_FALSE(alloc.Contains(reinterpret_cast<void*>(oldAddress)));
    EXPECT_TRUE(Holds(q, 32, 5));
    EXPECT_GE(alloc.GetUsableSize(q), size_t(4) << 20);

    void* r = alloc.Reallocate(q, 0, 16);
    ASSERT_NE(r, nullptr) << "a resize to 0 keeps a live block";
    EXPECT_TRUE(alloc.Contains(r));
    alloc.Deallocate(r);
}

TEST(IphoneNewLabelAllocator, ReportsDoubleFreeAndForeignPointers)
{
    IphoneNewLabelAllocator alloc("TestNew");
    void* p = alloc.Allocate(24, 16);
    void* foreign = std::malloc(24);
    alloc.Deallocate(p);
    CapturedReports reports;
    alloc.Deallocate(p);
    alloc.Deallocate(foreign);
    EXPECT_EQ(alloc.Reallocate(foreign, 100, 16), nullptr);
    // One report for the second free of p, and one each for freeing and resizing the foreign
    // block.
    EXPECT_EQ(CountOf(reports.Text(), "is not a live block of TestNew (double free?)"), 3u) << reports.Text();
    std::free(foreign); // untouched by the allocator, still ours to free
}
} // namespace
