#pragma once
// UnloadUnusedAssetsScriptingHooks: held and called by orvel_loading (UnloadUnusedAssets.cpp (the
// managed walk)); docs/upcalls.md lists who fills it and when.

class Object;
class PPtrRemapTransfer;
using ManagedObjectPtr = void*;
using ManagedWalkBatchCallback = void (*)(ManagedObjectPtr const* entries, int count, void* userData);

struct UnloadUnusedAssetsScriptingHooks
{
    // Holds the managed heap still (no collection frees or moves what the walk reads) and starts a
    // walk whose filter is the managed base class of engine objects; capacity is a hint for the
    // number of objects. Null when no walk can be made.
    void* (*beginManagedWalk)(int capacity, ManagedWalkBatchCallback callback, void* userData) = nullptr;
    // Walks from the static fields; every reportable object reached is delivered before returning.
    void (*walkFromStatics)(void* walk) = nullptr;
    // Walks from one object; objects already visited in this walk are not visited again.
    void (*walkFromRoot)(ManagedObjectPtr root, void* walk) = nullptr;
    // Forgets what was visited, lets the managed heap run again and frees the walk.
    void (*endManagedWalk)(void* walk) = nullptr;
    // The instance id stored in an engine-object wrapper; 0 for null.
    int (*getWrapperInstanceID)(ManagedObjectPtr wrapper) = nullptr;
    // Runs the reference pass over the native record behind an object reported with bit 0 (the
    // entry given here has bit 0 cleared).
    void (*transferReportedObjectReferences)(ManagedObjectPtr object, PPtrRemapTransfer& transfer) = nullptr;
    // A script behaviour's m_Script reference (an instance id, 0 for none).
    int (*getBehaviourScriptInstanceID)(Object* behaviour) = nullptr;
    // Calls visit with the behaviour's script instance (when it has one) and with the managed
    // enumerator of each of its running coroutines.
    void (*forEachBehaviourManagedRoot)(Object* behaviour, void (*visit)(ManagedObjectPtr root, void* context),
                                        void* context) = nullptr;
    // Runs the behaviour's OnDisable hooks before it is unloaded; the result is ignored here.
    bool (*callDisableBeforeUnload)(Object* behaviour) = nullptr;
};
// Registers the table (copied); null removes it.
void SetUnloadUnusedAssetsScriptingHooks(const UnloadUnusedAssetsScriptingHooks* hooks);
const UnloadUnusedAssetsScriptingHooks* GetUnloadUnusedAssetsScriptingHooks();
