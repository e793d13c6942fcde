#pragma once
// ScriptingManagerServices: held and called by orvel_mono (ScriptingInvocation.cpp,
// ScriptingUtility.cpp); docs/upcalls.md lists who fills it and when.

#include "Runtime/Services/ScriptingTypes.h"

// ---------------------------------------------------------------------------------------------
// What this layer asks of the scripting manager, which sits above it: the method registry, the
// type registry, the engine-namespace lookup and the StackTraceUtility entries of the common table.
// The manager registers the table when it is created and removes it (null) when destroyed. An entry
// left null makes its caller fall back as each entry says.
struct ScriptingManagerServices
{
    // The registry's one record of a runtime method (made on first use); null when none can be
    // made. Without it ScriptingClassGetMethods and ScriptingObjectGetVirtualMethod find nothing.
    ScriptingMethod* (*getMethodFromRuntimeMethod)(ScriptingRuntimeMethodPtr method) = nullptr;
    // The registry's method of that name in the class (search flags as the registry defines them);
    // null when not found. Without it ScriptingInvocation (class, name) gets no method.
    ScriptingMethod* (*getMethod)(ScriptingClass* klass, const char* name, int searchFlags) = nullptr;
    // The type registry's class of a runtime type. Without it the runtime's own class of the type.
    ScriptingClass* (*getClassFromRuntimeType)(ScriptingTypePtr type) = nullptr;
    // The runtime method of FindStaticMethodInEngineNamespaces; without it the class is looked up
    // in the loaded engine module's namespace "OrvelEngine" only.
    ScriptingRuntimeMethodPtr (*findStaticMethodInEngineNamespaces)(const char* className, const char* methodName) = nullptr;
    // The common table's StackTraceUtility.ExtractStringFromExceptionInternal and
    // StackTraceUtility.PostprocessStacktrace (null while the table is empty). Without the entry the
    // methods are looked up in the loaded engine module.
    ScriptingMethod* (*getExtractStringFromExceptionInternal)() = nullptr;
    ScriptingMethod* (*getPostprocessStacktrace)() = nullptr;
};
// Registers the table (copied); null removes it.
void SetScriptingManagerServices(const ScriptingManagerServices* services);
// The registered table (all entries null when none is registered).
const ScriptingManagerServices& GetScriptingManagerServices();
