#include "Benchmarks/PeerAllocators.h"

#include <cstdio>
#include <dlfcn.h>
#include <gnu/lib-names.h>
#include <malloc.h>

namespace
{
PeerAllocators s_Peers;
bool s_Loaded = false;
bool s_MimallocWasInProcess = false;

// The malloc glibc itself exports, looked up in libc's own handle (its scope is libc and the
// dynamic loader only), against the one the global scope resolves for everybody else.
void CheckMallocIsGlibc()
{
    void* libc = dlopen(LIBC_SO, RTLD_NOW | RTLD_NOLOAD);
    if (libc == nullptr)
    {
        std::snprintf(s_Peers.m_MallocProblem, sizeof(s_Peers.m_MallocProblem), "%s is not loaded: %s", LIBC_SO,
                      dlerror());
        return;
    }
    void* glibcMalloc = dlsym(libc, "malloc");
    void* processMalloc = dlsym(RTLD_DEFAULT, "malloc");
    dlclose(libc); // only drops the reference taken by RTLD_NOLOAD
    if (glibcMalloc == nullptr || glibcMalloc != processMalloc)
    {
        Dl_info info = {};
        const char* owner = dladdr(processMalloc, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "unknown";
        std::snprintf(s_Peers.m_MallocProblem, sizeof(s_Peers.m_MallocProblem),
                      "the process's malloc is not glibc's (it comes from %s): glibc rows would time it, and the "
                      "engine's allocators sit on it too", owner);
        return;
    }
    s_Peers.m_MallocIsGlibc = true;
}

// glibc gives the top of its heap back to the system (brk) whenever more than the trim threshold
// lies free there, and the default threshold moves with the process's history. A batch of a
// thousand 256-byte blocks crosses it, so each iteration could pay two system calls or none
// depending on what earlier benchmarks left on the heap: the same row measured 40 us in one run
// and 600 us in the next. A fixed, high threshold keeps the heap's top in place for glibc and
// for the engine's allocators above it alike, so rows measure allocators, not the kernel.
constexpr int kGlibcTrimThreshold = 256 * 1024 * 1024;

void PinGlibcTrimThreshold()
{
    if (mallopt(M_TRIM_THRESHOLD, kGlibcTrimThreshold) == 1)
        std::fprintf(stderr, "bench: glibc trim threshold fixed at %d MB (no heap trimming between iterations)\n",
                     kGlibcTrimThreshold / (1024 * 1024));
    else
        std::fprintf(stderr, "bench: could not fix glibc's trim threshold; batch rows may include brk calls\n");
}

void LoadMimalloc()
{
    static const char* const kNames[] = {"libmimalloc.so.2", "libmimalloc.so"};
    void* handle = nullptr;
    const char* lastError = "not found";
    for (const char* name : kNames)
    {
        // Already in the process means something linked or preloaded it, and then it may be the
        // process's malloc; the malloc check that follows tells.
        if (dlopen(name, RTLD_NOW | RTLD_NOLOAD) != nullptr)
        {
            s_MimallocWasInProcess = true;
            std::fprintf(stderr, "bench: %s was already loaded before the benchmarks loaded it\n", name);
        }
        handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr)
            break;
        lastError = dlerror();
    }
    if (handle == nullptr)
    {
        std::snprintf(s_Peers.m_MimallocProblem, sizeof(s_Peers.m_MimallocProblem),
                      "mimalloc could not be loaded (%s); install libmimalloc2.0", lastError);
        return;
    }
    // The handle stays open for the whole run: mimalloc's thread-exit hooks live in its code.
    auto mallocFunction = reinterpret_cast<PeerAllocators::MallocFunction>(dlsym(handle, "mi_malloc"));
    auto freeFunction = reinterpret_cast<PeerAllocators::FreeFunction>(dlsym(handle, "mi_free"));
    if (mallocFunction == nullptr || freeFunction == nullptr)
    {
        std::snprintf(s_Peers.m_MimallocProblem, sizeof(s_Peers.m_MimallocProblem),
                      "the loaded mimalloc lacks mi_malloc or mi_free");
        return;
    }
    s_Peers.m_MimallocMalloc = mallocFunction;
    s_Peers.m_MimallocFree = freeFunction;
}
} // namespace

void LoadPeerAllocators()
{
    if (s_Loaded)
        return;
    s_Loaded = true;
    LoadMimalloc();
    // After loading mimalloc, so that a load that did take over malloc is caught.
    CheckMallocIsGlibc();
    if (s_Peers.m_MallocIsGlibc)
        std::fprintf(stderr, "bench: malloc is glibc's\n");
    else
        std::fprintf(stderr, "bench: glibc malloc benchmarks will be skipped: %s\n", s_Peers.m_MallocProblem);
    if (s_Peers.m_MallocIsGlibc)
        PinGlibcTrimThreshold();
    if (s_Peers.m_MimallocMalloc != nullptr && !s_MimallocWasInProcess)
        std::fprintf(stderr, "bench: mimalloc loaded privately (RTLD_LOCAL)\n");
    else if (s_Peers.m_MimallocMalloc != nullptr)
        std::fprintf(stderr, "bench: mimalloc found, but it was linked or preloaded, not loaded privately\n");
    else
        std::fprintf(stderr, "bench: mimalloc benchmarks will be skipped: %s\n", s_Peers.m_MimallocProblem);
}

const PeerAllocators& GetPeerAllocators()
{
    return s_Peers;
}
