/*
 * Exercises a heap that carves blocks out of 64 KiB pools and keeps big requests it cannot place
 * there as separate large blocks. Most tests take a fresh heap from the fixture, allocate and
 * free, and compare its counters with totals worked out by hand. Blocks are filled with a tag byte
 * and read back to show that contents survive, and addresses tell which pool served a request.
 * Misuse is checked through the captured console text and unchanged counters. The last tests cover
 * threads, destruction and LowLevelAllocator by itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/DynamicHeapAllocator.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/HeapBlockHeader.h"
#include "Runtime/Core/LowLevelAllocator.h"
#include "Runtime/Core/Thread.h"

namespace
{
using Heap = DynamicHeapAllocator<LowLevelAllocator>;

// A quarter of this, 16384 bytes, is the request size from which the heap no longer makes a new
// pool. The block sizes in the tests are chosen around that limit.
constexpr size_t kPoolSize = 64 * 1024;
// What GetUsedBytesWithOverhead adds for a block: ten blocks of 100 bytes count as 1000 + 10 * 19
// = 1190. The raw sizes quoted below include it too, 119 for a request of 100.
constexpr size_t kOverhead = 19;
// A fresh pool's first block: pool memory (16-aligned) + control 3188 + header word 4, then the
// 4-byte alignment gap and the heap header word.
constexpr size_t kFirstUserOffset = 3200;

// Swallows console output for the lifetime of the capture and keeps it for inspection.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        // The text outlives a capture because it is static, so it is cleared here; otherwise a
        // message from an earlier case could satisfy a later search.
        s_Text.clear();
        SetConsolePrintCallback(Capture);
    }
    // Sets the callback to null rather than to the one before, so captures must follow one another
    // and not be nested.
    ~ConsoleCapture() { SetConsolePrintCallback(nullptr); }
    const std::string& text() const { return s_Text; }

private:
    static int Capture(int /*type*/, const char* format, va_list args)
    {
        // One message keeps at most 1023 characters; vsnprintf cuts the rest, so a searched phrase
        // must lie within that length.
        char buffer[1024];
        vsnprintf(buffer, sizeof(buffer), format, args);
        s_Text += buffer;
        return 0;
    }
    // Static because the callback is a plain function that gets no pointer to the capture object.
    static inline std::string s_Text;
};

// Gives each test its own heap with locking on and a large-pool threshold of 0, under which small
// and big pool blocks share one pool. Counters therefore start at zero, and the exact totals in
// the tests rely on that.
class DynamicHeapAllocatorTest : public ::testing::Test
{
protected:
    Heap m_Heap {kPoolSize, 0, true, "TestHeap"};

    // The pool that a fresh pool's first block came from, recognised by its address range.
    static bool InPoolOf(const void* first, const void* p)
    {
        // Steps back from the first user pointer to the start of the pool's memory. This holds
        // only if first is the earliest block of its pool and was asked for with 16-byte
        // alignment; a later block would shift the whole range.
        const char* base = static_cast<const char*>(first) - kFirstUserOffset;
        return p >= base && p < base + kPoolSize;
    }
};

void Fill(void* p, size_t size, unsigned char tag)
{
    std::memset(p, tag, size);
}

// True for a size of 0, since there is no byte to disagree. The tests lean on this for empty
// blocks.
bool Holds(const void* p, size_t size, unsigned char tag)
{
    const auto* c = static_cast<const unsigned char*>(p);
    return std::all_of(c, c + size, [&](unsigned char b) { return b == tag; });
}
} // namespace

// Ten requests of 100 bytes fit in one pool, so the reserved bytes stay at one pool size while the
// used bytes count only what was asked for. Nine frees leave the pool standing; the tenth releases
// it. The peak stays at 1000 afterwards, and freeing null changes nothing.
TEST_F(DynamicHeapAllocatorTest, SmallBlocksShareAPoolThatIsReleasedWithItsLastBlock)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 10; ++i)
        blocks.push_back(m_Heap.Allocate(100, 16));
    EXPECT_EQ(m_Heap.GetPoolCount(), 1u);
    EXPECT_EQ(m_Heap.GetLargeBlockCount(), 0u);
    EXPECT_EQ(m_Heap.GetReservedBytes(), kPoolSize);
    EXPECT_EQ(m_Heap.GetUsedBytes(), 1000u);
    EXPECT_EQ(m_Heap.GetUsedBytesWithOverhead(), 1000u + 10 * kOverhead);
    EXPECT_EQ(m_Heap.GetAllocationCount(), 10u);
    EXPECT_TRUE(m_Heap.CheckIntegrity());

    for (int i = 0; i < 9; ++i)
        m_Heap.Deallocate(blocks[i]);
    EXPECT_EQ(m_Heap.GetPoolCount(), 1u);
    EXPECT_TRUE(m_Heap.Contains(blocks[0])); // still inside the live pool's memory
    m_Heap.Deallocate(blocks[9]);
    EXPECT_EQ(m_Heap.GetPoolCount(), 0u);
    EXPECT_EQ(m_Heap.GetReservedBytes(), 0u);
    EXPECT_EQ(m_Heap.GetUsedBytes(), 0u);
    EXPECT_EQ(m_Heap.GetUsedBytesWithOverhead(), 0u);
    EXPECT_EQ(m_Heap.GetPeakUsedBytes(), 1000u);
    EXPECT_FALSE(m_Heap.Contains(blocks[9]));
    EXPECT_TRUE(m_Heap.CheckIntegrity());
    m_Heap.Deallocate(nullptr);
}

TEST_F(DynamicHeapAllocatorTest, QuarterPoolRequestsBecomeLargeBlocksOnlyWhenNoPoolCanServe)
{
    // No pool yet, and a quarter of the pool size or more does not make one.
    void* large = m_Heap.Allocate(kPoolSize / 4, 16);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(m_Heap.GetPoolCount(), 0u);
    EXPECT_EQ(m_Heap.GetLargeBlockCount(), 1u);
    // A large block counts towards the reserved bytes with its requested size alone, without the
    // per-block overhead.
    EXPECT_EQ(m_Heap.GetReservedBytes(), kPoolSize / 4);
    EXPECT_TRUE(m_Heap.Contains(large));
    EXPECT_FALSE(m_Heap.Contains(static_cast<char*>(large) + 16)); // large blocks: the user pointer only
    m_Heap.Deallocate(large);
    EXPECT_EQ(m_Heap.GetLargeBlockCount(), 0u);
    EXPECT_EQ(m_Heap.GetReservedBytes(), 0u);

    // With a pool that has room, the same request is a pool block; once the pool is full it is not.
    void* small = m_Heap.Allocate(100, 16);
    // Three blocks of 20000 and the small one take 60100 bytes. With the 3200 bytes before the
    // first block that is 63300 of 65536, so a fourth block of 20000 cannot fit and becomes a
    // large block.
    std::vector<void*> quarters;
    for (int i = 0; i < 3; ++i)
        quarters.push_back(m_Heap.Allocate(20000, 16));
    EXPECT_EQ(m_Heap.GetPoolCount(), 1u);
    EXPECT_EQ(m_Heap.GetLargeBlockCount(), 0u);
    const size_t reservedBefore = m_Heap.GetReservedBytes();
    void* overflow = m_Heap.Allocate(20000, 16);
    ASSERT_NE(overflow, nullptr);
    EXPECT_EQ(m_Heap.GetPoolCount(), 1u);
    EXPECT_EQ(m_Heap.GetLargeBlockCount(), 1u);
    EXPECT_EQ(m_Heap.GetReservedBytes(), reservedBefore + 20000);
    m_Heap.Deallocate(overflow);
    EXPECT_EQ(m_Heap.GetReservedBytes(), reservedBefore);

    for (void* p : quarters)
        m_Heap.Deallocate(p);
    m_Heap.Deallocate(small);
    EXPECT_EQ(m_Heap.GetReservedBytes(), 0u);
    EXPECT_TRUE(m_Heap.CheckIntegrity());
}

// The front pool is asked first; when it fails, the others are asked from the back and the one
// that serves moves to the front.
TEST_F(DynamicHeapAllocatorTest, PoolsAreUsedMostRecentlyUsedFirst)
{
    // Four blocks take 60000 bytes and leave roughly 2200 free after the pool's own data: too
    // little for a fifth, but enough for the 100-byte request below. Being under 16384, the fifth
    // request makes a second pool instead of a large block.
    constexpr size_t kBlock = 15000; // four fit in a pool, and it is below a quarter of it
    std::vector<void*> a;
    for (int i = 0; i < 4; ++i)
        a.push_back(m_Heap.Allocate(kBlock, 16));
    ASSERT_EQ(m_Heap.GetPoolCount(), 1u);
    for (void* p : a)
        ASSERT_TRUE(InPoolOf(a[0], p));

    std::vector<void*> b {m_Heap.Allocate(kBlock, 16)}; // pool A is full: pool B, now in front
    ASSERT_EQ(m_Heap.GetPoolCount(), 2u);
    ASSERT_FALSE(InPoolOf(a[0], b[0]));

    m_Heap.Deallocate(a[1]); // a hole in A ...
    for (int i = 0; i < 3; ++i)
        b.push_back(m_Heap.Allocate(kBlock, 16)); // ... yet the front pool B serves
    for (void* p : b)
        EXPECT_TRUE(InPoolOf(b[0], p));

    void* refill = m_Heap.Allocate(kBlock, 16); // B is full: A serves and comes to the front
    EXPECT_TRUE(InPoolOf(a[0], refill));
    void* small = m_Heap.Allocate(100, 16); // both have room for this; the front one serves
    EXPECT_TRUE(InPoolOf(a[0], small));
    EXPECT_EQ(m_Heap.GetPoolCount(), 2u);
    EXPECT_EQ(m_Heap.GetLargeBlockCount(), 0u);
    EXPECT_TRUE(m_Heap.CheckIntegrity());

    // a[1] is left out because it was freed above to make the hole, and refill now takes its
    // place.
    for (void* p : {a[0], a[2], a[3], refill, small, b[0], b[1], b[2], b[3]})
        m_Heap.Deallocate(p);
    EXPECT_EQ(m_Heap.GetPoolCount(), 0u);
}

TEST_F(DynamicHeapAllocatorTest, LargePoolThresholdSplitsRequestsBetweenTwoPoolLists)
{
    // The second argument is the threshold. 100 bytes make a raw size of 119 and 1000 make 1019,
    // so the two requests fall on either side of 256 and get a pool each, although one pool could
    // hold both.
    Heap heap(kPoolSize, 256, true, "ThresholdHeap");
    void* small = heap.Allocate(100, 16);  // raw size 119 < 256
    void* large = heap.Allocate(1000, 16); // raw size above the threshold
    EXPECT_EQ(heap.GetPoolCount(), 2u);
    EXPECT_FALSE(InPoolOf(small, large));
    heap.Deallocate(small);
    heap.Deallocate(large);
    EXPECT_EQ(heap.GetPoolCount(), 0u);
}

TEST_F(DynamicHeapAllocatorTest, BlockSizeIsTheSizeAskedForWhateverTheAlignment)
{
    // Blocks are kept alive until the end so that alignments and sizes mix. Four blocks of 30000
    // cannot share one pool, and at that size no new pool is made, so pool blocks and large blocks
    // are both covered.
    std::vector<void*> blocks;
    for (int align : {16, 32, 64, 256})
        for (size_t size : {size_t(0), size_t(1), size_t(13), size_t(100), size_t(4000), size_t(30000)})
        {
            SCOPED_TRACE(testing::Message() << "align " << align << " size " << size);
            void* p = m_Heap.Allocate(size, align);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
            EXPECT_EQ(m_Heap.GetBlockSize(p), size);
            EXPECT_TRUE(m_Heap.Contains(p));
            EXPECT_EQ(m_Heap.GetBlockRecord(p), p);
            Fill(p, size, static_cast<unsigned char>(size));
            blocks.push_back(p);
        }
    EXPECT_TRUE(m_Heap.CheckIntegrity());
    for (void* p : blocks)
    {
        // Length and tag are both worked out again from GetBlockSize, so a wrong size would show
        // up here too. The tag is the low byte of the size: 4000 gives 160.
        ASSERT_TRUE(Holds(p, m_Heap.GetBlockSize(p), static_cast<unsigned char>(m_Heap.GetBlockSize(p))));
        m_Heap.Deallocate(p);
    }
    EXPECT_EQ(m_Heap.GetUsedBytes(), 0u);
    EXPECT_EQ(m_Heap.GetReservedBytes(), 0u);
}

TEST_F(DynamicHeapAllocatorTest, AlignmentsBelowSixteenAreRaisedAndOthersMustBePowersOfTwo)
{
    void* p = m_Heap.Allocate(10, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    m_Heap.Deallocate(p);

    ConsoleCapture console;
    // 48 is a multiple of 16 but not a power of two, so it is refused with a message and a null
    // result, and nothing is counted as allocated.
    EXPECT_EQ(m_Heap.Allocate(10, 48), nullptr);
    EXPECT_NE(console.text().find("alignment must be a power of two"), std::string::npos);
    EXPECT_EQ(m_Heap.GetAllocationCount(), 0u);
}

TEST_F(DynamicHeapAllocatorTest, ZeroAndOversizedRequests)
{
    // A request for 0 bytes yields a real block that counts as an allocation and has to be freed.
    void* empty = m_Heap.Allocate(0, 16);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(m_Heap.GetBlockSize(empty), 0u);
    EXPECT_EQ(m_Heap.Allocate(HeapBlockHeader::kMaxBlockSize, 16), nullptr);
    EXPECT_EQ(m_Heap.Allocate(SIZE_MAX, 16), nullptr);
    // A failed Reallocate leaves the old block alive and still owned by the caller, which is why
    // the count stays at 1 and empty is freed below.
    EXPECT_EQ(m_Heap.Reallocate(empty, SIZE_MAX, 16), nullptr);
    EXPECT_EQ(m_Heap.GetAllocationCount(), 1u);
    m_Heap.Deallocate(empty);
    EXPECT_TRUE(m_Heap.CheckIntegrity());
}

TEST_F(DynamicHeapAllocatorTest, ReallocateKeepsContentsAcrossPoolsLargeBlocksAndAlignments)
{
    struct Case
    {
        size_t from;
        size_t to;
        int fromAlign;
        int toAlign;
    };
    // The cases shrink, grow, move to a stricter alignment and back, and grow from an empty block.
    const Case cases[] = {
        {100, 60, 16, 16},     {100, 1000, 16, 16},  {1000, 100, 16, 16},   {100, 30000, 16, 16},
        {30000, 100, 16, 16},  {30000, 40000, 16, 16}, {100, 300, 16, 256}, {300, 100, 256, 16},
        {5000, 4000, 256, 16}, {0, 50, 16, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " align " << c.fromAlign << " -> " << c.toAlign);
        void* neighbour = m_Heap.Allocate(64, 16); // keeps the pool alive and sometimes in the way
        Fill(neighbour, 64, 0x3C);
        void* p = m_Heap.Allocate(c.from, c.fromAlign);
        ASSERT_NE(p, nullptr);
        Fill(p, c.from, 0xA5);
        void* q = m_Heap.Reallocate(p, c.to, c.toAlign);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % c.toAlign, 0u);
        EXPECT_EQ(m_Heap.GetBlockSize(q), c.to);
        // Only the shorter of the two sizes is certain to hold old contents: 100 to 60 checks 60
        // bytes, 0 to 50 checks none.
        EXPECT_TRUE(Holds(q, std::min(c.from, c.to), 0xA5));
        // The old size must be gone from the total: growing 100 to 1000 leaves 64 + 1000 = 1064,
        // even if the block was moved.
        EXPECT_EQ(m_Heap.GetUsedBytes(), 64 + c.to);
        EXPECT_EQ(m_Heap.GetAllocationCount(), 2u);
        EXPECT_TRUE(m_Heap.CheckIntegrity());
        // Writing the whole new size and then checking the neighbour shows that the resized block
        // does not overlap it.
        Fill(q, c.to, 0x5A);
        EXPECT_TRUE(Holds(neighbour, 64, 0x3C));
        m_Heap.Deallocate(q);
        m_Heap.Deallocate(neighbour);
        EXPECT_EQ(m_Heap.GetReservedBytes(), 0u);
    }
}

TEST_F(DynamicHeapAllocatorTest, ReallocateResizesInPlaceWhenThePoolAllows)
{
    void* p = m_Heap.Allocate(1000, 16);
    Fill(p, 1000, 7);
    EXPECT_EQ(m_Heap.Reallocate(p, 400, 16), p);    // shrink: the tail is split off
    // Nothing was allocated since the shrink, so the space behind the block is free and the
    // pointer can stay. Only the first 400 bytes are compared, because the shrink gave up the
    // rest.
    EXPECT_EQ(m_Heap.Reallocate(p, 3000, 16), p);   // grow into the free rest of the pool
    EXPECT_TRUE(Holds(p, 400, 7));
    // Reallocating null acts as a plain allocation, so the count rises to 2.
    void* fresh = m_Heap.Reallocate(nullptr, 10, 16);
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(m_Heap.GetAllocationCount(), 2u);
    EXPECT_TRUE(m_Heap.CheckIntegrity());
    m_Heap.Deallocate(fresh);
    m_Heap.Deallocate(p);
}

TEST_F(DynamicHeapAllocatorTest, BlockHistogramsBucketByLog2OfTheBlockSize)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 8; ++i)
        blocks.push_back(m_Heap.Allocate(200, 16));
    // Blocks 2 and 5 have used neighbours on both sides, so their holes cannot merge with each
    // other or with the rest of the pool. That makes three free blocks.
    m_Heap.Deallocate(blocks[2]); // two holes between used blocks, plus the rest of the pool
    m_Heap.Deallocate(blocks[5]);

    // The nines show that the free count overwrites the array. With four buckets the last one also
    // takes what is larger: a 220-byte block belongs in bucket 7 and ends up in bucket 3.
    uint32_t four[4] = {9, 9, 9, 9};
    m_Heap.CountFreeBlocksBySize(four, 4);
    EXPECT_EQ(four[0], 0u);
    EXPECT_EQ(four[1], 0u);
    EXPECT_EQ(four[2], 0u);
    EXPECT_EQ(four[3], 3u); // every block is 12 bytes or more

    uint32_t fine[32];
    m_Heap.CountFreeBlocksBySize(fine, 32);
    EXPECT_EQ(fine[7], 2u); // the 200-byte requests take 220-byte blocks (raw 219 rounded)
    uint32_t total = 0;
    for (uint32_t c : fine)
        total += c;
    EXPECT_EQ(total, 3u);

    uint32_t used[32];
    // The used count adds to the array instead, so starting from ones gives 1 + 6 in bucket 7 (128
    // to 255 bytes) and leaves the untouched bucket 3 at 1.
    std::fill(std::begin(used), std::end(used), 1u);
    m_Heap.CountUsedBlocksBySize(used, 32); // adds to what is there
    EXPECT_EQ(used[7], 1u + 6u);
    EXPECT_EQ(used[3], 1u);

    for (int i : {0, 1, 3, 4, 6, 7})
        m_Heap.Deallocate(blocks[i]);
}

TEST_F(DynamicHeapAllocatorTest, BadPointersAreReportedAndLeaveTheHeapIntact)
{
    void* keep = m_Heap.Allocate(100, 16);
    void* victim = m_Heap.Allocate(100, 16);
    // A request of a whole pool size cannot fit in a pool beside its control data, so this is a
    // large block. Once it is freed its address belongs to nothing the heap holds, while victim
    // still points into a live pool.
    void* large = m_Heap.Allocate(kPoolSize, 16);
    ASSERT_TRUE(keep && victim && large);
    Fill(keep, 100, 0x11);
    m_Heap.Deallocate(victim);
    m_Heap.Deallocate(large);
    const size_t used = m_Heap.GetUsedBytes();
    const size_t reserved = m_Heap.GetReservedBytes();
    int onTheStack = 0;

    struct Case
    {
        const char* what;
        void* p;
        bool reallocate;
        const char* message;
    };
    // The message depends on where the pointer lies. An address outside the pools is looked up
    // among the large blocks and not found there; one inside a pool that is not the start of a
    // used block is reported as not allocated. The last two cases take the same routes through
    // Reallocate, which must return null.
    const Case cases[] = {
        {"foreign", &onTheStack, false, "Could not find reallocpointer in LargeAllocationlist (Filename: Runtime/Core/DynamicHeapAllocator.cpp Line: 307)"},
        {"large twice", large, false, "Could not find reallocpointer in LargeAllocationlist"},
        {"pool twice", victim, false, "DynamicHeapAllocator: freeing a block that is not allocated (double free?)"},
        {"interior", static_cast<char*>(keep) + 16, false, "freeing a block that is not allocated"},
        {"misaligned", static_cast<char*>(keep) + 4, false, "freeing a block that is not allocated"},
        {"realloc foreign", &onTheStack, true, "Could not find reallocpointer in LargeAllocationlist"},
        {"realloc freed", victim, true, "reallocating a block that is not allocated"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ConsoleCapture console;
        if (c.reallocate)
            EXPECT_EQ(m_Heap.Reallocate(c.p, 50, 16), nullptr);
        else
            m_Heap.Deallocate(c.p);
        EXPECT_NE(console.text().find(c.message), std::string::npos) << console.text();
        // Compared after each case, so a refused call that still changed the totals would be
        // caught at the pointer that caused it.
        EXPECT_EQ(m_Heap.GetUsedBytes(), used);
        EXPECT_EQ(m_Heap.GetReservedBytes(), reserved);
        EXPECT_TRUE(m_Heap.CheckIntegrity());
    }

    // A header overwritten from below is refused too; the block stays until its header is mended.
    uint32_t header;
    // The block's header word sits in the 4 bytes below the user pointer. It is saved here because
    // the block can be freed only after the word is put back.
    std::memcpy(&header, static_cast<char*>(keep) - 4, 4);
    const uint32_t damaged = 0x7FFF0000u;
    std::memcpy(static_cast<char*>(keep) - 4, &damaged, 4);
    {
        ConsoleCapture console;
        m_Heap.Deallocate(keep);
        EXPECT_NE(console.text().find("the header of a block is damaged"), std::string::npos);
    }
    EXPECT_EQ(m_Heap.GetAllocationCount(), 1u);
    std::memcpy(static_cast<char*>(keep) - 4, &header, 4);
    EXPECT_TRUE(Holds(keep, 100, 0x11));

    void* after = m_Heap.Allocate(100, 16); // the heap goes on working
    EXPECT_NE(after, nullptr);
    m_Heap.Deallocate(after);
    m_Heap.Deallocate(keep);
    EXPECT_EQ(m_Heap.GetPoolCount(), 0u);
    {
        ConsoleCapture console;
        // The same double free as before, but its last block took the pool with it, so the lookup
        // now ends at the large blocks and gives their message.
        m_Heap.Deallocate(keep); // its pool is gone: no longer the heap's at all
        EXPECT_NE(console.text().find("Could not find reallocpointer in LargeAllocationlist"), std::string::npos);
    }
    EXPECT_TRUE(m_Heap.CheckIntegrity());
}

namespace
{
// One record per thread. Only its own worker writes corrupted, and the test reads it after the
// threads have ended, so it needs no lock.
struct WorkerData
{
    Heap* heap;
    unsigned seed;
    int operations;
    int corrupted;
};

// Runs a random mix of calls on the shared heap: about half allocate, three in ten free and two in
// ten reallocate. Each live block carries a tag, checked before the block is freed or resized, so
// memory handed to two threads at once shows up as corruption. Mismatches are counted, and the
// test checks the counts after the threads end.
void* HeapWorker(void* userData)
{
    WorkerData& data = *static_cast<WorkerData*>(userData);
    // A fixed seed repeats the same sequence of random draws on each run, though the way the
    // threads interleave can still differ.
    std::mt19937 random(data.seed);
    struct Live
    {
        void* p;
        size_t size;
        unsigned char tag;
    };
    std::vector<Live> live;
    for (int op = 0; op < data.operations; ++op)
    {
        const int action = std::uniform_int_distribution<int>(0, 9)(random);
        if (action < 5 || live.empty())
        {
            // One action in ten asks for up to 20000 bytes. That passes the 16384 limit, so large
            // blocks can come up among the pool blocks.
            const size_t size = std::uniform_int_distribution<size_t>(0, action == 0 ? 20000 : 600)(random);
            Live block {data.heap->Allocate(size, 16), size, static_cast<unsigned char>(op)};
            if (block.p == nullptr)
                continue;
            Fill(block.p, size, block.tag);
            live.push_back(block);
        }
        else
        {
            const size_t index = std::uniform_int_distribution<size_t>(0, live.size() - 1)(random);
            Live& block = live[index];
            if (!Holds(block.p, block.size, block.tag) || !data.heap->Contains(block.p))
                ++data.corrupted;
            if (action < 8)
            {
                data.heap->Deallocate(block.p);
                // Fills the gap with the last entry, since order does not matter. block refers to
                // this same slot, so its pointer must be freed before the slot is overwritten.
                live[index] = live.back();
                live.pop_back();
            }
            else
            {
                const size_t size = std::uniform_int_distribution<size_t>(0, 2000)(random);
                void* moved = data.heap->Reallocate(block.p, size, 16);
                // On failure the old block is still valid and stays in the list with its old size,
                // to be checked and freed later.
                if (moved == nullptr)
                    continue;
                if (!Holds(moved, std::min(size, block.size), block.tag))
                    ++data.corrupted;
                block.p = moved;
                block.size = size;
                // Tags the block over its new length. Without this, the bytes gained by growing
                // would be undefined and the next check would count them as corruption.
                Fill(block.p, size, block.tag);
            }
        }
    }
    for (const Live& block : live)
    {
        if (!Holds(block.p, block.size, block.tag))
            ++data.corrupted;
        data.heap->Deallocate(block.p);
    }
    return nullptr;
}
} // namespace

TEST_F(DynamicHeapAllocatorTest, ConcurrentThreadsShareALockingHeap)
{
    constexpr int kThreads = 4;
    WorkerData data[kThreads];
    Thread threads[kThreads];
    for (int i = 0; i < kThreads; ++i)
    {
        data[i] = {&m_Heap, 1000u + static_cast<unsigned>(i), 4000, 0};
        threads[i].Run(HeapWorker, &data[i]);
    }
    // The threads use data and the heap, so they must finish before the results are read and
    // before either goes out of scope.
    for (Thread& thread : threads)
        thread.WaitForExit(false);
    for (const WorkerData& d : data)
        EXPECT_EQ(d.corrupted, 0);
    EXPECT_TRUE(m_Heap.CheckIntegrity());
    // The workers free what they still hold before returning, so a counter above zero here means
    // an update was lost between threads.
    EXPECT_EQ(m_Heap.GetUsedBytes(), 0u);
    EXPECT_EQ(m_Heap.GetAllocationCount(), 0u);
    EXPECT_EQ(m_Heap.GetPoolCount(), 0u);
    EXPECT_EQ(m_Heap.GetLargeBlockCount(), 0u);
    EXPECT_EQ(m_Heap.GetReservedBytes(), 0u);
}

TEST(DynamicHeapAllocator, DestructionReturnsPoolsAndLargeBlocksStillInUse)
{
    // Nothing is freed by hand: the destructor must give everything back (the sanitizer build
    // reports a bad release), and a heap without locking serves the same way.
    auto* heap = new Heap(kPoolSize, 0, false, "Doomed");
    // Sizes run from 0 to 3663 and add up to 183150 bytes, more than two pools can hold, so the
    // destructor has several pools to release besides the large block.
    for (int i = 0; i < 100; ++i)
        ASSERT_NE(heap->Allocate(static_cast<size_t>(i) * 37, 16), nullptr);
    ASSERT_NE(heap->Allocate(kPoolSize, 16), nullptr);
    EXPECT_GE(heap->GetPoolCount(), 1u);
    EXPECT_EQ(heap->GetLargeBlockCount(), 1u);
    EXPECT_TRUE(heap->CheckIntegrity());
    delete heap;
}

TEST(LowLevelAllocator, BlocksKeepTheirSizeAndSixteenByteAlignment)
{
    void* p = LowLevelAllocator::Malloc(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(LowLevelAllocator::GetSize(p), 100u);
    Fill(p, 100, 3);
    // The result replaces p because the block may move; the first 100 bytes must come along.
    p = LowLevelAllocator::Realloc(p, 5000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(LowLevelAllocator::GetSize(p), 5000u);
    EXPECT_TRUE(Holds(p, 100, 3));
    LowLevelAllocator::Free(p);

    auto* zeroed = static_cast<unsigned char*>(LowLevelAllocator::Calloc(10, 30));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(LowLevelAllocator::GetSize(zeroed), 300u);
    EXPECT_TRUE(Holds(zeroed, 300, 0));
    LowLevelAllocator::Free(zeroed);

    LowLevelAllocator::Free(nullptr);
    EXPECT_EQ(LowLevelAllocator::GetSize(nullptr), 0u);
    // Sizes close to SIZE_MAX must give null instead of a small block from a sum that wrapped. For
    // Calloc it is the product that does not fit: SIZE_MAX / 2 times 4.
    EXPECT_EQ(LowLevelAllocator::Malloc(SIZE_MAX - 8), nullptr);
    EXPECT_EQ(LowLevelAllocator::Calloc(SIZE_MAX / 2, 4), nullptr);
    void* kept = LowLevelAllocator::Malloc(8);
    EXPECT_EQ(LowLevelAllocator::Realloc(kept, SIZE_MAX), nullptr);
    // After the failed Realloc the old block still has its 8 bytes and still has to be freed.
    EXPECT_EQ(LowLevelAllocator::GetSize(kept), 8u);
    LowLevelAllocator::Free(kept);
}
