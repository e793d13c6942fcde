#include "Runtime/Core/InitCleanupCallbacks.h"

#include <algorithm>

#include "Runtime/Core/ErrorReporting.h"

namespace
{
// constinit: the table must already be valid when the first static initialiser of another
// translation unit registers into it.
constinit InitCleanupRegistry s_Registry;
} // namespace

bool InitCleanupRegistry::Register(InitCleanupFunction init, InitCleanupFunction cleanup, int32_t order)
{
    if (m_Count >= kMaxEntries)
    {
        // Dropping a cleanup silently would leak or leave a subsystem half torn down at exit.
        ORVEL_ERROR("Too many init/cleanup callbacks registered (at most 40); dropping one");
        return false;
    }
    m_Entries[m_Count] = Entry{order, init, cleanup};
    ++m_Count;
    return true;
}

void InitCleanupRegistry::RunInit()
{
    std::sort(m_Entries, m_Entries + m_Count, [](const Entry& a, const Entry& b) { return a.order < b.order; });
    // m_Count is re-read every step: a callback may register more entries, which run in turn.
    for (int i = 0; i < m_Count; ++i)
    {
        if (m_Entries[i].init != nullptr)
            m_Entries[i].init();
    }
}

void InitCleanupRegistry::RunCleanup()
{
    for (int i = m_Count - 1; i >= 0; --i)
    {
        if (m_Entries[i].cleanup != nullptr)
            m_Entries[i].cleanup();
    }
}

InitCleanupRegistry& GetInitCleanupRegistry()
{
    return s_Registry;
}

RegisterRuntimeInitializeAndCleanup* RegisterInitCleanupCallbacks(RegisterRuntimeInitializeAndCleanup* holder,
                                                                  InitCleanupFunction init,
                                                                  InitCleanupFunction cleanup, int32_t order)
{
    s_Registry.Register(init, cleanup, order);
    return holder;
}

void RunInitCallbacks()
{
    s_Registry.RunInit();
}

void RunCleanupCallbacks()
{
    s_Registry.RunCleanup();
}
