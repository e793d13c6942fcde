#pragma once
// ScriptingBridge: what the object model needs of the script runtime, as one table of function
// pointers. The script runtime registers its table at start-up; until then, and in tests, no table
// is registered and callers skip these calls. Each entry may also be left null, which skips that
// one call (a query then answers "none": null, false, an empty name; a missing type-code query
// counts the script as usable, since only the runtime can say otherwise).
//
// Managed things cross this boundary as opaque handles: a managed class is a ScriptingClass*, a
// managed object (a wrapper, a script instance, a System.Type object) a ScriptingObjectPtr. Names
// returned as const char* belong to the runtime and stay valid while the class or script lives.
//
// Script assets (MonoScript, class 115) and script behaviours (MonoBehaviour, class 114) are
// engine objects; the bridge answers the queries about them that need the runtime.

#include <cstdint>

#include "Runtime/Services/ScriptingTypes.h"

class Object;
class Component;
template <class T> class dynamic_array;

struct ScriptingBridge
{
    // --- Managed handles and wrappers ---
    // A pinned garbage-collector handle for the managed object; it stays alive and in place until
    // the handle is freed.
    uint32_t (*gcHandleNewPinned)(void* managedObject) = nullptr;
    void (*gcHandleFree)(uint32_t handle) = nullptr;
    // Stores the engine object (or null, for a destroyed one) in the wrapper's native-object field.
    void (*setWrapperNativeObject)(void* managedWrapper, Object* object) = nullptr;
    // The cached wrapper of the object, or a new one of the managed class of its class id (cached on
    // the object). A script behaviour gives its script instance or null and never gets a new one.
    ScriptingObjectPtr (*getOrCreateManagedWrapper)(Object* object) = nullptr;
    // The managed class of a managed object.
    ScriptingClass* (*scriptingObjectGetClass)(ScriptingObjectPtr object) = nullptr;

    // --- Managed classes ---
    // The class that a System.Type object stands for; null for null.
    ScriptingClass* (*getScriptingClassFromSystemType)(ScriptingObjectPtr systemType) = nullptr;
    // True when the class is the base or derives from it (interfaces included).
    bool (*scriptingClassIsSubclassOf)(ScriptingClass* klass, ScriptingClass* baseClass) = nullptr;
    const char* (*scriptingClassGetName)(ScriptingClass* klass) = nullptr;
    // The namespace text; empty for the global namespace.
    const char* (*scriptingClassGetNamespace)(ScriptingClass* klass) = nullptr;
    // The managed class that wraps objects of the engine class (that of its nearest base when the
    // class has none of its own); null when there is none.
    ScriptingClass* (*classIDToScriptingClass)(int classID) = nullptr;
    // The managed base class of every script behaviour.
    ScriptingClass* (*getMonoBehaviourClass)() = nullptr;

    // --- Script assets (class 115) ---
    // The script registered for the class; null for a null class or none.
    Object* (*findMonoScriptByClass)(ScriptingClass* klass) = nullptr;
    // The first loaded script whose class name equals the name byte for byte, or null.
    Object* (*findMonoScriptByClassName)(const char* className) = nullptr;
    // A script asset made from code for the class (run-time id, reset, set from the class and entered
    // in the class-to-script map, woken with mode 4).
    Object* (*createMonoScriptForClass)(ScriptingClass* klass) = nullptr;
    // 0 for a class that can be a script behaviour; -1 no class information yet; -3 class name and
    // file name differ; -4 abstract; -5 interface; -6 generic; any other value: no script behaviour.
    int (*getScriptTypeCode)(Object* script) = nullptr;
    bool (*isEditorScript)(Object* script) = nullptr;
    const char* (*getScriptClassNameOfScript)(Object* script) = nullptr;
    // The script's managed class, or null.
    ScriptingClass* (*getScriptClass)(Object* script) = nullptr;

    // --- Script behaviours (class 114) ---
    // Stores the script reference and rebuilds the binding when it changed; the behaviour may no
    // longer exist afterwards (callers check by instance id).
    void (*behaviourSetScript)(Component* behaviour, Object* script) = nullptr;
    // Binds the behaviour to the class through the class's script; a class that cannot be used is
    // reported and leaves the behaviour without a script. The behaviour may no longer exist after.
    void (*behaviourSetScriptFromClass)(Component* behaviour, ScriptingClass* klass) = nullptr;
    // Its managed class, or null.
    ScriptingClass* (*behaviourGetClass)(Component* behaviour) = nullptr;
    // Its live script instance, or null.
    ScriptingObjectPtr (*behaviourGetInstance)(Component* behaviour) = nullptr;
    // Whether the behaviour is already being destroyed (inside its own OnDisable or OnDestroy).
    bool (*behaviourIsDestroying)(Component* behaviour) = nullptr;
    // Gives a behaviour produced for a clone the script of its source, so that the following read
    // fills its script fields.
    void (*copyScriptForClone)(Component* newBehaviour, Component* sourceBehaviour) = nullptr;

    // --- Attributes of script classes (invoked without letting a script exception escape) ---
    // Appends the classes of the types the script class requires on its game object; entries may be
    // null. Nothing appended means no requirement.
    void (*getRequiredComponents)(ScriptingClass* klass, dynamic_array<ScriptingClass*>& outClasses) = nullptr;
    // The class in the ancestry of the class that allows one instance per game object, or null.
    ScriptingClass* (*getParentTypeDisallowingMultipleInclusion)(ScriptingClass* klass) = nullptr;
};
// Registers the bridge (copied); null removes it.
void SetScriptingBridge(const ScriptingBridge* bridge);
// The registered bridge, or null when none is.
const ScriptingBridge* GetScriptingBridge();
