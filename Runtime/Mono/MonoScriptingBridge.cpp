/*
 * Fills the table of function pointers through which the object model reaches the script runtime,
 * and installs or removes that table. Small adapters sit behind some entries and forward to the
 * runtime's own functions. Those that need the scripting manager fetch it on each call and answer
 * null while there is none, so they can be called before it exists. Those that receive a plain
 * Object narrow it with AsScript first, and an object that is not a script gets a neutral answer
 * instead of an error.
 */
#include "Runtime/Mono/MonoScriptingBridge.h"

#include <string>

#include "Runtime/Mono/ComponentQueries.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectUtility.h"
#include "Runtime/Mono/ScriptingTypeRegistry.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/ScriptingBridge.h"

namespace
{
// --- Bridge entries ---

uint32_t BridgeGCHandleNewPinned(void* managedObject) { return ScriptingGCHandleNewPinned(managedObject); }
void BridgeGCHandleFree(uint32_t handle) { ScriptingGCHandleFree(handle); }
void BridgeSetWrapperNativeObject(void* wrapper, Object* object) { ScriptingObjectSetCachedPtr(wrapper, object); }

ScriptingClass* BridgeGetScriptingClassFromSystemType(ScriptingObjectPtr systemType)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr || systemType == nullptr)
        return nullptr;
    // The type registry belongs to the manager, which is why the lookup needs a live manager as
    // well as a type.
    return GetScriptingClassFromSystemType(manager->GetScriptingTypeRegistry(), systemType);
}

ScriptingClass* BridgeClassIDToScriptingClass(int classID)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    // The id indexes a table of the manager, so only 0 to count - 1 may pass: with a count of 200,
    // id 199 is looked up and id 200 gives null.
    if (manager == nullptr || classID < 0 || classID >= manager->GetClassIDToScriptingClassCount())
        return nullptr;
    return manager->ClassIDToScriptingClass(classID);
}

ScriptingClass* BridgeGetMonoBehaviourClass()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? manager->GetCommonClasses().monoBehaviour : nullptr;
}

// Narrows an object to a script by its engine class id, with no C++ RTTI. The static_cast is valid
// only behind this check, so the script queries below must come through here.
MonoScript* AsScript(Object* object)
{
    return object != nullptr && IsDerivedFrom(object->GetClassID(), MonoScript::kClassID)
               ? static_cast<MonoScript*>(object)
               : nullptr;
}

Object* BridgeFindMonoScriptByClass(ScriptingClass* klass) { return FindMonoScriptByClassDirect(klass); }
Object* BridgeFindMonoScriptByClassName(const char* name) { return FindMonoScriptByClassName(name); }
Object* BridgeCreateMonoScriptForClass(ScriptingClass* klass) { return CreateMonoScriptForClass(klass); }

int BridgeGetScriptTypeCode(Object* object)
{
    MonoScript* script = AsScript(object);
    // An object that is not a script also gives -1, the value of kScriptTypeNotInitialized, so
    // callers cannot tell the two apart by the code alone.
    return script != nullptr ? script->GetScriptType() : -1;
}

bool BridgeIsEditorScript(Object* object)
{
    MonoScript* script = AsScript(object);
    return script != nullptr && script->IsEditorScript();
}

const char* BridgeGetScriptClassNameOfScript(Object* object)
{
    MonoScript* script = AsScript(object);
    // The pointer leads into the script's own string: use or copy it before the script is renamed
    // or destroyed. The empty literal has no such limit.
    return script != nullptr ? script->GetScriptClassNameRef().c_str() : "";
}

ScriptingClass* BridgeGetScriptClass(Object* object)
{
    MonoScript* script = AsScript(object);
    return script != nullptr ? script->GetClass() : nullptr;
}

} // namespace

ScriptingBridge MakeMonoScriptingBridge()
{
    ScriptingBridge bridge;
    bridge.gcHandleNewPinned = &BridgeGCHandleNewPinned;
    bridge.gcHandleFree = &BridgeGCHandleFree;
    bridge.setWrapperNativeObject = &BridgeSetWrapperNativeObject;
    // Functions named without the Bridge prefix already have the exact signature of their entry,
    // so they need no adapter.
    bridge.getOrCreateManagedWrapper = &GetOrCreateManagedWrapperDirect;
    bridge.scriptingObjectGetClass = &ScriptingObjectGetClass;
    bridge.getScriptingClassFromSystemType = &BridgeGetScriptingClassFromSystemType;
    bridge.scriptingClassIsSubclassOf = &ScriptingClassIsSubclassOfDirect;
    bridge.scriptingClassGetName = &ScriptingClassGetNameDirect;
    bridge.scriptingClassGetNamespace = &ScriptingClassGetNamespaceDirect;
    bridge.classIDToScriptingClass = &BridgeClassIDToScriptingClass;
    bridge.getMonoBehaviourClass = &BridgeGetMonoBehaviourClass;
    bridge.findMonoScriptByClass = &BridgeFindMonoScriptByClass;
    bridge.findMonoScriptByClassName = &BridgeFindMonoScriptByClassName;
    bridge.createMonoScriptForClass = &BridgeCreateMonoScriptForClass;
    bridge.getScriptTypeCode = &BridgeGetScriptTypeCode;
    bridge.isEditorScript = &BridgeIsEditorScript;
    bridge.getScriptClassNameOfScript = &BridgeGetScriptClassNameOfScript;
    bridge.getScriptClass = &BridgeGetScriptClass;
    return bridge;
}

void RegisterMonoScriptingBridge()
{
    const ScriptingBridge bridge = MakeMonoScriptingBridge();
    // The table is a local here, so its address is good only for the duration of this call.
    SetScriptingBridge(&bridge);
}

void UnregisterMonoScriptingBridge() { SetScriptingBridge(nullptr); }
