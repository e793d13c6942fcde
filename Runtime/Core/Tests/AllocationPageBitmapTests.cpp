#include "Runtime/Core/AllocationPageBitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// The bitmap never dereferences the addresses it marks, so these tests use made-up addresses
// anywhere in the 64-bit space.
namespace
{
const void* Addr(uint64_t a) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(a)); }

TEST(AllocationPageBitmap, MarksAtSixteenByteGranularity)
{
    AllocationPageBitmap bitmap;
    const uint64_t base = 0x5555'0000'1230ull;
    ASSERT_TRUE(bitmap.Mark(Addr(base)));
    EXPECT_TRUE(bitmap.IsMarked(Addr(base)));
    EXPECT_FALSE(bitmap.IsMarked(Addr(base + 16)));
    EXPECT_FALSE(bitmap.IsMarked(Addr(base - 16)));
    // An address inside the marked granule is not a block start.
    EXPECT_FALSE(bitmap.IsMarked(Addr(base + 8)));
    EXPECT_FALSE(bitmap.Mark(Addr(base + 4))) << "only 16-byte aligned pointers can be marked";

    ASSERT_TRUE(bitmap.Mark(Addr(base + 16)));
    EXPECT_TRUE(bitmap.Mark(Addr(base))) << "marking twice is harmless";
    EXPECT_EQ(bitmap.GetMarkCount(), 2u);
    bitmap.Clear(Addr(base));
    EXPECT_FALSE(bitmap.IsMarked(Addr(base)));
    EXPECT_TRUE(bitmap.IsMarked(Addr(base + 16)));
    bitmap.Clear(Addr(base)); // not marked: nothing happens
    bitmap.Clear(Addr(0x1234'0000'0000ull));
    EXPECT_EQ(bitmap.GetMarkCount(), 1u);
}

// Two addresses that differ in exactly one bit must never be taken for each other, whichever
// level of the table (or which 4 GiB region) that bit selects.
TEST(AllocationPageBitmap, AddressesDifferingInOneBitStayApart)
{
    const uint64_t base = 0x7f12'3456'7890ull & ~15ull;
    for (int bit : {4, 8, 9, 12, 13, 17, 18, 24, 25, 31, 32, 33, 47, 63})
    {
        SCOPED_TRACE(bit);
        AllocationPageBitmap bitmap;
        const uint64_t other = base ^ (1ull << bit);
        ASSERT_TRUE(bitmap.Mark(Addr(base)));
        EXPECT_FALSE(bitmap.IsMarked(Addr(other)));
        ASSERT_TRUE(bitmap.Mark(Addr(other)));
        bitmap.Clear(Addr(base));
        EXPECT_TRUE(bitmap.IsMarked(Addr(other)));
        EXPECT_FALSE(bitmap.IsMarked(Addr(base)));
    }
}

TEST(AllocationPageBitmap, NoAliasingFourGiBApart)
{
    AllocationPageBitmap bitmap;
    const uint64_t low = 0x0000'5555'0000'0100ull;
    const uint64_t fourGiB = 1ull << 32;
    ASSERT_TRUE(bitmap.Mark(Addr(low)));
    for (uint64_t k = 1; k <= 3; ++k)
    {
        EXPECT_FALSE(bitmap.IsMarked(Addr(low + k * fourGiB)));
        EXPECT_FALSE(bitmap.IsMarked(Addr(low - k * fourGiB)));
    }
}

TEST(AllocationPageBitmap, EmptiedLeavesAreFreedButOneIsKeptForReuse)
{
    AllocationPageBitmap bitmap;
    EXPECT_EQ(bitmap.GetTableBytes(), 0u);
    const uint64_t p = 0x6000'0000'2000ull;
    ASSERT_TRUE(bitmap.Mark(Addr(p)));
    const size_t withLeaf = bitmap.GetTableBytes();
    EXPECT_GT(withLeaf, 0u);

    // Same leaf (a leaf spans 8 KiB of addresses): no new table.
    ASSERT_TRUE(bitmap.Mark(Addr(p + 16)));
    ASSERT_TRUE(bitmap.Mark(Addr(p + 8192 - 16)));
    EXPECT_EQ(bitmap.GetTableBytes(), withLeaf);
    // The next 8 KiB need a second leaf, and the 8 KiB after them a third.
    ASSERT_TRUE(bitmap.Mark(Addr(p + 8192)));
    const size_t twoLeaves = bitmap.GetTableBytes();
    const size_t leafBytes = twoLeaves - withLeaf;
    EXPECT_GT(leafBytes, 0u);
    ASSERT_TRUE(bitmap.Mark(Addr(p + 2 * 8192)));
    EXPECT_EQ(bitmap.GetTableBytes(), twoLeaves + leafBytes);

    // The first leaf to empty is kept as the spare; the second is freed.
    bitmap.Clear(Addr(p + 8192));
    EXPECT_EQ(bitmap.GetTableBytes(), twoLeaves + leafBytes);
    EXPECT_FALSE(bitmap.IsMarked(Addr(p + 8192)));
    bitmap.Clear(Addr(p + 2 * 8192));
    EXPECT_EQ(bitmap.GetTableBytes(), twoLeaves);
    bitmap.Clear(Addr(p));
    bitmap.Clear(Addr(p + 16));
    EXPECT_EQ(bitmap.GetTableBytes(), twoLeaves) << "the leaf still holds a mark";
    bitmap.Clear(Addr(p + 8192 - 16));
    const size_t upperAndSpare = bitmap.GetTableBytes();
    EXPECT_EQ(upperAndSpare, withLeaf) << "exactly one leaf went";
    EXPECT_EQ(bitmap.GetMarkCount(), 0u);

    // A leaf needed again takes the spare (zeroed: nothing is marked in it) and makes nothing.
    ASSERT_TRUE(bitmap.Mark(Addr(p + 5 * 8192)));
    EXPECT_EQ(bitmap.GetTableBytes(), upperAndSpare);
    for (uint64_t q = p + 5 * 8192 + 16; q < p + 6 * 8192; q += 16)
        ASSERT_FALSE(bitmap.IsMarked(Addr(q)));
}

TEST(AllocationPageBitmap, ManyRegionsAreAllFound)
{
    AllocationPageBitmap bitmap;
    std::vector<uint64_t> marked;
    for (uint64_t high = 1; high <= 40; ++high)
    {
        const uint64_t p = (high * 0x1'0000'0000ull * 3) | 0x40;
        ASSERT_TRUE(bitmap.Mark(Addr(p)));
        marked.push_back(p);
    }
    for (uint64_t p : marked)
    {
        EXPECT_TRUE(bitmap.IsMarked(Addr(p)));
        EXPECT_FALSE(bitmap.IsMarked(Addr(p + 0x1'0000'0000ull)));
    }
    EXPECT_EQ(bitmap.GetMarkCount(), marked.size());
    for (uint64_t p : marked)
        bitmap.Clear(Addr(p));
    EXPECT_EQ(bitmap.GetMarkCount(), 0u);
    for (uint64_t p : marked)
        EXPECT_FALSE(bitmap.IsMarked(Addr(p)));
}
} // namespace
