/*
 * Checks a cache that finds a record and two integers by position, direction and cell size. The
 * position is floored to grid cells, the cells are hashed, and the face that the direction points
 * to is folded into the hash. Lookups therefore succeed anywhere in the same cell with the same
 * face, not just at the inserted point. The expected keys are built here from cell numbers, apart
 * from the cache's own float arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Core/Hash.h"
#include "Runtime/Core/PositionCache.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace
{
const float kPlusX[3] = {1, 0, 0};

// The four values differ, so a record copied in the wrong order or only in part fails the
// comparison.
PositionCacheRecord MakeRecord(float v)
{
    return PositionCacheRecord{{v, v + 1, v + 2, v + 3}};
}

// Hashes the three cells as 12 raw bytes, which is why byte order matters. The face is XORed in
// after hashing, so it changes only the lowest three bits for faces 0 to 5.
uint64_t KeyOfCells(int32_t x, int32_t y, int32_t z, uint32_t face)
{
    const int32_t cells[3] = {x, y, z}; // little-endian host
    return MurmurHash64(cells, sizeof(cells), PositionCache::kKeySeed) ^ face;
}

class PositionCacheTest : public ::testing::Test
{
protected:
    // Wraps Lookup so that a test can pass just the outputs it needs. The locals start at zero and
    // are copied out on a miss too, so check the return value before using them.
    bool Find(const float* position, const float* direction, float cell, PositionCacheRecord* record = nullptr,
              int32_t* a = nullptr, int32_t* b = nullptr)
    {
        PositionCacheRecord r{};
        int32_t ra = 0, rb = 0;
        const bool found = cache.Lookup(position, direction, r, ra, rb, cell);
        if (record != nullptr)
            *record = r;
        if (a != nullptr)
            *a = ra;
        if (b != nullptr)
            *b = rb;
        return found;
    }

    PositionCache cache;
};
} // namespace

TEST_F(PositionCacheTest, StartsEmptyWith32Buckets)
{
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.bucket_count(), 32u);
    const float p[3] = {1, 2, 3};
    EXPECT_FALSE(Find(p, kPlusX, 1.0f));
}

TEST_F(PositionCacheTest, KeysHashTheFlooredCellsAndFoldInTheFace)
{
    EXPECT_EQ(PositionCache::kKeySeed, 0xdeadbeef186726feull); // 409,413,374 == 0x186726fe
    EXPECT_EQ(PositionCache::GetEmptyKey(), KeyOfCells(2147483647, 2147483647, 2147483647, 0));
    EXPECT_EQ(PositionCache::GetDeletedKey(), KeyOfCells(0, 0, 0, 0));

    struct Case
    {
        float position[3];
        float cell;
        int32_t cells[3];
    };
    // y cells are four times taller; floors are real floors below zero.
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f}, 1.0f, {0, 0, 0}},     {{-0.5f, -0.5f, -0.5f}, 1.0f, {-1, -1, -1}},
        {{2.5f, 3.9f, -2.0f}, 1.0f, {2, 0, -2}},   {{2.5f, 4.1f, 7.9f}, 1.0f, {2, 1, 7}},
        {{-4.0f, -8.5f, 10.0f}, 2.0f, {-2, -2, 5}}, {{1e30f, -1e30f, 0.0f}, 1.0f, {INT32_MAX, INT32_MIN, 0}},
        {{NAN, 1.0f, 1.0f}, 1.0f, {0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        // Worked rows: at size 1, y = 3.9 gives 3.9 / 4 = 0.975, cell 0, while 4.1 gives cell 1.
        // At size 2 a y cell is 8 tall, so -8.5 gives -1.06, cell -2. Values beyond the integer
        // range saturate, and NaN becomes cell 0.
        EXPECT_EQ(PositionCache::ComputeKey(c.position, kPlusX, c.cell), KeyOfCells(c.cells[0], c.cells[1], c.cells[2], 0))
            << c.position[0] << "," << c.position[1] << "," << c.position[2];
    }
}

TEST_F(PositionCacheTest, FaceIsTheAxisOfTheLargestComponentAndItsSign)
{
    struct Case
    {
        float direction[3];
        uint32_t face;
    };
    // The face is twice the axis number, plus one for a negative component. On a tie the earlier
    // axis wins: (-0.5, 0.5, 0) is face 1 and (0, 0.5, -0.5) is face 2.
    const Case cases[] = {
        {{1, 0, 0}, 0},       {{-1, 0, 0}, 1},     {{0.1f, 0.9f, 0.2f}, 2}, {{0.1f, -0.9f, 0.2f}, 3},
        {{0.1f, 0.2f, 0.9f}, 4}, {{0.1f, 0.2f, -0.9f}, 5}, {{-0.5f, 0.5f, 0}, 1},  {{0, 0.5f, -0.5f}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PositionCache::ComputeFace(c.direction), c.face);

    const float p[3] = {3, 4, 5};
    const float minusZ[3] = {0, 0, -1};
    // Face +x is 0 and -z is 5, so the two keys of one cell differ by exactly 5 under XOR.
    EXPECT_EQ(PositionCache::ComputeKey(p, minusZ, 1.0f), PositionCache::ComputeKey(p, kPlusX, 1.0f) ^ 5u);
}

TEST_F(PositionCacheTest, InsertThenLookupWithinTheSameCellAndFace)
{
    const float p[3] = {10.2f, 20.5f, -3.7f};
    ASSERT_TRUE(cache.Insert(p, kPlusX, MakeRecord(1), 7, -9, 1.0f));

    PositionCacheRecord record{};
    int32_t a = 0, b = 0;
    // Both points fall in cell (10, 5, -4): y gives 20.5 / 4 = 5.125 and 23.9 / 4 = 5.975, and z
    // floors downwards from -3.7 and -3.1.
    const float sameCell[3] = {10.9f, 23.9f, -3.1f};
    ASSERT_TRUE(Find(sameCell, kPlusX, 1.0f, &record, &a, &b));
    const PositionCacheRecord expected = MakeRecord(1);
    EXPECT_EQ(memcmp(&record, &expected, sizeof(record)), 0);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, -9);

    const float otherCell[3] = {11.0f, 20.5f, -3.7f};
    const float minusX[3] = {-1, 0, 0};
    EXPECT_FALSE(Find(otherCell, kPlusX, 1.0f));
    EXPECT_FALSE(Find(p, minusX, 1.0f));
    // The size acts through the cell numbers: x = 10.2 is cell 10 at size 1 but cell 20 at size
    // 0.5.
    EXPECT_FALSE(Find(p, kPlusX, 0.5f)); // another grid
}

TEST_F(PositionCacheTest, InsertReplacesAnEntryAlreadyPresent)
{
    const float p[3] = {1.5f, 1.5f, 1.5f};
    ASSERT_TRUE(cache.Insert(p, kPlusX, MakeRecord(1), 1, 2, 1.0f));
    ASSERT_TRUE(cache.Insert(p, kPlusX, MakeRecord(5), 3, 4, 1.0f));
    EXPECT_EQ(cache.size(), 1u);
    PositionCacheRecord record{};
    int32_t a = 0, b = 0;
    ASSERT_TRUE(Find(p, kPlusX, 1.0f, &record, &a, &b));
    EXPECT_EQ(record.values[0], 5.0f);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
}

TEST_F(PositionCacheTest, KeysEqualToTheReservedKeysAreStoredToo)
{
    // Cell (0, 0, 0) facing +x hashes to the deleted key and saturated cells to the empty key;
    // the hash table cannot hold either, yet both are ordinary positions.
    const float origin[3] = {0.25f, 0.25f, 0.25f};
    const float far[3] = {1e30f, 1e30f, 1e30f};
    ASSERT_EQ(PositionCache::ComputeKey(origin, kPlusX, 1.0f), PositionCache::GetDeletedKey());
    ASSERT_EQ(PositionCache::ComputeKey(far, kPlusX, 1.0f), PositionCache::GetEmptyKey());

    // Both must miss before the first insert, so a reserved key may not be mistaken for a stored
    // entry.
    EXPECT_FALSE(Find(origin, kPlusX, 1.0f));
    EXPECT_FALSE(Find(far, kPlusX, 1.0f));
    ASSERT_TRUE(cache.Insert(origin, kPlusX, MakeRecord(1), 11, 0, 1.0f));
    ASSERT_TRUE(cache.Insert(far, kPlusX, MakeRecord(2), 22, 0, 1.0f));
    // This replaces the first origin entry, so the size stays 2 and the lookup gives 33.
    ASSERT_TRUE(cache.Insert(origin, kPlusX, MakeRecord(3), 33, 0, 1.0f));
    EXPECT_EQ(cache.size(), 2u);

    int32_t a = 0;
    ASSERT_TRUE(Find(origin, kPlusX, 1.0f, nullptr, &a));
    EXPECT_EQ(a, 33);
    ASSERT_TRUE(Find(far, kPlusX, 1.0f, nullptr, &a));
    EXPECT_EQ(a, 22);

    cache.Create();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_FALSE(Find(origin, kPlusX, 1.0f));
}

TEST_F(PositionCacheTest, ManyCellsGrowTheTableAndStayFindable)
{
    for (int i = 0; i < 2000; ++i)
    {
        // Gives 50 columns by 40 rows of distinct cells: i = 123 is at x = -2, y = 8, which is
        // cell (-2, 2, 0). At i = 25 the cell is (0, 0, 0), so a reserved key is part of the run
        // and of the count.
        const float p[3] = {static_cast<float>(i % 50) - 25.0f, static_cast<float>(i / 50) * 4.0f, 0.5f};
        ASSERT_TRUE(cache.Insert(p, kPlusX, MakeRecord(static_cast<float>(i)), i, -i, 1.0f));
    }
    EXPECT_EQ(cache.size(), 2000u);
    EXPECT_GT(cache.bucket_count(), 32u);
    for (int i = 0; i < 2000; ++i)
    {
        // The offsets stay inside the inserted cell: for i = 123, x = -1.5 floors to -2 and y = 11
        // gives 2.75, cell 2.
        const float p[3] = {static_cast<float>(i % 50) - 25.0f + 0.5f, static_cast<float>(i / 50) * 4.0f + 3.0f, 0.9f};
        int32_t a = 0, b = 0;
        ASSERT_TRUE(Find(p, kPlusX, 1.0f, nullptr, &a, &b)) << i;
        EXPECT_EQ(a, i);
        EXPECT_EQ(b, -i);
    }
}

TEST_F(PositionCacheTest, InvalidCellSizesAreReported)
{
    const float p[3] = {1, 1, 1};
    // NaN fails ordered comparisons, so a check for cell <= 0 alone would let it pass. Infinity is
    // positive, but dividing by it would put every finite position in cell 0.
    for (float cell : {0.0f, -1.0f, NAN, INFINITY})
    {
        CapturedReports reports;
        EXPECT_FALSE(cache.Insert(p, kPlusX, MakeRecord(1), 1, 1, cell));
        EXPECT_FALSE(Find(p, kPlusX, cell));
        EXPECT_TRUE(reports.Contains("PositionCache: the cell size must be a positive number")) << cell;
    }
    EXPECT_EQ(cache.size(), 0u);
}
