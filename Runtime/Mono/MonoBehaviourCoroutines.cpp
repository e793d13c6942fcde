// MonoBehaviour's coroutine members: starting coroutines (from an enumerator, by method name, from
// a script method's return value), their managed Coroutine objects, and stopping them all. The
// record and its stepping are Coroutine.cpp's.
#include "Runtime/Mono/MonoBehaviour.h"

#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Serialization/AsyncOperation.h"

namespace
{
const CommonScriptingClasses* GetCommonClassesPtr()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

bool IsActiveInHierarchy(const MonoBehaviour& behaviour)
{
    GameObject* gameObject = behaviour.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}
} // namespace

Coroutine* MonoBehaviour::StartCoroutineManaged(ScriptingObjectPtr enumerator, ScriptingMethod* creatingMethod)
{
    ProcessPendingCoroutineReleases();

    const CommonScriptingClasses* common = GetCommonClassesPtr();
    ScriptingMethod* moveNext = nullptr;
    ScriptingMethod* current = nullptr;
    // The runtime's virtual-method look-up aborts for an interface the class does not implement:
    // only an enumerator is asked.
    if (enumerator != nullptr && common != nullptr && common->iEnumerator != nullptr &&
        ScriptingClassIsSubclassOfDirect(ScriptingObjectGetClass(enumerator), common->iEnumerator))
    {
        moveNext = ScriptingObjectGetVirtualMethod(enumerator, common->iEnumerator_MoveNext);
        current = ScriptingObjectGetVirtualMethod(enumerator, common->iEnumerator_get_Current);
    }
    if (moveNext == nullptr || current == nullptr)
    {
        if (creatingMethod != nullptr)
        {
            ORVEL_LOG_OBJECT(GetInstanceID(), "Coroutine '%s' couldn't be started!",
                             ScriptingMethodGetName(creatingMethod));
        }
        else
        {
            ORVEL_LOG_OBJECT(GetInstanceID(), "Coroutine couldn't be started!");
        }
        return nullptr;
    }

    auto* coroutine = new Coroutine();
    coroutine->m_CoroutineEnumerator = enumerator;
    coroutine->m_CoroutineEnumeratorGCHandle = ScriptingGCHandleNewPinned(enumerator);
    coroutine->m_CoroutineMethod = creatingMethod;
    coroutine->m_MoveNext = moveNext;
    coroutine->m_Current = current;
    coroutine->m_Behaviour = this;
    coroutine->m_RefCount = 1;
    AppendCoroutine(*coroutine);

    // The code up to the first yield runs inside StartCoroutine.
    Coroutine::Run(coroutine);

    const int count = coroutine->m_RefCount;
    Coroutine::Release(coroutine);
    // Only the creation held it: the coroutine finished (or was stopped) in its first step.
    if (count < 2)
        return nullptr;
    return coroutine;
}

ScriptingObjectPtr MonoBehaviour::StartCoroutineAuto(ScriptingObjectPtr enumerator)
{
    if (!IsActiveInHierarchy(*this))
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(),
                           "Coroutine couldn't be started because the the game object '%s' is inactive!", GetName());
        return nullptr;
    }
    return CreateManagedCoroutine(StartCoroutineManaged(enumerator, nullptr));
}

ScriptingObjectPtr MonoBehaviour::StartCoroutineByName(const char* name, ScriptingObjectPtr argument)
{
    if (name == nullptr)
        name = "";
    if (!IsActiveInHierarchy(*this))
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(),
                           "Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name,
                           GetName());
        return nullptr;
    }
    ScriptingMethod* method = FindMethod(name);
    if (method == nullptr)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Coroutine '%s' couldn't be started!", name);
        return nullptr;
    }
    // A method that returns no enumerator runs as a plain call.
    return CreateManagedCoroutine(InvokeMethodOrCoroutine(method, argument));
}

ScriptingObjectPtr MonoBehaviour::CreateManagedCoroutine(Coroutine* record)
{
    if (record == nullptr)
        return nullptr;
    const CommonScriptingClasses* common = GetCommonClassesPtr();
    ScriptingObjectPtr managed = common != nullptr ? ScriptingInstantiateObject(common->coroutine) : nullptr;
    if (managed == nullptr)
        return nullptr;
    // The object's first field (m_Ptr) is the record; while the flag is set the record outlives
    // its coroutine until the object is finalized.
    *reinterpret_cast<Coroutine**>(static_cast<char*>(managed) + sizeof(MonoObject)) = record;
    record->m_IsReferencedByMono = 1;
    return managed;
}

Coroutine* MonoBehaviour::HandleCoroutineReturnValue(ScriptingMethod* method, ScriptingObjectPtr returned)
{
    const CommonScriptingClasses* common = GetCommonClassesPtr();
    if (returned == nullptr || method == nullptr || common == nullptr || common->iEnumerator == nullptr)
        return nullptr;
    if (ScriptingMethodGetReturnClass(method) != common->iEnumerator)
        return nullptr;
    return StartCoroutineManaged(returned, method);
}

void MonoBehaviour::StopAllCoroutines()
{
    ProcessPendingCoroutineReleases();
    if (!HasCoroutines())
        return;
    // The cancelled calls' clean-ups drop the references they held (which may end records and
    // unlink them).
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCallDelayedByCallbacks(PPtr<Object>(this), &Coroutine::ContinueCoroutine,
                                            GetCoroutineWebRequestHooks().waitCallback);
    while (HasCoroutines())
        DetachCoroutine(static_cast<Coroutine*>(GetCoroutineList().m_Next));
}

void MonoBehaviour::DetachCoroutine(Coroutine* record)
{
    record->RemoveFromList();
    record->m_Behaviour = nullptr;
    if (Coroutine* awaited = record->m_WaitingFor)
    {
        awaited->m_ContinueWhenFinished = nullptr;
        record->m_WaitingFor = nullptr;
        Coroutine::Release(record);
        return;
    }
    // A record keeps the last operation it waited for until it ends; the wait is still pending
    // only while the operation holds the callback (the operation clears it before resuming). Its
    // clean-up drops the wait's reference, and the operation no longer names the record.
    if (AsyncOperation* operation = record->m_AsyncOperation)
    {
        if (operation->HasCoroutineCallback())
            operation->CleanupCoroutine();
    }
}

// ---------------------------------------------------------------------------------------------
// Internal calls. A body that raises holds no owned resource at that point.

namespace
{
MonoBehaviour* BehaviourOrRaise(MonoObject* self)
{
    auto* object = static_cast<Object*>(ScriptingObjectGetCachedPtr(self));
    if (object == nullptr || object->GetClassID() != MonoBehaviour::kClassID)
        RaiseNullException("The MonoBehaviour has been destroyed but you are still trying to access it.");
    return static_cast<MonoBehaviour*>(object);
}

// Starting a coroutine needs something to run and a live script behaviour to run it on: a null
// enumerator or method name is a null reference, any other wrapper (a component of another
// class, or one whose object is gone) an argument error.
MonoBehaviour* CoroutineOwnerOrRaise(MonoObject* self, const void* routine)
{
    if (routine == nullptr)
        RaiseNullException("(null)");
    auto* object = static_cast<Object*>(ScriptingObjectGetCachedPtr(self));
    if (object == nullptr || object->GetClassID() != MonoBehaviour::kClassID)
        RaiseArgumentException("Coroutines can only be started from a MonoBehaviour");
    return static_cast<MonoBehaviour*>(object);
}
} // namespace

MonoObject* MonoBehaviour_StartCoroutine_Auto(MonoObject* self, MonoObject* routine)
{
    MonoBehaviour* behaviour = CoroutineOwnerOrRaise(self, routine);
    return ToMonoObject(behaviour->StartCoroutineAuto(routine));
}

MonoObject* MonoBehaviour_StartCoroutine(MonoObject* self, MonoString* methodName, MonoObject* value)
{
    MonoBehaviour* behaviour = CoroutineOwnerOrRaise(self, methodName);
    const std::string name = MonoStringToStdString(methodName);
    return ToMonoObject(behaviour->StartCoroutineByName(name.c_str(), value));
}

void MonoBehaviour_StopAllCoroutines(MonoObject* self) { BehaviourOrRaise(self)->StopAllCoroutines(); }

void Coroutine_ReleaseCoroutine(MonoObject* self)
{
    if (self == nullptr)
        return;
    auto** field = reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(self) + sizeof(MonoObject));
    Coroutine* record = *field;
    if (record == nullptr)
        return;
    // A second call finds nothing to release.
    *field = nullptr;
    // The finalizer thread must not touch records the main thread steps: it hands the record over.
    if (!Thread::CurrentThreadIsMainThread())
    {
        QueueCoroutineReleaseFromFinalizer(record);
        return;
    }
    ProcessPendingCoroutineReleases();
    Coroutine::CleanupCoroutineGC(record);
}
