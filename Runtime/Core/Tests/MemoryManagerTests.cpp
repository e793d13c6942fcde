/*
 * Checks the memory manager through its public calls: allocating, reallocating and freeing by
 * label, the counts kept per label, the scratch stack of a thread, and the reports for bad
 * requests. The fixture gathers console text in one string, so a test can search it for a report
 * or require silence. A block's owner is looked up by its address, which shows where the memory
 * really came from whatever label was used. The tests share one global manager, so several compare
 * counts with a snapshot taken first, and those that end the process or shut the manager down run
 * in a child process.
 */
#include "Runtime/Core/MemoryManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include <unistd.h>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/MemoryOverview.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Thread.h"

namespace
{
// Made by a static initialiser, before the runtime starts: served by the fallback heap.
void* s_BlockBeforeSetUp = MallocWithLabel(100, 16, kMemSerialization, kAllocateOptionNone, "", __LINE__);

// The print callback has no user pointer to carry state, so the text is gathered in a variable
// that the callback and the tests share.
std::string s_Console;
int CaptureConsole(int, const char* format, va_list args)
{
    // vsnprintf cuts a message at 16383 characters and still terminates it, so a longer one loses
    // its tail. The out-of-memory report includes the memory overview and is printed whole, which
    // calls for a large buffer.
    char buffer[16384];
    vsnprintf(buffer, sizeof(buffer), format, args);
    s_Console += buffer;
    return 0;
}

class MemoryManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The string outlives each test. Text left by the test before would satisfy a search or
        // break a check for silence.
        s_Console.clear();
        SetConsolePrintCallback(CaptureConsole);
    }
    void TearDown() override { SetConsolePrintCallback(nullptr); }

    static const char* OwnerName(const void* p)
    {
        const BaseAllocator* owner = GetMemoryManager().GetAllocatorContainingPtr(p);
        return owner != nullptr ? owner->GetName() : "none";
    }
};

// An out-of-memory handler that simply returns, so control comes back to the test and the failed
// request gives null. Without it the process would exit with code 1, as the death test below
// expects.
void IgnoreOutOfMemory()
{
}

struct RoutingCase
{
    MemoryLabel label;
    const char* allocator;
};

TEST_F(MemoryManagerTest, LabelsAreRoutedToTheirAllocators)
{
    // Many labels share one allocator. Static strings stay on the fallback heap even while the
    // manager is running, and the scratch label leads to the stack of the calling thread.
    const RoutingCase cases[] = {
        {kMemDefault, "ALLOC_DEFAULT"},         {kMemSerialization, "ALLOC_DEFAULT"},
        {kMemManager, "ALLOC_DEFAULT"},         {kMemNewDelete, "IOS new_delete"},
        {kMemBaseObject, "ALLOC_GAMEOBJECT"},   {kMemDynamicGeometry, "ALLOC_GFX"},
        {kMemVertexData, "ALLOC_GFX"},          {kMemImmediateGeometry, "ALLOC_GFX"},
        {kMemGeometry, "ALLOC_GFX"},            {kMemBatchedGeometry, "ALLOC_GFX"},
        {kMemTexture, "ALLOC_GFX"},             {kMemProfiler, "ALLOC_PROFILER"},
        {kMemMemoryProfiler, "ALLOC_PROFILER"}, {kMemMemoryProfilerString, "ALLOC_PROFILER"},
        {kMemStaticString, "ALLOC_FALLBACK"},   {kMemTempAlloc, "ALLOC_TEMP_THREAD"},
    };
    for (const RoutingCase& c : cases)
    {
        SCOPED_TRACE(GetMemoryLabelName(c.label));
        // This has to stop the test on null, since the next line calls through the pointer.
        ASSERT_NE(GetMemoryManager().GetAllocator(c.label), nullptr);
        EXPECT_STREQ(GetMemoryManager().GetAllocator(c.label)->GetName(), c.allocator);
        // The routing answer is confirmed with a real block, because the owner found by address
        // must agree with the allocator the label names.
        void* p = MallocWithLabel(40, 16, c.label);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(OwnerName(p), c.allocator);
        FreeWithLabel(p, c.label);
    }
    // kMemLabelCount is the first value past the valid labels. Such labels have no allocator here,
    // yet a request under them is still served, as LabelWithoutAnAllocatorIsReportedAndServed
    // shows.
    EXPECT_EQ(GetMemoryManager().GetAllocator(kMemLabelCount), nullptr);
    EXPECT_EQ(GetMemoryManager().GetAllocator(kMemLabelCount + 5), nullptr);

    // The fallback heap and the scratch stack are routed to above but are not in this list. The
    // order matters beyond this test: the overview in the out-of-memory report names the
    // allocators in the same sequence.
    const char* listOrder[] = {"ALLOC_DEFAULT", "IOS new_delete", "ALLOC_GAMEOBJECT", "ALLOC_GFX", "ALLOC_PROFILER"};
    ASSERT_EQ(GetMemoryManager().GetAllocatorCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(GetMemoryManager().GetAllocatorAt(i)->GetName(), listOrder[i]);
    EXPECT_STREQ(GetMemoryLabelName(kMemWinRTTLS), "WinRTTLS");
    EXPECT_STREQ(GetMemoryLabelName(kMemLabelCount + 1), "Custom");
}

TEST_F(MemoryManagerTest, NegativeAndHugeAlignmentsAreRefusedWithAReport)
{
    // The values cover both signs and both sides of the limit. Rounding up is where the large ones
    // would go wrong: the next power of two after 0x40000001 is 2^31, which does not fit an int,
    // so a check made after rounding could see a negative number.
    for (const int align : {-1, -16, INT_MIN, MemoryManager::kMaxAlignment + 1, 0x40000001, INT_MAX})
    {
        SCOPED_TRACE(align);
        // One label leads to a heap and the other to the scratch stack, and the refusal has to
        // hold on both paths.
        for (MemoryLabel label : {kMemDefault, kMemTempAlloc})
        {
            {
                CapturedReports reports;
                EXPECT_EQ(MallocWithLabel(100, align, label), nullptr);
                EXPECT_TRUE(reports.Contains("Refusing an allocation with " + std::to_string(align) + " alignment"))
                    << reports.Text();
            }
            // A refused reallocation keeps the block and what it holds.
            void* p = MallocWithLabel(8, 16, label);
            ASSERT_NE(p, nullptr);
            // All eight bytes are set and the last one is read after the refusal, so a block that
            // was freed or cut short is likely to show.
            std::memset(p, 0x5A, 8);
            {
                CapturedReports reports;
                EXPECT_EQ(ReallocWithLabel(p, 64, align, label), nullptr);
                EXPECT_TRUE(reports.Contains("alignment")) << reports.Text();
            }
            EXPECT_EQ(static_cast<unsigned char*>(p)[7], 0x5A);
            FreeWithLabel(p, label);
        }
    }
    // The largest servable alignment is served.
    void* p = MallocWithLabel(24, MemoryManager::kMaxAlignment, kMemDefault);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % MemoryManager::kMaxAlignment, 0u);
    FreeWithLabel(p, kMemDefault);
}

TEST_F(MemoryManagerTest, AlignmentIsRaisedToAMultipleOfSixteen)
{
    // Each pair is the requested and the effective alignment. The result is a power of two of at
    // least 16, not just a multiple of 16: 17 gives 32, and 48 gives 64 although it is already a
    // multiple. Zero means the minimum.
    const int cases[][2] = {{0, 16}, {1, 16}, {4, 16}, {16, 16}, {17, 32}, {20, 32}, {48, 64}, {64, 64}, {4096, 4096}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(MemoryManager::RoundAlignment(c[0]), c[1]) << c[0];
        // These five labels lead to five different allocators, so each one has to honour the
        // rounded alignment itself.
        for (MemoryLabel label : {kMemDefault, kMemNewDelete, kMemStaticString, kMemTempAlloc, kMemTexture})
        {
            void* p = MallocWithLabel(24, c[0], label);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % static_cast<uintptr_t>(c[1]), 0u)
                << "align " << c[0] << " label " << GetMemoryLabelName(label);
            FreeWithLabel(p, label);
        }
    }
}

TEST_F(MemoryManagerTest, OperatorNewOfZeroBytesGivesDistinctBlocks)
{
    // C++ requires new of zero bytes to return a non-null pointer distinct from other live ones,
    // so a zero size must still take up a block of its own.
    char* a = new char[0];
    char* b = new char[0];
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_STREQ(OwnerName(a), "IOS new_delete");
    delete[] a;
    delete[] b;

    // An alignment of 64 is above what plain operator new usually promises, so from C++17 on this
    // type goes through the aligned forms of new and delete, which must be paired like the plain
    // ones.
    struct alignas(64) Wide
    {
        char bytes[64];
    };
    Wide* wide = new Wide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    delete wide;
    // Silence shows that each delete found the owner of its block; a pointer without an owner
    // would have been reported.
    EXPECT_TRUE(s_Console.empty()) << s_Console;
}

TEST_F(MemoryManagerTest, BlockMadeBeforeSetUpIsFreedUnderAnyLabel)
{
    ASSERT_NE(s_BlockBeforeSetUp, nullptr);
    EXPECT_STREQ(OwnerName(s_BlockBeforeSetUp), "ALLOC_FALLBACK");
    BaseAllocator* fallback = GetMemoryManager().GetFallbackAllocator();
    // The drop of 100 is the size asked for when the block was made, so the used bytes count
    // requested sizes without padding or headers.
    const size_t usedBefore = fallback->GetUsedBytes();
    // The block was made under kMemSerialization and is freed under kMemTexture, whose own
    // allocator is ALLOC_GFX. The free works because the owner is found by address.
    FreeWithLabel(s_BlockBeforeSetUp, kMemTexture);
    EXPECT_EQ(usedBefore - fallback->GetUsedBytes(), 100u);
    // If the test is repeated in the same process, it stops at the first assertion instead of
    // freeing the block again.
    s_BlockBeforeSetUp = nullptr;
    EXPECT_TRUE(s_Console.empty()) << s_Console;
}

TEST_F(MemoryManagerTest, FreeingUnderAWrongLabelFindsTheOwner)
{
    void* p = MallocWithLabel(300, 16, kMemBaseObject);
    BaseAllocator* gameObjects = GetMemoryManager().GetAllocator(kMemBaseObject);
    ASSERT_TRUE(gameObjects->Contains(p));
    FreeWithLabel(p, kMemTexture);
    // Contains follows live blocks, not address ranges: the same address answers true before the
    // free and false after it. Other tests here rely on this to prove that a block is gone.
    EXPECT_FALSE(gameObjects->Contains(p));
    EXPECT_TRUE(s_Console.empty()) << s_Console;
}

TEST_F(MemoryManagerTest, ReallocateUnderAnotherLabelMovesTheBlockAndKeepsItsBytes)
{
    // One case grows and the other shrinks. Both keep 64 bytes, the smaller of the two sizes;
    // copying 1000 in either case would run past one of the blocks.
    const struct
    {
        size_t from, to;
    } cases[] = {{64, 1000}, {1000, 64}};
    for (const auto& c : cases)
    {
        unsigned char* p = static_cast<unsigned char*>(MallocWithLabel(c.from, 16, kMemBaseObject));
        // Multiplying by 13 gives a pattern that repeats only after 256 bytes, so a copy shifted
        // by a few bytes is noticed. Byte 20, for example, holds 260 cut to 4.
        for (size_t i = 0; i < c.from; ++i)
            p[i] = static_cast<unsigned char>(i * 13);
        unsigned char* q = static_cast<unsigned char*>(ReallocWithLabel(p, c.to, 16, kMemTexture));
        ASSERT_NE(q, nullptr);
        EXPECT_STREQ(OwnerName(q), "ALLOC_GFX");
        // The move must also free the old block in its own allocator, even though the call named a
        // different label.
        EXPECT_FALSE(GetMemoryManager().GetAllocator(kMemBaseObject)->Contains(p));
        const size_t kept = c.from < c.to ? c.from : c.to;
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i * 13)) << i;
        FreeWithLabel(q, kMemTexture);
    }
    // A null block is an allocation; a block resized under its own label stays with its allocator.
    void* p = ReallocWithLabel(nullptr, 32, 16, kMemDefault);
    EXPECT_STREQ(OwnerName(p), "ALLOC_DEFAULT");
    // Growing from 32 to 5000 bytes may change the address, so the result replaces p.
    p = ReallocWithLabel(p, 5000, 16, kMemDefault);
    EXPECT_STREQ(OwnerName(p), "ALLOC_DEFAULT");
    FreeWithLabel(p, kMemDefault);
}

TEST_F(MemoryManagerTest, ScratchMemoryGrowsAndMovesThroughReallocate)
{
    char* p = static_cast<char*>(MallocWithLabel(100, 16, kMemTempAlloc));
    std::memset(p, 7, 100);
    // The new size is 307200 bytes, so the block has to leave the stack and take its first 100
    // bytes along. The later free still names the scratch label and must find the new owner.
    char* q = static_cast<char*>(ReallocWithLabel(p, 300 * 1024, 16, kMemTempAlloc)); // beyond the stack
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(q[i], 7);
    FreeWithLabel(q, kMemTempAlloc);
    // No scratch block is live at this point, so the count must be exactly zero. A move that
    // missed the release on the stack would leave it at one.
    EXPECT_EQ(GetMemoryManager().GetLabelStats(kMemTempAlloc).blocks, 0);
    EXPECT_TRUE(s_Console.empty()) << s_Console;
}

// Scratch blocks are counted by the stacks, and the label's numbers are their sums: exact through
// frees out of order, which leave their room until the blocks above them go.
TEST_F(MemoryManagerTest, ScratchLabelCountsFollowTheStackThroughOutOfOrderFrees)
{
    MemoryManager& manager = GetMemoryManager();
    const MemoryManager::LabelStats before = manager.GetLabelStats(kMemTempAlloc);
    // Gives the change in blocks and bytes since the snapshot, so scratch blocks already live do
    // not disturb the expected numbers.
    auto live = [&] {
        const MemoryManager::LabelStats now = manager.GetLabelStats(kMemTempAlloc);
        return std::pair<int64_t, int64_t>(now.blocks - before.blocks, now.bytes - before.bytes);
    };
    char* a = static_cast<char*>(MallocWithLabel(100, 16, kMemTempAlloc));
    // An alignment of 0 is accepted and becomes 16.
    char* b = static_cast<char*>(MallocWithLabel(200, 0, kMemTempAlloc));
    char* c = static_cast<char*>(MallocWithLabel(300, 16, kMemTempAlloc));
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    EXPECT_TRUE(a < b && b < c) << "one stack, bumped upwards";
    // 100 + 200 + 300 = 600: the bytes are the requested sizes, although the blocks themselves are
    // spaced to 16-byte addresses.
    EXPECT_EQ(live(), std::make_pair(int64_t(3), int64_t(600)));
    FreeWithLabel(b, kMemTempAlloc); // below the top: marked, its room kept
    EXPECT_EQ(live(), std::make_pair(int64_t(2), int64_t(400)));
    FreeWithLabel(c, kMemTempAlloc); // the top: b goes with it
    EXPECT_EQ(live(), std::make_pair(int64_t(1), int64_t(100)));
    // With b and c gone the top is back just above a, so the next block starts exactly where b
    // did.
    char* again = static_cast<char*>(MallocWithLabel(50, 16, kMemTempAlloc));
    EXPECT_EQ(again, b) << "the room of both is free again";
    {
        CapturedReports reports;
        // The address of c now lies above the newest block, which takes 50 bytes where b had 200.
        // The stack must recognise it as dead and leave its counts and top alone, or the final
        // check for zero would fail.
        FreeWithLabel(c, kMemTempAlloc);
        EXPECT_TRUE(reports.Contains("is not a live block of ALLOC_TEMP_THREAD (double free?)")) << reports.Text();
    }
    // Freed newest first, so each block is the top when it goes and its room returns at once.
    FreeWithLabel(again, kMemTempAlloc);
    FreeWithLabel(a, kMemTempAlloc);
    EXPECT_EQ(live(), std::make_pair(int64_t(0), int64_t(0)));
}

TEST_F(MemoryManagerTest, ScratchMemoryOnAForeignThreadIsServedByTheDefaultAllocator)
{
    // A thread that never set up a scratch stack (not an engine Thread).
    std::string owner;
    // The thread writes owner and freed, and the test reads them after join, which orders the
    // accesses without a lock.
    bool freed = false;
    std::thread foreign([&] {
        void* p = MallocWithLabel(64, 16, kMemTempAlloc);
        owner = OwnerName(p);
        FreeWithLabel(p, kMemTempAlloc);
        // The free names the scratch label although the default allocator owns the block, so this
        // confirms that it was really released there.
        freed = !GetMemoryManager().GetAllocator(kMemDefault)->Contains(p);
    });
    foreign.join();
    EXPECT_EQ(owner, "ALLOC_DEFAULT");
    EXPECT_TRUE(freed);
    EXPECT_TRUE(s_Console.empty()) << s_Console;
}

TEST_F(MemoryManagerTest, EngineThreadsGetTheirOwnScratchStack)
{
    // The probe lives on the stack of the test, so the thread must have ended before this scope
    // does. WaitForExit also comes before the result is read.
    struct Probe
    {
        size_t reserved = 0;
        bool ownStack = false;
    } probe;
    Thread thread;
    thread.Run(
        [](void* user) -> void* {
            Probe& probe = *static_cast<Probe*>(user);
            void* p = MallocWithLabel(64, 16, kMemTempAlloc);
            probe.ownStack = std::strcmp(GetMemoryManager().GetAllocatorContainingPtr(p)->GetName(),
                                         "ALLOC_TEMP_THREAD") == 0;
            FreeWithLabel(p, kMemTempAlloc);
            return nullptr;
        },
        &probe);
    thread.WaitForExit(false);
    EXPECT_TRUE(probe.ownStack);
}

TEST_F(MemoryManagerTest, ReturnNullOptionGivesNullWithoutAReport)
{
    // 2^40 bytes, one tebibyte, is a size that each allocator tried here is expected to turn down.
    const size_t huge = size_t(1) << 40;
    for (MemoryLabel label : {kMemDefault, kMemNewDelete, kMemBaseObject, kMemTempAlloc, kMemStaticString})
    {
        EXPECT_EQ(MallocWithLabel(huge, 16, label, kAllocateOptionReturnNullIfOutOfMemory), nullptr)
            << GetMemoryLabelName(label);
    }
    void* p = MallocWithLabel(16, 16, kMemDefault);
    // The result is not stored in p: on failure the caller still owns the old block and has to
    // free it, and overwriting p would lose it.
    EXPECT_EQ(ReallocWithLabel(p, huge, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory), nullptr);
    EXPECT_STREQ(OwnerName(p), "ALLOC_DEFAULT"); // left as it was
    FreeWithLabel(p, kMemDefault);
    EXPECT_TRUE(s_Console.empty()) << s_Console;
}

TEST_F(MemoryManagerTest, OutOfMemoryReportNamesTheRequestAndTheAllocators)
{
    // The handler belongs to the global manager, so the previous one is put back straight after
    // the request. Otherwise a real shortage in a later test would be passed over.
    MemoryManager::OutOfMemoryHandler previous = GetMemoryManager().SetOutOfMemoryHandler(IgnoreOutOfMemory);
    // The request shows what the report prints: 2^40 is 1099511627776, and the alignment of 20
    // appears as 32 because the report uses the rounded value.
    EXPECT_EQ(MallocWithLabel(size_t(1) << 40, 20, kMemTexture, kAllocateOptionNone, "Loader.cpp", 77), nullptr);
    GetMemoryManager().SetOutOfMemoryHandler(previous);

    // The match is exact, line breaks included, and a check further down also names a source line
    // of MemoryManager.cpp. Changing the wording or moving that code means updating this test.
    EXPECT_NE(s_Console.find("Could not allocate memory: System out of memory!\n"
                             "Trying to allocate: 1099511627776B with 32 alignment. MemoryLabel: Texture\n"
                             "Allocation happend at: Line:77 in Loader.cpp\n"
                             "Memory overview\n\n\n[ ALLOC_DEFAULT ] used: "),
              std::string::npos)
        << s_Console;
    // Each search starts at the previous hit, so the names must appear in this order and not
    // merely somewhere in the text.
    size_t at = 0;
    for (const char* name : {"[ ALLOC_DEFAULT ]", "[ IOS new_delete ]", "[ ALLOC_GAMEOBJECT ]", "[ ALLOC_GFX ]",
                             "[ ALLOC_PROFILER ]"})
    {
        at = s_Console.find(name, at);
        ASSERT_NE(at, std::string::npos) << name;
    }
    // The text is printed once plainly and once as a fatal report with its file and line.
    EXPECT_NE(s_Console.find("(Filename: Runtime/Core/MemoryManager.cpp Line: 909)"), std::string::npos);

    s_Console.clear();
    GetMemoryManager().SetOutOfMemoryHandler(IgnoreOutOfMemory);
    // The report is called directly with a label far past the valid range, which must be printed
    // under a general name instead of being used as an index.
    GetMemoryManager().ReportOutOfMemory(10, 16, kMemLabelCount + 14, 1, "");
    GetMemoryManager().SetOutOfMemoryHandler(previous);
    EXPECT_NE(s_Console.find("MemoryLabel: Custom\n"), std::string::npos) << s_Console;
}

TEST(MemoryManagerDeathTest, OutOfMemoryWithoutTheNullOptionEndsTheProcess)
{
    // In this style the child starts the test binary afresh and runs this test, instead of
    // continuing from a fork of a process that may have several threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both the exit code and the text have to match. If the request returned, the block would go
    // on to exit with 0 and fail the test even though the message had been printed.
    EXPECT_EXIT(
        {
            SetConsolePrintCallback([](int, const char* format, va_list args) {
                // The pattern is matched against the standard error of the child, so the report is
                // sent there instead of into s_Console.
                vfprintf(stderr, format, args);
                return 0;
            });
            MallocWithLabel(size_t(1) << 40, 16, kMemDefault);
            std::fprintf(stderr, "continued after the report\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "Could not allocate memory: System out of memory!");
}

TEST_F(MemoryManagerTest, BadPointersAreReportedAndIgnored)
{
    void* p = MallocWithLabel(48, 16, kMemDefault);
    FreeWithLabel(p, kMemDefault);
    // The first free must be silent, so that the report found next can come only from the second
    // one.
    EXPECT_TRUE(s_Console.empty()) << s_Console;

    FreeWithLabel(p, kMemDefault); // a second time
    EXPECT_NE(s_Console.find("Freeing a pointer that no allocator owns"), std::string::npos) << s_Console;

    s_Console.clear();
    // A local variable has an address that no allocator handed out, which makes it a foreign
    // pointer rather than a stale one.
    int onTheStack = 0;
    FreeWithLabel(&onTheStack, kMemNewDelete);
    EXPECT_NE(s_Console.find("Freeing a pointer that no allocator owns"), std::string::npos) << s_Console;

    // The manager still works afterwards.
    void* q = MallocWithLabel(48, 16, kMemDefault);
    EXPECT_NE(q, nullptr);
    FreeWithLabel(q, kMemDefault);
    // Null is accepted as well; the call simply has to return.
    FreeWithLabel(nullptr, kMemDefault);
}

TEST_F(MemoryManagerTest, LabelWithoutAnAllocatorIsReportedAndServed)
{
    // One label below the range, the first one past it and one far past it.
    for (MemoryLabel label : {-3, kMemLabelCount, kMemLabelCount + 40})
    {
        // Cleared on each round, so every label has to produce its own report.
        s_Console.clear();
        void* p = MallocWithLabel(32, 16, label);
        ASSERT_NE(p, nullptr);
        EXPECT_NE(s_Console.find("has no allocator"), std::string::npos) << label;
        EXPECT_STREQ(OwnerName(p), "ALLOC_DEFAULT");
        // The free repeats the bad label, so the block can only be found by its address.
        FreeWithLabel(p, label);
        EXPECT_FALSE(GetMemoryManager().GetAllocator(kMemDefault)->Contains(p));
    }
}

TEST_F(MemoryManagerTest, LabelStatisticsFollowLiveBlocks)
{
    const MemoryManager::LabelStats before = GetMemoryManager().GetLabelStats(kMemSerialization);
    void* a = MallocWithLabel(1000, 16, kMemSerialization);
    void* b = MallocWithLabel(24, 64, kMemSerialization);
    MemoryManager::LabelStats during = GetMemoryManager().GetLabelStats(kMemSerialization);
    EXPECT_EQ(during.blocks - before.blocks, 2);
    // 1000 + 24 = 1024: the padding for the alignment of 64 is not counted.
    EXPECT_EQ(during.bytes - before.bytes, 1024);
    b = ReallocWithLabel(b, 100, 64, kMemSerialization);
    // Reallocation replaces the old size instead of adding to it: 1000 + 100 = 1100, with the
    // earlier 24 bytes gone.
    EXPECT_EQ(GetMemoryManager().GetLabelStats(kMemSerialization).bytes - before.bytes, 1100);
    FreeWithLabel(a, kMemSerialization);
    FreeWithLabel(b, kMemSerialization);
    const MemoryManager::LabelStats after = GetMemoryManager().GetLabelStats(kMemSerialization);
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_EQ(after.bytes, before.bytes);

    std::string overview;
    // The line expected below says one block of 4096 bytes, so no other block may be live under
    // kMemAudio at this moment.
    void* c = MallocWithLabel(4096, 16, kMemAudio);
    PrintLabelOverview(GetMemoryManager(), overview);
    EXPECT_NE(overview.find("[ Audio ] live: 4096B in 1 blocks\n"), std::string::npos) << overview;
    FreeWithLabel(c, kMemAudio);
}

TEST_F(MemoryManagerTest, OutsideAllocationsAreRegisteredOnce)
{
    int key = 0;
    // The address serves as a key for memory that the manager did not hand out. A repeated key is
    // reported and the first entry stays, which is why the size read back is 100 and not 200.
    RegisterAllocation(&key, 100, nullptr, "Texture.cpp", 10);
    RegisterAllocation(&key, 200, nullptr, "Mesh.cpp", 20);
    size_t size = 0;
    EXPECT_TRUE(IsAllocationRegistered(&key, &size));
    EXPECT_EQ(size, 100u);
    EXPECT_NE(s_Console.find("already registered @ Texture.cpp:l10 size 100; now calling from Mesh.cpp:l20 size 200?"),
              std::string::npos)
        << s_Console;
    // The second search starts one character after the first hit, so finding nothing means the
    // report was made once.
    EXPECT_EQ(s_Console.find("already registered", s_Console.find("already registered") + 1), std::string::npos);

    s_Console.clear();
    UnregisterAllocation(&key);
    EXPECT_FALSE(IsAllocationRegistered(&key));
    int never = 0;
    // Unregistering an unknown address or null is silent, unlike freeing a pointer that no
    // allocator owns.
    UnregisterAllocation(&never);
    UnregisterAllocation(nullptr);
    EXPECT_TRUE(s_Console.empty()) << s_Console;
}

TEST_F(MemoryManagerTest, SecondThreadInitializeOnOneThreadIsReported)
{
    GetMemoryManager().ThreadInitialize(0); // the main thread already has its stack
    EXPECT_NE(s_Console.find("ThreadInitialize called twice"), std::string::npos) << s_Console;
}

TEST(MemoryManagerDeathTest, AfterMainThreadCleanUpEveryLabelIsOnTheFallbackHeap)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The shutdown cannot be undone, so it happens in the child. Failed checks there are gathered
    // in ok and reach the parent as exit code 3. One block is made before the clean-up and freed
    // after it, so the old allocators must still accept returns although they are no longer
    // listed.
    EXPECT_EXIT(
        {
            MemoryManager& manager = GetMemoryManager();
            void* before = MallocWithLabel(64, 16, kMemBaseObject);
            manager.CleanupMainThread();
            bool ok = !manager.IsReady() && manager.IsMainThreadInitialized() && manager.GetAllocatorCount() == 0;
            void* after = MallocWithLabel(64, 16, kMemBaseObject);
            ok = ok && manager.GetAllocatorContainingPtr(after) == manager.GetFallbackAllocator();
            ok = ok && MallocWithLabel(64, 16, kMemTempAlloc) != nullptr;
            FreeWithLabel(after, kMemBaseObject);
            FreeWithLabel(before, kMemBaseObject); // back to its allocator, which serves no request any more
            // A second set-up does not happen: the main-thread flag stays.
            manager.InitializeMainThread();
            ok = ok && !manager.IsReady();
            std::exit(ok ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}
// A thread still running after the main thread's clean-up keeps its scratch stack until it ends,
// but TempAlloc is no longer served from it: every label is on the fallback heap then.
TEST(MemoryManagerDeathTest, AfterMainThreadCleanUpRunningThreadsTakeScratchFromTheFallbackHeap)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The thread takes scratch memory once before the clean-up and once after it, and the child
    // passes the combined result back as its exit code.
    EXPECT_EXIT(
        {
            struct Shared
            {
                // Steps the two threads through a fixed order: 1 means the thread has used its own
                // stack, 2 means the clean-up is done. Without it the second request could run
                // before the clean-up and find the stack still serving.
                std::atomic<int> stage {0};
                // A plain bool is enough, because the thread writes it before it ends and the main
                // thread reads it after WaitForExit.
                bool ok = false;
            } shared;
            Thread thread;
            thread.Run(
                [](void* user) -> void* {
                    Shared& shared = *static_cast<Shared*>(user);
                    MemoryManager& manager = GetMemoryManager();
                    void* before = MallocWithLabel(64, 16, kMemTempAlloc);
                    bool ok = manager.GetAllocatorContainingPtr(before) == manager.GetThreadTempAllocator();
                    // Released before the stage moves on, so no scratch block is live on this
                    // stack during the clean-up.
                    FreeWithLabel(before, kMemTempAlloc);
                    shared.stage.store(1);
                    while (shared.stage.load() != 2)
                        Thread::Sleep(0.001);
                    void* after = MallocWithLabel(64, 16, kMemTempAlloc);
                    ok = ok && after != nullptr && manager.GetAllocatorContainingPtr(after) == manager.GetFallbackAllocator();
                    FreeWithLabel(after, kMemTempAlloc);
                    shared.ok = ok;
                    return nullptr;
                },
                &shared);
            while (shared.stage.load() != 1)
                Thread::Sleep(0.001);
            GetMemoryManager().CleanupMainThread();
            shared.stage.store(2);
            thread.WaitForExit(false);
            // The thread's stack record was freed after the clean-up, back to the allocator that
            // served it; _exit ends the child without the parent's exit handlers.
            _exit(shared.ok ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace
