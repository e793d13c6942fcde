#pragma once
// AwakeFromLoadQueueHooks: what the awake-from-load queue asks of the script layer, which lives
// above this one and registers its table at start-up. Without a table, or with an entry left null,
// the queue behaves as if no script component named a script:
// - getScriptExecutionOrder: 0 (every script wakes in the default order slot).

class Object;

struct AwakeFromLoadQueueHooks
{
    // The execution order of the script that a live script component names (its script reference
    // resolved to the script asset, that asset's execution order), 0 when it names no loadable
    // script. The queue calls it only for objects whose class derives from the script component
    // class, on the main thread, and never with null. Lower orders wake first.
    int (*getScriptExecutionOrder)(Object* scriptComponent) = nullptr;
};

// Registers the table (copied); null removes it.
void SetAwakeFromLoadQueueHooks(const AwakeFromLoadQueueHooks* hooks);
// The registered table, or null when none is.
const AwakeFromLoadQueueHooks* GetAwakeFromLoadQueueHooks();
