#pragma once
// The null-safe forms of the script bridge's queries (the bridge, Runtime/Services/ScriptingBridge.h,
// is registered by the script runtime; without it each query answers "none").

#include <cstdint>

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Services/ScriptingBridge.h"

class Object;
class Component;
template <class T> class dynamic_array;

// --- Null-safe forms of the queries (each answers "none" without a bridge or entry) ---
bool ScriptingClassIsSubclassOf(ScriptingClass* klass, ScriptingClass* baseClass);
// "" when unknown.
const char* ScriptingClassGetName(ScriptingClass* klass);
const char* ScriptingClassGetNamespace(ScriptingClass* klass);
ScriptingClass* ClassIDToScriptingClass(int classID);
Object* FindMonoScriptByClass(ScriptingClass* klass);
ScriptingClass* GetScriptClassOfScript(Object* script);
ScriptingClass* GetBehaviourClass(Component* behaviour);
ScriptingObjectPtr GetOrCreateManagedWrapper(Object* object);
