#include "Runtime/Services/AwakeFromLoadQueueHooks.h"

namespace
{
// A copy, so that the registrant need not keep its table alive; main thread only, like the queue.
AwakeFromLoadQueueHooks s_Hooks;
bool s_HasHooks = false;
} // namespace

void SetAwakeFromLoadQueueHooks(const AwakeFromLoadQueueHooks* hooks)
{
    if (hooks != nullptr)
        s_Hooks = *hooks;
    else
        s_Hooks = AwakeFromLoadQueueHooks {};
    s_HasHooks = hooks != nullptr;
}

const AwakeFromLoadQueueHooks* GetAwakeFromLoadQueueHooks() { return s_HasHooks ? &s_Hooks : nullptr; }
