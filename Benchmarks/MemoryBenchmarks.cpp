// The engine's allocation paths against glibc and mimalloc, with the same arguments for all so
// that the ratios can be read off one run:
// - small blocks (16, 64, 256 bytes), as a batch of allocations then frees and as single
//   allocate/free pairs, on 1 and 8 threads: MallocWithLabel under Default (ALLOC_DEFAULT),
//   operator new/delete (label NewDelete), malloc/free, mi_malloc/mi_free;
// - scratch memory: nested TempAlloc blocks freed in reverse, as a frame uses them, against the
//   heaps doing the same.
// Multi-threaded runs use real time: a lock that makes threads wait costs wall time, not CPU time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

#include "Benchmarks/PeerAllocators.h"
#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StackAllocator.h"
#include "Runtime/Core/TLSAllocator.h"

namespace
{
constexpr int kBatchSize = 1000;
constexpr int kMaxScratchDepth = 64;

// Each allocator is a policy with Prepare (false, after skipping the benchmark with the reason,
// when the allocator cannot be measured honestly), Allocate and Free; the benchmark bodies are
// written once.

// A block of MallocWithLabel(kMemDefault) must be served by ALLOC_DEFAULT: before set-up, or
// after clean-up, the fallback heap would be measured instead.
const char* CheckDefaultRouting()
{
    MemoryManager& manager = GetMemoryManager();
    if (!manager.IsReady())
        return "the memory manager is not set up: every label is on the fallback heap";
    void* p = MallocWithLabel(64, kDefaultMemoryAlignment, kMemDefault);
    const bool routed = p != nullptr && manager.GetAllocatorContainingPtr(p) == manager.GetAllocator(kMemDefault);
    FreeWithLabel(p, kMemDefault);
    return routed ? nullptr : "MallocWithLabel(kMemDefault) is not served by the Default label's allocator";
}

// operator new is the engine's only if this executable linked the replacement; otherwise the
// benchmark would time the C++ library's operator new over malloc. The replacement's block lies in
// NewDelete's allocator and is counted under NewDelete; the C++ library's is neither. The count
// alone is not a proof either way: another thread of the process (a worker, the loading thread)
// may make or free a block between the two reads, which failed the check, and so every row of the
// family, depending on what had run before.
const char* CheckNewDeleteRouting()
{
    MemoryManager& manager = GetMemoryManager();
    if (!manager.IsReady())
        return "the memory manager is not set up: operator new is on the fallback heap";
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const int64_t before = manager.GetLabelStats(kMemNewDelete).blocks;
        void* p = ::operator new(64);
        benchmark::DoNotOptimize(p);
        const int64_t during = manager.GetLabelStats(kMemNewDelete).blocks;
        const bool owned = manager.GetAllocatorContainingPtr(p) == manager.GetAllocator(kMemNewDelete);
        ::operator delete(p);
        if (owned || during == before + 1)
            return nullptr;
    }
    return "operator new is not the engine's (no block counted under NewDelete)";
}

bool SkipUnless(benchmark::State& state, const char* problem)
{
    if (problem == nullptr)
        return true;
    state.SkipWithError(problem);
    return false;
}

struct LabelDefault
{
    bool Prepare(benchmark::State& state)
    {
        static const char* const s_Problem = CheckDefaultRouting();
        return SkipUnless(state, s_Problem);
    }
    static void* Allocate(size_t size) { return MallocWithLabel(size, kDefaultMemoryAlignment, kMemDefault); }
    static void Free(void* p) { FreeWithLabel(p, kMemDefault); }
};

struct LabelNewDelete
{
    bool Prepare(benchmark::State& state)
    {
        static const char* const s_Problem = CheckNewDeleteRouting();
        return SkipUnless(state, s_Problem);
    }
    static void* Allocate(size_t size) { return ::operator new(size); }
    static void Free(void* p) { ::operator delete(p); }
};

struct GlibcMalloc
{
    bool Prepare(benchmark::State& state)
    {
        const PeerAllocators& peers = GetPeerAllocators();
        return SkipUnless(state, peers.m_MallocIsGlibc ? nullptr : peers.m_MallocProblem);
    }
    static void* Allocate(size_t size) { return std::malloc(size); }
    static void Free(void* p) { std::free(p); }
};

// Called through pointers taken from the private handle; glibc's malloc is an indirect jump
// through the PLT, so neither peer gets a cheaper call than the other.
struct Mimalloc
{
    bool Prepare(benchmark::State& state)
    {
        const PeerAllocators& peers = GetPeerAllocators();
        m_Malloc = peers.m_MimallocMalloc;
        m_Free = peers.m_MimallocFree;
        return SkipUnless(state, m_Malloc != nullptr ? nullptr : peers.m_MimallocProblem);
    }
    void* Allocate(size_t size) const { return m_Malloc(size); }
    void Free(void* p) const { m_Free(p); }

    PeerAllocators::MallocFunction m_Malloc = nullptr;
    PeerAllocators::FreeFunction m_Free = nullptr;
};

// The size of the i-th block of a scratch nest: 64 to 1,024 bytes, like the varied arrays a frame
// takes for culling lists, sort keys and command buffers.
size_t ScratchSize(int i)
{
    return static_cast<size_t>(64 * (1 + i % 16));
}

// The scratch nest must live in the main thread's stack block: a nest spilling to TempOverflow, or
// a thread without a stack (TempAlloc then falls back to Default), would time the heap instead.
const char* CheckScratchNest(int depth)
{
    MemoryManager& manager = GetMemoryManager();
    auto* tls = static_cast<TLSAllocator<StackAllocator>*>(manager.GetThreadTempAllocator());
    StackAllocator* stack = tls != nullptr ? tls->GetCurrentAllocator() : nullptr;
    if (stack == nullptr)
        return "this thread has no scratch stack (TempAlloc would fall back to Default); run it on the main thread";
    void* blocks[kMaxScratchDepth];
    bool inBlock = true;
    for (int i = 0; i < depth; ++i)
    {
        blocks[i] = MallocWithLabel(ScratchSize(i), kDefaultMemoryAlignment, kMemTempAlloc);
        inBlock = inBlock && stack->InBlock(blocks[i]);
    }
    for (int i = depth; i-- > 0;)
        FreeWithLabel(blocks[i], kMemTempAlloc);
    return inBlock ? nullptr : "the scratch nest does not fit in the thread's stack block";
}

struct LabelTempAlloc
{
    bool Prepare(benchmark::State& state)
    {
        if (state.threads() != 1)
            return SkipUnless(state, "scratch stacks belong to one thread; run single-threaded");
        return SkipUnless(state, CheckScratchNest(static_cast<int>(state.range(0))));
    }
    static void* Allocate(size_t size) { return MallocWithLabel(size, kDefaultMemoryAlignment, kMemTempAlloc); }
    static void Free(void* p) { FreeWithLabel(p, kMemTempAlloc); }
};

// kBatchSize blocks of range(0) bytes, then all of them freed in allocation order: the allocator
// holds a thousand live blocks per thread, as a level load or a particle burst does.
template <class Allocator>
void BM_SmallBatch(benchmark::State& state)
{
    Allocator allocator;
    if (!allocator.Prepare(state))
        return;
    const size_t size = static_cast<size_t>(state.range(0));
    void* blocks[kBatchSize];
    for (auto _ : state)
    {
        for (void*& block : blocks)
        {
            block = allocator.Allocate(size);
            benchmark::DoNotOptimize(block);
        }
        for (void* block : blocks)
            allocator.Free(block);
    }
    state.SetItemsProcessed(state.iterations() * kBatchSize);
}

// One block allocated and freed at once: the allocator's fast path with nothing live.
template <class Allocator>
void BM_SmallPair(benchmark::State& state)
{
    Allocator allocator;
    if (!allocator.Prepare(state))
        return;
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state)
    {
        void* block = allocator.Allocate(size);
        benchmark::DoNotOptimize(block);
        allocator.Free(block);
    }
    state.SetItemsProcessed(state.iterations());
}

// range(0) nested blocks of 64..1,024 bytes freed in reverse order: a frame's scratch use.
template <class Allocator>
void BM_ScratchNest(benchmark::State& state)
{
    Allocator allocator;
    if (!allocator.Prepare(state))
        return;
    const int depth = static_cast<int>(state.range(0));
    void* blocks[kMaxScratchDepth];
    for (auto _ : state)
    {
        for (int i = 0; i < depth; ++i)
        {
            blocks[i] = allocator.Allocate(ScratchSize(i));
            benchmark::DoNotOptimize(blocks[i]);
        }
        for (int i = depth; i-- > 0;)
            allocator.Free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * depth);
}

void SmallBlockArguments(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(16)->Arg(64)->Arg(256)->Threads(1)->Threads(8)->UseRealTime();
}

// Single-threaded on purpose: Google Benchmark runs those on the main thread, the one thread of
// this program with a scratch stack (its worker threads never call ThreadInitialize).
void ScratchArguments(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(16)->Arg(kMaxScratchDepth)->UseRealTime();
}
} // namespace

BENCHMARK_TEMPLATE(BM_SmallBatch, LabelDefault)->Apply(SmallBlockArguments);
BENCHMARK_TEMPLATE(BM_SmallBatch, LabelNewDelete)->Apply(SmallBlockArguments);
BENCHMARK_TEMPLATE(BM_SmallBatch, GlibcMalloc)->Apply(SmallBlockArguments);
BENCHMARK_TEMPLATE(BM_SmallBatch, Mimalloc)->Apply(SmallBlockArguments);

BENCHMARK_TEMPLATE(BM_SmallPair, LabelDefault)->Apply(SmallBlockArguments);
BENCHMARK_TEMPLATE(BM_SmallPair, LabelNewDelete)->Apply(SmallBlockArguments);
BENCHMARK_TEMPLATE(BM_SmallPair, GlibcMalloc)->Apply(SmallBlockArguments);
BENCHMARK_TEMPLATE(BM_SmallPair, Mimalloc)->Apply(SmallBlockArguments);

BENCHMARK_TEMPLATE(BM_ScratchNest, LabelTempAlloc)->Apply(ScratchArguments);
BENCHMARK_TEMPLATE(BM_ScratchNest, GlibcMalloc)->Apply(ScratchArguments);
BENCHMARK_TEMPLATE(BM_ScratchNest, Mimalloc)->Apply(ScratchArguments);
