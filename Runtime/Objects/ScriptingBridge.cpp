/*
 * Keeps one process-wide copy of the script runtime's function table and forwards engine queries
 * about script classes, scripts and managed wrappers through it. SetScriptingBridge fills or
 * clears the copy, and GetScriptingBridge gives out its address only while one is registered. Each
 * query fetches that pointer afresh, checks its arguments and the one entry it needs, then calls
 * the entry or answers null, false or "". The copy and its flag are plain globals with no lock
 * around them.
 */
#include "Runtime/Objects/ScriptingBridge.h"

namespace
{
ScriptingBridge s_Bridge;
// The flag alone decides whether a bridge exists: a registered table with null entries still
// counts, which is why the queries test their entry as well.
bool s_HasBridge = false;
} // namespace

void SetScriptingBridge(const ScriptingBridge* bridge)
{
    // Copying by value means the caller's table need not outlive this call, but later edits to it
    // stay unseen until it is set again.
    if (bridge != nullptr)
        s_Bridge = *bridge;
    else
        s_Bridge = ScriptingBridge();
    s_HasBridge = bridge != nullptr;
}

const ScriptingBridge* GetScriptingBridge() { return s_HasBridge ? &s_Bridge : nullptr; }

bool ScriptingClassIsSubclassOf(ScriptingClass* klass, ScriptingClass* baseClass)
{
    if (klass == nullptr || baseClass == nullptr)
        return false;
    // Identity is settled before the bridge is consulted, so a class is its own subclass even with
    // no bridge. Two null classes still give false, because the null test comes first.
    if (klass == baseClass)
        return true;
    const ScriptingBridge* bridge = GetScriptingBridge();
    return bridge != nullptr && bridge->scriptingClassIsSubclassOf != nullptr &&
           bridge->scriptingClassIsSubclassOf(klass, baseClass);
}

const char* ScriptingClassGetName(ScriptingClass* klass)
{
    const ScriptingBridge* bridge = GetScriptingBridge();
    const char* name = klass != nullptr && bridge != nullptr && bridge->scriptingClassGetName != nullptr
                           ? bridge->scriptingClassGetName(klass)
                           : nullptr;
    // A null returned by the entry also becomes "", so callers can compare or print the name
    // without a test.
    return name != nullptr ? name : "";
}

const char* ScriptingClassGetNamespace(ScriptingClass* klass)
{
    const ScriptingBridge* bridge = GetScriptingBridge();
    const char* name = klass != nullptr && bridge != nullptr && bridge->scriptingClassGetNamespace != nullptr
                           ? bridge->scriptingClassGetNamespace(klass)
                           : nullptr;
    return name != nullptr ? name : "";
}

ScriptingClass* ClassIDToScriptingClass(int classID)
{
    const ScriptingBridge* bridge = GetScriptingBridge();
    return bridge != nullptr && bridge->classIDToScriptingClass != nullptr ? bridge->classIDToScriptingClass(classID)
                                                                           : nullptr;
}

Object* FindMonoScriptByClass(ScriptingClass* klass)
{
    const ScriptingBridge* bridge = GetScriptingBridge();
    return klass != nullptr && bridge != nullptr && bridge->findMonoScriptByClass != nullptr
               ? bridge->findMonoScriptByClass(klass)
               : nullptr;
}

ScriptingClass* GetScriptClassOfScript(Object* script)
{
    const ScriptingBridge* bridge = GetScriptingBridge();
    return script != nullptr && bridge != nullptr && bridge->getScriptClass != nullptr ? bridge->getScriptClass(script)
                                                                                      : nullptr;
}

ScriptingClass* GetBehaviourClass(Component* behaviour)
{
    const ScriptingBridge* bridge = GetScriptingBridge();
    return behaviour != nullptr && bridge != nullptr && bridge->behaviourGetClass != nullptr
               ? bridge->behaviourGetClass(behaviour)
               : nullptr;
}

ScriptingObjectPtr GetOrCreateManagedWrapper(Object* object)
{
    const ScriptingBridge* bridge = GetScriptingBridge();
    return object != nullptr && bridge != nullptr && bridge->getOrCreateManagedWrapper != nullptr
               ? bridge->getOrCreateManagedWrapper(object)
               : nullptr;
}
