#include "Runtime/Player/Bindings/PlayerLevelBindings.h"

#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectUtility.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/PlayerLevels.h"
#include "Runtime/Serialization/Loading/LevelLoading.h"

namespace
{
// The managed AsyncOperation keeps the native operation in its first field (m_Ptr), where the
// coroutine code reads it back when a script yields the operation.
AsyncOperation*& NativeOperationField(MonoObject* managed)
{
    return *reinterpret_cast<AsyncOperation**>(reinterpret_cast<char*>(managed) + sizeof(MonoObject));
}

// The managed AsyncOperation class: the scripting manager's, else the loaded engine module's (a
// runtime without a scripting manager, as in the script tests).
MonoClass* AsyncOperationClass()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager != nullptr && manager->GetCommonClasses().asyncOperation != nullptr)
        return ToMonoClass(manager->GetCommonClasses().asyncOperation);
    MonoImage* engine = static_cast<MonoImage*>(GetLoadedEngineModuleImage());
    return engine != nullptr ? mono_class_from_name(engine, "OrvelEngine", "AsyncOperation") : nullptr;
}

} // namespace

MonoObject* WrapAsyncOperation(AsyncOperation* operation)
{
    MonoClass* klass = AsyncOperationClass();
    MonoObject* managed = klass != nullptr ? ToMonoObject(ScriptingInstantiateObject(FromMonoClass(klass))) : nullptr;
    if (managed == nullptr)
        return nullptr;
    operation->Retain();
    NativeOperationField(managed) = operation;
    return managed;
}

namespace
{
int Application_get_loadedLevel() { return GetLoadedLevelIndex(); }

MonoString* Application_get_loadedLevelName()
{
    return static_cast<MonoString*>(ScriptingStringNew(GetLoadedLevelName()));
}

int Application_get_levelCount() { return GetLevelCount(); }

MonoBoolean Application_get_isLoadingLevel() { return IsLoadingLevel() ? 1 : 0; }

// One entry for every load of the managed API: by name when a name is given (null selects the
// index), additive or replacing; mustCompleteNextFrame makes the next frame finish it (LoadLevel,
// LoadLevelAdditive), and then no managed operation is made. A refused level (reported by the
// level resolution) gives null.
MonoObject* Application_LoadLevelAsync(MonoString* levelName, int levelIndex, MonoBoolean additive,
                                       MonoBoolean mustCompleteNextFrame)
{
    PreloadLevelOperation* operation = nullptr;
    if (levelName != nullptr)
    {
        const std::string name = ManagedStringArgToStdString(levelName);
        operation = LoadLevelAsync(std::string_view(name), additive != 0, mustCompleteNextFrame != 0);
    }
    else
    {
        operation = LoadLevelAsync(levelIndex, additive != 0, mustCompleteNextFrame != 0);
    }
    if (operation == nullptr)
        return nullptr;
    MonoObject* managed = mustCompleteNextFrame != 0 ? nullptr : WrapAsyncOperation(operation);
    operation->Release();
    return managed;
}

MonoBoolean AsyncOperation_get_isDone(MonoObject* self)
{
    AsyncOperation* operation = self != nullptr ? NativeOperationField(self) : nullptr;
    return operation == nullptr || operation->IsDone() ? 1 : 0;
}

float AsyncOperation_get_progress(MonoObject* self)
{
    AsyncOperation* operation = self != nullptr ? NativeOperationField(self) : nullptr;
    return operation != nullptr ? operation->GetProgress() : 1.0f;
}

// The finalizer's call (on the collector's thread): the reference count is atomic, and a finished
// level operation holds nothing that needs the main thread. A handle without an operation (never
// given one, or already released) raises NullReferenceException "GetRef"; the managed finalizer
// calls only for a handle that holds one. The word is cleared, so the reference is dropped once.
void AsyncOperation_InternalDestroy(MonoObject* self)
{
    if (self == nullptr || NativeOperationField(self) == nullptr)
        RaiseNullException("GetRef");
    AsyncOperation*& operation = NativeOperationField(self);
    AsyncOperation* released = operation;
    operation = nullptr;
    released->Release();
}

void Object_DontDestroyOnLoad(MonoObject* target)
{
    Object* object = WrapperToObject(target);
    if (object == nullptr)
    {
        ORVEL_ERROR("%s", target == nullptr ? "DontDestroyOnLoad was given no object."
                                            : "DontDestroyOnLoad was given an object that has been destroyed.");
        return;
    }
    DontDestroyOnLoad(object);
}

template <class Function>
const void* Entry(Function* function)
{
    return reinterpret_cast<const void*>(function);
}

const ScriptingInternalCall kPlayerLevelInternalCalls[] = {
    {"OrvelEngine.Application::get_loadedLevel", Entry(&Application_get_loadedLevel)},
    {"OrvelEngine.Application::get_loadedLevelName", Entry(&Application_get_loadedLevelName)},
    {"OrvelEngine.Application::get_levelCount", Entry(&Application_get_levelCount)},
    {"OrvelEngine.Application::get_isLoadingLevel", Entry(&Application_get_isLoadingLevel)},
    {"OrvelEngine.Application::LoadLevelAsync", Entry(&Application_LoadLevelAsync)},
    {"OrvelEngine.AsyncOperation::get_isDone", Entry(&AsyncOperation_get_isDone)},
    {"OrvelEngine.AsyncOperation::get_progress", Entry(&AsyncOperation_get_progress)},
    {"OrvelEngine.AsyncOperation::InternalDestroy", Entry(&AsyncOperation_InternalDestroy)},
    {"OrvelEngine.Object::DontDestroyOnLoad", Entry(&Object_DontDestroyOnLoad)},
    {"OrvelEngine.Application::DontDestroyOnLoad", Entry(&Object_DontDestroyOnLoad)},
};
} // namespace

ScriptingInternalCallTable GetPlayerLevelInternalCalls()
{
    return {kPlayerLevelInternalCalls,
            static_cast<int>(sizeof(kPlayerLevelInternalCalls) / sizeof(kPlayerLevelInternalCalls[0]))};
}
