/*
 * Tests a registry of paired init and cleanup functions: the running order, missing functions,
 * registration during a run, the entry limit and the global instance. The test callbacks take no
 * arguments, so they report by appending their names to the shared s_Calls, and the tests compare
 * that log with the expected sequence. The fixture gives each test an empty log and its own
 * registry; the last test works on the process-wide one and must put it back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/InternedString.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace
{
std::vector<std::string> s_Calls;
// Must point at the registry under test before InitThatRegisters runs, which dereferences it.
InitCleanupRegistry* s_RunningRegistry = nullptr;

void InitA() { s_Calls.push_back("init A"); }
void InitB() { s_Calls.push_back("init B"); }
void InitC() { s_Calls.push_back("init C"); }
void CleanupA() { s_Calls.push_back("cleanup A"); }
void CleanupB() { s_Calls.push_back("cleanup B"); }
void CleanupC() { s_Calls.push_back("cleanup C"); }
void InitLate() { s_Calls.push_back("init late"); }
void InitThatRegisters()
{
    s_Calls.push_back("init registering");
    s_RunningRegistry->Register(InitLate, nullptr, -100);
}
void Nothing() {}

class InitCleanupCallbacksTest : public ::testing::Test
{
protected:
    void SetUp() override { s_Calls.clear(); }
    InitCleanupRegistry registry;
};
} // namespace

TEST_F(InitCleanupCallbacksTest, InitRunsByOrderAndCleanupInReverse)
{
    // The registration order 3, -1, 2 differs from both expected orders, so a registry that did
    // not sort would fail.
    registry.Register(InitC, CleanupC, 3);
    registry.Register(InitA, CleanupA, -1);
    registry.Register(InitB, CleanupB, 2);

    registry.RunInit();
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"init A", "init B", "init C"}));

    s_Calls.clear();
    registry.RunCleanup();
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"cleanup C", "cleanup B", "cleanup A"}));
}

TEST_F(InitCleanupCallbacksTest, NullFunctionsAreSkipped)
{
    registry.Register(InitA, nullptr, 0);
    registry.Register(nullptr, CleanupB, 0);
    registry.RunInit();
    registry.RunCleanup();
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"init A", "cleanup B"}));
}

TEST_F(InitCleanupCallbacksTest, CallbacksRegisteredDuringTheRunExtendIt)
{
    s_RunningRegistry = &registry;
    registry.Register(InitThatRegisters, nullptr, 0);
    registry.Register(InitA, nullptr, 5);
    registry.RunInit();
    // The registry dies with the fixture, so the pointer must not outlive the test.
    s_RunningRegistry = nullptr;
    // The late entry is not sorted in front despite its lower order: it runs after the others.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"init registering", "init A", "init late"}));
    EXPECT_EQ(registry.GetCount(), 3);
}

TEST_F(InitCleanupCallbacksTest, RegistrationsBeyondFortyAreReportedAndDropped)
{
    for (int i = 0; i < InitCleanupRegistry::kMaxEntries; ++i)
        ASSERT_TRUE(registry.Register(Nothing, Nothing, 0));

    CapturedReports reports;
    EXPECT_FALSE(registry.Register(InitA, CleanupA, 0));
    EXPECT_EQ(registry.GetCount(), 40);
    EXPECT_TRUE(reports.Contains("Too many init/cleanup callbacks registered (at most 40); dropping one"));

    registry.RunInit();
    registry.RunCleanup();
    // Nothing leaves no trace in the log, so an empty log shows that the refused InitA and
    // CleanupA were not stored.
    EXPECT_TRUE(s_Calls.empty());
}

TEST_F(InitCleanupCallbacksTest, StaticHoldersRegisterInTheGlobalRegistry)
{
    // The test program ran the global init callbacks before the tests; the interned-string table
    // is built by one of them.
    EXPECT_EQ(GetInternedStringTableSize(), 2);

    InitCleanupRegistry& global = GetInitCleanupRegistry();
    const int count = global.GetCount();
    RegisterRuntimeInitializeAndCleanup holder(nullptr, nullptr);
    EXPECT_EQ(RegisterInitCleanupCallbacks(&holder, nullptr, nullptr, 7), &holder);
    // One entry comes from the holder's constructor and one from the call, whose order 7 is found
    // in the last slot.
    EXPECT_EQ(global.GetCount(), count + 2);
    EXPECT_EQ(global.GetEntry(count + 1).order, 7);
    global.m_Count = count; // leave the process's table as it was
}
