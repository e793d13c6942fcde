#pragma once
// Making and releasing the ScriptingMethod records of managed methods. The method registry
// (ScriptingMethodRegistry.h) is the one caller: it caches every record a factory makes, so each
// runtime method has one record for the life of the loaded modules.

#include "Runtime/Services/ScriptingTypes.h"

class IScriptingMethodFactory
{
public:
    virtual ~IScriptingMethodFactory() = default;
    // The first method that the class itself declares (bases are not searched) with that name and
    // passing the search flags (ScriptingMethodRegistry.h); null when none.
    virtual ScriptingMethod* FindMethod(ScriptingClass* klass, const char* name, int searchFlags) = 0;
    // A new record of the runtime method; null when the runtime cannot read its signature.
    virtual ScriptingMethod* CreateMethod(ScriptingRuntimeMethodPtr method) = 0;
    // Deletes a record made by CreateMethod; null is allowed.
    virtual void ReleaseMethod(ScriptingMethod* method) = 0;
};

// The factory of the embedded runtime. It has no state.
class ScriptingMethodFactory_Mono final : public IScriptingMethodFactory
{
public:
    ScriptingMethod* FindMethod(ScriptingClass* klass, const char* name, int searchFlags) override;
    // A signature the runtime cannot read is reported as a managed type-load exception (logged
    // without context) and gives null.
    ScriptingMethod* CreateMethod(ScriptingRuntimeMethodPtr method) override;
    void ReleaseMethod(ScriptingMethod* method) override;
};

// The switch for calling parameterless instance methods through their compiled code instead of
// the runtime's invoke. Off by default, and kept off: see GetDirectEntry.
void SetScriptingDirectCallsEnabled(bool enabled);
bool GetScriptingDirectCallsEnabled();
// The entry to call the method directly with (object, exception slot), or null. The embedded
// runtime compiles managed code with its own calling convention and gives no such entry through
// its public interface, so this is null whenever the method is null or the switch is off, and
// null otherwise as well: calls go through the runtime's invoke.
void* GetDirectEntry(ScriptingRuntimeMethodPtr method);
