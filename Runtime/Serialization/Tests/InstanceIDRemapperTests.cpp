#include "Runtime/Serialization/InstanceIDRemapper.h"

#include <gtest/gtest.h>

#include <limits>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/Tests/PersistentTestSupport.h"

namespace
{
SerializedObjectIdentifier LookedUp(const Remapper& remapper, int32_t instanceID, bool* found = nullptr)
{
    SerializedObjectIdentifier identifier(99, 99);
    const bool ok = remapper.Lookup(instanceID, identifier);
    if (found != nullptr)
        *found = ok;
    return identifier;
}
} // namespace

TEST(InstanceIDRemapper, HandsOutStableEvenIdsAndMapsThemBothWays)
{
    Remapper remapper;
    EXPECT_EQ(remapper.GetOrCreateInstanceID({1, 7}), 2);
    EXPECT_EQ(remapper.GetOrCreateInstanceID({0, 7}), 4);
    EXPECT_EQ(remapper.GetOrCreateInstanceID({1, 7}), 2);
    EXPECT_EQ(remapper.GetOrCreateInstanceID({1, -3}), 6) << "negative local ids are ordinary keys";
    EXPECT_EQ(remapper.GetHighestInstanceID(), 6);

    bool found = false;
    EXPECT_EQ(LookedUp(remapper, 4, &found), SerializedObjectIdentifier(0, 7));
    EXPECT_TRUE(found);
    EXPECT_EQ(LookedUp(remapper, 6), SerializedObjectIdentifier(1, -3));

    // Unknown ids answer {-1, 0}; file index -1 names nothing and makes no entry.
    EXPECT_EQ(LookedUp(remapper, 8, &found), SerializedObjectIdentifier(-1, 0));
    EXPECT_FALSE(found);
    EXPECT_EQ(remapper.GetOrCreateInstanceID({-1, 7}), 0);
    EXPECT_EQ(remapper.GetStoredCount(), 3u);
}

TEST(InstanceIDRemapper, RemovedIdsAreNeverReused)
{
    Remapper remapper;
    const int32_t first = remapper.GetOrCreateInstanceID({2, 1});
    remapper.Remove(first);
    remapper.Remove(12345); // never registered: nothing happens
    bool found = true;
    LookedUp(remapper, first, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(remapper.GetOrCreateInstanceID({2, 1}), first + 2);
    EXPECT_EQ(remapper.GetStoredCount(), 1u);
}

TEST(InstanceIDRemapper, RemoveFileTakesOnlyThatFilesEntries)
{
    Remapper remapper;
    const int32_t a = remapper.GetOrCreateInstanceID({1, 5});
    const int32_t b = remapper.GetOrCreateInstanceID({2, 9});
    const int32_t c = remapper.GetOrCreateInstanceID({3, std::numeric_limits<int32_t>::min()});
    const int32_t d = remapper.GetOrCreateInstanceID({2, std::numeric_limits<int32_t>::min()});
    const int32_t e = remapper.GetOrCreateInstanceID({2, std::numeric_limits<int32_t>::max()});

    dynamic_array<int32_t> removed;
    remapper.RemoveFile(2, removed);
    ASSERT_EQ(removed.size(), 3u);
    EXPECT_EQ(removed[0], d); // in local id order
    EXPECT_EQ(removed[1], b);
    EXPECT_EQ(removed[2], e);
    EXPECT_EQ(LookedUp(remapper, a), SerializedObjectIdentifier(1, 5));
    EXPECT_EQ(LookedUp(remapper, c), SerializedObjectIdentifier(3, std::numeric_limits<int32_t>::min()));
    bool found = true;
    LookedUp(remapper, b, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(remapper.GetStoredCount(), 2u);
}

TEST(InstanceIDRemapper, PreallocatedRangeComputesIdsWithoutEntries)
{
    Remapper remapper;
    remapper.ReserveInstanceIDsUpTo(100);
    const int32_t localIDs[] = {1, 5, 2};
    ASSERT_TRUE(remapper.SetPreallocatedRange(3, localIDs, 3));
    EXPECT_EQ(remapper.GetPreallocatedBase(), 102);
    EXPECT_EQ(remapper.GetPreallocatedEnd(), 112);
    EXPECT_EQ(remapper.GetHighestInstanceID(), 112);

    EXPECT_EQ(remapper.GetOrCreateInstanceID({3, 5}), 112);
    EXPECT_EQ(remapper.GetOrCreateInstanceID({3, 0}), 102);
    EXPECT_EQ(LookedUp(remapper, 108), SerializedObjectIdentifier(3, 3));
    EXPECT_EQ(remapper.GetStoredCount(), 0u);
    // Other files keep stored ids, above the range.
    EXPECT_EQ(remapper.GetOrCreateInstanceID({4, 5}), 114);
    // A second range while one is active is refused.
    EXPECT_FALSE(remapper.SetPreallocatedRange(4, localIDs, 3));

    remapper.Remove(108); // not stored: nothing happens
    EXPECT_EQ(LookedUp(remapper, 108), SerializedObjectIdentifier(3, 3));

    remapper.ClearPreallocatedRange();
    bool found = true;
    EXPECT_EQ(LookedUp(remapper, 108, &found), SerializedObjectIdentifier(-1, 0));
    EXPECT_FALSE(found);
    EXPECT_FALSE(remapper.HasPreallocatedRange());
    EXPECT_EQ(remapper.GetOrCreateInstanceID({5, 1}), 116) << "the range's ids are never handed out again";
}

TEST(InstanceIDRemapper, PreallocatedRangeOnlyWhenEveryLocalIdFits)
{
    // Each case: the local ids of the file and whether the range is granted. base + 2 x local id
    // must stay a positive int32 above the ids handed out before.
    struct Case
    {
        std::vector<int32_t> localIDs;
        bool granted;
    };
    const Case cases[] = {
        {{}, true},                                         // empty file: base == end
        {{0, 3}, true},
        {{1, -1}, false},                                   // would fall below the base
        {{std::numeric_limits<int32_t>::min()}, false},
        {{1 << 30}, false},                                 // base + 2^31 overflows
        {{(std::numeric_limits<int32_t>::max() - 4) / 2}, true}, // ends exactly at int32 max - 2
    };
    for (const Case& c : cases)
    {
        Remapper remapper;
        const int32_t before = remapper.GetOrCreateInstanceID({0, 1}); // 2
        const bool granted = remapper.SetPreallocatedRange(7, c.localIDs.data(), c.localIDs.size());
        EXPECT_EQ(granted, c.granted) << "first local id " << (c.localIDs.empty() ? 0 : c.localIDs[0]);
        if (!granted)
        {
            // Nothing changed: the file gets stored ids, which never collide with earlier ones.
            EXPECT_FALSE(remapper.HasPreallocatedRange());
            EXPECT_EQ(remapper.GetHighestInstanceID(), before);
            for (int32_t local : c.localIDs)
            {
                const int32_t id = remapper.GetOrCreateInstanceID({7, local});
                EXPECT_GT(id, before);
                EXPECT_EQ(LookedUp(remapper, id), SerializedObjectIdentifier(7, local));
            }
        }
        else
        {
            EXPECT_GT(remapper.GetPreallocatedEnd(), 0);
            EXPECT_GE(remapper.GetPreallocatedBase(), before + 2);
        }
    }
}

TEST(InstanceIDRemapper, LocalIdsOutsideTheRangeTakeStoredIds)
{
    // An object of the preallocated file that is not part of the load (a reference to it, or a
    // negative local id) must not be computed onto ids handed out before or after the range.
    Remapper remapper;
    const int32_t localIDs[] = {1, 2};
    ASSERT_TRUE(remapper.SetPreallocatedRange(3, localIDs, 2)); // base 2, end 6
    const int32_t beyond = remapper.GetOrCreateInstanceID({3, 50});
    const int32_t below = remapper.GetOrCreateInstanceID({3, -4});
    EXPECT_EQ(beyond, 8);
    EXPECT_EQ(below, 10);
    EXPECT_EQ(remapper.GetOrCreateInstanceID({3, 50}), 8);
    EXPECT_EQ(LookedUp(remapper, 8), SerializedObjectIdentifier(3, 50));
    remapper.ClearPreallocatedRange();
    EXPECT_EQ(LookedUp(remapper, 10), SerializedObjectIdentifier(3, -4));
}

TEST(InstanceIDRemapper, AnIdStoredBeforeTheRangeIsKeptInsideIt)
{
    // An asset of the file reached before its whole load (through a global manager) keeps its id;
    // the range computes ids only for the objects that had none.
    Remapper remapper;
    const int32_t stored = remapper.GetOrCreateInstanceID({3, 2}); // 2
    const int32_t localIDs[] = {1, 2, 3};
    ASSERT_TRUE(remapper.SetPreallocatedRange(3, localIDs, 3)); // base 4, end 10
    EXPECT_EQ(remapper.GetOrCreateInstanceID({3, 2}), stored);
    EXPECT_EQ(remapper.GetOrCreateInstanceID({3, 3}), 10);
    int32_t found = 0;
    EXPECT_TRUE(remapper.FindStoredInstanceID({3, 2}, found));
    EXPECT_EQ(found, stored);
    EXPECT_FALSE(remapper.FindStoredInstanceID({3, 3}, found)) << "a computed id is not stored";
    remapper.ClearPreallocatedRange();
    EXPECT_EQ(LookedUp(remapper, stored), SerializedObjectIdentifier(3, 2));
}

TEST(InstanceIDRemapper, ReserveOnlyRaisesAndExhaustionIsReported)
{
    Remapper remapper;
    remapper.ReserveInstanceIDsUpTo(500);
    remapper.ReserveInstanceIDsUpTo(10);
    EXPECT_EQ(remapper.GetOrCreateInstanceID({0, 1}), 502);

    remapper.ReserveInstanceIDsUpTo(std::numeric_limits<int32_t>::max() - 1);
    CapturedReports reports;
    EXPECT_EQ(remapper.GetOrCreateInstanceID({0, 2}), 0);
    EXPECT_TRUE(reports.Contains("Out of instance ids")) << reports.Text();
    EXPECT_EQ(remapper.GetOrCreateInstanceID({0, 1}), 502) << "existing entries still answer";
}

TEST(InstanceIDRemapper, CollectsOnlyIdsWithLiveObjects)
{
    EnsurePersistentTestClassesRegistered();
    Remapper remapper;
    remapper.ReserveInstanceIDsUpTo(900000);
    const int32_t live = remapper.GetOrCreateInstanceID({1, 1});
    const int32_t notLoaded = remapper.GetOrCreateInstanceID({1, 2});
    const int32_t otherFile = remapper.GetOrCreateInstanceID({2, 1});
    Object* object = Object::Produce(PersistentTestAsset::kClassID, live, kMemBaseObject, kCreationModeMainThread);
    Object* other = Object::Produce(PersistentTestAsset::kClassID, otherFile, kMemBaseObject, kCreationModeMainThread);
    ASSERT_NE(object, nullptr);

    std::set<int32_t> ids;
    remapper.CollectLoadedInstanceIDs(1, ids);
    EXPECT_EQ(ids, std::set<int32_t>({live}));
    EXPECT_EQ(ids.count(notLoaded), 0u);
    Object::DestroySingleObject(object);
    Object::DestroySingleObject(other);
}
