/*
 * Puts the allocators, the engine threads and the job scheduler to work and counts what goes
 * wrong. AllocateChecked makes a labelled block, tests its alignment and owning allocator and
 * fills it with a pattern, which Verify reads back before the block is freed. Workers free some
 * blocks themselves and leave others in a list of their own; the main thread merges these lists
 * after joining the workers, then verifies and frees the blocks. Failures go through Fail into one
 * shared counter, whose final value decides the result.
 */
#include "Classes/RuntimeSelfCheck.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/MemoryOverview.h"
#include "Runtime/Core/Thread.h"

namespace
{
struct LabelCase
{
    MemoryLabel label;
    const char* allocatorName; // the allocator the routing must choose
    size_t size;
    // Must not be 0, as AllocateChecked takes the block's address modulo this value.
    int align;
};

// The scratch case must stay at index 7: RunRuntimeSelfCheck skips it by label in its loop, then
// allocates entry 7 by itself and frees it as kMemTempAlloc.
const LabelCase kMainThreadCases[] = {
    {kMemDefault, "ALLOC_DEFAULT", 100, 16},      {kMemSerialization, "ALLOC_DEFAULT", 4096, 16},
    {kMemBaseObject, "ALLOC_GAMEOBJECT", 256, 16}, {kMemTexture, "ALLOC_GFX", 64 * 1024, 64},
    {kMemVertexData, "ALLOC_GFX", 3000, 32},       {kMemProfiler, "ALLOC_PROFILER", 512, 16},
    {kMemStaticString, "ALLOC_FALLBACK", 48, 16},  {kMemTempAlloc, "ALLOC_TEMP_THREAD", 2048, 16},
};

// Atomic because several worker threads can report a failure at the same time.
std::atomic<int> s_Failures {0};

void Fail(const std::string& what)
{
    ++s_Failures;
    ORVEL_ERROR("Self-check: %s", what.c_str());
}

// Mixes the block's address with the offset, so neighbouring blocks hold different bytes and an
// overlap shows up. At address 0x1000, byte 0 is 256 cut to 0, byte 1 is 7 and byte 37 is 515 cut
// to 3, while a block at 0x1010 starts with 1. Contents copied to another address need not verify.
uint8_t PatternByte(const void* p, size_t i)
{
    return static_cast<uint8_t>((reinterpret_cast<uintptr_t>(p) >> 4) + i * 7);
}

void Fill(void* p, size_t size)
{
    uint8_t* bytes = static_cast<uint8_t*>(p);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = PatternByte(p, i);
}

// Needs a non-null block unless size is 0, which passes.
bool Verify(const void* p, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != PatternByte(p, i))
            return false;
    return true;
}

struct LiveBlock
{
    void* p;
    size_t size;
    MemoryLabel label;
};

// Allocates one case and checks it; returns the block (null on failure).
void* AllocateChecked(const LabelCase& c)
{
    void* p = MallocWithLabel(c.size, c.align, c.label, kAllocateOptionNone, "", __LINE__);
    if (p == nullptr)
    {
        Fail(FormatString("no block for %zu bytes under %s", c.size, GetMemoryLabelName(c.label)));
        return nullptr;
    }
    if (reinterpret_cast<uintptr_t>(p) % static_cast<uintptr_t>(c.align) != 0)
        Fail(FormatString("block under %s is not aligned to %d", GetMemoryLabelName(c.label), c.align));
    // The owner is looked up by address, not by label, so this tests where the block really came
    // from. A wrong owner or alignment is reported, yet the block is still filled and returned, so
    // the caller has to free it.
    const BaseAllocator* owner = GetMemoryManager().GetAllocatorContainingPtr(p);
    if (owner == nullptr || std::strcmp(owner->GetName(), c.allocatorName) != 0)
        Fail(FormatString("label %s was served by %s, expected %s", GetMemoryLabelName(c.label),
                          owner != nullptr ? owner->GetName() : "no allocator", c.allocatorName));
    Fill(p, c.size);
    return p;
}

// There is one per thread, and handedBack points to a list that no other worker writes, so pushing
// needs no lock.
struct WorkerResult
{
    int index = 0;
    std::vector<LiveBlock>* handedBack = nullptr; // blocks the main thread frees after the overview
};

void* WorkerEntry(void* userData)
{
    WorkerResult& result = *static_cast<WorkerResult*>(userData);

    // Scratch memory: nested allocations freed in reverse order, as a frame's work uses it.
    void* scratch[8];
    for (int i = 0; i < 8; ++i)
    {
        // The sizes run 256, 512, 1024, 2048 and then repeat. The freeing loop works them out
        // again from i, so both expressions must agree.
        const LabelCase c {kMemTempAlloc, "ALLOC_TEMP_THREAD", size_t(256) << (i % 4), 16};
        scratch[i] = AllocateChecked(c);
    }
    for (int i = 7; i >= 0; --i)
    {
        if (scratch[i] != nullptr && !Verify(scratch[i], size_t(256) << (i % 4)))
            Fail("scratch block contents changed");
        FreeWithLabel(scratch[i], kMemTempAlloc);
    }

    // Heap blocks under labels, some freed here and some handed to the main thread.
    const LabelCase heapCases[] = {
        {kMemDefault, "ALLOC_DEFAULT", 64u + static_cast<size_t>(result.index) * 16u, 16},
        {kMemBaseObject, "ALLOC_GAMEOBJECT", 128, 16},
        {kMemGeometry, "ALLOC_GFX", 1024, 32},
    };
    for (const LabelCase& c : heapCases)
    {
        void* p = AllocateChecked(c);
        if (p == nullptr)
            continue;
        // The label travels with the block because the main thread frees it under the same one.
        result.handedBack->push_back({p, c.size, c.label});
    }
    // 777 is 48 * 16 + 9, so this block ends off a 16-byte boundary.
    void* transient = AllocateChecked({kMemFile, "ALLOC_DEFAULT", 777, 16});
    if (transient != nullptr && !Verify(transient, 777))
        Fail("heap block contents changed");
    FreeWithLabel(transient, kMemFile);
    return nullptr;
}

// One job of the job-group check: scratch memory on whichever thread runs it, then a result that
// proves it ran on its own item.
void* SelfCheckJob(void* data)
{
    void* scratch = MallocWithLabel(512, 16, kMemTempAlloc, kAllocateOptionNone, "", __LINE__);
    Fill(scratch, 512);
    const bool intact = Verify(scratch, 512);
    FreeWithLabel(scratch, kMemTempAlloc);
    // Item 5 gives &items[5] + 1, the value CheckJobGroup compares with; null marks damaged
    // scratch memory.
    return intact ? static_cast<char*>(data) + 1 : nullptr;
}

void CheckJobGroup()
{
    JobScheduler& scheduler = GetJobScheduler();
    constexpr int kJobs = 256;
    char items[kJobs];
    // Starts as null, so a job that never wrote its result counts as wrong.
    void* results[kJobs] = {};
    const JobGroupID group = scheduler.BeginGroup(kJobs);
    if (group == kInvalidJobGroup)
    {
        Fail("no job group could be reserved");
        return;
    }
    for (int i = 0; i < kJobs; ++i)
        if (!scheduler.SubmitJob(group, &SelfCheckJob, &items[i], &results[i]))
            Fail(FormatString("job %d was not submitted", i));
    // The items and results live on this stack, so the function must not return while jobs may
    // still write to them.
    scheduler.WaitForGroup(group);
    int wrong = 0;
    for (int i = 0; i < kJobs; ++i)
        wrong += results[i] != &items[i] + 1 ? 1 : 0;
    if (wrong != 0)
        Fail(FormatString("%d of %d jobs gave a wrong result", wrong, kJobs));
    PrintToConsole("Self-check: a group of %d jobs ran across %d worker threads and the caller\n", kJobs,
                   scheduler.GetWorkerCount());
}
} // namespace

bool RunRuntimeSelfCheck(int threadCount)
{
    s_Failures = 0;
    MemoryManager& manager = GetMemoryManager();
    if (!manager.IsReady())
    {
        Fail("the memory manager is not set up");
        return false;
    }

    std::vector<LiveBlock> live;
    live.reserve(64);
    for (const LabelCase& c : kMainThreadCases)
    {
        if (c.label == kMemTempAlloc)
            continue; // scratch memory is checked below, freed in order
        if (void* p = AllocateChecked(c))
            live.push_back({p, c.size, c.label});
    }
    void* scratch = AllocateChecked(kMainThreadCases[7]);

    // threadCount must not be negative, since the cast would make it huge; 0 runs the check
    // without workers. The vectors get their full size first, as the threads keep pointers into
    // them and growing would move the elements.
    std::vector<WorkerResult> results(static_cast<size_t>(threadCount));
    std::vector<std::vector<LiveBlock>> handedBack(static_cast<size_t>(threadCount));
    std::vector<Thread> threads(static_cast<size_t>(threadCount));
    for (int i = 0; i < threadCount; ++i)
    {
        results[i].index = i;
        results[i].handedBack = &handedBack[i];
        handedBack[i].reserve(8);
        threads[i].SetName("OrvelSelfCheck");
        threads[i].Run(WorkerEntry, &results[i]);
    }
    // The workers must have ended before their lists are read below.
    for (Thread& thread : threads)
        thread.WaitForExit(false);
    CheckJobGroup();
    for (const std::vector<LiveBlock>& blocks : handedBack)
        live.insert(live.end(), blocks.begin(), blocks.end());

    PrintToConsole("Self-check: %zu blocks live, allocated from the main thread and %d engine threads\n",
                   live.size() + 1, threadCount);
    std::string overview;
    PrintMemoryOverview(manager, overview);
    overview += "\n";
    PrintLabelOverview(manager, overview);
    PrintToConsole("%s\n", overview.c_str());

    // Checked this late, so damage done by the scratch use of the workers and jobs in between
    // would show.
    if (scratch != nullptr && !Verify(scratch, kMainThreadCases[7].size))
        Fail("main-thread scratch block contents changed");
    FreeWithLabel(scratch, kMemTempAlloc);
    for (const LiveBlock& block : live)
    {
        if (!Verify(block.p, block.size))
            Fail(FormatString("block under %s changed while live", GetMemoryLabelName(block.label)));
        FreeWithLabel(block.p, block.label);
    }

    // Read after the last Verify, so damage found while freeing still counts.
    const int failures = s_Failures.load();
    if (failures == 0)
        PrintToConsole("Self-check: passed\n");
    else
        PrintToConsole("Self-check: %d failures\n", failures);
    return failures == 0;
}
