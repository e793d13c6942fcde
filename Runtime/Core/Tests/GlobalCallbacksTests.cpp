/*
 * Exercises the fixed-size callback lists and the module initializer table by registering small
 * functions that append their number to one shared vector, which is then compared with the
 * expected call order. Tests that read the vector clear it first, because it outlives each test.
 * Captured reports cover the registrations that are refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/ModuleInitializers.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace
{
std::vector<int> s_Calls;
// Callbacks take no arguments, so a callback that changes its own list finds it here. The test
// sets this before Invoke and clears it before its local list goes away.
CallbackList* s_InvokedList = nullptr;

void Call1() { s_Calls.push_back(1); }
void Call2() { s_Calls.push_back(2); }
void Call3() { s_Calls.push_back(3); }
void Call4() { s_Calls.push_back(4); }
void Call5() { s_Calls.push_back(5); }
void Call6() { s_Calls.push_back(6); }
void Call7() { s_Calls.push_back(7); }
void CallOnce()
{
    s_Calls.push_back(0);
    s_InvokedList->Unregister(CallOnce);
}
// Stands in the class registration place of a table entry. If Run called it, the -1 would spoil
// the comparison of the recorded calls.
void RegisterClassesNotExpected() { s_Calls.push_back(-1); }
} // namespace

TEST(GlobalCallbacks, ASeventhRegistrationIsReportedAndNotStored)
{
    s_Calls.clear();
    CallbackList list;
    GlobalCallbackFunction functions[] = {Call1, Call2, Call3, Call4, Call5, Call6};
    for (GlobalCallbackFunction f : functions)
        ASSERT_TRUE(list.Register(f));

    CapturedReports reports;
    EXPECT_FALSE(list.Register(Call7));
    EXPECT_TRUE(reports.Contains("Global callback list is full (6 entries); the callback was not registered"));
    EXPECT_FALSE(list.Contains(Call7));

    list.Invoke();
    EXPECT_EQ(s_Calls, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// The same function may be registered twice. Unregistering Call1 turns the slots 1, 2, 1, 3 into
// null, 2, null, 3; Call4 then takes slot 0, and Invoke steps over the null in slot 2, giving 4,
// 2, 3. Call order is therefore slot order, not order of registration.
TEST(GlobalCallbacks, UnregisterEmptiesEverySlotAndRegisterFillsTheFirstEmpty)
{
    s_Calls.clear();
    CallbackList list;
    list.Register(Call1);
    list.Register(Call2);
    list.Register(Call1);
    list.Register(Call3);
    list.Unregister(Call1);
    EXPECT_FALSE(list.Contains(Call1));
    EXPECT_EQ(list.m_Slots[0], nullptr);
    EXPECT_EQ(list.m_Slots[2], nullptr);

    list.Register(Call4); // takes slot 0
    EXPECT_EQ(list.m_Slots[0], &Call4);
    list.Invoke();
    EXPECT_EQ(s_Calls, (std::vector<int>{4, 2, 3}));

    list.Unregister(Call7); // not registered: nothing changes
    EXPECT_TRUE(list.Contains(Call2));
}

// Unregistering empties a slot without moving the later ones, so Call1 stays in slot 1 and is not
// skipped when CallOnce removes itself from slot 0. The first run records 0, 1 and the second 1.
TEST(GlobalCallbacks, ACallbackMayUnregisterItselfWhileTheListRuns)
{
    s_Calls.clear();
    CallbackList list;
    s_InvokedList = &list;
    list.Register(CallOnce);
    list.Register(Call1);
    list.Invoke();
    list.Invoke();
    s_InvokedList = nullptr;
    EXPECT_EQ(s_Calls, (std::vector<int>{0, 1, 1}));
}

TEST(GlobalCallbacks, NullRegistrationsAreReported)
{
    CallbackList list;
    CapturedReports reports;
    EXPECT_FALSE(list.Register(nullptr));
    EXPECT_TRUE(reports.Contains("null callback"));
}

// Addresses are compared, so a named accessor that returned a copy or a neighbouring list would
// fail. The last check requires one shared instance.
TEST(GlobalCallbacks, NamedListsAreTheNumberedOnes)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    EXPECT_EQ(&callbacks.levelWasLoaded(), &callbacks.lists[0]);
    EXPECT_EQ(&callbacks.legacyAnimation(), &callbacks.lists[1]);
    EXPECT_EQ(&callbacks.engineCleanup(), &callbacks.lists[2]);
    EXPECT_EQ(&callbacks.graphicsInitialized(), &callbacks.lists[5]);
    EXPECT_EQ(&callbacks.list7(), &callbacks.lists[7]);
    EXPECT_EQ(&GetGlobalCallbacks(), &callbacks);
}

TEST(ModuleInitializers, AnEmptyTableRunsTheSevenOptionalModulesInOrder)
{
    ModuleInitializerTable table;
    table.Run();
    // The count is read after Run because the optional modules join an empty table there, not on
    // construction.
    ASSERT_EQ(table.GetCount(), 7);
    const char* const names[] = {"Navigation", "LegacyAnimation", "Physics", "Terrain",
                                 "Physics2D",  "Audio",           "UICanvas"};
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(table.GetEntry(i).name, names[i]);
}

TEST(ModuleInitializers, RegisteredInitializersRunInOrderWithoutTheClassRegistration)
{
    s_Calls.clear();
    ModuleInitializerTable table;
    table.Register({"first", RegisterClassesNotExpected, Call1});
    table.Register({"second", RegisterClassesNotExpected, Call2});
    // An entry without functions still counts towards the three, and Run must pass over its null
    // initializer.
    table.Register({"none", nullptr, nullptr});
    table.Run();
    EXPECT_EQ(table.GetCount(), 3); // not empty: the optional modules are not added
    EXPECT_EQ(s_Calls, (std::vector<int>{1, 2}));
}

TEST(ModuleInitializers, AnEleventhEntryIsReportedAndDropped)
{
    ModuleInitializerTable table;
    // Names need not be unique: the same one fills the table, and the entry after the last free
    // place is the one dropped.
    for (int i = 0; i < ModuleInitializerTable::kMaxEntries; ++i)
        ASSERT_TRUE(table.Register({"module", nullptr, nullptr}));
    CapturedReports reports;
    EXPECT_FALSE(table.Register({"one too many", nullptr, nullptr}));
    EXPECT_EQ(table.GetCount(), 10);
    EXPECT_TRUE(reports.Contains("Too many module initializers registered (at most 10); dropping one"));
}
