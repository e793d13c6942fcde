#pragma once
// AsyncOperation: the reference-counted base of work that finishes later than the call that
// started it (level loads, the unused-asset unload, authorization requests). The base owns only
// the reference count and one coroutine callback slot; progress, the done state and the priority
// are answered by each subclass from fields of its own.
//
// Failure: an operation that cannot do its work still ends (IsDone answers true, so every waiter
// resumes) but records that it failed and why; HasFailed and GetError tell it apart from a
// success. The error text is written once, before the failed flag is published, so a reader that
// has seen HasFailed() true may read it from any thread.
//
// Lifetime: an operation is created with plain `new` (the class's operator new places it under the
// Manager label) holding one reference for its creator. Whoever else keeps it (the preload queue,
// a waiting coroutine) takes a reference with Retain; the last Release deletes it. ORVEL_NEW and
// ORVEL_DELETE do not apply: the class operator new hides placement new on purpose, so that the
// deletion in Release always matches the allocation.
//
// Threads: the reference count is changed by atomic adds with full barriers, since the loading
// thread and the main thread both hold references. The coroutine slot is set, invoked and cleared
// on the main thread only.

#include <atomic>
#include <cstddef>
#include <string>

class Object;

class AsyncOperation
{
public:
    // Resumes the waiting coroutine; behaviour is the live script component that runs it.
    using ResumeCallback = void (*)(Object* behaviour, void* userData);
    // Releases what the waiting coroutine holds (its reference to the operation among them).
    using CleanupCallback = void (*)(void* userData);

    AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* p);

    void Retain();
    // Drops one reference; the last one deletes the operation through its virtual destructor. A
    // release with no reference left is reported and ignored.
    void Release();
    int GetRetainCount() const { return m_RefCount.load(std::memory_order_acquire); }

    virtual bool IsDone() = 0;
    // 0 to 1.
    virtual float GetProgress() = 0;
    // Higher runs first. The base has no priority: always 0, and setting it does nothing.
    virtual int GetPriority() { return 0; }
    virtual void SetPriority(int) {}
    // Whether the main thread may activate the operation's result now. The base always may.
    virtual bool GetActivationAllowed() { return true; }
    virtual void SetActivationAllowed(bool) {}

    // True once the operation has ended without doing its work.
    bool HasFailed() const { return m_Failed.load(std::memory_order_acquire); }
    // Why it failed; empty while HasFailed is false.
    const std::string& GetError() const;

    // Stores the waiting coroutine's callbacks and record, and the behaviour's instance id (0 for
    // null): the behaviour is looked up again at completion, since it may be destroyed meanwhile.
    // Passing nulls clears the slot. The caller (the coroutine code) sets it only while it is empty.
    void SetCoroutineCallback(ResumeCallback resume, Object* behaviour, void* userData, CleanupCallback cleanup);
    bool HasCoroutineCallback() const { return m_Resume != nullptr; }

    // Completion, on the main thread: resumes the waiting coroutine when its behaviour still
    // exists (a slot set without a behaviour never resumes), then runs the clean-up; at most once
    // (the slot is cleared first, so the callbacks may set it again or release the operation).
    void InvokeCoroutine();
    // Abandonment without completion: runs only the clean-up, at most once.
    void CleanupCoroutine();

protected:
    virtual ~AsyncOperation() = default;

    // Records the failure (the first one stays) and publishes it. It neither reports the error nor
    // ends the operation: the subclass does both, in its own order.
    void SetFailed(std::string error);

private:
    std::atomic<int> m_RefCount {1};
    ResumeCallback m_Resume = nullptr;
    CleanupCallback m_Cleanup = nullptr;
    void* m_UserData = nullptr;
    int m_BehaviourInstanceID = 0;
    // Written once, before m_Failed becomes true.
    std::string m_Error;
    std::atomic<bool> m_Failed {false};
};
