#pragma once
// ScriptingBridge: what the object root needs of the script runtime (pinning a managed wrapper,
// freeing the pin, pointing a wrapper at its engine object). The script runtime registers its
// table at start-up; until then, and in tests, no table is registered and the object root skips
// these calls. Each entry may also be left null, which skips that one call.

#include <cstdint>

class Object;

struct ScriptingBridge
{
    // A pinned garbage-collector handle for the managed object; it stays alive and in place until
    // the handle is freed.
    uint32_t (*gcHandleNewPinned)(void* managedObject) = nullptr;
    void (*gcHandleFree)(uint32_t handle) = nullptr;
    // Stores the engine object (or null, for a destroyed one) in the wrapper's native-object field.
    void (*setWrapperNativeObject)(void* managedWrapper, Object* object) = nullptr;
};

// Registers the bridge (copied); null removes it.
void SetScriptingBridge(const ScriptingBridge* bridge);
// The registered bridge, or null when none is.
const ScriptingBridge* GetScriptingBridge();
