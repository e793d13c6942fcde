#pragma once
// CoroutineWebRequestHooks: held and called by orvel_mono (Coroutine.cpp (DispatchYield),
// MonoBehaviourCoroutines.cpp); docs/upcalls.md lists who fills it and when.

class Object;
class MonoBehaviour;
class Coroutine;

// --- The web request's wait, registered by the module that owns web requests ---
// A yielded WWW without these hooks is never resumed, as a WWW without native request.
struct CoroutineWebRequestHooks
{
    // Waits for the request (the native pointer of the yielded WWW) and then calls resume(owner,
    // coroutine) once, followed by cleanup(coroutine); cleanup also runs when the wait is
    // cancelled. The wait is a delayed call of the owner with waitCallback as its callback.
    void (*callWhenDone)(void* request, void (*resume)(Object*, void*), MonoBehaviour* owner, Coroutine* coroutine,
                         void (*cleanup)(void*)) = nullptr;
    // The callback of those delayed calls, so that StopAllCoroutines can cancel them.
    void (*waitCallback)(Object*, void*) = nullptr;
};
// Copies the hooks; null removes them.
void SetCoroutineWebRequestHooks(const CoroutineWebRequestHooks* hooks);
const CoroutineWebRequestHooks& GetCoroutineWebRequestHooks();
