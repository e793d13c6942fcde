#pragma once
// The managed "WWW" class: its internal calls (a request made by the constructor, its state
// queried by the properties, Dispose) and the coroutine wait for it (WaitForWWW, registered as
// the coroutine support's web-request hooks).
//
// The managed object holds one reference to the engine's WWW in its first field. Dispose drops it
// at once (cancelling a request still running); the finalizer, which runs on the collector's
// thread, only queues it, and the main thread drops queued references at the next internal call
// of the class or wait check (and in ReleaseQueuedManagedWWWs).
//
// Main thread only, but for the finalizer's call.

#include "Runtime/Mono/MonoRuntime.h"

class MonoBehaviour;
class Object;
class WWW;

ScriptingInternalCallTable GetWWWInternalCalls();

// Installs WaitForWWW as the coroutine support's web-request hooks.
void RegisterWWWCoroutineHooks();

// Calls callback(owner, userData) once the request is done (its web file decoded, when it is
// one), from a delayed call of the owner that checks on every update; then cleanup(userData).
// The wait holds a reference to the request; cancelling the owner's delayed calls ends it with the
// cleanup alone.
void WaitForWWW(WWW* request, void (*callback)(Object*, void*), MonoBehaviour* owner, void* userData,
                void (*cleanup)(void*));

// Drops the references the finalizers queued (main thread).
void ReleaseQueuedManagedWWWs();
