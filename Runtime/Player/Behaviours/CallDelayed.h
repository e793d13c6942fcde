#pragma once
// DelayedCallManager (class id 98, a global manager in context slot 8): callbacks run later for
// an object, in the passes of the frame their mode names.
//
// Each call is bound to its object by instance id: a pass that reaches a call whose object is gone
// drops it without calling it (only its cleanup runs). Calls are kept in due-time order (game
// time of the time manager, as float); calls due at the same time run in the order queued.
//
// A call queued during a pass waits for a later pass (the manager's time stamp), so a callback
// that queues work never runs it in the same pass. Callbacks may queue and cancel calls during a
// pass.
//
// Main thread only.

#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/PPtr.h"

// The passes a call may run in (bits of its mode), and one extra rule.
enum DelayedCallMode : int
{
    // The pass after each fixed step.
    kRunFixedFrameRate = 1,
    // The passes after Update and after LateUpdate.
    kRunDynamicFrameRate = 2,
    // The pass at frame start.
    kRunStartupFrame = 4,
    // Not in the frame in which it was queued or repeated.
    kWaitForNextFrame = 8,
    // The pass after a level load.
    kAfterLoadingCompleted = 16,
    // The pass at the end of the frame, after rendering.
    kEndOfFrame = 32,
};

// object is null when the call's object is the null reference (such a call never runs: its
// object is gone by definition); userData is what CallDelayed was given.
using DelayedCallFunction = void (*)(Object* object, void* userData);
// Frees a call's userData. Runs once the call is done with, except after each run of a repeating
// call (which keeps its userData).
using DelayedCallCleanupFunction = void (*)(void* userData);
// Cancel filter: (the queued call's userData, the userData given to the cancel).
using DelayedCallCompareFunction = bool (*)(void* callUserData, void* cancelUserData);

// Queues a call on the manager of context slot 8. delay: seconds of game time from now; 0 and any
// negative delay are due at once, and a non-finite delay counts as 0. repeatRate: 0 for a single
// run, else the time added after each run (a non-finite rate counts as 0). When there is no
// manager the call is reported and dropped (its cleanup runs).
void CallDelayed(DelayedCallFunction callback, PPtr<Object> object, float delay = -1.0F, void* userData = nullptr,
                 float repeatRate = 0.0F, DelayedCallCleanupFunction cleanup = nullptr,
                 int mode = kRunFixedFrameRate | kRunDynamicFrameRate);

// Destroys the object (with the engine's destruction rules) after delay seconds, in the passes
// after fixed steps and Update / LateUpdate.
void DestroyObjectDelayed(Object* object, float delay = 0.0F);

struct DelayedCallQueue;

class DelayedCallManager : public GlobalGameManager
{
public:
    // RegisterClass registers GlobalGameManager first when needed, then class 98.
    // RegisterClassID, the registration stub: class 98 with its register callback only.
    DECLARE_OBJECT_CLASS(DelayedCallManager, GlobalGameManager)

    DelayedCallManager(MemoryLabel label, ObjectCreationMode mode);
    // Clears the queue (running the cleanups) first.
    ~DelayedCallManager() override;

    // Queues a call on this manager (CallDelayed without the context look-up).
    void Queue(DelayedCallFunction callback, PPtr<Object> object, float delay, void* userData, float repeatRate,
               DelayedCallCleanupFunction cleanup, int mode);

    // One pass: runs every due call whose mode intersects mask (see the .cpp for the rules).
    void Update(int mask);

    // Removes every call of the object with this callback (and, when compare is given, for which
    // compare(call's userData, userData) holds), running each one's cleanup.
    void CancelCallDelayed(PPtr<Object> object, DelayedCallFunction callback, DelayedCallCompareFunction compare,
                           void* userData);
    // Removes every call of the object whose callback is a or b, running each one's cleanup.
    void CancelCallDelayedByCallbacks(PPtr<Object> object, DelayedCallFunction a, DelayedCallFunction b);
    // Runs every queued call's cleanup, then empties the queue.
    void ClearAll();

    // How many calls are queued.
    int GetQueuedCallCount() const;
    // Whether a call of the object with this callback is queued.
    bool HasDelayedCall(PPtr<Object> object, DelayedCallFunction callback) const;

private:
    DelayedCallQueue* m_Queue;
    int m_PassDepth = 0; // passes running now: more than one when a callback runs a pass
    int m_TimeStamp = 0;
};

// The delayed-call manager of context slot 8, or null while the slot is empty.
DelayedCallManager* GetDelayedCallManager();
// Runs the due calls of the modes in mask (DelayedCallManager::Update); nothing without a manager.
void RunDelayedCalls(int mask);
