#pragma once
// MonoManagerReloadHooks: held and called by orvel_mono (MonoManager.cpp (BeginReloadAssembly));
// docs/upcalls.md lists who fills it and when.

class Object;

// What the reload needs of script behaviours, which a later layer builds: registered by it, null
// entries skipped.
struct MonoManagerReloadHooks
{
    // The execution order of the behaviour's script (0 when it has none).
    int (*getScriptExecutionOrder)(Object* behaviour) = nullptr;
    // Releases the behaviour's script instance.
    void (*releaseScriptInstance)(Object* behaviour) = nullptr;
};
// Registers the table (copied); null removes it.
void SetMonoManagerReloadHooks(const MonoManagerReloadHooks* hooks);
const MonoManagerReloadHooks* GetMonoManagerReloadHooks();
