/*
 * Delivers a clip's event to script handlers and manages the native records behind managed event
 * objects. FireAnimationEvent walks the game object's components, picks one argument by the type
 * of the handler's parameter and invokes it. A handler that takes the event itself gets a managed
 * object pointing at the clip's record for the call, then at an owned copy. Owned records sit in
 * one mutex-guarded set from NewOwnedAnimationEventRecord until they are released or the runtime
 * ends; membership in that set decides whether a record may be deleted.
 */
#include "Runtime/Animation/AnimationEvents.h"

#include <unordered_set>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"

namespace
{
// Null when there is no scripting manager; callers have to check.
const CommonScriptingClasses* AnimationEventCommonClasses()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

MonoClassField* AnimationEventField(MonoObject* object, const char* name)
{
    return mono_class_get_field_from_name(mono_object_get_class(object), name);
}

// Points the managed event at the record: lent (source 1, the clip's event during a handler call)
// or its own (source 0, which its finalizer frees).
void BindManagedAnimationEvent(MonoObject* managed, AnimationEvent* record, int32_t source)
{
    if (MonoClassField* pointer = AnimationEventField(managed, "m_Ptr"))
    {
        // Mono takes the address of the value to store, so the pointer goes through a local
        // instead of being passed itself.
        void* value = record;
        mono_field_set_value(managed, pointer, &value);
    }
    // The wrapper's flag says whether it owns the record.
    if (MonoClassField* field = AnimationEventField(managed, "m_OwnsData"))
    {
        // Source 0 stores 1 (owned), any other source stores 0 (lent).
        int32_t ownsData = source == 0 ? 1 : 0;
        mono_field_set_value(managed, field, &ownsData);
    }
}

struct OwnedEventRecords
{
    // Guards records: managed finalizers run on a thread of their own, while handlers are fired
    // from another.
    Mutex mutex;
    std::unordered_set<AnimationEvent*> records;
};

OwnedEventRecords& GetOwnedEventRecords()
{
    // Built at first use, so it doesn't depend on the order in which static objects are set up.
    static OwnedEventRecords s_Records;
    return s_Records;
}

// At the runtime's end no finalizer frees what managed events still own.
void FreeOwnedEventRecords()
{
    std::unordered_set<AnimationEvent*> records;
    {
        OwnedEventRecords& owned = GetOwnedEventRecords();
        Mutex::AutoLock lock(owned.mutex);
        // The swap empties the shared set under the lock and the deletes follow outside it. A
        // release that comes later finds its record missing from the set and deletes nothing.
        records.swap(owned.records);
    }
    for (AnimationEvent* record : records)
        ORVEL_DELETE(record, kMemAnimation);
}

// No initialize callback is needed, since the set is built on demand.
RegisterRuntimeInitializeAndCleanup s_FreeOwnedEventRecords(nullptr, &FreeOwnedEventRecords);

enum class EventArgument
{
    kNone,
    kFloat,
    kInt,
    kString,
    kEvent,
    kObject,
    kUnsupported,
};

// Maps a handler's signature to the event field it receives. Exact types are tested first, then
// subclasses of the engine object, then enums, which travel as their integer value: an enum
// parameter with intParameter 2 receives 2. Two or more parameters, or another type, give
// kUnsupported.
EventArgument ChooseEventArgument(const ScriptingMethod* method, const CommonScriptingClasses& common)
{
    const int count = ScriptingMethodGetParameterCount(method);
    if (count == 0)
        return EventArgument::kNone;
    if (count != 1)
        return EventArgument::kUnsupported;
    ScriptingClass* parameter = ScriptingMethodGetFirstParameterClass(method);
    if (parameter == nullptr)
        return EventArgument::kUnsupported;
    if (parameter == common.floatSingle)
        return EventArgument::kFloat;
    if (parameter == common.int32)
        return EventArgument::kInt;
    if (parameter == common.systemString)
        return EventArgument::kString;
    if (common.animationEvent != nullptr && parameter == common.animationEvent)
        return EventArgument::kEvent;
    // The class may be missing from the common classes, so it is checked before the subclass test
    // uses it.
    if (common.engineObject != nullptr && ScriptingClassIsSubclassOfDirect(parameter, common.engineObject))
        return EventArgument::kObject;
    if (ScriptingClassIsEnum(parameter))
        return EventArgument::kInt;
    return EventArgument::kUnsupported;
}
} // namespace

AnimationEvent* GetManagedAnimationEventRecord(ScriptingObjectPtr managedEvent)
{
    if (managedEvent == nullptr)
        return nullptr;
    auto* managed = static_cast<MonoObject*>(managedEvent);
    MonoClassField* pointer = AnimationEventField(managed, "m_Ptr");
    if (pointer == nullptr)
        return nullptr;
    // Stays null if the managed field holds no record.
    void* value = nullptr;
    mono_field_get_value(managed, pointer, &value);
    return static_cast<AnimationEvent*>(value);
}

AnimationEvent* NewOwnedAnimationEventRecord(const AnimationEvent* copyFrom)
{
    AnimationEvent* record =
        copyFrom != nullptr ? ORVEL_NEW(kMemAnimation, AnimationEvent)(*copyFrom) : ORVEL_NEW(kMemAnimation, AnimationEvent)();
    // The copy can outlive the state that fired the event, so it must not carry a pointer to it.
    record->stateSender = nullptr;
    OwnedEventRecords& owned = GetOwnedEventRecords();
    Mutex::AutoLock lock(owned.mutex);
    owned.records.insert(record);
    return record;
}

void ReleaseOwnedAnimationEventRecord(AnimationEvent* record)
{
    if (record == nullptr)
        return;
    {
        OwnedEventRecords& owned = GetOwnedEventRecords();
        Mutex::AutoLock lock(owned.mutex);
        // Erasing under the lock decides who deletes: a lent record, or one released before, isn't
        // in the set and is left alone. Without this test a second release would free the same
        // memory twice.
        if (owned.records.erase(record) == 0)
            return;
    }
    ORVEL_DELETE(record, kMemAnimation);
}

int GetOwnedAnimationEventRecordCount()
{
    OwnedEventRecords& owned = GetOwnedEventRecords();
    // The size is read under the lock because other threads may be inserting or erasing.
    Mutex::AutoLock lock(owned.mutex);
    return static_cast<int>(owned.records.size());
}

bool FireAnimationEvent(AnimationEvent& event, AnimationState* state, Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return false;
    // Without scripting classes no handler can be matched; the result is still true, because false
    // stands for an inactive or absent game object.
    const CommonScriptingClasses* common = AnimationEventCommonClasses();
    if (common == nullptr)
        return true;

    // A handler may add or remove components: the count is read again for every step.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        if (gameObject->GetComponentClassIDAtIndex(i) != MonoBehaviour::kClassID)
            continue;
        auto* behaviour = static_cast<MonoBehaviour*>(gameObject->GetComponentAtIndex(i));
        // A behaviour without a managed instance has nothing to call the method on.
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
            continue;
        ScriptingMethod* method = behaviour->FindMethod(event.functionName.c_str());
        if (method == nullptr)
            continue;

        ScriptingInvocation invocation(method);
        invocation.object = behaviour->GetInstance();
        // The ID also serves after the call, to find out whether the behaviour still exists.
        invocation.logContext = behaviour->GetInstanceID();
        MonoObject* managedEvent = nullptr;
        switch (ChooseEventArgument(method, *common))
        {
        case EventArgument::kNone:
            break;
        case EventArgument::kFloat:
            invocation.arguments.AddFloat(event.floatParameter);
            break;
        case EventArgument::kInt:
            invocation.arguments.AddInt(event.intParameter);
            break;
        case EventArgument::kString:
            invocation.arguments.AddString(event.stringParameter.c_str());
            break;
        case EventArgument::kEvent:
            // The managed event borrows the clip's record for the length of the call, so the
            // handler sees the live values, stateSender included.
            managedEvent = static_cast<MonoObject*>(ScriptingInstantiateObject(common->animationEvent));
            if (managedEvent != nullptr)
                BindManagedAnimationEvent(managedEvent, &event, 1);
            invocation.arguments.AddObject(managedEvent);
            break;
        case EventArgument::kObject:
            invocation.arguments.AddObject(GetOrCreateManagedWrapperDirect(event.objectReferenceParameter.Get()));
            break;
        case EventArgument::kUnsupported:
            ORVEL_ERROR_OBJECT(behaviour->GetInstanceID(),
                               "Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 "
                               "parameters and the parameter can only be: string, float, int, enum, Object and "
                               "AnimationEvent.",
                               event.functionName.c_str(), behaviour->GetScriptClassName().c_str());
            // Continues the component loop, not the switch: the other behaviours still get their
            // call.
            continue;
        }

        // Objects the handler destroys go at the end of the frame, so that this walk over the
        // components stays valid.
        const bool wasDisabled = Object::GetDisableImmediateDestroy();
        // The earlier setting is saved and put back instead of being reset to false, so an event
        // fired from inside another handler leaves the outer call's setting in force.
        Object::SetDisableImmediateDestroy(true);
        event.stateSender = state;
        ScriptingObjectPtr result = invocation.InvokeNoExceptionOut();
        Object::SetDisableImmediateDestroy(wasDisabled);
        // A result counts only if the handler threw nothing; it is passed on so that a handler
        // written as a coroutine can be started.
        if (result != nullptr && invocation.exception == nullptr)
        {
            // The behaviour may be gone if the handler destroyed it outright.
            if (Object::IDToPointer(invocation.logContext) == behaviour)
                behaviour->HandleCoroutineReturnValue(method, result);
        }
        // Cleared before the copy below is made, and so that the clip's shared record doesn't keep
        // pointing at this state.
        event.stateSender = nullptr;
        // A handler may keep the event: it keeps a copy of its own.
        if (managedEvent != nullptr)
            BindManagedAnimationEvent(managedEvent, NewOwnedAnimationEventRecord(&event), 0);
    }
    return true;
}
