#pragma once
// The allocators the engine's are measured against in the same run: the process's malloc/free
// (which must be glibc's) and mimalloc.
//
// mimalloc is loaded with dlopen(RTLD_LOCAL) and reached only through the two function pointers
// below. Linking it, or loading it into the global symbol scope, would let its exported
// malloc/free replace glibc's for the whole process: the "glibc" numbers would silently become
// mimalloc's, and the engine's own allocators (which sit on the platform heap) would run on it too.

#include <cstddef>

struct PeerAllocators
{
    using MallocFunction = void* (*)(size_t size);
    using FreeFunction = void (*)(void* p);

    // True when the malloc every caller in the process reaches is the one glibc exports.
    bool m_MallocIsGlibc = false;
    // Both null when mimalloc could not be loaded.
    MallocFunction m_MimallocMalloc = nullptr;
    FreeFunction m_MimallocFree = nullptr;
    // Why the peer above is unusable, for the benchmarks' skip message; empty when it is usable.
    char m_MallocProblem[256] = {};
    char m_MimallocProblem[256] = {};
};

// Loads mimalloc, checks malloc and fixes glibc's trim threshold (see PeerAllocators.cpp), once;
// prints the outcome to stderr. Call from main before running benchmarks and before starting any
// thread.
void LoadPeerAllocators();
const PeerAllocators& GetPeerAllocators();
