/*
 * Keeps the installed hook table and hands out its address, or null while none is installed.
 */
#include "Runtime/Services/PersistentManagerHooks.h"

namespace
{
PersistentManagerHooks s_Hooks;
bool s_HasHooks = false;
} // namespace

void SetPersistentManagerHooks(const PersistentManagerHooks* hooks)
{
    // Copied by value, so the caller's struct need not outlive the call.
    if (hooks != nullptr)
        s_Hooks = *hooks;
    else
        s_Hooks = PersistentManagerHooks();
    s_HasHooks = hooks != nullptr;
}

const PersistentManagerHooks* GetPersistentManagerHooks() { return s_HasHooks ? &s_Hooks : nullptr; }
