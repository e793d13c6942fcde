#include "Runtime/Core/GlobalCallbacks.h"

#include "Runtime/Core/ErrorReporting.h"

namespace
{
// Plain data, constant-initialised: modules may register from static initialisers.
constinit GlobalCallbacks s_GlobalCallbacks;
} // namespace

bool CallbackList::Register(GlobalCallbackFunction function)
{
    if (function == nullptr)
    {
        ORVEL_ERROR("Global callback list: a null callback was not registered");
        return false;
    }
    for (GlobalCallbackFunction& slot : m_Slots)
    {
        if (slot == nullptr)
        {
            slot = function;
            return true;
        }
    }
    // A hook that silently never runs is much harder to find than this report.
    ORVEL_ERROR("Global callback list is full (6 entries); the callback was not registered");
    return false;
}

void CallbackList::Unregister(GlobalCallbackFunction function)
{
    for (GlobalCallbackFunction& slot : m_Slots)
    {
        if (slot == function)
            slot = nullptr;
    }
}

void CallbackList::Invoke()
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        // Re-read every slot: an earlier callback may have emptied or filled it.
        GlobalCallbackFunction function = m_Slots[i];
        if (function != nullptr)
            function();
    }
}

bool CallbackList::Contains(GlobalCallbackFunction function) const
{
    for (GlobalCallbackFunction slot : m_Slots)
    {
        if (slot == function && function != nullptr)
            return true;
    }
    return false;
}

GlobalCallbacks& GetGlobalCallbacks()
{
    return s_GlobalCallbacks;
}
