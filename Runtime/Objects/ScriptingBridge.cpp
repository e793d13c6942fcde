#include "Runtime/Objects/ScriptingBridge.h"

namespace
{
ScriptingBridge s_Bridge;
bool s_HasBridge = false;
} // namespace

void SetScriptingBridge(const ScriptingBridge* bridge)
{
    if (bridge != nullptr)
        s_Bridge = *bridge;
    else
        s_Bridge = ScriptingBridge();
    s_HasBridge = bridge != nullptr;
}

const ScriptingBridge* GetScriptingBridge() { return s_HasBridge ? &s_Bridge : nullptr; }
