/*
 * Holds the single module callback table that all callers share by reference.
 */
#include "Runtime/Services/ModuleCallbackTable.h"

namespace
{
ModuleCallbackTable s_ModuleCallbacks;
} // namespace

ModuleCallbackTable& GetModuleCallbackTable()
{
    return s_ModuleCallbacks;
}
