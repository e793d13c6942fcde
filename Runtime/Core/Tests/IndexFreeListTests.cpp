/*
 * Tests the order in which indices are handed out, reused and refused. Index 0 is never handed
 * out, so a fresh list already has capacity 1; released indices form a last-in, first-out chain
 * that is used up before the count grows. A bad release must leave both the chain and the count as
 * they were.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/IndexFreeList.h"
#include "Runtime/Core/Tests/CapturedReports.h"

TEST(IndexFreeList, FreshIndicesCountUpAndReleasedOnesComeBackLastFirst)
{
    IndexFreeList list;
    EXPECT_EQ(list.GetCapacity(), 1u);
    EXPECT_EQ(list.Allocate(), 1u);
    EXPECT_EQ(list.Allocate(), 2u);
    EXPECT_EQ(list.Allocate(), 3u);
    list.Release(2);
    list.Release(1);
    EXPECT_EQ(list.Allocate(), 1u);
    EXPECT_EQ(list.Allocate(), 2u);
    EXPECT_EQ(list.Allocate(), 4u);
    // Slot 0 plus the indices 1 to 4.
    EXPECT_EQ(list.GetCapacity(), 5u);
}

TEST(IndexFreeList, ManyIndicesAreUniqueAndAllReusable)
{
    IndexFreeList list;
    std::vector<uint32_t> indices;
    for (uint32_t i = 1; i <= 1000; ++i)
        ASSERT_EQ(list.Allocate(), i);
    for (uint32_t i = 1; i <= 1000; i += 2)
        list.Release(i);
    // The 500 odd indices come back newest first, then the count goes on from 1001.
    for (uint32_t i = 999;; i -= 2)
    {
        ASSERT_EQ(list.Allocate(), i);
        // The exit is tested here because i is unsigned: 1 - 2 would wrap to a huge index instead
        // of ending the loop.
        if (i == 1)
            break;
    }
    EXPECT_EQ(list.Allocate(), 1001u);
}

TEST(IndexFreeList, BadReleasesAreReportedAndLeaveTheListIntact)
{
    IndexFreeList list;
    list.Allocate(); // 1
    list.Allocate(); // 2

    CapturedReports reports;
    list.Release(0);
    EXPECT_TRUE(reports.Contains("IndexFreeList: index 0 was never handed out; release ignored"));
    list.Release(3); // beyond the array
    EXPECT_TRUE(reports.Contains("IndexFreeList: index 3 was never handed out"));
    list.Release(1000000);
    list.Release(2);
    list.Release(2); // immediate second release
    EXPECT_TRUE(reports.Contains("IndexFreeList: index 2 released twice; release ignored"));

    EXPECT_EQ(list.Allocate(), 2u);
    EXPECT_EQ(list.Allocate(), 3u); // not 2 again: the double release did not loop the chain
    EXPECT_EQ(list.Allocate(), 4u);
}
