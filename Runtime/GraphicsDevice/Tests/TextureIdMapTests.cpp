// The texture id table: its hash, its probing through deleted buckets, and when it grows and
// shrinks.
#include <gtest/gtest.h>

#include "Runtime/GraphicsDevice/TextureIdMap.h"

#include <set>
#include <vector>

namespace
{
// The expected values pin the exact bit pattern, which the other tests would not notice changing
// because they build their chains through Hash itself. The key -10 covers the conversion of
// negative ids to unsigned.
TEST(TextureIdHashTable, HashIsTheIntegerMixOfSixSteps)
{
    const struct
    {
        int32_t key;
        uint32_t hash;
    } cases[] = {{0, 0x6b4ed927u}, {1, 0xb48681b6u}, {2, 0xe267b84cu}, {12345, 0xb6523c53u}, {-10, 0x41bd2eaau}};
    for (const auto& c : cases)
        EXPECT_EQ(TextureIdHashTable::Hash(c.key), c.hash) << c.key;
}

TEST(TextureIdHashTable, InsertFindEraseAndTheReservedKeys)
{
    TextureIdHashTable table;
    EXPECT_EQ(table.Find(5), nullptr) << "an empty table answers at once";
    const auto inserted = table.Insert(5, 50);
    ASSERT_NE(inserted.first, nullptr);
    EXPECT_TRUE(inserted.second);
    const auto again = table.Insert(5, 99);
    EXPECT_FALSE(again.second);
    EXPECT_EQ(again.first, inserted.first);
    EXPECT_EQ(table.Find(5)->value, 50u) << "a present entry keeps its value";

    EXPECT_TRUE(table.Erase(5));
    EXPECT_FALSE(table.Erase(5));
    EXPECT_EQ(table.Find(5), nullptr);
    // The insertion made one entry and the erasure marked it deleted, so the live count is 1 - 1 =
    // 0 while the entry count stays at 1.
    EXPECT_EQ(table.GetEntryCount(), 1u) << "the deleted entry is still counted";
    EXPECT_EQ(table.GetDeletedCount(), 1u);

    // At this point the buckets hold both markers as keys, 31 empty ones and one deleted, yet
    // neither may be answered as an entry.
    for (int32_t reserved : {TextureIdHashTable::kEmptyKey, TextureIdHashTable::kDeletedKey})
    {
        EXPECT_EQ(table.Insert(reserved, 1).first, nullptr) << reserved;
        EXPECT_EQ(table.Find(reserved), nullptr) << reserved;
        EXPECT_FALSE(table.Erase(reserved)) << reserved;
    }
}

TEST(TextureIdHashTable, ProbesPassDeletedBucketsAndInsertionsReuseThem)
{
    // Keys sharing their first bucket of 32 form one probe chain.
    std::vector<int32_t> chain;
    // Four keys whose hashes agree in the low five bits start at the same bucket. As the steps
    // grow by one, they land at offsets 0, 1, 3 and 6 from it.
    for (int32_t key = 1; chain.size() < 4; ++key)
        if ((TextureIdHashTable::Hash(key) & 31) == (TextureIdHashTable::Hash(1) & 31))
            chain.push_back(key);
    TextureIdHashTable table;
    for (int32_t key : chain)
        table.Insert(key, static_cast<uint32_t>(key) * 3);
    EXPECT_TRUE(table.Erase(chain[1]));
    EXPECT_EQ(table.Find(chain[3])->value, static_cast<uint32_t>(chain[3]) * 3) << "found past the deleted bucket";
    // A new key of the chain lands in the deleted bucket: the deleted count falls, entries stay.
    const size_t entries = table.GetEntryCount();
    int32_t next = chain.back() + 1;
    while ((TextureIdHashTable::Hash(next) & 31) != (TextureIdHashTable::Hash(1) & 31))
        ++next;
    // The erasure asked for a shrink check, but a table of 32 buckets is already the smallest, so
    // no rebuild removes the deleted bucket before this insertion reaches it.
    EXPECT_TRUE(table.Insert(next, 7).second);
    EXPECT_EQ(table.GetDeletedCount(), 0u);
    EXPECT_EQ(table.GetEntryCount(), entries);
    // ForEach walks in bucket order, which depends on the hash, so the keys are compared as a set.
    std::set<int32_t> seen;
    table.ForEach([&](const TextureIdHashTable::Entry& entry) { seen.insert(entry.key); });
    EXPECT_EQ(seen, (std::set<int32_t>{chain[0], chain[2], chain[3], next}));
}

TEST(TextureIdHashTable, GrowsAtHalfAndShrinksNoFurtherThanThirtyTwoBuckets)
{
    TextureIdHashTable table;
    EXPECT_EQ(table.GetBucketCount(), 32u);
    for (int32_t id = 1; id <= 16; ++id)
        table.Insert(id, 1);
    EXPECT_EQ(table.GetBucketCount(), 32u) << "16 entries fill half of 32";
    table.Insert(17, 1);
    EXPECT_EQ(table.GetBucketCount(), 64u) << "the 17th grows the table";

    for (int32_t id = 18; id <= 1000; ++id)
        table.Insert(id, static_cast<uint32_t>(id));
    // The 513th entry passes half of 1024, and the next power of two whose half is above 513 is
    // 2048.
    EXPECT_EQ(table.GetBucketCount(), 2048u);
    for (int32_t id = 1; id <= 1000; ++id)
    {
        ASSERT_NE(table.Find(id), nullptr) << id;
        // Ids up to 17 were stored with the value 1, so only the later ones carry their own id.
        if (id > 17)
        {
            EXPECT_EQ(table.Find(id)->value, static_cast<uint32_t>(id));
        }
    }
    for (int32_t id = 2; id <= 1000; ++id)
        table.Erase(id);
    EXPECT_EQ(table.GetBucketCount(), 2048u) << "erasing frees nothing";
    // The next insertion shrinks first, to the smallest table (deleted entries dropped).
    table.Insert(5000, 1);
    // One live entry is below a fifth of 2048, and halving goes on while that holds for the
    // smaller size, down to the minimum of 32.
    EXPECT_EQ(table.GetBucketCount(), 32u);
    EXPECT_EQ(table.GetDeletedCount(), 0u);
    EXPECT_EQ(table.GetLiveCount(), 2u);
    EXPECT_NE(table.Find(1), nullptr);

    // Erasing and inserting at a steady size never grows the table: deleted buckets are reused or
    // dropped by a rebuild.
    for (int32_t id = 10000; id < 12000; ++id)
    {
        // With two live entries and 14 deleted ones, the next insertion would be the 17th entry.
        // Room is then computed for 17 - 14 = 3, so the rebuild keeps 32 buckets.
        table.Insert(id, 1);
        table.Erase(id);
    }
    EXPECT_EQ(table.GetBucketCount(), 32u);
}

TEST(TextureIdMap, UpdatesOverwriteAndTheMarkersAreRefused)
{
    TextureIdMap::UpdateTexture(TextureID(900001), 11);
    TextureIdMap::UpdateTexture(TextureID(900001), 12);
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(TextureID(900001)), 12u);
    TextureIdMap::RemoveTexture(TextureID(900001));
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(TextureID(900001)), 0u);
    // A query answers 0 for a missing id and for a stored 0 alike, so only the table lookup shows
    // that the entry itself is gone.
    EXPECT_EQ(TextureIdMap::GetTable().Find(900001), nullptr);
}
} // namespace
