// The callback queue, the main-thread work list and the calls of GameCenterPlatform's methods.
#include <deque>
#include <mutex>

#include "Classes/GameServices/GameServices.h"
#include "Platform/Services/GameService.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingThreadAttach.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
constexpr const char kGameCenterNamespace[] = "OrvelEngine.SocialPlatforms.GameCenter";
constexpr const char kGameCenterPlatformClass[] = "GameCenterPlatform";

struct GameCenterQueueEntry
{
    const char* name;
    int32_t argument;
};

// Made on first use and kept to the end of the process, so that a completion running during
// shut-down still finds them.
std::recursive_mutex& GameCenterQueueMutex()
{
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}
std::deque<GameCenterQueueEntry>& GameCenterQueue()
{
    static auto* queue = new std::deque<GameCenterQueueEntry>;
    return *queue;
}
std::mutex& GameCenterWorkMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::deque<std::function<void()>>& GameCenterWork()
{
    static auto* work = new std::deque<std::function<void()>>;
    return *work;
}

GameCenterCallObserver s_GameCenterObserver = nullptr;

void ObserveGameCenterCall(const char* name, const char* kind, int32_t value)
{
    if (s_GameCenterObserver != nullptr)
        s_GameCenterObserver(name, kind, value);
}

// Calls the static method with the pointers, attached to the runtime for the call.
void InvokeGameCenterPlatform(const char* name, void** arguments)
{
    ScopedThreadAttach attach(GameCenterSupport::Get().domain);
    if (!attach.IsAttached())
        return;
    ScriptingClass* klass = GetLoadedEngineModuleClass(kGameCenterNamespace, kGameCenterPlatformClass);
    if (klass == nullptr)
    {
        // No engine module (a test of the glue alone): the observer saw the call.
        if (s_GameCenterObserver == nullptr)
            ORVEL_ERROR("Couldn't call method %s because the class %s or method couldn't be found.", name, kGameCenterPlatformClass);
        return;
    }
    ScriptingCallMethodByName(klass, name, arguments);
}
} // namespace

void SetGameCenterCallObserver(GameCenterCallObserver observer) { s_GameCenterObserver = observer; }

void CallGameCenterPlatform(const char* name, int32_t argument)
{
    if (argument == kGameCenterNoArgument)
    {
        ObserveGameCenterCall(name, "none", 0);
        InvokeGameCenterPlatform(name, nullptr);
        return;
    }
    ObserveGameCenterCall(name, "int", argument);
    void* arguments[] = {&argument};
    InvokeGameCenterPlatform(name, arguments);
}

void CallGameCenterPlatformWithRecord(const char* name, void* record, int32_t index)
{
    ObserveGameCenterCall(name, "record", index);
    void* arguments[] = {record, &index};
    InvokeGameCenterPlatform(name, arguments);
}

void CallGameCenterPlatformWithObject(const char* name, ScriptingObjectPtr object)
{
    MonoObject* managed = ToMonoObject(object);
    const bool isArray = managed != nullptr && mono_class_get_rank(mono_object_get_class(managed)) > 0;
    ObserveGameCenterCall(name, isArray ? "array" : "object", isArray ? static_cast<int32_t>(mono_array_length(reinterpret_cast<MonoArray*>(managed))) : 0);
    void* arguments[] = {managed};
    InvokeGameCenterPlatform(name, arguments);
}

void CallGameCenterPlatformWithObjectAndIndex(const char* name, ScriptingObjectPtr object, int32_t index)
{
    ObserveGameCenterCall(name, "object", index);
    void* arguments[] = {ToMonoObject(object), &index};
    InvokeGameCenterPlatform(name, arguments);
}

void QueueGameCenterCallback(const char* name, int32_t argument)
{
    std::lock_guard<std::recursive_mutex> lock(GameCenterQueueMutex());
    GameCenterQueue().push_back({name, argument});
}

void QueueGameCenterCallbackNoArgument(const char* name) { QueueGameCenterCallback(name, kGameCenterNoArgument); }

int GetQueuedGameCenterCallbackCount()
{
    std::lock_guard<std::recursive_mutex> lock(GameCenterQueueMutex());
    return static_cast<int>(GameCenterQueue().size());
}

void RunOnGameCenterMainThread(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(GameCenterWorkMutex());
    GameCenterWork().push_back(std::move(work));
}

namespace
{
// Runs the work handed over so far (work that hands over more runs it in a later pass).
void RunGameCenterMainThreadWork()
{
    std::deque<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(GameCenterWorkMutex());
        work.swap(GameCenterWork());
    }
    for (std::function<void()>& item : work)
        item();
}
} // namespace

void DeliverQueuedGameCenterCallback()
{
    RunGameCenterMainThreadWork();
    // The managed call runs with the mutex held: a callback that queues another entry on this
    // thread does not block (the mutex is recursive), and the entry waits for a later pass.
    std::lock_guard<std::recursive_mutex> lock(GameCenterQueueMutex());
    std::deque<GameCenterQueueEntry>& queue = GameCenterQueue();
    if (queue.empty())
        return;
    const GameCenterQueueEntry entry = queue.front();
    if (entry.name != nullptr)
        CallGameCenterPlatform(entry.name, entry.argument);
    queue.pop_front();
}

void InstallGameCenterCallbackDelivery() { GetPlayerLoopServices().deliverGameServiceCallback = &DeliverQueuedGameCenterCallback; }

void FlushGameCenterWorkForTests()
{
    // An answer's work may ask the service again (a progress report after the cache loads).
    for (int round = 0; round < 8; ++round)
    {
        GameService::Get().WaitUntilIdle();
        bool empty = false;
        {
            std::lock_guard<std::mutex> lock(GameCenterWorkMutex());
            empty = GameCenterWork().empty();
        }
        if (empty)
            return;
        RunGameCenterMainThreadWork();
    }
}

void ClearGameCenterCallbacksForTests()
{
    {
        std::lock_guard<std::mutex> lock(GameCenterWorkMutex());
        GameCenterWork().clear();
    }
    std::lock_guard<std::recursive_mutex> lock(GameCenterQueueMutex());
    GameCenterQueue().clear();
}
