#pragma once
// ScriptingObjectHooks: held and called by orvel_mono (ScriptingObjectUtility.cpp,
// GUIDrawBindings.cpp); docs/upcalls.md lists who fills it and when.

#include "Runtime/Services/ScriptingTypes.h"

class Object;
class Component;

struct ScriptingObjectHooks
{
    // Behaviour::SetEnabled on a component whose class derives from Behaviour (class 8).
    void (*setBehaviourEnabled)(Component* behaviour, bool enabled) = nullptr;
    // DestroyObjectDelayed of the delayed-call manager: destroys the object after delay seconds.
    void (*destroyObjectDelayed)(Object* object, float delay) = nullptr;
    // MonoBehaviour::SetClass: binds the script behaviour (class 114) to the class, adopting the
    // managed object as its script instance.
    void (*behaviourSetClassWithInstance)(Component* behaviour, ScriptingClass* klass,
                                          ScriptingObjectPtr instance) = nullptr;
    // MonoBehaviour::InitializeScriptObject: reset, reset hook, after-load step with mode 4.
    void (*initializeScriptObject)(Component* behaviour) = nullptr;
};
// Registers the table (copied); null removes it.
void SetScriptingObjectHooks(const ScriptingObjectHooks* hooks);
const ScriptingObjectHooks& GetScriptingObjectHooks();
