/*
 * Pins down how dynamic_array grows, when it owns its storage and what becomes of its elements.
 * The cases build an array under a memory label, change it, then read back size, capacity, data
 * pointer and contents. One wraps a stack array to show that borrowed memory is left alone. The
 * last runs in a child process, because an allocation that cannot be met ends the program.
 */
#include "Runtime/Core/dynamic_array.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Runtime/Core/ErrorReporting.h"

namespace
{
TEST(DynamicArray, AppendingOneAtATimeDoublesTheCapacity)
{
    dynamic_array<int> array(kMemDynamicArray);
    std::vector<size_t> capacities;
    for (int i = 0; i < 17; ++i)
    {
        array.push_back(i);
        if (capacities.empty() || capacities.back() != array.capacity())
            capacities.push_back(array.capacity());
    }
    // The first append makes room for one element and the seventeenth no longer fits in 16, so 17
    // appends pass through six capacities.
    EXPECT_EQ(capacities, (std::vector<size_t> {1, 2, 4, 8, 16, 32}));
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(array[i], i);
    EXPECT_EQ(GetMemoryManager().GetAllocatorContainingPtr(array.data()), GetMemoryManager().GetAllocator(kMemDynamicArray));
    // Clearing gives the storage back instead of keeping it for reuse, so the capacity drops to 0
    // and the data pointer to null.
    array.clear();
    EXPECT_EQ(array.size(), 0u);
    EXPECT_EQ(array.capacity(), 0u);
    EXPECT_EQ(array.data(), nullptr);
}

TEST(DynamicArray, ViewOnForeignStorageCopiesOnGrowthAndNeverFreesIt)
{
    int foreign[4] = {10, 20, 30, 40};
    {
        dynamic_array<int> view(kMemDynamicArray);
        view.assign_external(foreign, foreign + 4);
        EXPECT_FALSE(view.owns_data());
        EXPECT_EQ(view.size(), 4u);
        EXPECT_EQ(view.data(), foreign);

        view.push_back(50); // first growth: copied into storage of its own
        EXPECT_TRUE(view.owns_data());
        EXPECT_NE(view.data(), foreign);
        EXPECT_EQ(view.size(), 5u);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(view[i], (i + 1) * 10);
    }
    {
        dynamic_array<int> view(kMemDynamicArray);
        view.assign_external(foreign, foreign + 2);
        view.assign(foreign + 2, foreign + 4); // assigning never writes into the view's storage
        EXPECT_TRUE(view.owns_data());
        view.clear(); // nor does clearing free it
    }
    EXPECT_EQ(foreign[0], 10);
    EXPECT_EQ(foreign[1], 20);
}

TEST(DynamicArray, HoldsNonTrivialElements)
{
    dynamic_array<std::string> names(kMemString);
    for (int i = 0; i < 40; ++i)
        names.emplace_back("name " + std::to_string(i));
    names.erase(names.begin() + 3, names.begin() + 13);
    names.insert(names.begin(), "first");
    // 40 names less the ten erased (name 3 to name 12) plus the inserted one make 31. Name 13
    // slides to index 3, then to 4.
    ASSERT_EQ(names.size(), 31u);
    EXPECT_EQ(names[0], "first");
    EXPECT_EQ(names[1], "name 0");
    EXPECT_EQ(names[4], "name 13");
    names.push_back(names[0]); // an element of its own storage, across a growth
    EXPECT_EQ(names.back(), "first");
    dynamic_array<std::string> copy(names);
    EXPECT_EQ(copy.size(), names.size());
    EXPECT_EQ(copy[4], "name 13");
}
} // namespace

namespace
{
TEST(DynamicArrayDeathTest, ACountWhoseByteSizeOverflowsIsAnOutOfMemoryReport)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetConsolePrintCallback([](int, const char* format, va_list args) {
                // The death test matches its pattern against the child's stderr, so the report has
                // to be printed there. If reserve returned, the exit code 0 would fail the test.
                vfprintf(stderr, format, args);
                return 0;
            });
            dynamic_array<int> array(kMemDynamicArray);
            array.reserve(SIZE_MAX / 2); // times sizeof(int) wraps around
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "Could not allocate memory: System out of memory!");
}
} // namespace
