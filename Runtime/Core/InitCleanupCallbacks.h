#pragma once
// The registry of start-up and shutdown callbacks. Subsystems fill it from static initialisers
// (before main, before any engine thread), the runtime start-up runs the init callbacks once and
// process exit runs the cleanup callbacks once, in reverse.
//
//     static void InitMyCache();
//     static void CleanupMyCache();
//     static RegisterRuntimeInitializeAndCleanup s_MyCacheCallbacks(InitMyCache, CleanupMyCache);
//
// The table is plain static data, so registering works from any static initialiser whatever the
// order in which translation units are initialised. None of it locks: registration and the runs
// happen on the main thread.

#include <cstdint>

using InitCleanupFunction = void (*)();

// One registry: a fixed table of kMaxEntries {order, init, cleanup}. The engine uses the global one
// through the free functions below; tests build their own.
class InitCleanupRegistry
{
public:
    static constexpr int kMaxEntries = 40;

    struct Entry
    {
        int32_t order;
        InitCleanupFunction init;
        InitCleanupFunction cleanup;
    };

    // Appends an entry; either function may be null. A registration beyond kMaxEntries is reported
    // (error) and dropped; returns false then.
    bool Register(InitCleanupFunction init, InitCleanupFunction cleanup, int32_t order);

    // Sorts the table by order ascending (entries of the same order run in no defined order
    // relative to each other, so init callbacks must not depend on one another), then calls every
    // non-null init function in table order. Entries registered by a callback during the run are
    // appended and run too, after the sorted ones.
    void RunInit();
    // Calls every non-null cleanup function from the last entry to the first.
    void RunCleanup();

    int GetCount() const { return m_Count; }
    const Entry& GetEntry(int index) const { return m_Entries[index]; }

    // Member initialisers only, so a static registry is constant-initialised (zero-filled before
    // any constructor of the program runs).
    Entry m_Entries[kMaxEntries] = {};
    int m_Count = 0;
};

InitCleanupRegistry& GetInitCleanupRegistry();

struct RegisterRuntimeInitializeAndCleanup;

// Registers the pair in the global registry; returns holder (which may be null).
RegisterRuntimeInitializeAndCleanup* RegisterInitCleanupCallbacks(RegisterRuntimeInitializeAndCleanup* holder,
                                                                  InitCleanupFunction init,
                                                                  InitCleanupFunction cleanup, int32_t order);

// A static object of this type registers its pair at program load.
struct RegisterRuntimeInitializeAndCleanup
{
    RegisterRuntimeInitializeAndCleanup(InitCleanupFunction init, InitCleanupFunction cleanup, int32_t order = 0)
    {
        RegisterInitCleanupCallbacks(this, init, cleanup, order);
    }
};

void RunInitCallbacks();
void RunCleanupCallbacks();
