/*
 * Exercises a pool allocator that carves blocks out of one caller-supplied memory range and files
 * free blocks in lists chosen by a class and a list index. The fixture builds a fresh pool for
 * each of its tests, while the others create pools of special sizes or call the size mapping
 * directly. Results are observed from outside: a walk turns the pool into a vector of blocks to
 * compare with an expected layout, and the consistency check must return 0 for a sound pool and a
 * negative value for a damaged one. The exact addresses and sizes expected rest on a four-byte
 * header in front of each block's data, so a change to the layout changes many of the numbers
 * here.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/TlsfMapping.h"
#include "Runtime/Core/tlsf.h"

namespace
{
using TlsfMapping::Index;

// One block as the walk reports it. The defaulted equality lets a test compare a whole walk with a
// literal vector, so address, size and state must all match.
struct WalkedBlock
{
    char* data;
    size_t size;
    bool used;
    bool operator==(const WalkedBlock&) const = default;
};

// Has the signature that tlsf_walk expects of its callback; user carries the vector that Walk
// passes in. Any nonzero used becomes true, so that comparisons don't depend on which nonzero
// value the pool reports.
void CollectBlock(void* ptr, size_t size, int used, void* user)
{
    static_cast<std::vector<WalkedBlock>*>(user)->push_back({static_cast<char*>(ptr), size, used != 0});
}

// Blocks arrive from the lowest address upwards, which the tests rely on when they take walked[1]
// as the neighbour of walked[0].
std::vector<WalkedBlock> Walk(tlsf_t pool)
{
    std::vector<WalkedBlock> blocks;
    tlsf_walk(pool, CollectBlock, &blocks);
    return blocks;
}

// Pool memory from the platform heap, so that the pool's own bookkeeping is the only thing in it.
class PoolMemory
{
public:
    // Allocates 16 bytes more than size() reports; a pool is told only the reported size.
    explicit PoolMemory(size_t bytes) : m_Bytes(bytes), m_Memory(static_cast<char*>(std::malloc(bytes + 16))) {}
    ~PoolMemory() { std::free(m_Memory); }
    // A copy would hold the same pointer and free it a second time.
    PoolMemory(const PoolMemory&) = delete;
    PoolMemory& operator=(const PoolMemory&) = delete;
    char* get() const { return m_Memory; }
    size_t size() const { return m_Bytes; }

private:
    size_t m_Bytes;
    char* m_Memory;
};

// Google Test constructs a new fixture object for each test, so every test starts with a single
// free block of kSpace bytes.
class TlsfPool : public ::testing::Test
{
protected:
    // A list's lower edge (class 5, list 30): a request for the whole space finds the block. For a
    // space between edges the search, which rounds up to the next list, would pass it over.
    static constexpr size_t kSpace = 3968;
    TlsfPool() : m_Memory(kTlsfPoolOverhead + kSpace), m_Pool(tlsf_create(m_Memory.get(), m_Memory.size())) {}

    // Must be declared before m_Pool: members are initialised in declaration order, and the pool
    // is created inside this memory. The memory also has to outlive every use of the pool.
    PoolMemory m_Memory;
    tlsf_t m_Pool;
};

// Returns what tlsf_create printed and stores its handle in result. The memory is freed on return,
// so callers may compare the handle with null but must not use it as a pool.
std::string CaptureCreate(size_t bytes, tlsf_t* result)
{
    // At least 16 bytes are allocated even for a zero-byte case, while tlsf_create is still told
    // the original count.
    PoolMemory memory(std::max<size_t>(bytes, 16));
    ::testing::internal::CaptureStdout();
    *result = tlsf_create(memory.get(), bytes);
    return ::testing::internal::GetCapturedStdout();
}
} // namespace

TEST(Tlsf, CreateAcceptsBlockSpaceFromTwelveBytesAndRefusesLessWithMessage)
{
    struct Case
    {
        size_t bytes;
        size_t space; // 0: refused
    };
    // The overhead is 3196 bytes, so 3208 leaves exactly 12, the smallest block, and 3207 leaves
    // 11 and is refused. The sizes far below the overhead make sure that the subtraction cannot
    // wrap round to a huge space.
    const Case cases[] = {{3208, 12}, {3211, 12}, {3212, 16}, {3207, 0}, {3196, 0}, {100, 0}, {0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        tlsf_t pool = nullptr;
        const std::string printed = CaptureCreate(c.bytes, &pool);
        if (c.space == 0)
        {
            EXPECT_EQ(pool, nullptr);
            EXPECT_EQ(printed, "tlsf_create: Pool size must be between 3208 and 1073745020 bytes.\n");
        }
        else
        {
            EXPECT_NE(pool, nullptr);
            EXPECT_EQ(printed, "");
        }
    }

    PoolMemory memory(3208);
    tlsf_t pool = tlsf_create(memory.get(), memory.size());
    ASSERT_NE(pool, nullptr);
    // Takes the only block of the smallest possible pool, so that even a one-byte request must
    // then fail.
    void* only = tlsf_allocate(pool, 12);
    EXPECT_NE(only, nullptr);
    EXPECT_EQ(tlsf_allocate(pool, 1), nullptr);
    EXPECT_EQ(tlsf_check(pool), 0);
}

TEST_F(TlsfPool, LayoutCostsControlStructurePlusTwoWordsAndWalkPrintsEachBlock)
{
    ASSERT_NE(m_Pool, nullptr);
    // The first block's data starts at 3192, and the remaining 4 of the 3196 overhead bytes lie
    // behind the block space, at the pool's end.
    char* const firstData = m_Memory.get() + 3192;
    EXPECT_EQ(Walk(m_Pool), (std::vector<WalkedBlock> {{firstData, kSpace, false}}));

    char expected[128];
    // The size is printed in hexadecimal, so 3968 appears as f80. The second pointer is the
    // block's own address, 8 bytes below its data.
    std::snprintf(expected, sizeof(expected), "\t%p free size: %x (%p)\n", static_cast<void*>(firstData),
                  static_cast<unsigned>(kSpace), static_cast<void*>(firstData - 8));
    ::testing::internal::CaptureStdout();
    // Without a callback the walk prints each block to standard output.
    tlsf_walk(m_Pool, nullptr, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);

    // The whole space is one block: it can be taken entirely, and then nothing is left.
    EXPECT_EQ(tlsf_allocate(m_Pool, kSpace + 4), nullptr);
    EXPECT_EQ(tlsf_allocate(m_Pool, kSpace), firstData);
    EXPECT_EQ(tlsf_allocate(m_Pool, 1), nullptr);
    EXPECT_EQ(Walk(m_Pool), (std::vector<WalkedBlock> {{firstData, kSpace, true}}));
    EXPECT_EQ(tlsf_check(m_Pool), 0);
}

TEST_F(TlsfPool, RequestsRoundToFourBytesWithATwelveByteMinimum)
{
    // Requests are rounded up to a multiple of 4 and then raised to at least 12: 13 becomes 16,
    // 101 becomes 104, and 11 becomes 12. Each block is released before the next request, so all
    // cases start from the same undivided pool.
    const std::pair<size_t, size_t> cases[] = {{1, 12}, {11, 12}, {12, 12}, {13, 16}, {100, 100}, {101, 104}};
    for (const auto& [request, blockSize] : cases)
    {
        SCOPED_TRACE(request);
        void* p = tlsf_allocate(m_Pool, request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4, 0u);
        EXPECT_EQ(tlsf_block_size(p), blockSize);
        tlsf_release(m_Pool, p);
    }
    EXPECT_EQ(tlsf_block_size(nullptr), 0u);
}

TEST_F(TlsfPool, ZeroAndOversizedRequestsGiveNullAndLeaveThePoolAlone)
{
    // Each value reaches a different limit. 2^30 - 1 rounds up to 2^30, 2^30 - 4 is a valid block
    // size whose search lands beyond the last class, and SIZE_MAX would wrap to a small number if
    // it were rounded up unchecked.
    for (size_t request : {size_t(0), size_t(1) << 30, (size_t(1) << 30) - 1, (size_t(1) << 30) - 4, SIZE_MAX})
    {
        SCOPED_TRACE(request);
        EXPECT_EQ(tlsf_allocate(m_Pool, request), nullptr);
    }
    // Releasing null must do nothing; the walk below still finds the one free block.
    tlsf_release(m_Pool, nullptr);
    EXPECT_EQ(Walk(m_Pool).size(), 1u);
    EXPECT_EQ(tlsf_check(m_Pool), 0);
}

TEST(Tlsf, MappingPlacesSizesInClassesAndLists)
{
    using TlsfMapping::MapInsert;
    using TlsfMapping::MapSearch;
    // Class 0 holds sizes below 128 in steps of 4, so 100 / 4 gives list 25. Class 1 covers 128 to
    // 255 in 32 lists, also in steps of 4, so (200 - 128) / 4 gives list 18.
    EXPECT_EQ(MapSearch(100), (Index {0, 25}));
    EXPECT_EQ(MapSearch(200), (Index {1, 18}));
    for (size_t s = 200; s <= 203; ++s)
        EXPECT_EQ(MapInsert(s), (Index {1, 18})) << s;
    EXPECT_EQ(MapInsert(12), (Index {0, 3}));
    EXPECT_EQ(MapInsert(127), (Index {0, 31}));
    EXPECT_EQ(MapInsert(128), (Index {1, 0}));
    EXPECT_EQ(MapInsert(255), (Index {1, 31}));
    EXPECT_EQ(MapInsert(256), (Index {2, 0}));
    EXPECT_EQ(MapInsert((size_t(1) << 30) - 4), (Index {23, 31}));
    // Searching rounds up to the next list's edge, here 2^30, which no class covers. Callers of
    // MapSearch must therefore test firstLevel before using it as an index.
    EXPECT_GE(MapSearch((size_t(1) << 30) - 4).firstLevel, TlsfMapping::kFirstLevelCount);
}

// The search mapping must name the first list all of whose blocks are large enough: never one that
// may hold a smaller block (a wrong answer), never one past it (wasted space).
TEST(Tlsf, SearchMappingNamesTheFirstListLargeEnoughForEverySize)
{
    using namespace TlsfMapping;
    // Takes a size that is a multiple of 4. An ASSERT returns only from this lambda, so after a
    // failure the loops below go on with the next size.
    auto check = [](size_t s) {
        const Index insert = MapInsert(s);
        const Index search = MapSearch(s);
        ASSERT_LE(ListLowerBound(insert), s) << s;
        // After the last list of a class comes list 0 of the next. For s = 1020 the insert list
        // starts at 1008 and is the last of class 3, so the next one is class 4, list 0, starting
        // at 1024.
        const Index nextList = insert.secondLevel + 1 < kSecondLevelCount
                                   ? Index {insert.firstLevel, insert.secondLevel + 1}
                                   : Index {insert.firstLevel + 1, 0};
        ASSERT_GT(ListLowerBound(nextList), s) << s;
        ASSERT_GE(ListLowerBound(search), s) << s;
        // A size on a list's lower edge can use its own list, as every block there is at least
        // that large. Otherwise the list may hold something smaller: 260 is filed in the list
        // starting at 256, so its search must begin at the one starting at 264.
        const bool exact = ListLowerBound(insert) == s;
        ASSERT_EQ(search, exact ? insert : nextList) << s;
    };
    // Small sizes are tried exhaustively in steps of 4; the far larger range above 2^21 is sampled
    // instead.
    for (size_t s = kMinBlockSize; s < (size_t(1) << 21); s += 4)
        check(s);
    // The fixed seed repeats the same sample on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int i = 0; i < 100000; ++i)
        check((std::uniform_int_distribution<size_t>(1 << 21, (size_t(1) << 30) - 4)(random)) & ~size_t(3));
}

TEST(Tlsf, AdjustRequest)
{
    using TlsfMapping::AdjustRequest;
    // Zero is the answer both for an empty request and for one that is too large, so callers can
    // treat 0 as a refusal.
    EXPECT_EQ(AdjustRequest(0), 0u);
    EXPECT_EQ(AdjustRequest(1), 12u);
    EXPECT_EQ(AdjustRequest(13), 16u);
    // The limit applies to the request before rounding, so a result of exactly 2^30 is possible.
    // It is the search mapping that then finds no class for it.
    EXPECT_EQ(AdjustRequest((size_t(1) << 30) - 3), size_t(1) << 30);
    EXPECT_EQ(AdjustRequest(size_t(1) << 30), 0u);
}

// The two 12-byte guards stay allocated so that the freed blocks merge neither with each other nor
// with the remainder. That leaves three free blocks, of 100, 300 and 3528 bytes, in three
// different lists.
TEST_F(TlsfPool, AllocationTakesTheSmallestFittingListNotTheLargestBlock)
{
    char* a = static_cast<char*>(tlsf_allocate(m_Pool, 100));
    void* guard1 = tlsf_allocate(m_Pool, 12);
    char* b = static_cast<char*>(tlsf_allocate(m_Pool, 300));
    void* guard2 = tlsf_allocate(m_Pool, 12);
    ASSERT_TRUE(a && guard1 && b && guard2);
    tlsf_release(m_Pool, a);
    tlsf_release(m_Pool, b);

    EXPECT_EQ(tlsf_allocate(m_Pool, 100), a); // the exact list
    EXPECT_EQ(tlsf_allocate(m_Pool, 200), b); // the next class up, before the big remainder
    EXPECT_EQ(tlsf_block_size(b), 200u);      // and the 96-byte tail is split off
    EXPECT_EQ(tlsf_check(m_Pool), 0);
}

TEST_F(TlsfPool, FreeingThreeAdjacentBlocksInAnyOrderLeavesOneBlockOfTheirTotalPlusHeaders)
{
    // All six orders, so that a release meets free neighbours on neither side, below, above, and
    // on both sides at once.
    const int orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const size_t sizes[3] = {40, 200, 1000};
    for (const auto& order : orders)
    {
        SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
        char* blocks[3];
        for (int i = 0; i < 3; ++i)
            blocks[i] = static_cast<char*>(tlsf_allocate(m_Pool, sizes[i]));
        void* guard = tlsf_allocate(m_Pool, 12); // keeps the remainder of the pool from merging
        ASSERT_TRUE(blocks[0] && blocks[1] && blocks[2] && guard);

        for (int step = 0; step < 3; ++step)
        {
            tlsf_release(m_Pool, blocks[order[step]]);
            ASSERT_EQ(tlsf_check(m_Pool), 0);
        }
        const std::vector<WalkedBlock> walked = Walk(m_Pool);
        ASSERT_GE(walked.size(), 2u);
        // Merging absorbs the headers of the second and third blocks, 4 bytes each, giving 1248
        // bytes.
        EXPECT_EQ(walked[0], (WalkedBlock {blocks[0], 40 + 200 + 1000 + 8, false}));
        EXPECT_EQ(walked[1].data, guard);
        // The guard now has free blocks on both sides and joins them into the full space, which
        // gives the next order the same starting layout.
        tlsf_release(m_Pool, guard);
        EXPECT_EQ(Walk(m_Pool), (std::vector<WalkedBlock> {{blocks[0], kSpace, false}}));
    }
}

TEST_F(TlsfPool, ReallocateShrinksInPlaceAndSplitsOnlyWhenTheTailCanStandAlone)
{
    char* p = static_cast<char*>(tlsf_allocate(m_Pool, 200));
    void* guard = tlsf_allocate(m_Pool, 12);
    ASSERT_TRUE(p && guard);

    // A separate tail needs a 4-byte header and at least 12 bytes of data, 16 in all. With 12 to
    // spare the block keeps its full 200 bytes.
    EXPECT_EQ(tlsf_reallocate(m_Pool, p, 188), p); // 12 spare bytes: too few for a block
    EXPECT_EQ(tlsf_block_size(p), 200u);
    EXPECT_EQ(tlsf_reallocate(m_Pool, p, 100), p);
    EXPECT_EQ(tlsf_block_size(p), 100u);
    const std::vector<WalkedBlock> walked = Walk(m_Pool);
    ASSERT_GE(walked.size(), 3u);
    // The tail's data begins after the 100 bytes kept and its own 4-byte header.
    EXPECT_EQ(walked[1], (WalkedBlock {p + 104, 96, false})); // 200 - 100 - 4
    EXPECT_EQ(walked[2].data, guard);
    EXPECT_EQ(tlsf_check(m_Pool), 0);
}

TEST_F(TlsfPool, ReallocateGrowsIntoAFreeNeighbourOrMovesWithItsContents)
{
    char* p = static_cast<char*>(tlsf_allocate(m_Pool, 64));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i)
        p[i] = static_cast<char>(i);

    // The remainder of the pool lies above: growth stays in place.
    EXPECT_EQ(tlsf_reallocate(m_Pool, p, 500), p);
    EXPECT_EQ(tlsf_block_size(p), 500u);

    // Lands directly above the 500-byte block, so the next growth cannot extend in place and has
    // to move.
    void* guard = tlsf_allocate(m_Pool, 12);
    ASSERT_NE(guard, nullptr);
    char* moved = static_cast<char*>(tlsf_reallocate(m_Pool, p, 1000));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, p);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(moved[i], static_cast<char>(i));

    // No room anywhere: null, and the block is as it was.
    EXPECT_EQ(tlsf_reallocate(m_Pool, moved, kSpace), nullptr);
    EXPECT_EQ(tlsf_block_size(moved), 1000u);
    EXPECT_EQ(moved[63], 63);
    EXPECT_EQ(tlsf_check(m_Pool), 0);

    // The null returned here is not a failure. The walk below shows that the release took place,
    // and that the block abandoned by the earlier move was released too.
    EXPECT_EQ(tlsf_reallocate(m_Pool, moved, 0), nullptr); // releases
    tlsf_release(m_Pool, guard);
    EXPECT_EQ(Walk(m_Pool).size(), 1u);
    void* fresh = tlsf_reallocate(m_Pool, nullptr, 20); // allocates
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(tlsf_block_size(fresh), 20u);
}

TEST_F(TlsfPool, BlockIsUsedTellsLiveBlocksFromFreedAndForeignPointers)
{
    char* p = static_cast<char*>(tlsf_allocate(m_Pool, 100));
    void* guard = tlsf_allocate(m_Pool, 12);
    EXPECT_EQ(tlsf_block_is_used(m_Pool, p), 1);
    // An aligned address that lies outside the pool; p + 2 below lies inside it but is not the
    // start of a block's data.
    int local = 0;
    EXPECT_EQ(tlsf_block_is_used(m_Pool, &local), 0);
    EXPECT_EQ(tlsf_block_is_used(m_Pool, p + 2), 0);
    // The guard keeps this block from merging upwards, so p still points at a block of its own,
    // now free.
    tlsf_release(m_Pool, p);
    EXPECT_EQ(tlsf_block_is_used(m_Pool, p), 0);
    EXPECT_EQ(tlsf_block_is_used(m_Pool, guard), 1);
}

// Damages one word at a time and restores it, expecting 0 again in between, so that each negative
// result has a single cause.
TEST_F(TlsfPool, CheckFindsDamagedHeadersAndLinks)
{
    char* a = static_cast<char*>(tlsf_allocate(m_Pool, 100));
    char* b = static_cast<char*>(tlsf_allocate(m_Pool, 100));
    void* guard = tlsf_allocate(m_Pool, 12);
    ASSERT_TRUE(a && b && guard);
    tlsf_release(m_Pool, a);
    ASSERT_EQ(tlsf_check(m_Pool), 0);

    // The word just before the data holds the size, with two flags in its low bits, which are
    // spare because sizes are multiples of 4. Bit 0 means this block is free, and bit 1 means the
    // block below it is free.
    uint32_t sizeWord;
    std::memcpy(&sizeWord, a - 4, 4);
    const uint32_t damagedSize = sizeWord & ~1u; // a listed block that claims to be used
    std::memcpy(a - 4, &damagedSize, 4);
    EXPECT_LT(tlsf_check(m_Pool), 0);
    std::memcpy(a - 4, &sizeWord, 4);
    EXPECT_EQ(tlsf_check(m_Pool), 0);

    // The block above a used block claims that a free block lies below it.
    char* const guardSizeWord = static_cast<char*>(guard) - 4;
    std::memcpy(&sizeWord, guardSizeWord, 4);
    const uint32_t falselyPrevFree = sizeWord | 2u;
    std::memcpy(guardSizeWord, &falselyPrevFree, 4);
    EXPECT_LT(tlsf_check(m_Pool), 0);
    std::memcpy(guardSizeWord, &sizeWord, 4);
    EXPECT_EQ(tlsf_check(m_Pool), 0);

    const uint32_t damagedLink = 0x7FFFFFF0u; // next-free link pointing outside the pool
    uint32_t link;
    // A free block keeps its list links in its own data area, with the four-byte next link first.
    std::memcpy(&link, a, 4);
    std::memcpy(a, &damagedLink, 4);
    EXPECT_LT(tlsf_check(m_Pool), 0);
    std::memcpy(a, &link, 4);
    EXPECT_EQ(tlsf_check(m_Pool), 0);
}

// Random allocation, reallocation and release with every block's contents verified; the pool must
// stay consistent throughout and return to one free block.
TEST(Tlsf, RandomSoakKeepsThePoolConsistentAndContentsIntact)
{
    PoolMemory memory(64 * 1024);
    tlsf_t pool = tlsf_create(memory.get(), memory.size());
    ASSERT_NE(pool, nullptr);

    struct Live
    {
        // The requested size is recorded rather than the block's rounded one, so only bytes that
        // the caller asked for are written and verified.
        unsigned char* p;
        size_t size;
        unsigned char tag;
    };
    std::vector<Live> live;
    std::mt19937 random(20240611);
    auto fill = [](const Live& block) { std::memset(block.p, block.tag, block.size); };
    auto intact = [](const Live& block) {
        return std::all_of(block.p, block.p + block.size, [&](unsigned char c) { return c == block.tag; });
    };
    // Six in ten sizes are 1 to 64 bytes, three in ten 65 to 1024 and one in ten 65 to 8192. The
    // result is never 0, which matters for the reallocation below.
    auto randomSize = [&]() -> size_t {
        const int kind = std::uniform_int_distribution<int>(0, 9)(random);
        return kind < 6 ? std::uniform_int_distribution<size_t>(1, 64)(random)
                        : std::uniform_int_distribution<size_t>(65, kind < 9 ? 1024 : 8192)(random);
    };

    int failedAllocations = 0;
    for (int op = 0; op < 30000; ++op)
    {
        // Out of 100 values, 45 allocate, 35 release and 20 resize. Allocations outnumber
        // releases, so the pool drifts towards full and failures get exercised.
        const int action = std::uniform_int_distribution<int>(0, 99)(random);
        if (action < 45 || live.empty())
        {
            // The tag is the low byte of the operation number, so it repeats after 256 operations.
            Live block {nullptr, randomSize(), static_cast<unsigned char>(op)};
            block.p = static_cast<unsigned char*>(tlsf_allocate(pool, block.size));
            if (block.p == nullptr)
            {
                ++failedAllocations;
                continue;
            }
            ASSERT_GE(tlsf_block_size(block.p), block.size);
            fill(block);
            live.push_back(block);
        }
        else
        {
            const size_t index = std::uniform_int_distribution<size_t>(0, live.size() - 1)(random);
            Live& block = live[index];
            ASSERT_TRUE(intact(block)) << "op " << op;
            if (action < 80)
            {
                // The release must come first: block refers to the slot that the next line
                // overwrites with the last entry.
                tlsf_release(pool, block.p);
                live[index] = live.back();
                live.pop_back();
            }
            else
            {
                const size_t size = randomSize();
                void* resized = tlsf_reallocate(pool, block.p, size);
                // Since size is at least 1, null can only mean that there was no room. The old
                // pointer, size and tag remain valid and are verified when the block is next
                // picked.
                if (resized == nullptr)
                    continue; // block left as it was
                block.p = static_cast<unsigned char*>(resized);
                // Only the bytes common to both sizes are preserved. They must be checked against
                // the old tag before the block gets its new one.
                const size_t kept = std::min(block.size, size);
                ASSERT_TRUE(std::all_of(block.p, block.p + kept, [&](unsigned char c) { return c == block.tag; }));
                block.size = size;
                block.tag = static_cast<unsigned char>(op);
                fill(block);
            }
        }
        if (op % 1000 == 0)
        {
            ASSERT_EQ(tlsf_check(pool), 0) << "op " << op;
        }
    }
    EXPECT_GT(failedAllocations, 0); // the soak reached a full pool
    ASSERT_EQ(tlsf_check(pool), 0);
    for (const Live& block : live)
    {
        ASSERT_TRUE(intact(block));
        tlsf_release(pool, block.p);
    }
    EXPECT_EQ(tlsf_check(pool), 0);
    // With everything released, the merges must have restored the starting layout: one block of
    // 65536 - 3196 = 62340 bytes.
    EXPECT_EQ(Walk(pool), (std::vector<WalkedBlock> {{memory.get() + 3192, memory.size() - 3196, false}}));
}

// A block space of exactly 2^30 would map beyond the last class; the pool is clamped to the
// largest block the last class holds. Address space is reserved, not touched.
TEST(Tlsf, GigabytePoolIsClampedToTheLastClass)
{
    // The extra 64 bytes keep the oversized request below, 4 bytes past the limit, inside the
    // mapping.
    const size_t bytes = kTlsfPoolOverhead + kTlsfMaxBlockSize + 64;
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);

    tlsf_t refused = nullptr;
    ::testing::internal::CaptureStdout();
    refused = tlsf_create(memory, kTlsfPoolOverhead + kTlsfMaxBlockSize + 4);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "tlsf_create: Pool size must be between 3208 and 1073745020 bytes.\n");
    EXPECT_EQ(refused, nullptr);

    tlsf_t pool = tlsf_create(memory, kTlsfPoolOverhead + kTlsfMaxBlockSize);
    ASSERT_NE(pool, nullptr);
    const std::vector<WalkedBlock> walked = Walk(pool);
    ASSERT_EQ(walked.size(), 1u);
    // The space offered is 2^30 bytes, but the largest size that the last class can file is 2^30 -
    // 4.
    EXPECT_EQ(walked[0].size, kTlsfMaxBlockSize - 4);
    // 2^29 is the lower edge of the last class, so its search starts at that class's first list
    // and finds the single block in the last one.
    void* half = tlsf_allocate(pool, size_t(1) << 29);
    EXPECT_NE(half, nullptr);
    EXPECT_EQ(tlsf_check(pool), 0);
    tlsf_release(pool, half);
    EXPECT_EQ(tlsf_check(pool), 0);
    munmap(memory, bytes);
}
